// Game threads on the real clock, as the game runs them: a test's threads are stopped
// and forgotten at its end, even when it failed with them still running.
#pragma once

#include <atomic>
#include <chrono>
#include <functional>

#include "core/game_threads.h"
#include "game_fixture.h"

namespace darkwell::test {

class RealThreadsTest : public GameTest {
protected:
    // The exit's own bound: a thread that has not ended by then is left behind.
    static constexpr std::chrono::milliseconds kStopBound{2000};

    void SetUp() override {
        GameTest::SetUp();
        set_game_clock(nullptr);  // real threads sleep on the real clock
    }
    void TearDown() override {
        stop_threads();
        GameTest::TearDown();
    }
    static void stop_threads() {
        stop_game_threads(kStopBound);
        reset_game_threads();
    }

    // Starts a game thread that runs `pass` over and over until it is stopped, adding
    // one to `passes` after each pass and to ended_ when it ends.
    void start_looping(const char* name, std::function<void()> pass, std::atomic<int>& passes) {
        start_game_thread(name, [this, &passes, pass = std::move(pass)] {
            struct Ended {
                std::atomic<int>& n;
                ~Ended() { ++n; }
            } ended{ended_};
            for (;;) {
                pass();
                ++passes;
            }
        });
    }
    std::atomic<int> ended_{0};
};

}  // namespace darkwell::test
