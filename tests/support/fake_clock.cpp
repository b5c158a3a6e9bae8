/*
 * Both sleeps go through advance(), which jumps virtual time from one due event to the next,
 * running each on the sleeping thread, up to the target or the stop time.
 */
#include "fake_clock.h"

namespace darkwell::test {

void FakeClock::at(std::int64_t t, std::function<void()> fn) {
    std::lock_guard<std::mutex> lock(mutex_);
    // Events with equal times run in the order they were added.
    events_.emplace(t, std::move(fn));
}

void FakeClock::sleep_ms(int ms) { advance(ms, nullptr, 0); }

void FakeClock::sleep_or_change_ms(int ms, Change what, unsigned since) { advance(ms, &what, since); }

void FakeClock::advance(int ms, const Change* what, unsigned since) {
    sleeps.push_back(ms);
    const auto changed = [&] { return what && change_count(*what) != since; };
    std::int64_t target = now_ms() + (ms > 0 ? ms : 0);
    if (changed()) target = now_ms();
    woken_.store(false, std::memory_order_relaxed);  // only a wake during this sleep ends it
    for (;;) {
        std::function<void()> fn;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            auto it = events_.begin();
            if (it == events_.end() || it->first > target || it->first > stop_at_) break;
            // An overdue event must not turn time back: one set for 500 runs at 800 if that is
            // now.
            now_.store(std::max(now_ms(), it->first), std::memory_order_relaxed);
            fn = std::move(it->second);
            events_.erase(it);
        }
        // Runs with mutex_ released, so an event can itself call at().
        fn();
        // Woken: the rest of this instant's events still run before the sleeper looks.
        if (changed() || woken_.exchange(false, std::memory_order_relaxed)) target = now_ms();
    }
    // A sleep ending exactly at stop_at_ throws too, after that instant's events, and skips
    // every_.
    if (target >= stop_at_) {
        now_.store(stop_at_, std::memory_order_relaxed);
        throw ClockStopped{stop_at_};
    }
    now_.store(target, std::memory_order_relaxed);
    if (every_) every_(target);
}

}  // namespace darkwell::test
