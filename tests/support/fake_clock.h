// A clock for tests: sleeping advances virtual time at once. Events scheduled with
// at() run when a sleep passes their time, so a test can press a key or clear a
// flag "at 4 s" without waiting; stop_at() ends an endless loop by throwing. A sleep
// that waits for a change (a key, a hint flag) ends at the time of the event that
// made it.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <vector>

#include "core/clock.h"

namespace darkwell::test {

// Thrown by a sleep that reaches the time given to FakeClock::stop_at.
struct ClockStopped {
    std::int64_t at;
};

class FakeClock final : public Clock {
public:
    void sleep_ms(int ms) override;
    // Ends at the virtual time of the first event that moves change_count(what) away
    // from `since` (after the other events of that same time), or at once if it has
    // already moved; otherwise sleeps the whole `ms`.
    void sleep_or_change_ms(int ms, Change what, unsigned since) override;
    std::int64_t now_ms() override { return now_.load(std::memory_order_relaxed); }
    // Called by an event (a pause, a resume, a stop): the sleep in progress ends at
    // that event's time, as the real clock's would.
    void wake() override { woken_.store(true, std::memory_order_relaxed); }

    // Runs `fn` once virtual time reaches `t` (during the sleep that passes it).
    void at(std::int64_t t, std::function<void()> fn);
    // Any sleep that would pass `t` ends at `t` and throws ClockStopped.
    void stop_at(std::int64_t t) { stop_at_ = t; }
    // Runs `fn` after every sleep (with the new time); for polling-style checks.
    void on_every_sleep(std::function<void(std::int64_t)> fn) { every_ = std::move(fn); }

    // Every sleep asked for, in order.
    std::vector<int> sleeps;

private:
    // Advances time by `ms`, running the events it passes; with `what`, stops early
    // once it has changed since `since`.
    void advance(int ms, const Change* what, unsigned since);

    std::atomic<std::int64_t> now_{0};
    std::atomic<bool> woken_{false};
    std::int64_t stop_at_ = INT64_MAX;
    std::multimap<std::int64_t, std::function<void()>> events_;
    std::function<void(std::int64_t)> every_;
    std::mutex mutex_;
};

}  // namespace darkwell::test
