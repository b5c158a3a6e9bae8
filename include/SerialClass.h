// The serial-port link (fullgame only): opens a port by its device path, sets the
// line to 9600 baud, 8 data bits, no parity, 1 stop bit with DTR raised, then reads
// whatever bytes have arrived and writes byte blocks. Reports are printed on
// standard output; nothing is thrown.
//
// The port is held exclusively: no second Serial (or other program honouring
// TIOCEXCL or flock) can open it while this object is connected.
#pragma once

#include <cstdint>

namespace darkwell {

// What a status query of the port tells.
struct SerialStatus {
    unsigned bytes_waiting = 0;  // bytes waiting in the driver's input queue
};

class Serial {
public:
    // Opens and configures `portName` (a path such as "/dev/ttyUSB0"). On success
    // the object is connected and the call pauses 2000 ms (the game clock) so the
    // device on the line can start up after DTR resets it.
    explicit Serial(const char* portName);
    ~Serial();

    Serial(const Serial&) = delete;
    Serial& operator=(const Serial&) = delete;

    // Reads up to `nbChar` bytes that are already waiting into `buffer`, never
    // waiting for more. Returns the number read, or -1 when nothing was read.
    int ReadData(char* buffer, unsigned int nbChar);
    // Writes all `nbChar` bytes, in as many write calls as the port needs; true once
    // every byte is out, false when a write fails.
    bool WriteData(const char* buffer, unsigned int nbChar);
    bool IsConnected() const { return connected; }

private:
    void query_status();
    void close_port();

    int hSerial = -1;
    bool connected = false;
    SerialStatus status;
    std::uint32_t errors = 0;  // Linux reports no driver error flags: stays 0
};

}  // namespace darkwell
