// The clip shapes on the recording sound library and the test clock.
#include <algorithm>

#include "game_fixture.h"

namespace darkwell::test {
namespace {

// A name for the fake library only: a test must give it a length, or set a default one, before a
// clip of it can load.
constexpr const char* kClip = "./sounds/a.wav";

class ClipTest : public GameTest {
protected:
    // The calls made on one source, as "op:param" words, in order.
    std::vector<std::string> ops_on(ALuint_t s, bool with_state = false) {
        std::vector<std::string> out;
        for (const AlCall& c : fake_al.calls()) {
            // A "buffer" call records the buffer's id in the source field, and that number may
            // equal s, so such calls must be dropped or they would show up as calls on the source.
            if (c.source != s || c.op == "buffer" || c.op == "reset") continue;
            // How often a source is asked for its state depends on polling, so these queries stay
            // out unless a test wants them.
            if (c.op == "state" && !with_state) continue;
            // A zero param adds no suffix, so "gen" and "play" come out as bare words while a
            // setting reads like "f:" and its number.
            out.push_back(c.op + (c.param ? ":" + std::to_string(c.param) : ""));
        }
        return out;
    }
};

// The whole list is compared, so a setting left out, made twice, moved, or made after the play
// fails the test. The second half checks the values that the fake saw at the moment of the play.
TEST_F(ClipTest, StartClipAppliesEverySettingInOrderThenPlays) {
    fake_al.set_length(kClip, 100);
    vec3 pos, vel;
    pos[0] = 1;
    pos[1] = 2;
    pos[2] = 3;
    ClipSettings c;
    c.position = &pos;
    c.velocity = &vel;
    c.gain = 0.75f;
    c.looping = true;
    c.distances = Distances{2, 1, 30};
    LocalClip clip;
    startClip(kClip, c, clip);

    using S = std::string;
    const auto P = [](int p) { return ":" + std::to_string(p); };
    EXPECT_EQ(ops_on(clip.source),
              (std::vector<S>{"gen", "fv" + P(alc::POSITION), "fv" + P(alc::VELOCITY), "f" + P(alc::PITCH),
                              "f" + P(alc::GAIN), "i" + P(alc::BUFFER), "i" + P(alc::LOOPING),
                              "i" + P(alc::REFERENCE_DISTANCE), "i" + P(alc::ROLLOFF_FACTOR),
                              "i" + P(alc::MAX_DISTANCE), "play"}));
    // at() throws if nothing was played, which fails the test instead of reading past the end.
    const Play p = fake_al.plays().at(0);
    EXPECT_EQ(p.path, kClip);
    EXPECT_FLOAT_EQ(p.gain, 0.75f);
    EXPECT_FLOAT_EQ(p.pitch, 1.0f);
    EXPECT_TRUE(p.looping);
    EXPECT_EQ(p.position, (std::vector<float>{1, 2, 3}));
    EXPECT_EQ(p.distances, (std::vector<int>{2, 1, 30}));
    EXPECT_NE(clip.buffer.load(), 0u);
}

TEST_F(ClipTest, DefaultsPlayAtTheListenersHeadWithNoVelocityOrDistancesAndAmbientLoopCanPlayFirst) {
    fake_al.default_length_ms = 100;
    LocalClip clip;
    startClip(kClip, {}, clip);
    const Play p = fake_al.plays().at(0);
    // Position 0, 0, 0 means the listener's head only because the source is relative; without that
    // flag it would be the origin of the world.
    EXPECT_TRUE(p.relative);
    EXPECT_EQ(p.position, (std::vector<float>{0, 0, 0}));
    EXPECT_FALSE(p.velocity || p.distances);
    EXPECT_FLOAT_EQ(p.gain, 0.5f);
    EXPECT_FALSE(p.looping);

    // The snakes' loop starts before its three distance settings.
    vec3 pos, vel;
    // The last argument moves the play ahead of the distance settings; the rest of the call is
    // that of an ordinary loop.
    startAmbientLoop(kClip, pos, vel, 0.8f, {4, 6, 250}, sourceSerpiente_loop, bufferSerpiente_loop, true);
    auto ops = ops_on(named(sourceSerpiente_loop));
    const auto play = std::find(ops.begin(), ops.end(), "play");
    ASSERT_NE(play, ops.end());
    // The difference counts the play itself, so 4 is one play and three settings. State queries
    // cannot disturb it, as ops_on leaves them out.
    EXPECT_EQ(ops.end() - play, 4) << "three distance settings follow the play";
}

// One row of the polling table; sleeps lists the expected length in ms of each sleep, in order.
struct PollCase {
    const char* name;
    PollOrder order;
    int length_ms;          // -1: the file cannot be loaded
    std::vector<int> sleeps;
};

// GoogleTest finds this by its name and prints the row's name in messages; otherwise it would dump
// the struct's raw bytes.
void PrintTo(const PollCase& c, std::ostream* os) { *os << c.name; }

class WaitTest : public ClipTest, public ::testing::WithParamInterface<PollCase> {};

// With a 25 ms clip, query_first asks at 0, 10, 20 and 30 ms and sleeps after each, giving four
// sleeps. With sleep_first the first question comes at 10 ms and the one at 30 ms ends the wait,
// giving three.
TEST_P(WaitTest, PollsUntilStopped) {
    const PollCase& c = GetParam();
    if (c.length_ms >= 0) fake_al.set_length(kClip, c.length_ms);
    LocalClip clip;
    startClip(kClip, {}, clip);
    // Forgets whatever was slept before this point, so that only the wait's own sleeps are
    // compared.
    clock.sleeps.clear();
    WaitSettings w;
    w.order = c.order;
    waitWhilePlaying(clip.source, w);
    EXPECT_EQ(clock.sleeps, c.sleeps);
}

INSTANTIATE_TEST_SUITE_P(
    Shapes, WaitTest,
    ::testing::Values(
        // Query first: the poll that sees the clip stopped still sleeps.
        PollCase{"QueryFirst", PollOrder::query_first, 25, {10, 10, 10, 10}},
        PollCase{"SleepFirst", PollOrder::sleep_first, 25, {10, 10, 10}},
        // A clip that cannot be loaded ends the wait after one poll.
        PollCase{"MissingFileQueryFirst", PollOrder::query_first, -1, {10}},
        PollCase{"MissingFileSleepFirst", PollOrder::sleep_first, -1, {10}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ClipTest, HeldSkipKeyStopsTheClipWithinTwoPolls) {
    fake_al.set_length(kClip, 60000);
    // The key goes down between two polls, at 105 ms on the test clock, and stays down. The clip
    // lasts a minute, so only the key can end the wait by 125 ms.
    clock.at(105, [] { key[KEY_ENTER] = -1; });
    LocalClip clip;
    playAndWait(kClip, clip);  // Enter skips by default
    const auto stops = fake_al.stopped();
    // front() on an empty vector is undefined, so the test must end here if nothing was stopped.
    ASSERT_FALSE(stops.empty());
    EXPECT_EQ(stops.front(), clip.source.load());
    EXPECT_LE(clock.now_ms(), 105 + 2 * 10);
}

TEST_F(ClipTest, WithoutSkipKeyNoKeyCutsTheClipShort) {
    fake_al.set_length(kClip, 300);
    // The keys are held from before the start until after the end, so each poll has the chance to
    // react to them.
    for (int k : {KEY_ENTER, KEY_ESC, KEY_SPACE}) key[k] = 1;
    LocalClip clip;
    startClip(kClip, {}, clip);
    waitWhilePlaying(clip.source);
    // An empty list shows that the clip ended by itself, and the time check below that the wait
    // lasted its full 300 ms.
    EXPECT_TRUE(fake_al.stopped().empty());
    EXPECT_GE(clock.now_ms(), 300);
}

TEST_F(ClipTest, PerPollActionRunsOncePerPollAtItsPlace) {
    fake_al.set_length(kClip, 25);  // polls at 0, 10, 20 see it playing; at 30, stopped
    for (ActionAt at : {ActionAt::before_query, ActionAt::after_sleep}) {
        LocalClip clip;
        startClip(kClip, {}, clip);
        // The fake keeps the calls of the earlier round and of this clip's start; counting from
        // this index leaves them out.
        const std::size_t calls_before = fake_al.calls().size();
        std::vector<int> queries_seen;  // state queries made before each action
        WaitSettings w;
        w.action_at = at;
        w.per_poll = [&] {
            // One copy is taken so that begin() and end() belong to the same vector.
            const auto calls = fake_al.calls();
            queries_seen.push_back(static_cast<int>(std::count_if(
                calls.begin() + calls_before, calls.end(), [](const AlCall& c) { return c.op == "state"; })));
        };
        waitWhilePlaying(clip.source, w);
        // Four polls give four actions. An action before the query has seen one query fewer than
        // one after the sleep, hence 0 to 3 against 1 to 4.
        const std::vector<int> expected = at == ActionAt::before_query ? std::vector<int>{0, 1, 2, 3}
                                                                       : std::vector<int>{1, 2, 3, 4};
        EXPECT_EQ(queries_seen, expected);
    }
}

TEST_F(ClipTest, EachFileIsLoadedOnce) {
    fake_al.default_length_ms = 10;
    for (int i = 0; i < 5; ++i) {
        LocalClip clip;
        playAndWait(kClip, clip);
        playAndWait("./sounds/missing.wav", clip);
    }
    // Ten plays of two names: without the cache there would be ten loads.
    EXPECT_EQ(fake_al.buffer_loads(), 2u);
    EXPECT_EQ(audio_stats().buffers, 2u);
}

TEST_F(ClipTest, AReplacedGlobalClipPlaysOnAndItsSourceIsReusedOnlyAfterItEnds) {
    fake_al.set_length(kClip, 1000);
    startClip(kClip, {}, sourceStep, bufferStep);
    const ALuint_t first = named(sourceStep);
    // The global now names a new source, but the old one must neither be stopped nor handed out
    // while it sounds.
    startClip(kClip, {}, sourceStep, bufferStep);
    const ALuint_t second = named(sourceStep);
    EXPECT_NE(first, second);
    EXPECT_TRUE(fake_al.stopped().empty()) << "the earlier footsteps play to their end";

    LocalClip other;
    startClip(kClip, {}, other);
    EXPECT_NE(other.source.load(), first) << "still playing: not reused";

    // Moves the clock past the end of all three clips. sourceStep still names second and other is
    // still in scope, so first is the one that has been let go.
    dormir(1000);
    startClip(kClip, {}, sourceStep, bufferStep);
    EXPECT_EQ(named(sourceStep), first) << "stopped and released: reused";
}

// Without reuse the loop would need 2000 lines, 2000 steps and 667 bumps, 4667 sources in all.
TEST_F(ClipTest, ManyClipsInARowStayWithinAFewSources) {
    fake_al.default_length_ms = 50;
    for (int i = 0; i < 2000; ++i) {
        {
            // The inner scope ends the line's hold on its source before the step starts, so that
            // source can be taken again within the round.
            LocalClip line;
            playAndWait("./sounds/line.wav", line);
        }
        // Nothing waits for this clip, so it still sounds when the next round's line starts and
        // the two need separate sources.
        startClip("./sounds/step.wav", {}, sourceStep, bufferStep);
        if (i % 3 == 0) startClip("./sounds/bump.wav", {}, sourceImpacto, bufferImpacto);
    }
    EXPECT_LE(audio_stats().live_sources, 8u);
}

}  // namespace
}  // namespace darkwell::test

namespace darkwell::test {
namespace {

// One clip is held by a global and one by a local already out of scope, and neither has ended, as
// the clock has not moved. OpenAL refuses to delete a buffer that is still attached to a source,
// which is why the order matters.
TEST_F(ClipTest, ReleasingEverythingDeletesSourcesBeforeBuffers) {
    fake_al.default_length_ms = 500;
    startClip("./sounds/x.wav", {}, sourceAgua_loop, bufferAgua_loop);
    {
        LocalClip l;
        startClip("./sounds/y.wav", {}, l);
    }
    release_all_audio();
    std::vector<std::string> order;
    for (const AlCall& c : fake_al.calls())
        if (c.op == "delete" || c.op == "delete_buffer") order.push_back(c.op);
    // The exact list also shows that each source and buffer is deleted once.
    EXPECT_EQ(order, (std::vector<std::string>{"delete", "delete", "delete_buffer", "delete_buffer"}));
    EXPECT_EQ(audio_stats().live_sources, 0u);
}

}  // namespace
}  // namespace darkwell::test
