// Placeholder until the serial link lands.
