// The reminder of G on the fake clock: when a player standing still hears it, what
// starts its count again (a step, a turn, a key, a story event), that a pause stops the
// count, that it waits for the companion's words, at most twice a goal, none in the chase.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "clip_table.h"
#include "controls/speech.h"
#include "guide/reminder.h"
#include "player_keys_fixture.h"

namespace darkwell::test {
namespace {

using Ms = std::int64_t;

// Tests script the fake clock first and only then call run_reminder(), which goes on until the
// clock throws ClockStopped or the chase begins; what was heard is read afterwards from the plays
// fake_al recorded.
class ReminderTest : public PlayerKeysTest {
protected:
    ReminderTest() : PlayerKeysTest(1500) {}
    void SetUp() override {
        PlayerKeysTest::SetUp();
        setExplorationStage();
        oyente_posicion.move_to(13.0f, 27.0f);  // the start: row 13, column 6
        install_speech_keys();                  // her lines are told apart from the rest
    }

    std::vector<Ms> reminders(Ms until) {
        clock.stop_at(until);
        try {
            run_reminder();
        } catch (const ClockStopped&) {
        }
        std::vector<Ms> out;
        for (const Play& p : fake_al.plays())
            if (p.path == clip::goal_reminder) out.push_back(p.t);
        return out;
    }
};

struct Case {
    const char* name;
    // Books the case's changes on the clock before run_reminder() starts; a clip started by one of
    // them goes into the vector, which keeps it alive after the callback returns.
    std::function<void(FakeClock&, std::vector<std::unique_ptr<LocalClip>>&)> meanwhile;
    std::vector<Ms> heard;  // within 100 s
};

TEST_F(ReminderTest, AfterTwentySecondsStillOnceAndAtMostTwiceAGoal) {
    // The expected times tell a restart from a halt. The story event ends at 25 s and a full 20 s
    // follow, giving 45 s; the pause keeps the 10 s already counted, so 10 more after 30 s give 40
    // s. The new goal at 50 s allows two more reminders but leaves the count alone: 60 s is 20 s
    // after the reminder at 40 s, not after the change.
    const Case cases[] = {
        {"standing still from the start", [](FakeClock&, auto&) {}, {20'000, 40'000}},
        {"a step at 15 s", [](FakeClock& c, auto&) { c.at(15'000, [] { oyente_posicion.move_to(13.0f, 25.0f); }); },
         {35'000, 55'000}},
        {"a turn at 15 s", [](FakeClock& c, auto&) { c.at(15'000, [] { angulo = 80; }); }, {35'000, 55'000}},
        {"a key at 19 s", [](FakeClock& c, auto&) {
             c.at(19'000, [] { set_key_from_backend(KEY_O, true); });
             // The count runs from the release, not the press: 19.1 s + 20 s = 39.1 s.
             c.at(19'100, [] { set_key_from_backend(KEY_O, false); });
         },
         {39'100, 59'100}},
        {"paused from 10 s to 30 s", [](FakeClock& c, auto&) {
             c.at(10'000, [] { set_clock_paused(true); });
             c.at(30'000, [] { set_clock_paused(false); });
         },
         {40'000, 60'000}},
        {"a story event from 10 s to 25 s", [](FakeClock& c, auto&) {
             c.at(10'000, [] { evento_en_curso = true; });
             c.at(25'000, [] { evento_en_curso = false; });
         },
         {45'000, 65'000}},
        {"her hint from 19 s to 22 s: after it", [](FakeClock& c, auto& clips) {
             c.at(19'000, [&clips] {
                 clips.push_back(std::make_unique<LocalClip>());
                 // With the 3000 ms length set below, this clip covers the moment at 20 s when the
                 // reminder falls due, so that is heard at 22 s.
                 startClip(clip::aviso_antorcha_1, placed(companiera_posicion, companiera_velocidad, 1.0f), *clips.back());
             });
         },
         {22'000, 42'000}},
        {"a new goal at 50 s: twice more", [](FakeClock& c, auto&) {
             c.at(50'000, [] { cont_aviso_esme = 1; cont_aviso_anto = 1; });
         },
         {20'000, 40'000, 60'000, 80'000}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeClock fresh;
        set_game_clock(&fresh);
        reset_state(Programa::fullgame);
        setExplorationStage();
        oyente_posicion.move_to(13.0f, 27.0f);
        release_all_keys();
        fake_al.clear_record();
        fake_al.set_length(clip::aviso_antorcha_1, 3000);
        std::vector<std::unique_ptr<LocalClip>> clips;
        c.meanwhile(fresh, clips);
        // A third reminder to a player standing still would come at 60 s, well inside this limit,
        // so the list also proves the cap of two.
        fresh.stop_at(100'000);
        try {
            run_reminder();
        } catch (const ClockStopped&) {
        }
        std::vector<Ms> heard;
        for (const Play& p : fake_al.plays())
            if (p.path == clip::goal_reminder) {
                heard.push_back(p.t);
                EXPECT_TRUE(p.relative) << "at the listener's head";
            }
        EXPECT_EQ(heard, c.heard);
        clips.clear();
        release_all_audio();
        // The game clock must point back at the fixture's clock before fresh is destroyed at the
        // end of this pass.
        set_game_clock(&clock);
    }
}

TEST_F(ReminderTest, SaidWithItsCaptionAndNoneInTheChase) {
    set_caption_printing(true);
    // The chase comes between the first reminder at 20 s and the second, due at 40 s, so just one
    // may be heard.
    clock.at(30'000, [] { qte = true; });
    // ClockStopped is not caught in this test: a reminder that ran on to 100 s would fail it by
    // the exception.
    clock.stop_at(100'000);
    run_reminder();  // returns once the chase has begun
    EXPECT_LT(clock.now_ms(), 100'000);
    std::vector<std::string> said;
    for (const Play& p : fake_al.plays()) said.push_back(p.path);
    EXPECT_EQ(said, std::vector<std::string>{clip::goal_reminder});
    EXPECT_EQ(out_.str(), "Narrator: Not sure of the way? Press G.\n");
}

}  // namespace
}  // namespace darkwell::test
