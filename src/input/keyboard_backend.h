// Where the keys come from. On Linux, under X11 (or XWayland) a small Allegro window
// takes them; with no display, the terminal in raw mode (input/posix/). On Windows, a
// plain Win32 window (input/win32/). With none, the game cannot be played and says so.
// src/input/CMakeLists.txt picks the system's folder; nothing above knows which runs.
#pragma once

#include "core/options.h"

namespace darkwell {

// Starts the chosen keyboard input and fills key[] from then on. Registers its
// clean-up (window closed, terminal restored) with on_exit_cleanup. Returns false,
// after a clear message on stderr, when no keyboard could be started.
bool start_keyboard(KeyboardChoice choice);

}  // namespace darkwell
