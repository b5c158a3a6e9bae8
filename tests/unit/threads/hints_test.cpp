// The hint thread on the fake clock: flags flipped at chosen virtual times, the
// endless loop ended by stopping the clock.
#include <string>
#include <vector>

#include "game_fixture.h"
#include "threads/avisos.h"

namespace darkwell::test {
namespace {

const std::string kTalisman1 = "./sounds/aviso 1.wav";
const std::string kTalisman2 = "./sounds/aviso 2.wav";
const std::string kTorch1 = "./sounds/aviso2 1.wav";
const std::string kTorch2 = "./sounds/aviso2 2.wav";
constexpr std::int64_t kHintMs = 500;

class HintsTest : public GameTest {
protected:
    void SetUp() override {
        GameTest::SetUp();
        setExplorationStage();
        fake_al.default_length_ms = kHintMs;
    }

    // Runs the hint thread's body until virtual time `t`.
    void run_until(std::int64_t t) {
        clock.stop_at(t);
        EXPECT_THROW(thread_AVISOS(), ClockStopped);
    }

    std::vector<std::pair<std::string, std::int64_t>> hints() const {
        std::vector<std::pair<std::string, std::int64_t>> out;
        for (const Play& p : fake_al.plays()) out.push_back({p.path, p.t});
        return out;
    }

    static float companion_radius() { return mapa[13][8].radio; }
};

TEST_F(HintsTest, WithBothFlagsDownItSleepsUntilOneChangesAndNeverTouchesTheSoundLibrary) {
    // A flag set to the value it has already is no change.
    clock.at(20000, [] { talisman = false; aviso_antorcha = false; });
    run_until(60000);
    EXPECT_TRUE(fake_al.calls().empty());
    EXPECT_EQ(clock.sleeps.size(), 1u) << "woke in a minute with nothing to do";
    EXPECT_EQ(companion_radius(), 1.0f);
}

TEST_F(HintsTest, TalismanHintsAlternateEveryFourSecondsAfterTheFlag) {
    clock.at(1005, [] { talisman = true; });
    run_until(18000);
    // Seen at once, then 4 s; each hint is heard out (500 ms, polled every
    // millisecond) before the next 4 s.
    const auto h = hints();
    ASSERT_EQ(h.size(), 3u);
    EXPECT_EQ(h[0].first, kTalisman1);
    EXPECT_EQ(h[1].first, kTalisman2);
    EXPECT_EQ(h[2].first, kTalisman1);
    EXPECT_EQ(h[0].second, 1005 + 4000);
    for (std::size_t k = 1; k < h.size(); ++k) {
        EXPECT_GE(h[k].second, h[k - 1].second + kHintMs + 4000);
        EXPECT_LE(h[k].second, h[k - 1].second + kHintMs + 4002);
    }
    for (const Play& p : fake_al.plays()) {
        EXPECT_EQ(p.position, (std::vector<float>{17, 2, 27}));
        EXPECT_EQ(p.velocity, (std::vector<float>{0, 0, 0}));
        EXPECT_FLOAT_EQ(p.gain, 1.0f);
        EXPECT_FALSE(p.looping);
        EXPECT_EQ(p.distances, (std::vector<int>{2, 1, 30}));
    }
    EXPECT_EQ(state_aviso_antorcha, 0);  // the talisman hints touch no flag
    EXPECT_EQ(companion_radius(), 1.0f);
}

// A hint being spoken is looked at once just after it starts and again as it ends:
// a few wake-ups, not one every millisecond, and its end is seen within the poll.
TEST_F(HintsTest, AHintBeingSpokenWakesTheThreadOnlyAsItEnds) {
    clock.at(0, [] { talisman = true; });
    std::vector<std::int64_t> woke;
    clock.on_every_sleep([&](std::int64_t t) { woke.push_back(t); });
    run_until(4000 + kHintMs + 100);
    const auto h = hints();
    ASSERT_EQ(h.size(), 1u);
    const std::int64_t start = h[0].second, end = start + kHintMs;
    std::vector<std::int64_t> while_speaking;
    for (std::int64_t t : woke)
        if (t > start && t <= end + 1) while_speaking.push_back(t);
    EXPECT_EQ(while_speaking, (std::vector<std::int64_t>{start + 1, end, end + 1}));
}

TEST_F(HintsTest, FlagsAreLookedAtOnlyWhenASleepEnds) {
    // Down and up again inside one 4 s sleep: the cycle never notices.
    clock.at(0, [] { talisman = true; });
    clock.at(2000, [] { talisman = false; });
    clock.at(3000, [] { talisman = true; });
    // Cleared while "aviso 1" is spoken: it is heard out, and nothing follows.
    clock.at(4200, [] { talisman = false; });
    key[KEY_ENTER] = 1;  // nor can the player cut a hint short
    run_until(30000);
    const auto h = hints();
    ASSERT_EQ(h.size(), 1u);
    EXPECT_EQ(h[0].first, kTalisman1);
    EXPECT_LE(h[0].second, 4010);
    EXPECT_TRUE(fake_al.stopped().empty());
    EXPECT_EQ(fake_al.state(fake_al.plays()[0].source), alc::STOPPED);
}

TEST_F(HintsTest, TorchHintsWidenTheCompanionsCellFirstAndRaiseTheSpeakingFlag) {
    clock.at(1000, [] { aviso_antorcha = true; });
    clock.at(4999, [this] { EXPECT_EQ(companion_radius(), 1.0f); });
    std::vector<std::pair<std::int64_t, int>> speaking;
    clock.on_every_sleep([&](std::int64_t t) { speaking.push_back({t, state_aviso_antorcha}); });
    run_until(13000);

    const auto plays = fake_al.plays();
    ASSERT_EQ(plays.size(), 2u);
    EXPECT_EQ(plays[0].path, kTorch1);
    EXPECT_EQ(plays[1].path, kTorch2);
    EXPECT_EQ(plays[0].t, 5000);
    EXPECT_EQ(plays[0].distances, (std::vector<int>{2, 1, 30}));
    EXPECT_EQ(companion_radius(), oyente_rapidez + 5.0f);
    // 1 while a torch hint is spoken (from its first poll), 0 otherwise.
    for (auto [t, s] : speaking) {
        // Raised after the sleep of each poll, so first seen by the second poll.
        const bool in_hint = (t > plays[0].t + 1 && t <= plays[0].t + kHintMs + 1) ||
                             (t > plays[1].t + 1 && t <= plays[1].t + kHintMs + 1);
        EXPECT_EQ(s, in_hint ? 1 : 0) << "at " << t;
    }
}

TEST_F(HintsTest, TheCellIsWidenedEvenInThePassThatFindsTheTorchFlagDown) {
    clock.at(0, [] { aviso_antorcha = true; });
    clock.at(2000, [] { aviso_antorcha = false; });
    clock.at(3999, [this] { EXPECT_EQ(companion_radius(), 1.0f); });
    run_until(10000);
    EXPECT_TRUE(fake_al.plays().empty());
    EXPECT_EQ(companion_radius(), oyente_rapidez + 5.0f);
}

TEST_F(HintsTest, TorchHintsWaitWhileTheTalismanHintsRun) {
    clock.at(0, [] { talisman = true; aviso_antorcha = true; });
    clock.at(6000, [] { talisman = false; });
    run_until(16000);
    const auto h = hints();
    ASSERT_GE(h.size(), 2u);
    EXPECT_EQ(h[0].first, kTalisman1);
    // The running cycle sees the flag down after its next 4 s sleep (about 8.5 s),
    // and only then do the torch hints begin, 4 s later.
    EXPECT_EQ(h[1].first, kTorch1);
    EXPECT_GE(h[1].second, h[0].second + kHintMs + 8000);
    EXPECT_LE(h[1].second, h[0].second + kHintMs + 8002);
}

TEST_F(HintsTest, AfterTheHandOverTheCompanionsCellIsNeverWidenedAgain) {
    clock.at(0, [] { aviso_antorcha = true; });
    clock.at(4100, [this] { EXPECT_EQ(companion_radius(), 7.0f); });
    // The hand-over comes while the hint thread sleeps; its widening in that pass
    // is skipped, and a widening that raced with it is undone as the cycle ends.
    clock.at(6000, [] {
        activarCompaniera = 2;
        aviso_antorcha = false;
    });
    clock.at(20000, [] { aviso_antorcha = true; });
    std::vector<float> radii;
    clock.on_every_sleep([&](std::int64_t t) {
        if (t > 9000) radii.push_back(mapa[13][8].radio);
    });
    run_until(40000);
    ASSERT_FALSE(radii.empty());
    for (float r : radii) ASSERT_EQ(r, 1.0f);
}

TEST_F(HintsTest, InTheChaseChapterTheThreadEndsAtOnce) {
    start(Programa::qtechapter);
    talisman = true;
    aviso_antorcha = true;
    clock.stop_at(1);
    thread_AVISOS();  // returns: no sleep reached the stop
    EXPECT_TRUE(clock.sleeps.empty());
    EXPECT_TRUE(fake_al.calls().empty());
}

}  // namespace
}  // namespace darkwell::test
