// The key-state array under two writers: the backend reporting keys and the pause
// masking the keys held through it.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "input/keys.h"

namespace darkwell {
namespace {

// The resume masks the held keys while the player lets them go. Whichever comes
// first for a key, its next press reads held for its whole hold: a mask that looked
// at a key while it was held and wrote after it was let go would keep that press
// reading released. Every key is held, then let go in the opposite order to the
// mask's pass over them, so that the two passes cross wherever they overlap in time.
// The masking thread spins rather than sleeps between rounds, so that it is running
// when a round begins.
TEST(Keys, KeysLetGoAsTheHeldKeysAreMaskedReadHeldAtTheirNextPress) {
    release_all_keys();
    constexpr int kRounds = 2000;
    std::atomic<int> go{-1};    // the round whose mask may begin
    std::atomic<int> done{-1};  // the last round masked
    std::thread resume([&] {
        for (int r = 0; r < kRounds; ++r) {
            while (go.load(std::memory_order_acquire) != r) {
            }
            mask_held_keys();
            done.store(r, std::memory_order_release);
        }
    });
    int lost = 0;
    for (int r = 0; r < kRounds; ++r) {
        for (int k = 1; k < KEY_COUNT; ++k) set_key_from_backend(k, true);  // held into the resume
        go.store(r, std::memory_order_release);
        for (int k = KEY_COUNT - 1; k >= 1; --k) set_key_from_backend(k, false);  // let go meanwhile
        while (done.load(std::memory_order_acquire) != r) std::this_thread::yield();
        for (int k = 1; k < KEY_COUNT; ++k) {
            set_key_from_backend(k, true);  // the next press
            if (key[k] == 0) ++lost;
            set_key_from_backend(k, false);
        }
    }
    resume.join();
    release_all_keys();
    EXPECT_EQ(lost, 0) << "presses that read released for their whole hold, of " << kRounds * (KEY_COUNT - 1);
}

}  // namespace
}  // namespace darkwell
