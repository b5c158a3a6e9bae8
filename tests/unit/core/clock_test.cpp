// Sleeps that wait for a change, on the real clock: the story's hint flags wake the
// sleep that waits for them, whenever they change, and only a real change counts.
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <thread>

#include "audio/al_api.h"
#include "core/clock.h"
#include "core/game_threads.h"
#include "core/state.h"

namespace darkwell {
namespace {

constexpr auto kHang = std::chrono::seconds(10);  // a bound against a hang only

TEST(ClockChanges, AHintFlagThatChangesWakesTheSleepWaitingForItOthersDoNot) {
    set_game_clock(nullptr);
    talisman = false;
    aviso_antorcha = false;
    const unsigned hints = change_count(Change::hint_flags);
    const unsigned keys = change_count(Change::keys);

    talisman = false;  // the value it has: no change
    EXPECT_EQ(change_count(Change::hint_flags), hints);
    notify_change(Change::keys);  // a key: not what the hints wait for
    EXPECT_EQ(change_count(Change::hint_flags), hints);
    EXPECT_NE(change_count(Change::keys), keys);

    // Whether the sleep has begun or not when the flag changes, it ends then.
    auto slept = std::async(std::launch::async, [hints] {
        sleep_until_change(600000, Change::hint_flags, hints);
    });
    aviso_antorcha = true;
    EXPECT_EQ(slept.wait_for(kHang), std::future_status::ready) << "the flag did not wake it";
    EXPECT_EQ(change_count(Change::hint_flags), hints + 1);
    aviso_antorcha = false;
}

// Whoever sees a count move on also sees the change it counts, on any processor: a
// plain value written before notify_change is read after the count is seen to move,
// by a look and by a sleep. (ThreadSanitizer reports a relaxed count here as a race
// on the value; x86 alone would never show it.)
TEST(ClockChanges, WhoeverSeesTheCountMoveOnSeesWhatChanged) {
    set_game_clock(nullptr);
    for (Change what : {Change::keys, Change::hint_flags, Change::settings}) {
        for (bool by_sleep : {false, true}) {
            SCOPED_TRACE(by_sleep ? "a sleep" : "a look");
            int changed = 0;  // plain on purpose: only the count orders it
            const unsigned since = change_count(what);
            std::thread writer([&changed, what] {
                changed = 42;
                notify_change(what);
            });
            if (by_sleep) {
                sleep_until_change(600000, what, since);
            } else {
                while (change_count(what) == since) std::this_thread::yield();
            }
            EXPECT_EQ(changed, 42);
            writer.join();
        }
    }
}

// The clock and the sound api are chosen before the game threads start: a change
// while one runs ends the process, naming what was changed and the thread.
TEST(ClockDeathTest, ChangingTheClockOrTheSoundApiUnderARunningGameThreadEndsTheProcess) {
    GTEST_FLAG_SET(death_test_style, "fast");
    struct Row {
        const char* name;
        void (*change)();
    } rows[] = {{"set_game_clock", [] { set_game_clock(nullptr); }}, {"set_al", [] { set_al(nullptr); }}};
    for (const Row& r : rows) {
        EXPECT_DEATH(
            {
                start_game_thread("dw-sleeper", [] {
                    for (;;) dormir(1000);
                });
                r.change();
            },
            std::string(r.name) + " while thread dw-sleeper runs");
        r.change();  // here, with no game thread running, it is allowed
    }
}

}  // namespace
}  // namespace darkwell
