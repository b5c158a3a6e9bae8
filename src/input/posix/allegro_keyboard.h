// The Allegro window's keyboard on Linux, one of the two sources that
// input/posix/keyboard_backend.cpp chooses between (the other is
// input/posix/terminal_keyboard.h). Called from the start-up thread.
#pragma once

#include <string>

namespace darkwell {

// Opens the window and takes its keys. false: no display, or no window could be
// shown; `why` then says what Allegro reported.
bool start_allegro_keyboard(std::string& why);
// Closes the window (the exit's clean-up); nothing once the display has gone away.
void stop_allegro_keyboard();

}  // namespace darkwell
