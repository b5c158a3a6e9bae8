// Where the keys come from. Under X11 (or XWayland) a small Allegro window takes
// them; with no display, the terminal in raw mode; with neither, the game cannot be
// played and says so.
#pragma once

#include <string>

#include "core/options.h"

namespace darkwell {

// Starts the chosen keyboard input and fills key[] from then on. Registers its
// clean-up (window closed, terminal restored) with on_exit_cleanup. Returns false,
// after a clear message on stderr, when no keyboard could be started.
bool start_keyboard(KeyboardChoice choice);

// Backend internals, one per source of keys.
// false: no display, or no window could be shown; `why` then says what Allegro reported.
bool start_allegro_keyboard(std::string& why);
bool start_terminal_keyboard();  // false: standard input is not a terminal
void stop_allegro_keyboard();
void stop_terminal_keyboard();

}  // namespace darkwell
