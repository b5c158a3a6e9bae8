#include "fake_clock.h"

namespace darkwell::test {

void FakeClock::at(std::int64_t t, std::function<void()> fn) {
    std::lock_guard<std::mutex> lock(mutex_);
    events_.emplace(t, std::move(fn));
}

void FakeClock::sleep_ms(int ms) {
    sleeps.push_back(ms);
    const std::int64_t target = now_ms() + (ms > 0 ? ms : 0);
    for (;;) {
        std::function<void()> fn;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            auto it = events_.begin();
            if (it == events_.end() || it->first > target || it->first > stop_at_) break;
            now_.store(std::max(now_ms(), it->first), std::memory_order_relaxed);
            fn = std::move(it->second);
            events_.erase(it);
        }
        fn();
    }
    if (target >= stop_at_) {
        now_.store(stop_at_, std::memory_order_relaxed);
        throw ClockStopped{stop_at_};
    }
    now_.store(target, std::memory_order_relaxed);
    if (every_) every_(target);
}

}  // namespace darkwell::test
