#include "core/exit.h"

#include <unistd.h>

#include <atomic>
#include <chrono>

#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <vector>

#include "core/clock.h"
#include "core/game_threads.h"
#include "platform/process.h"

namespace darkwell {
namespace {

std::mutex cleanup_mutex;
std::vector<std::function<void()>> cleanup_steps;
bool cleaned_up = false;
std::function<void(int)> exit_hook;
std::atomic<bool> exit_begun{false};

// How long the exit waits for the game threads to stop before it closes the device
// anyway. A thread stops at its next sleep, so this is far more than any needs.
constexpr std::chrono::milliseconds thread_stop_bound{2000};

}  // namespace

void on_exit_cleanup(std::function<void()> step) {
    {
        std::lock_guard<std::mutex> lock(cleanup_mutex);
        if (!cleaned_up) {
            cleanup_steps.push_back(std::move(step));
            return;
        }
    }
    // Too late to wait in the list: it would never run (a terminal switched to raw
    // mode after the exit restored it would stay so).
    step();
}

void run_exit_cleanup() {
    std::lock_guard<std::mutex> lock(cleanup_mutex);
    if (cleaned_up) return;
    cleaned_up = true;
    for (auto it = cleanup_steps.rbegin(); it != cleanup_steps.rend(); ++it) (*it)();
    cleanup_steps.clear();
}

void set_exit_hook(std::function<void(int)> hook) { exit_hook = std::move(hook); }

bool game_ending() { return exit_begun.load(); }

namespace {

// The one way out: terminar's work, then death by `sig` when it is not 0.
[[noreturn]] void end_process(int status, int sig) {
    if (exit_hook) {
        exit_hook(status);
        std::abort();  // a hook must not return
    }
    if (exit_begun.exchange(true)) {
        // Another thread is already ending the game and will end the process: a game
        // thread unwinds so that it can be joined; any other thread waits for the end.
        if (on_game_thread()) throw ThreadStopped{};
        wait_for_process_end();
    }
    // No thread may still use the device when it closes.
    stop_game_threads(thread_stop_bound);
    run_exit_cleanup();
    std::fflush(stdout);
    std::fflush(stderr);
    if (sig != 0) die_of_signal(sig);
    // Threads that are not the game's (Allegro's, the signal thread) are still
    // running; skipping static destructors keeps them from meeting torn-down globals.
    _exit(status);
}

}  // namespace

void terminar(int status) { end_process(status, 0); }

void end_by_signal(int sig) { end_process(128 + sig, sig); }

}  // namespace darkwell
