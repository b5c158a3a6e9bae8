// A shared counter's updates are atomic: two threads that count at once lose nothing.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "core/relaxed.h"

namespace darkwell {
namespace {

TEST(Relaxed, TwoThreadsCountingAtOnceLoseNoUpdate) {
    Relaxed<int> n{0};
    Relaxed<float> f{0.0f};
    constexpr int kEach = 1000000;
    std::atomic<int> ready{0};
    auto count = [&] {
        ++ready;
        while (ready < 2) std::this_thread::yield();  // both count at the same time
        for (int i = 0; i < kEach; ++i) {
            ++n;
            n++;
            n += 3;
            n -= 1;
            f += 1.0f;
        }
    };
    std::thread a(count), b(count);
    a.join();
    b.join();
    EXPECT_EQ(n, 2 * kEach * 4);
    EXPECT_EQ(f, 2.0f * kEach);  // whole numbers up to 2^24 are exact in a float
}

}  // namespace
}  // namespace darkwell
