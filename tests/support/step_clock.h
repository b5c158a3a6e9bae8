// A clock for a thread that runs beside the test (the speech worker): its time moves
// only when the test calls advance(), and its sleeps really wait, until that time is
// reached, a change they wait for is made, or a wake. No wall time passes in it.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>

#include "core/clock.h"

namespace darkwell::test {

class StepClock final : public Clock {
public:
    void sleep_ms(int ms) override { wait(ms, nullptr, 0); }
    void sleep_or_change_ms(int ms, Change what, unsigned since) override { wait(ms, &what, since); }
    std::int64_t now_ms() override {
        std::lock_guard<std::mutex> lock(mutex_);
        return now_;
    }
    void wake() override { bump(wakes_); }
    void changed() override { bump(changes_); }

    // Moves time on by `ms`: the sleeps it passes end.
    void advance(int ms) {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            now_ += ms;
        }
        cv_.notify_all();
    }

private:
    void wait(int ms, const Change* what, unsigned since) {
        std::unique_lock<std::mutex> lock(mutex_);
        const std::int64_t until = now_ + ms;
        const unsigned wakes = wakes_;
        cv_.wait(lock, [&] { return now_ >= until || wakes_ != wakes || (what && change_count(*what) != since); });
    }
    void bump(unsigned& counter) {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            ++counter;
        }
        cv_.notify_all();
    }

    std::mutex mutex_;
    std::condition_variable cv_;
    std::int64_t now_ = 0;
    unsigned wakes_ = 0;
    unsigned changes_ = 0;  // only to notify under the lock
};

}  // namespace darkwell::test
