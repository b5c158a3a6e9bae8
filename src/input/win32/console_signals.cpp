// Ctrl+C, Ctrl+Break, closing the console, logging off and shutting down end the game
// cleanly on Windows, as the exit signals do on Linux (input/signals.h): the system
// calls the console control handler on a thread of its own, which ends the game in
// the same order (game threads stopped and joined, then the clean-ups, the sound
// device last). Windows gives a closing console about 5 s; the exit takes at most 2.
#include "input/signals.h"

#include <windows.h>

#include <csignal>
#include <cstdio>

#include "core/exit.h"

namespace darkwell {
namespace {

BOOL WINAPI on_console_event(DWORD event) {
    switch (event) {
        case CTRL_C_EVENT:
        case CTRL_BREAK_EVENT:
            std::fputs("\ndarkwell: stopped by Ctrl+C.\n", stderr);
            end_by_signal(SIGINT);
        case CTRL_CLOSE_EVENT:
        case CTRL_LOGOFF_EVENT:
        case CTRL_SHUTDOWN_EVENT:
            std::fputs("\ndarkwell: stopped by the console closing.\n", stderr);
            end_by_signal(SIGTERM);
        default:
            return FALSE;
    }
}

}  // namespace

// Nothing to block: Windows delivers these events to the handler's own thread, and a
// send on a closed socket is an error there, never a signal.
void block_exit_signals() {}

void start_signal_thread() { SetConsoleCtrlHandler(on_console_event, TRUE); }

}  // namespace darkwell
