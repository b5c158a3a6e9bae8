// The key-state array under two writers: the backend reporting keys and the pause
// masking the keys held through it.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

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

// What the resume masks: only a key held from before its word to after it. A key let go
// and pressed again meanwhile (Escape closing a list, its release arriving late, then
// Escape to quit) acts, as does one first pressed meanwhile.
TEST(Keys, TheResumeMasksOnlyAKeyHeldAllThroughIt) {
    struct Case {
        const char* name;
        bool held_before;
        std::vector<bool> meanwhile;  // the backend's reports during the resume's word
        bool reads_held;              // what key[] reads after the mask
    };
    const Case cases[] = {
        {"held all through", true, {}, false},
        {"let go and pressed again", true, {false, true}, true},
        {"first pressed meanwhile", false, {true}, true},
        {"let go meanwhile", true, {false}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        release_all_keys();
        if (c.held_before) set_key_from_backend(KEY_ESC, true);
        const HeldKeys before = keys_held_now();
        for (bool held : c.meanwhile) set_key_from_backend(KEY_ESC, held);
        mask_keys_still_held(before);
        EXPECT_EQ(key[KEY_ESC] != 0, c.reads_held);
        set_key_from_backend(KEY_ESC, false);
        set_key_from_backend(KEY_ESC, true);
        EXPECT_NE(key[KEY_ESC], 0) << "the next press acts, whatever came before";
    }
    release_all_keys();
}

}  // namespace
}  // namespace darkwell
