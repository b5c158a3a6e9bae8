#include "core/clock.h"

#include "core/game_threads.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>

namespace darkwell {
namespace {

// Per Change: the changes so far. Each publishes what changed (a flag, a key), so it
// is moved on with release and read with acquire: a sleeper that sees the new count
// also sees the change it counts.
std::atomic<unsigned> changes[5] = {0, 0, 0, 0, 0};
std::atomic<bool> stopping{false};
std::atomic<bool> paused{false};
thread_local bool ending_thread = false;

// What ends a sleep of this thread besides its time: the game sleeps of
// sleep_game_time end when the pause state leaves the one they slept in; the
// controls thread's wait ignores the pause.
enum class PauseWatch { none, while_running, while_paused };
thread_local PauseWatch pause_watch = PauseWatch::none;

bool pause_changed() {
    switch (pause_watch) {
        case PauseWatch::while_running: return paused.load(std::memory_order_relaxed);
        case PauseWatch::while_paused: return !paused.load(std::memory_order_relaxed);
        case PauseWatch::none: break;
    }
    return false;
}

// Sleeps on a condition variable, so that a stop, a pause or a key can end them early.
class RealClock final : public Clock {
public:
    void sleep_ms(int ms) override { wait(ms, nullptr, 0); }
    void sleep_or_change_ms(int ms, Change what, unsigned since) override { wait(ms, &what, since); }
    std::int64_t now_ms() override {
        using namespace std::chrono;
        return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
    }
    void wake() override { bump(wakes_); }
    void changed() override { bump(no_counter_); }

private:
    void wait(int ms, const Change* what, unsigned since) {
        if (ms <= 0) return;
        std::unique_lock<std::mutex> lock(mutex_);
        const unsigned wakes = wakes_.load(std::memory_order_relaxed);
        // The flags are read under the lock that wake() takes, so a stop or a pause
        // requested just before this sleep began is not missed.
        cv_.wait_for(lock, std::chrono::milliseconds(ms), [&] {
            return wakes_.load(std::memory_order_relaxed) != wakes ||
                   (stopping.load(std::memory_order_relaxed) && !ending_thread) ||
                   pause_changed() || (what && change_count(*what) != since);
        });
    }
    void bump(std::atomic<unsigned>& counter) {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            counter.fetch_add(1, std::memory_order_relaxed);
        }
        cv_.notify_all();
    }

    std::mutex mutex_;
    std::condition_variable cv_;
    std::atomic<unsigned> wakes_{0};       // stop and pause requests so far
    std::atomic<unsigned> no_counter_{0};  // bumped only to notify under the lock
};

// Made on first use: the state's start values are set during static initialisation,
// and a change they notify may reach the clock before this file's objects exist.
RealClock& real_clock() {
    static RealClock clock;
    return clock;
}
std::atomic<Clock*> current{nullptr};  // nullptr: the real clock

// Sets this thread's PauseWatch for one sleep.
struct WatchPause {
    explicit WatchPause(PauseWatch w) { pause_watch = w; }
    ~WatchPause() { pause_watch = PauseWatch::none; }
};

// Sleeps `ms` of unpaused time; with `what`, returns early on a change of it since `since`.
// The unpaused time left (0 when it has all passed).
int sleep_game_time(int ms, const Change* what, unsigned since) {
    Clock& c = game_clock();
    std::int64_t remaining = ms;
    for (;;) {
        throw_if_stopping();
        if (ending_thread) return 0;
        if (paused.load(std::memory_order_relaxed)) {
            WatchPause watch(PauseWatch::while_paused);
            c.sleep_ms(c.paused_poll_ms());  // a resume or a stop wakes it
            continue;
        }
        const std::int64_t start = c.now_ms();
        WatchPause watch(PauseWatch::while_running);
        if (what) {
            c.sleep_or_change_ms(static_cast<int>(remaining), *what, since);
        } else {
            c.sleep_ms(static_cast<int>(remaining));
        }
        remaining -= c.now_ms() - start;
        throw_if_stopping();
        // Woken early by a pause: sleep the rest once play resumes. Woken by a change:
        // done, unless it came during a pause (then it waits for the resume).
        if (paused.load(std::memory_order_relaxed)) continue;
        if (remaining <= 0 || (what && change_count(*what) != since))
            return remaining > 0 ? static_cast<int>(remaining) : 0;
    }
}

}  // namespace

Clock& game_clock() {
    Clock* c = current.load(std::memory_order_relaxed);
    return c ? *c : real_clock();
}

void set_game_clock(Clock* c) {
    // A thread asleep on the old clock would never hear the new one's wake.
    require_no_other_game_threads("set_game_clock");
    current.store(c, std::memory_order_relaxed);
}

unsigned change_count(Change what) {
    const auto count = [](Change c) { return changes[static_cast<int>(c)].load(std::memory_order_acquire); };
    // Each count only grows, so the sum moves exactly when one of them does.
    if (what == Change::scene) return count(Change::scene) + count(Change::keys) + count(Change::settings);
    return count(what);
}

void notify_change(Change what) {
    changes[static_cast<int>(what)].fetch_add(1, std::memory_order_release);
    game_clock().changed();
}

int sleep_until_change(int ms, Change what, unsigned since) { return sleep_game_time(ms, &what, since); }

void sleep_after_pass(bool had_work, int period_ms, Change what, unsigned seen, int still_ms) {
    if (had_work)
        dormir(period_ms);
    else
        sleep_until_change(still_ms, what, seen);
}

void dormir(int ms) { sleep_game_time(ms, nullptr, 0); }

void wait_for_input(unsigned since, int ms) {
    throw_if_stopping();
    if (change_count(Change::keys) == since) game_clock().sleep_or_change_ms(ms, Change::keys, since);
    throw_if_stopping();
}

void request_game_stop() {
    ending_thread = true;
    stopping.store(true, std::memory_order_relaxed);
    game_clock().wake();
}

void request_stop_of_every_game_thread() {
    stopping.store(true, std::memory_order_relaxed);
    game_clock().wake();
}

bool game_stop_requested() { return stopping.load(std::memory_order_relaxed); }

void throw_if_stopping() {
    if (stopping.load(std::memory_order_relaxed) && !ending_thread) throw ThreadStopped{};
}

void clear_game_stop() {
    stopping.store(false, std::memory_order_relaxed);
    ending_thread = false;
}

void set_clock_paused(bool p) {
    paused.store(p, std::memory_order_relaxed);
    game_clock().wake();
}

bool clock_paused() { return paused.load(std::memory_order_relaxed); }

}  // namespace darkwell
