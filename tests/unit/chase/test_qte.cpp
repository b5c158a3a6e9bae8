// The chase on the fake clock: a scripted player holds keys at set times, and the
// recording sound library shows which clip started when, where, and with which
// step count.
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "chase/qte.h"
#include "clip_table.h"
#include "game_fixture.h"

namespace darkwell::test {
namespace {

using Ms = std::int64_t;

// The chase's key rows as the player meets them.
struct Row {
    int key;
    const char* clip;
};
const Row kRows[] = {
    {KEY_SPACE, clip::qte_2},   {KEY_RIGHT, clip::qte_3},   {KEY_LEFT, clip::qte_4},
    {KEY_SPACE, clip::qte_5},   {KEY_DOWN, clip::qte_6},    {KEY_RIGHT, clip::qte_7},
    {KEY_SPACE, clip::qte_8},   {KEY_SPACE, clip::qte_0_1}, {KEY_SPACE, clip::qte_0_2},
    {KEY_SPACE, clip::qte_0_1}, {KEY_SPACE, clip::qte_9},
};
constexpr int kNoWaitRow = 5;  // its clip is not awaited: a fixed 1500 ms pause instead

// Every key the player might lean on.
const int kAllKeys[] = {KEY_SPACE, KEY_LEFT, KEY_RIGHT, KEY_UP, KEY_DOWN,
                        KEY_ENTER, KEY_ESC,  KEY_D,     KEY_H};

// Clip lengths, deliberately uneven; qte 7 outlasts its row's pause.
const std::map<std::string, Ms> kLengths = {
    {clip::jungla_rio_loop, 5000}, {clip::qte_1, 1230},   {clip::qte_2, 730},
    {clip::qte_3, 640},            {clip::qte_4, 555},    {clip::qte_5, 901},
    {clip::qte_6, 470},            {clip::qte_7, 2600},   {clip::qte_8, 380},
    {clip::qte_0_1, 260},          {clip::qte_0_2, 315},  {clip::qte_9, 1120},
    {clip::escena_3, 6400},        {clip::gracias, 2050},
};

// How long a waited clip holds the chase: polls every 10 ms, query first, so the
// wait ends one poll after the first query that finds the clip stopped.
Ms wait_for(Ms length) { return (length + 9) / 10 * 10 + 10; }

// Forwards to the recording fake and notes `flujo` at every start and stop, to show
// the order of "count the step" and "touch the sound" within a row.
class FlujoSpy final : public AlApi {
public:
    struct Event {
        std::string op;
        ALuint_t source;
        int flujo;
    };
    explicit FlujoSpy(FakeAl& f) : f_(f) {}
    std::vector<Event> events;

    ALuint_t buffer_from_file(const std::string& p) override { return f_.buffer_from_file(p); }
    void delete_buffer(ALuint_t b) override { f_.delete_buffer(b); }
    ALuint_t gen_source() override { return f_.gen_source(); }
    void delete_source(ALuint_t s) override { f_.delete_source(s); }
    void reset_source(ALuint_t s) override { f_.reset_source(s); }
    void source_fv(ALuint_t s, int p, const float* v) override { f_.source_fv(s, p, v); }
    void source_f(ALuint_t s, int p, float v) override { f_.source_f(s, p, v); }
    void source_i(ALuint_t s, int p, int v) override { f_.source_i(s, p, v); }
    void play(ALuint_t s) override {
        events.push_back({"play", s, flujo.load()});
        f_.play(s);
    }
    void stop(ALuint_t s) override {
        events.push_back({"stop", s, flujo.load()});
        f_.stop(s);
    }
    void pause(ALuint_t s) override { f_.pause(s); }
    int state(ALuint_t s) override { return f_.state(s); }
    int remaining_ms(ALuint_t s) override { return f_.remaining_ms(s); }
    void listener_fv(int p, const float* v) override { f_.listener_fv(p, v); }
    void listener_f(int p, float v) override { f_.listener_f(p, v); }
    void distance_model(int m) override { f_.distance_model(m); }

private:
    FakeAl& f_;
};

class ChaseTest : public GameTest {
protected:
    void SetUp() override {
        start(Programa::qtechapter);
        set_al(&spy);
        const float v[3] = {0.5f, 0.0f, -0.25f};
        oyente_velocidad.set(v);
    }

    void give_lengths(bool sound_files) {
        if (sound_files)
            for (const auto& [path, ms] : kLengths) fake_al.set_length(path, ms);
    }
    Ms length_of(const std::string& path) const {
        return files_ ? kLengths.at(path) : 0;  // a missing file plays as silence
    }

    // As a keyboard backend reports it, so a sleep that waits for a key wakes.
    void hold(int k, Ms from, Ms to) {
        clock.at(from, [k] { set_key_from_backend(k, true); });
        clock.at(to, [k] { set_key_from_backend(k, false); });
    }
    void place_listener(Ms t, float x, float z) {
        clock.at(t, [x, z] {
            const float p[3] = {x, 0.0f, z};
            oyente_posicion.set(p);
        });
    }

    // Runs the chase until it ends the process; the exit status.
    int run_to_exit(Ms limit) {
        clock.stop_at(limit);
        try {
            QTE();
        } catch (const ProcessExit& e) {
            return e.status;
        }
    }

    // When the opening (river, 1000 ms, first prompt) is over and the first key counts.
    Ms waiting_starts() const { return 1000 + wait_for(length_of(clip::qte_1)); }

    std::vector<Play> plays_of(const std::string& path) const {
        std::vector<Play> out;
        for (const Play& p : fake_al.plays())
            if (p.path == path) out.push_back(p);
        return out;
    }

    FlujoSpy spy{fake_al};
    bool files_ = true;
};

// ---- The whole chase, row by row ------------------------------------------------

struct RunCase {
    const char* name;
    bool sound_files;
    bool enter_held;  // Enter held down from the first moment to the last
};

class WholeChase : public ChaseTest, public ::testing::WithParamInterface<RunCase> {};

// A player who, at every row, first leans on every wrong key for a while, lets go,
// then taps the right one; the listener moves between rows.
TEST_P(WholeChase, EveryRowStartsItsClipAtTheListenerWhenItsKeyIsHeldThenTheEndingExitsZero) {
    const RunCase rc = GetParam();
    files_ = rc.sound_files;
    give_lengths(rc.sound_files);
    if (rc.enter_held) hold(KEY_ENTER, 0, 1'000'000);

    struct Expected {
        std::string path;
        Ms t;
        std::optional<std::vector<float>> position;  // unset: at the listener's head
        int flujo;                                   // step count as the clip starts
    };
    const auto path = [&](const char* p) { return rc.sound_files ? std::string(p) : ""; };
    std::vector<Expected> want = {{path(clip::jungla_rio_loop), 0, std::nullopt, 0},
                                  {path(clip::qte_1), 1000, std::nullopt, 0}};

    Ms t = waiting_starts();
    for (int r = 0; r < 11; ++r) {
        const Ms press = t + 200 + 13 * r;
        for (int k : kAllKeys)
            if (k != kRows[r].key && !(rc.enter_held && k == KEY_ENTER)) hold(k, t + 1, press - 1);
        place_listener(press - 2, 3.0f + r, 5.0f - r);
        hold(kRows[r].key, press, press + 5);
        want.push_back({path(kRows[r].clip), press, std::vector<float>{3.0f + r, 0, 5.0f - r}, r + 1});
        t = press + (r == kNoWaitRow ? 1500 : wait_for(length_of(kRows[r].clip)));
    }
    // The listener moves while the last prompt plays; the ending follows it.
    place_listener(t - 5, 40.0f, 41.0f);
    const std::vector<float> last_place = {40.0f, 0, 41.0f};
    want.push_back({path(clip::escena_3), t, last_place, 12});
    t += rc.enter_held ? 20 : wait_for(length_of(clip::escena_3));  // Enter: stopped at the first poll
    want.push_back({path(clip::gracias), t, last_place, 13});
    const Ms exit_at = t + wait_for(length_of(clip::gracias));

    EXPECT_EQ(run_to_exit(exit_at + 1000), 0);
    EXPECT_EQ(clock.now_ms(), exit_at);
    EXPECT_EQ(flujo, 13);

    const std::vector<Play> plays = fake_al.plays();
    std::vector<FlujoSpy::Event> starts;
    for (const auto& e : spy.events)
        if (e.op == "play") starts.push_back(e);
    ASSERT_EQ(plays.size(), want.size());
    ASSERT_EQ(starts.size(), want.size());
    const std::vector<float> velocity = {0.5f, 0, -0.25f};
    for (std::size_t i = 0; i < want.size(); ++i) {
        SCOPED_TRACE("clip " + std::to_string(i) + " " + want[i].path);
        EXPECT_EQ(plays[i].path, want[i].path);
        EXPECT_EQ(plays[i].t, want[i].t);
        // A clip with no place sounds at the listener's head: listener-relative at 0,0,0.
        EXPECT_EQ(plays[i].relative, !want[i].position);
        EXPECT_EQ(plays[i].position, want[i].position.value_or(std::vector<float>{0, 0, 0}));
        EXPECT_EQ(plays[i].velocity, want[i].position ? std::optional(velocity) : std::nullopt);
        EXPECT_EQ(starts[i].flujo, want[i].flujo);
        EXPECT_FLOAT_EQ(plays[i].gain, 0.5f);
        EXPECT_EQ(plays[i].looping, i == 0);
        EXPECT_FALSE(plays[i].distances.has_value());
    }

    // The river is stopped once, at row 11 before the count moves on; the only
    // other stops are Enter cutting the closing scene.
    const ALuint_t river = plays[0].source;
    const ALuint_t closing = plays[plays.size() - 2].source;
    std::vector<std::pair<ALuint_t, int>> stops;
    for (const auto& e : spy.events)
        if (e.op == "stop" && !(rc.enter_held && e.source == closing && e.flujo == 12))
            stops.push_back({e.source, e.flujo});
    EXPECT_EQ(stops, (std::vector<std::pair<ALuint_t, int>>{{river, 11}}));
    EXPECT_EQ(river, named(sourceZ2));
}

INSTANTIATE_TEST_SUITE_P(Chase, WholeChase,
                         ::testing::Values(RunCase{"with_sound", true, false},
                                           RunCase{"without_sound_files", false, false},
                                           RunCase{"enter_held_throughout", true, true}),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- When a key counts ------------------------------------------------------------

struct KeyTimingCase {
    const char* name;
    Ms from, to;                  // Right held, relative to the start of qte 2
    std::optional<Ms> qte3_start;  // relative to the start of qte 2; unset: never
};

class KeyTiming : public ChaseTest, public ::testing::WithParamInterface<KeyTimingCase> {};

// Row 1 waits for Right after qte 2 (730 ms: its wait ends 740 ms after its start).
TEST_P(KeyTiming, TheNextKeyCountsOnlyIfHeldWhenOrAfterThePromptsWaitEnds) {
    const KeyTimingCase c = GetParam();
    give_lengths(true);
    const Ms p0 = waiting_starts() + 100;
    hold(KEY_SPACE, p0, p0 + 5);
    hold(KEY_RIGHT, p0 + c.from, p0 + c.to);
    const Ms stop = c.qte3_start ? p0 + *c.qte3_start + 1 : p0 + 5000;
    clock.stop_at(stop);
    EXPECT_THROW(QTE(), ClockStopped);

    const auto qte2 = plays_of(clip::qte_2), qte3 = plays_of(clip::qte_3);
    ASSERT_EQ(qte2.size(), 1u);
    EXPECT_EQ(qte2[0].t, p0);
    if (c.qte3_start) {
        ASSERT_EQ(qte3.size(), 1u);
        EXPECT_EQ(qte3[0].t, p0 + *c.qte3_start);
        EXPECT_EQ(flujo, 2);
    } else {
        EXPECT_TRUE(qte3.empty());
        EXPECT_EQ(flujo, 1);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Chase, KeyTiming,
    ::testing::Values(KeyTimingCase{"tapped_during_the_prompt", 100, 400, std::nullopt},
                      KeyTimingCase{"released_a_moment_before_the_wait_ends", 100, 739, std::nullopt},
                      KeyTimingCase{"held_across_the_end_of_the_wait", 100, 800, 740},
                      KeyTimingCase{"pressed_a_moment_before_the_wait_ends", 739, 800, 740},
                      KeyTimingCase{"pressed_well_after", 1300, 1310, 1300}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- Row 5: the clip that is not waited for -------------------------------------------

struct PauseCase {
    const char* name;
    Ms qte7_length;
    Ms space_from, space_to;       // relative to the start of qte 7
    std::optional<Ms> qte8_start;  // relative to the start of qte 7
};

class RowFivePause : public ChaseTest, public ::testing::WithParamInterface<PauseCase> {};

TEST_P(RowFivePause, TheNextKeyIsTestedFifteenHundredMsAfterTheClipStartsWhateverItsLength) {
    const PauseCase c = GetParam();
    give_lengths(true);
    fake_al.set_length(clip::qte_7, c.qte7_length);
    flujo = 5;
    const Ms p = waiting_starts() + 100;
    hold(KEY_RIGHT, p, p + 5);
    hold(KEY_SPACE, p + c.space_from, p + c.space_to);
    clock.stop_at(c.qte8_start ? p + *c.qte8_start + 1 : p + 6000);
    EXPECT_THROW(QTE(), ClockStopped);

    const auto qte7 = plays_of(clip::qte_7), qte8 = plays_of(clip::qte_8);
    ASSERT_EQ(qte7.size(), 1u);
    EXPECT_EQ(qte7[0].t, p);
    if (!c.qte8_start) {
        EXPECT_TRUE(qte8.empty());
        EXPECT_EQ(flujo, 6);
        return;
    }
    ASSERT_EQ(qte8.size(), 1u);
    EXPECT_EQ(qte8[0].t, p + *c.qte8_start);
    // A qte 7 longer than the gap is still sounding, on its own source, uncut.
    if (*c.qte8_start < c.qte7_length) {
        EXPECT_NE(qte7[0].source, qte8[0].source);
        EXPECT_EQ(fake_al.state(qte7[0].source), alc::PLAYING);
    }
    for (const auto& e : spy.events) EXPECT_NE(e.op, "stop");
}

INSTANTIATE_TEST_SUITE_P(
    Chase, RowFivePause,
    ::testing::Values(PauseCase{"long_clip_space_held_throughout_overlaps", 4000, 0, 9000, 1500},
                      PauseCase{"short_clip_space_held_throughout", 500, 0, 9000, 1500},
                      PauseCase{"space_pressed_after_the_pause", 4000, 2000, 2010, 2000},
                      PauseCase{"space_tapped_inside_the_pause", 4000, 200, 1400, std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- Held keys and wrong keys -------------------------------------------------------

TEST_F(ChaseTest, SpaceHeldFromRowSixPlaysRowsSixToTenBackToBackThenTheEnding) {
    give_lengths(true);
    flujo = 6;
    hold(KEY_SPACE, 0, 1'000'000);
    Ms t = waiting_starts();
    std::vector<std::pair<std::string, Ms>> want;
    for (int r = 6; r <= 10; ++r) {
        want.push_back({kRows[r].clip, t});
        t += wait_for(kLengths.at(kRows[r].clip));
    }
    want.push_back({clip::escena_3, t});
    t += wait_for(kLengths.at(clip::escena_3));
    want.push_back({clip::gracias, t});
    const Ms exit_at = t + wait_for(kLengths.at(clip::gracias));

    EXPECT_EQ(run_to_exit(exit_at + 1000), 0);
    EXPECT_EQ(clock.now_ms(), exit_at);
    std::vector<std::pair<std::string, Ms>> got;
    const auto plays = fake_al.plays();
    for (std::size_t i = 2; i < plays.size(); ++i) got.push_back({plays[i].path, plays[i].t});
    EXPECT_EQ(got, want);
}

// Ten minutes of wrong keys at row 0, each pressed and let go in turn, change
// nothing but the call said again after every six seconds of silence after it;
// between the key changes and the repeats the wait sleeps instead of polling.
TEST_F(ChaseTest, WrongKeysForTenMinutesAreIgnoredAndTheWaitWakesOnlyForKeyChangesAndRepeats) {
    give_lengths(true);
    const Ms w = waiting_starts();
    const Ms span = 10 * 60 * 1000;
    int changes = 0;
    Ms t = w + 1;
    for (int i = 0; t + 300 < w + span; ++i, t += 700) {
        const int k = kAllKeys[1 + i % (std::size(kAllKeys) - 1)];  // never Space
        hold(k, t, t + 300);
        changes += 2;
    }
    std::vector<Ms> wakes;
    clock.on_every_sleep([&](Ms now) {
        if (now > w) wakes.push_back(now);
    });
    clock.stop_at(w + span);
    EXPECT_THROW(QTE(), ClockStopped);

    EXPECT_EQ(flujo, 0);
    const std::vector<Play> plays = fake_al.plays();
    ASSERT_GE(plays.size(), 2u);
    // The river, the first prompt, then the first prompt again and again: six seconds
    // of silence after each, the wrong keys notwithstanding.
    const Ms every = 6000 + kLengths.at(clip::qte_1);
    const std::size_t repeats = plays.size() - 2;
    EXPECT_EQ(repeats, static_cast<std::size_t>((span - 6000) / every + 1));
    for (std::size_t i = 2; i < plays.size(); ++i) {
        EXPECT_EQ(plays[i].path, clip::qte_1);
        EXPECT_EQ(plays[i].t, w + 6000 + static_cast<Ms>(i - 2) * every);
        EXPECT_TRUE(plays[i].relative) << "where it was first said";
    }
    EXPECT_GE(wakes.size(), static_cast<std::size_t>(changes));
    EXPECT_LE(wakes.size(), static_cast<std::size_t>(changes) + repeats + 10);
}

// A call that gets no answer is said again, the same clip where it was first said,
// six seconds of silence after it and after each repeat, until its key comes; a
// key pressed during a repeat stops it and the next prompt starts at once; the
// pause stops the count.
TEST_F(ChaseTest, ACallWithNoAnswerIsSaidAgainEverySixSecondsOfSilenceUntilAnswered) {
    struct Case {
        const char* name;
        int row;           // the row waited on
        Ms press;          // its key, from the end of the first prompt's wait
        bool paused;       // paused from 1 s to 11 s after it
        std::vector<Ms> again;  // the repeats' starts, from the same moment
    };
    const Case cases[] = {
        {"answered after five seconds: never", 0, 5'000, false, {}},
        {"answered after fifteen seconds", 0, 15'000, false, {6'000, 13'230}},
        {"answered during the second repeat", 0, 13'500, false, {6'000, 13'230}},
        {"row three's call, answered after fifteen seconds", 3, 15'000, false, {6'000, 12'555}},
        {"a pause of ten seconds in the silence", 0, 17'000, true, {16'000}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeClock fresh;
        set_game_clock(&fresh);
        reset_state(Programa::qtechapter);
        release_all_audio();
        fake_al.clear_record();
        spy.events.clear();
        give_lengths(true);
        flujo = c.row;
        const Ms w = waiting_starts();
        const int key_index = kRows[c.row].key;
        fresh.at(w + c.press, [key_index] { set_key_from_backend(key_index, true); });
        fresh.at(w + c.press + 40, [key_index] { set_key_from_backend(key_index, false); });
        if (c.paused) {
            fresh.at(w + 1'000, [] { set_clock_paused(true); });
            fresh.at(w + 11'000, [] { set_clock_paused(false); });
        }
        fresh.stop_at(w + c.press + 100);
        EXPECT_THROW(QTE(), ClockStopped);

        const char* call = c.row == 0 ? clip::qte_1 : kRows[c.row - 1].clip;
        std::vector<Ms> again;
        std::vector<ALuint_t> sources;
        for (const Play& p : fake_al.plays()) {
            if (p.path != call || p.t < w) continue;
            again.push_back(p.t - w);
            sources.push_back(p.source);
            EXPECT_EQ(p.relative, c.row == 0) << "where it was first said";
        }
        EXPECT_EQ(again, c.again);
        const auto next = plays_of(kRows[c.row].clip);
        ASSERT_EQ(next.size(), 1u) << "the answer is taken";
        EXPECT_EQ(next[0].t, w + c.press);
        EXPECT_EQ(flujo, c.row + 1);
        // A repeat still sounding when the key comes is stopped first.
        const bool cut = !sources.empty() && c.press < again.back() + kLengths.at(call);
        int stops = 0;
        for (const auto& e : spy.events) stops += e.op == "stop" && !sources.empty() && e.source == sources.back();
        EXPECT_EQ(stops, cut ? 1 : 0);
        set_game_clock(&clock);
    }
}

// The player presses Space long after the chase fell asleep: that one key change
// wakes it, and the pass that follows starts the next prompt at the same moment.
TEST_F(ChaseTest, AKeyPressedWhileTheChaseSleepsIsTakenByThePassItWakes) {
    give_lengths(true);
    const Ms w = waiting_starts();
    const Ms press = w + 4321;
    hold(KEY_SPACE, press, press + 40);
    std::vector<Ms> wakes;
    clock.on_every_sleep([&](Ms now) {
        if (now > w && now <= press) wakes.push_back(now);
    });
    clock.stop_at(press + 100);
    EXPECT_THROW(QTE(), ClockStopped);

    EXPECT_EQ(wakes, std::vector<Ms>{press});
    const auto qte2 = plays_of(clip::qte_2);
    ASSERT_EQ(qte2.size(), 1u);
    EXPECT_EQ(qte2[0].t, press);
    EXPECT_EQ(flujo, 1);
}

}  // namespace
}  // namespace darkwell::test
