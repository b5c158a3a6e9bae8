#include "core/exit.h"

#include <unistd.h>

#include <array>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "core/clock.h"
#include "core/game_threads.h"
#include "platform/last_resort.h"
#include "platform/process.h"

namespace darkwell {
namespace {

std::mutex cleanup_mutex;
std::array<std::vector<std::function<void()>>, exit_phase_count> cleanup_steps;  // by phase
bool cleaned_up = false;
std::function<void(int)> exit_hook;
std::atomic<bool> exit_begun{false};

// How long the exit waits for the game threads to stop before it closes the device
// anyway. A thread stops at its next sleep, so this is far more than any needs.
constexpr std::chrono::milliseconds thread_stop_bound{2000};

// How long the whole exit may take before it is cut short (the terminal given back,
// the process ended): a clean-up step may hang (a sound server that never answers
// the device's close, an X link stalled under the window).
std::atomic<long long> exit_time_limit_ms{5000};

// Cuts the exit short once its time is up, from a thread of its own.
void start_exit_timer(int status, int sig) {
    const auto limit = std::chrono::milliseconds(exit_time_limit_ms.load());
    std::string message(128, '\0');
    message.resize(static_cast<std::size_t>(std::snprintf(
        message.data(), message.size(), "darkwell: the game did not finish closing within %.1f s; ending it now.\n",
        static_cast<double>(limit.count()) / 1000.0)));
    try {
        std::thread([limit, status, sig, message] {
            name_this_thread("dw-exit-limit");
            // The wall clock, not the game's: this bounds a real wait at exit.
            std::this_thread::sleep_for(limit);
            [[maybe_unused]] const ssize_t written = write(STDERR_FILENO, message.data(), message.size());
            die_at_once(status, sig);
        }).detach();
    } catch (const std::system_error&) {
        // No thread to spare: the exit goes on unbounded, as it always did.
    }
}

}  // namespace

void on_exit_cleanup(ExitPhase phase, std::function<void()> step) {
    {
        std::lock_guard<std::mutex> lock(cleanup_mutex);
        if (!cleaned_up) {
            cleanup_steps[static_cast<std::size_t>(phase)].push_back(std::move(step));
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
    for (auto& phase : cleanup_steps) {
        for (auto it = phase.rbegin(); it != phase.rend(); ++it) (*it)();
        phase.clear();
    }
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
        // Another thread is already ending the game and will end the process (within
        // the exit's time limit): a game thread unwinds so that it can be joined; any
        // other thread (the main thread once its game has returned, Allegro's, the
        // signal thread) waits here for the end.
        if (on_game_thread()) throw ThreadStopped{};
        wait_for_process_end();
    }
    start_exit_timer(status, sig);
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

void end_at_once(int sig) { die_at_once(128 + sig, sig); }

void die_at_once(int status, int sig) {
    run_last_resort_steps();
    if (sig != 0) die_of_signal(sig);
    _exit(status);
}

void set_exit_time_limit(std::chrono::milliseconds limit) { exit_time_limit_ms = limit.count(); }

}  // namespace darkwell
