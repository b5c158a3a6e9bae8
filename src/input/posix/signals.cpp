// The exit signals on Linux (see input/signals.h): blocked everywhere, taken by a
// thread of their own with sigwait.
#include "input/signals.h"

#include <signal.h>
#include <unistd.h>

#include <cstring>
#include <system_error>
#include <thread>

#include "core/exit.h"
#include "core/game_threads.h"

namespace darkwell {
namespace {

sigset_t exit_signals() {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGINT);
    sigaddset(&set, SIGTERM);
    sigaddset(&set, SIGQUIT);
    sigaddset(&set, SIGHUP);
    return set;
}

// A line on stderr without stdio.
void say(const char* start, const char* what) {
    for (const char* part : {start, what, ".\n"})
        [[maybe_unused]] const ssize_t written = write(STDERR_FILENO, part, std::strlen(part));
}

}  // namespace

void block_exit_signals() {
    sigset_t set = exit_signals();
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
    signal(SIGPIPE, SIG_IGN);
}

void start_signal_thread() {
    std::thread([] {
        name_this_thread("dw-signals");
        sigset_t set = exit_signals();
        bool ending = false;
        for (;;) {
            int sig = 0;
            if (sigwait(&set, &sig) != 0) continue;
            const char* what = sig == SIGINT ? "Ctrl+C" : "a signal";
            if (ending || game_ending()) {
                // The exit has begun and this is one more: the player wants out now. (No
                // stdio: a clean-up step that hangs may hold its lock.)
                say("\ndarkwell: stopped at once by ", what);
                end_at_once(sig);
            }
            ending = true;
            say("\ndarkwell: stopped by ", what);
            // The clean-up runs on a thread of its own, so that this one still hears the
            // next signal while it runs.
            try {
                std::thread([sig] {
                    name_this_thread("dw-exit");
                    end_by_signal(sig);
                }).detach();
            } catch (const std::system_error&) {
                end_by_signal(sig);  // no thread to spare: here, deaf to the next
            }
        }
    }).detach();
}

}  // namespace darkwell
