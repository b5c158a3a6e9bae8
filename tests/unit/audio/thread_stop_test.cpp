// Exit on the real clock: every game thread stops at the stop request, even in the
// middle of a long sleep, and has ended before the sound device closes; from then
// on any call into the sound library fails the test.
#include <atomic>
#include <chrono>
#include <functional>
#include <thread>

#include "core/game_threads.h"
#include "game/main_loop.h"
#include "real_threads_fixture.h"
#include "threads/avisos.h"
#include "threads/oyente.h"

namespace darkwell::test {
namespace {

class ThreadStopTest : public RealThreadsTest {
protected:
    // Starts a game thread that runs `pass` over and over, counting its passes.
    void start_counted(const char* name, std::function<void()> pass) {
        start_looping(name, std::move(pass), passes_[started_++]);
    }
    std::atomic<int> passes_[8] = {};
    int started_ = 0;
};

TEST_F(ThreadStopTest, EveryGameThreadHasEndedBeforeTheDeviceCloses) {
    setExplorationStage();
    fake_al.default_length_ms = 20;
    fake_al.keep_calls = false;
    vec3 still;
    startAmbientLoop("water", agua_loop_posicion, still, 0.45f, {3, 8, 250}, sourceAgua_loop, bufferAgua_loop);
    talisman = true;  // the hint thread waits 4 s, then speaks
    start_counted("dw-listener", [] { listener_pass(); dormir(10); });
    start_counted("dw-hints", [] { thread_AVISOS(); });
    start_counted("dw-main", [] { dormir(delay_padre); main_loop_pass(); });
    start_counted("dw-steps", [] {
        startClip("step", {}, sourceStep, bufferStep);
        LocalClip line;
        playAndWait("line", line);
    });
    start_counted("dw-sleeper", [] { dormir(4000); });
    // Until the loops have each gone round once (the hints and the sleeper are in
    // their 4 s waits by then, or about to be).
    while (passes_[0] == 0 || passes_[2] == 0 || passes_[3] == 0) std::this_thread::yield();

    EXPECT_EQ(stop_game_threads(kStopBound), 0) << "a thread was left behind";
    EXPECT_EQ(ended_, started_);
    // The device's clean-up: sources, buffers, then the device itself.
    release_all_audio();
    fake_al.close();
    reset_game_threads();  // joins anything still running: each of its calls fails the test
    EXPECT_EQ(fake_al.live_sources(), 0u);
    EXPECT_TRUE(fake_al.calls_after_close().empty());
}

// Ctrl+C during start-up: the exit has listed the threads to wait for when start-up
// goes on to start one more. That one never starts, so nothing the exit did not wait
// for is left running when the device closes.
TEST_F(ThreadStopTest, NoGameThreadStartsOnceAStopIsRequested) {
    EXPECT_EQ(stop_game_threads(kStopBound), 0);
    std::atomic<bool> ran{false};
    EXPECT_FALSE(start_game_thread("dw-late", [&ran] { ran = true; }));
    reset_game_threads();  // joins whatever did start
    EXPECT_FALSE(ran) << "a thread started after the stop";
}

}  // namespace
}  // namespace darkwell::test
