// The audio layer with several real threads calling in at once: a source named by a
// global is never acted on once it has gone back to the pool, and reading a file
// from disk holds up no other thread's clip.
#include <atomic>
#include <chrono>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "game_fixture.h"

namespace darkwell::test {
namespace {

using ClipThreadsTest = GameTest;

// A bound against a hang only: the other thread needs microseconds.
constexpr auto kHangBound = std::chrono::seconds(10);

// This thread restarts the footstep on sourceStep and then plays a line of its own,
// which the pool gives the source the footstep has just left. Meanwhile the main
// loop places, turns down and stops whatever sourceStep names. The line must keep
// its place, gain and state: no global names its source.
TEST_F(ClipThreadsTest, AGlobalsReaderNeverTouchesTheSourceItNamedAMomentAgo) {
    const std::string step = "step", line = "line";
    fake_al.set_length(step, 0);          // over at once: its source is free for the line
    fake_al.set_length(line, 1'000'000);  // plays until this thread stops it
    fake_al.keep_calls = false;
    vec3 hero, her, still;
    const float h[3] = {1, 0, 1}, c[3] = {17, 2, 27};
    hero.set(h);
    her.set(c);
    const std::vector<float> her_place(c, c + 3);
    constexpr int kRounds = 100;
    std::atomic<bool> done{false};
    std::atomic<int> reader_calls{0};
    // The windows made wide: this thread dawdles as it takes the footstep's new
    // source, so that the reader reads the global just before it changes; the
    // reader's calls reach the library a moment late, after the old source has gone
    // to the line, unless the pool's lock keeps the two apart.
    static thread_local bool reader = false, dawdle_at_reset = false;
    fake_al.on_source_call = [](const char* op, ALuint_t) {
        int yields = reader ? 50 : 0;
        if (dawdle_at_reset && std::string(op) == "reset") {
            dawdle_at_reset = false;
            yields = 100;
        }
        for (int k = 0; k < yields; ++k) std::this_thread::yield();
    };
    std::thread main_loop([&] {
        reader = true;
        while (!done) {
            place_named_source(sourceStep, hero);
            ++reader_calls;
            set_named_source_gain(sourceStep, 0.25f);
            ++reader_calls;
            stop_named_source(sourceStep);
            ++reader_calls;
        }
    });

    int touched = 0;
    for (int round = 0; round < kRounds; ++round) {
        dawdle_at_reset = true;
        startClip(step, placed(hero, still), sourceStep, bufferStep);
        LocalClip mine;
        startClip(line, placed(her, still, 1.0f), mine);
        // Held until every call the reader may have begun before the change has landed.
        const int seen = reader_calls;
        while (reader_calls < seen + 2) std::this_thread::yield();
        if (fake_al.position_of(mine.source) != her_place || fake_al.gain_of(mine.source) != 1.0f ||
            fake_al.state(mine.source) != alc::PLAYING)
            ++touched;
        al().stop(mine.source);  // over: its source may go to the footstep next
    }
    done = true;
    main_loop.join();
    EXPECT_EQ(touched, 0) << "lines touched of " << kRounds;
}

// While one thread reads a new file, another starts a clip whose file is cached.
TEST_F(ClipThreadsTest, AFileBeingReadHoldsUpNoOtherClip) {
    fake_al.default_length_ms = 100;
    cached_buffer("cached");
    std::future<void> other;
    bool other_started = false;
    fake_al.on_load = [&](const std::string& path) {
        if (path != "new") return;
        other = std::async(std::launch::async, [] {
            LocalClip c;
            startClip("cached", {}, c);
        });
        other_started = other.wait_for(kHangBound) == std::future_status::ready;
    };
    LocalClip first;
    startClip("new", {}, first);
    other.wait();
    EXPECT_TRUE(other_started) << "a clip start waited for another thread's file read";
    EXPECT_EQ(fake_al.played_paths(), (std::vector<std::string>{"cached", "new"}));
}

// Two threads play a file's first clip at once: both load it, one buffer is kept.
TEST_F(ClipThreadsTest, TwoFirstPlaysOfOneFileKeepOneBuffer) {
    fake_al.default_length_ms = 100;
    std::future<ALuint_t> second;
    std::atomic<bool> first_load{true};
    bool second_done = false;
    fake_al.on_load = [&](const std::string&) {
        if (!first_load.exchange(false)) return;
        second = std::async(std::launch::async, [] { return cached_buffer("line"); });
        second_done = second.wait_for(kHangBound) == std::future_status::ready;
    };
    const ALuint_t mine = cached_buffer("line");
    const ALuint_t theirs = second.get();
    EXPECT_TRUE(second_done);
    EXPECT_EQ(mine, theirs);
    EXPECT_EQ(cached_buffer("line"), mine);
    EXPECT_EQ(audio_stats().buffers, 1u);
    std::vector<ALuint_t> loaded, deleted;
    for (const AlCall& c : fake_al.calls()) {
        if (c.op == "buffer") loaded.push_back(c.source);
        if (c.op == "delete_buffer") deleted.push_back(c.source);
    }
    ASSERT_EQ(loaded.size(), 2u);
    ASSERT_EQ(deleted.size(), 1u);
    EXPECT_NE(deleted[0], mine) << "the kept buffer was deleted";
}

}  // namespace
}  // namespace darkwell::test
