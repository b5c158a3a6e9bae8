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
    std::lock_guard<std::mutex> lock(cleanup_mutex);
    cleanup_steps.push_back(std::move(step));
}

void run_exit_cleanup() {
    std::lock_guard<std::mutex> lock(cleanup_mutex);
    if (cleaned_up) return;
    cleaned_up = true;
    for (auto it = cleanup_steps.rbegin(); it != cleanup_steps.rend(); ++it) (*it)();
    cleanup_steps.clear();
}

void set_exit_hook(std::function<void(int)> hook) { exit_hook = std::move(hook); }

void terminar(int status) {
    if (exit_hook) {
        exit_hook(status);
        std::abort();  // a hook must not return
    }
    if (exit_begun.exchange(true)) {
        // Another thread is already ending the game and will end the process: a game
        // thread unwinds so that it can be joined; any other thread waits for the end.
        if (on_game_thread()) throw ThreadStopped{};
        for (;;) pause();
    }
    // No thread may still use the device when it closes.
    stop_game_threads(thread_stop_bound);
    run_exit_cleanup();
    std::fflush(stdout);
    std::fflush(stderr);
    // Threads that are not the game's (Allegro's, the signal thread) are still
    // running; skipping static destructors keeps them from meeting torn-down globals.
    _exit(status);
}

}  // namespace darkwell
