// Sleeps that wait for a change, on the real clock: the story's hint flags wake the
// sleep that waits for them, whenever they change, and only a real change counts.
#include <gtest/gtest.h>

#include <chrono>
#include <future>

#include "core/clock.h"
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
    notify_input();  // a key: not what the hints wait for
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

}  // namespace
}  // namespace darkwell
