// The way back from a story to the menu, on the real clock with real game threads: a
// request from one thread unwinds them all, the main thread's story too; the main
// thread then finds every other thread ended, no clip sounding, the story's sources
// back in the pool, the keys and the stop cleared, so that the menu and a new story
// can start threads and clips again.
#include <atomic>
#include <chrono>
#include <functional>
#include <thread>

#include "controls/controls.h"
#include "controls/speech.h"
#include "core/game_threads.h"
#include "game/back_to_menu.h"
#include "real_threads_fixture.h"

namespace darkwell::test {
namespace {

class BackToMenuTest : public RealThreadsTest {
protected:
    void SetUp() override {
        RealThreadsTest::SetUp();
        fake_al.keep_calls = false;
    }
    void TearDown() override {
        stop_threads();  // a failed case may have left them running
        clear_player_keys();
        reset_speech();
        RealThreadsTest::TearDown();
    }

    // A story thread that sleeps in passes until it is stopped; counts its passes.
    void start_story_thread(const char* name, std::function<void()> pass) {
        start_looping(name, std::move(pass), passes_);
    }
    std::atomic<int> passes_{0};
};

TEST_F(BackToMenuTest, EveryThreadEndsTheClipsStopAndTheMenuCanStartAgain) {
    fake_al.default_length_ms = 600000;  // every clip plays on until stopped
    bool unwound = false, finished = false;
    int started_again = 0;
    run_as_game_thread([&] {
        vec3 still;
        startAmbientLoop("water", agua_loop_posicion, still, 0.45f, {3, 8, 250}, sourceAgua_loop, bufferAgua_loop);
        const ALuint_t water = named(sourceAgua_loop);
        start_story_thread("dw-listener", [] { dormir(10); });
        start_story_thread("dw-line", [] {
            LocalClip line;
            playAndWait("line", line, {}, WaitSettings{});
        });
        // Escape, as the controls thread takes it: the request from a thread of the story.
        start_game_thread("dw-controls", [] {
            for (;;) {
                if (key[KEY_ESC] != 0) request_back_to_menu();
                dormir(5);
            }
        });
        set_key_from_backend(KEY_ESC, true);
        bind_player_key(KEY_G, [] {});
        try {
            for (;;) dormir(10);  // the main thread's story
        } catch (const ThreadStopped&) {
            unwound = true;
            finished = finish_back_to_menu();
        }
        EXPECT_EQ(ended_, 2) << "every story thread has ended";
        EXPECT_FALSE(back_to_menu_requested());
        EXPECT_FALSE(game_stop_requested());
        EXPECT_EQ(named(sourceAgua_loop), 0u) << "the global names no source";
        EXPECT_NE(fake_al.state(water), alc::PLAYING) << "the water is silent";
        for (const Play& p : fake_al.plays()) EXPECT_NE(fake_al.state(p.source), alc::PLAYING) << p.path;
        EXPECT_EQ(key[KEY_ESC], 0) << "Escape held through the way back does not act in the menu";
        EXPECT_FALSE(handle_player_key(KEY_G)) << "the story's keys are forgotten";
        // The menu's clip and a new story's thread start as at the first start.
        LocalClip menu_line;
        startClip("menu", {}, menu_line);
        EXPECT_EQ(fake_al.state(menu_line.source), alc::PLAYING);
        std::atomic<bool> ran{false};
        if (start_game_thread("dw-again", [&] {
                dormir(1);
                ran = true;
            }))
            ++started_again;
        while (!ran) std::this_thread::yield();
    });
    set_key_from_backend(KEY_ESC, false);
    EXPECT_TRUE(unwound) << "the main thread's sleep unwound";
    EXPECT_TRUE(finished);
    EXPECT_EQ(started_again, 1);
}

TEST_F(BackToMenuTest, AStopWithNoWayBackAskedIsTheGamesEnd) {
    bool finished = true;
    run_as_game_thread([&] {
        request_stop_of_every_game_thread();
        try {
            dormir(10);
        } catch (const ThreadStopped&) {
            finished = finish_back_to_menu();
        }
    });
    EXPECT_FALSE(finished) << "the main thread unwinds on, as at the exit";
    EXPECT_TRUE(game_stop_requested());
    clear_game_stop();
}

}  // namespace
}  // namespace darkwell::test
