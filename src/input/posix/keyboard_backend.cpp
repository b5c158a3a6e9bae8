// The keyboard on Linux: the Allegro window when a display is there (or asked for),
// else the terminal; says on stderr why neither could start. Start-up thread only.
#include "input/keyboard_backend.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include "core/exit.h"
#include "input/keys.h"
#include "input/posix/allegro_keyboard.h"
#include "input/posix/terminal_keyboard.h"

namespace darkwell {

bool start_keyboard(KeyboardChoice choice) {
    const char* display = std::getenv("DISPLAY");
    const bool has_display = display && *display;
    std::string window_failure;  // why the window did not open, when it was tried

    if (choice != KeyboardChoice::terminal && has_display) {
        if (start_allegro_keyboard(window_failure)) {
            on_exit_cleanup(ExitPhase::keyboard, stop_allegro_keyboard);
            return true;
        }
        if (window_failure.empty()) window_failure = "no reason given";
        if (choice == KeyboardChoice::window) {
            std::fprintf(stderr, "darkwell: could not open the game window on display %s (%s).\n",
                         display, window_failure.c_str());
            return false;
        }
    } else if (choice == KeyboardChoice::window) {
        std::fprintf(stderr, "darkwell: no X display to open the game window on (DISPLAY is not set).\n");
        return false;
    }

    if (start_terminal_keyboard()) {
        on_exit_cleanup(ExitPhase::keyboard, stop_terminal_keyboard);
        return true;
    }
    if (!window_failure.empty())
        std::fprintf(stderr, "darkwell: could not open the game window on display %s (%s).\n", display,
                     window_failure.c_str());
    std::fprintf(stderr,
                 "darkwell: no keyboard: no X display could be opened and standard input is not a "
                 "terminal. Start the game from a desktop session or a terminal.\n");
    return false;
}

}  // namespace darkwell
