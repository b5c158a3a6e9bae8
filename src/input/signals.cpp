/*
 * Blocks the exit signals, then takes them on one detached thread; both steps build their set with
 * exit_signals, so the signals waited for are those blocked.
 */
#include "input/signals.h"

#include <signal.h>

#include <cstdio>
#include <thread>

#include "core/exit.h"
#include "core/game_threads.h"

namespace darkwell {
namespace {

sigset_t exit_signals() {
    sigset_t set;
    // sigaddset needs an initialised set.
    sigemptyset(&set);
    sigaddset(&set, SIGINT);
    sigaddset(&set, SIGTERM);
    sigaddset(&set, SIGQUIT);
    sigaddset(&set, SIGHUP);
    return set;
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
        int sig = 0;
        // Nonzero is an error number with no signal taken: wait again, so sig is valid below.
        while (sigwait(&set, &sig) != 0) {
        }
        std::fprintf(stderr, "\ndarkwell: stopped by %s.\n", sig == SIGINT ? "Ctrl+C" : "a signal");
        end_by_signal(sig);
    }).detach();
}

}  // namespace darkwell
