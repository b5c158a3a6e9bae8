// P on the fake clock: each phase of play stands still for exactly as long as the
// pause lasts, nothing starts or moves meanwhile, and no key pressed during the pause
// acts after it.
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "chase/qte.h"
#include "clip_table.h"
#include "controls/controls.h"
#include "controls/orientation.h"
#include "controls/pause.h"
#include "settings/settings.h"
#include "game_fixture.h"
#include "threads/avisos.h"
#include "threads/oyente.h"
#include "threads/teclado.h"

namespace darkwell::test {
namespace {

using Ms = std::int64_t;

// What the pause asked of the sound device, and when.
std::vector<std::pair<std::string, Ms>>& device_calls() {
    static std::vector<std::pair<std::string, Ms>> calls;
    return calls;
}
bool record_device_pause() {
    device_calls().push_back({"pause", game_clock().now_ms()});
    return true;
}
bool record_device_resume() {
    device_calls().push_back({"resume", game_clock().now_ms()});
    return true;
}

class PauseTest : public GameTest {
protected:
    void SetUp() override {
        GameTest::SetUp();
        begin(Programa::fullgame);
    }
    void TearDown() override {
        set_device_control({});
        reset_pause();
        clear_player_keys();
        set_clock_paused(false);
        set_cell_event(&accion_casilla);
        GameTest::TearDown();
    }

    // A fresh game of `p`, the stage laid out and no cell events (a step only walks).
    void begin(Programa p) {
        set_clock_paused(false);
        start(p);
        reset_pause();
        clear_player_keys();
        device_calls().clear();
        set_device_control({record_device_pause, record_device_resume});
        if (p == Programa::fullgame) setExplorationStage();
        set_cell_event(nullptr);
    }

    void pause_between(Ms from, Ms to) {
        clock.at(from, pause_game);
        clock.at(to, resume_game);
    }

    // Paths of the clips that started in (from, to).
    std::vector<std::string> started_between(Ms from, Ms to) const {
        std::vector<std::string> out;
        for (const Play& p : fake_al.plays())
            if (p.t > from && p.t < to) out.push_back(p.path);
        return out;
    }

    Ms first_play_of(const std::string& path) const {
        for (const Play& p : fake_al.plays())
            if (p.path == path) return p.t;
        return -1;
    }
};

void place_hero(int row, int column, int heading) {
    oyente_posicion.move_to(column * 2.0f + 1.0f, row * 2.0f + 1.0f);
    angulo = heading;
    update_orientation();
}

// ---- Each phase stands still for the pause ---------------------------------------

// The hint thread with the talisman carried (hints of 500 ms): when `hint` starts.
Ms talisman_hint_starts(FakeClock& c, FakeAl& a, const char* hint) {
    a.set_length(clip::aviso_talisman_1, 500);
    a.set_length(clip::aviso_talisman_2, 500);
    talisman = true;
    c.stop_at(c.now_ms() + 20000);
    EXPECT_THROW(thread_AVISOS(), ClockStopped);
    c.stop_at(INT64_MAX);
    for (const Play& p : a.plays())
        if (p.path == hint) return p.t;
    return Ms{-1};
}

// A phase of play: sets itself up and runs; returns the virtual time at which it
// ended (or reached the moment it waits for).
struct Phase {
    const char* name;
    Programa program;
    Ms pause_at;
    std::function<Ms(FakeClock&, FakeAl&)> run;
};

const Phase kPhases[] = {
    {"scene", Programa::fullgame, 1050,
     [](FakeClock& c, FakeAl& a) {
         a.set_length(clip::escena_1, 3000);
         LocalClip scene;
         playAndWait(clip::escena_1, scene, {}, enter_skips(100, PollOrder::sleep_first));
         return c.now_ms();
     }},
    {"step glide", Programa::fullgame, 450,
     [](FakeClock& c, FakeAl& a) {
         a.set_length(clip::pasos, 700);
         place_hero(13, 6, 90);
         up_down = 1;
         usar_teclado = 0.0f;
         mover();
         EXPECT_EQ(oyente_posicion[2], 12 * 2.0f + 1.0f) << "one cell north";
         return c.now_ms();
     }},
    {"hint wait", Programa::fullgame, 1000,
     [](FakeClock& c, FakeAl& a) { return talisman_hint_starts(c, a, clip::aviso_talisman_1); }},
    {"hint spoken", Programa::fullgame, 4200,  // paused inside the first hint
     [](FakeClock& c, FakeAl& a) { return talisman_hint_starts(c, a, clip::aviso_talisman_2); }},
    {"bump pause", Programa::fullgame, 300,
     [](FakeClock& c, FakeAl& a) {
         a.set_length(clip::choque_pared_1, 400);
         place_hero(13, 0, 180);  // facing west, off the grid
         up_down = 1;
         usar_teclado = 0.0f;
         mover();
         EXPECT_EQ(cont_col, 1) << "a bump";
         return c.now_ms();
     }},
    {"chase row 5's pause", Programa::qtechapter, 700,
     [](FakeClock& c, FakeAl& a) {
         a.set_length(clip::qte_7, 2600);
         flujo = 5;
         set_key_from_backend(KEY_RIGHT, true);
         flujoQte();
         EXPECT_EQ(flujo, 6);
         return c.now_ms();
     }},
};

TEST_F(PauseTest, EachPhaseStandsStillForExactlyThePause) {
    constexpr Ms kPause = 5000;
    for (const Phase& phase : kPhases) {
        SCOPED_TRACE(phase.name);
        begin(phase.program);
        Ms t0 = clock.now_ms();
        const Ms unpaused = phase.run(clock, fake_al) - t0;
        ASSERT_GT(unpaused, phase.pause_at) << "the pause falls inside the phase";

        begin(phase.program);
        t0 = clock.now_ms();
        const Ms from = t0 + phase.pause_at, to = from + kPause;
        pause_between(from, to);
        // Nothing moves while paused: what is seen just after the pause began is
        // still so just before it ends.
        struct Seen {
            float x, z;
            int flujo;
            std::size_t plays;
        };
        Seen early{}, late{};
        auto look = [this](Seen& s) {
            return [this, &s] {
                s = {oyente_posicion[0], oyente_posicion[2], flujo.load(), fake_al.plays().size()};
                for (const Play& p : fake_al.plays())
                    EXPECT_NE(fake_al.state(p.source), alc::PLAYING) << p.path << " plays on while paused";
            };
        };
        clock.at(from + 1, look(early));
        clock.at(to - 1, look(late));
        const Ms paused = phase.run(clock, fake_al) - t0;

        EXPECT_EQ(paused, unpaused + kPause);
        EXPECT_EQ(early.x, late.x);
        EXPECT_EQ(early.z, late.z);
        EXPECT_EQ(early.flujo, late.flujo);
        EXPECT_EQ(early.plays, late.plays) << "a clip started while paused";
        EXPECT_EQ(device_calls(), (std::vector<std::pair<std::string, Ms>>{{"pause", from}, {"resume", to}}));
        EXPECT_FALSE(clock_paused());
    }
}

// ---- The order of pausing and resuming ---------------------------------------------

TEST_F(PauseTest, TheCueIsHeardBeforeTheDeviceSleepsAndPlayResumesAfterTheOtherCue) {
    fake_al.set_length(clip::paused, 400);
    fake_al.set_length(clip::resumed, 300);
    fake_al.set_length(clip::agua_loop, 1);
    fake_al.set_length(clip::escena_1, 3000);
    LocalClip scene;
    startAmbientLoop(clip::agua_loop, agua_loop_posicion, agua_loop_velocidad, 0.45f, {3, 8, 250},
                     sourceAgua_loop, bufferAgua_loop);
    startClip(clip::escena_1, {}, scene);
    clock.sleep_ms(1000);

    pause_game();
    EXPECT_TRUE(clock_paused());
    EXPECT_TRUE(game_paused());
    EXPECT_EQ(fake_al.state(named(sourceAgua_loop)), alc::PAUSED);
    EXPECT_EQ(fake_al.state(scene.source), alc::PAUSED);
    const Ms cue = first_play_of(clip::paused);
    EXPECT_EQ(cue, 1000);
    for (const Play& p : fake_al.plays()) {
        if (p.path != clip::paused) continue;
        EXPECT_TRUE(p.relative) << "at the listener's head";
        EXPECT_FLOAT_EQ(p.gain, answer_gain);
    }
    // The device sleeps only once the cue has been heard out.
    ASSERT_EQ(device_calls().size(), 1u);
    EXPECT_EQ(device_calls()[0].first, "pause");
    EXPECT_GE(device_calls()[0].second, cue + 400);

    set_key_from_backend(KEY_UP, true);  // held through the pause
    clock.sleep_ms(10000);
    resume_game();
    ASSERT_EQ(device_calls().size(), 2u);
    EXPECT_EQ(device_calls()[1].first, "resume");
    const Ms back = first_play_of(clip::resumed);
    EXPECT_GE(back, device_calls()[1].second) << "the device wakes for the cue";
    EXPECT_GE(clock.now_ms(), back + 300) << "the cue is heard out before play goes on";
    EXPECT_FALSE(clock_paused());
    EXPECT_EQ(fake_al.state(named(sourceAgua_loop)), alc::PLAYING);
    EXPECT_EQ(fake_al.state(scene.source), alc::PLAYING);
    EXPECT_EQ(key[KEY_UP], 0) << "a key held through the pause reads released";
    // The scene goes on where it was: 2000 ms of it are left.
    const Ms resumed_at = clock.now_ms();
    clock.sleep_ms(1999);
    EXPECT_EQ(fake_al.state(scene.source), alc::PLAYING);
    clock.sleep_ms(1);
    EXPECT_EQ(fake_al.state(scene.source), alc::STOPPED) << "resumed at " << resumed_at;
}

TEST_F(PauseTest, AWaitOutlastsAPausedClip) {
    fake_al.set_length(clip::escena_1, 1000);
    clock.at(500, pause_all_sources);
    clock.at(3000, resume_all_sources);
    LocalClip scene;
    playAndWait(clip::escena_1, scene);
    EXPECT_EQ(clock.now_ms(), 3500 + 10) << "ended 500 ms after the resume, seen at the next poll";
}

// ---- Keys during the pause -----------------------------------------------------------

TEST_F(PauseTest, WhilePausedOnlyPEscapeAndTheKeysLetThroughAct) {
    int acted = 0;
    for (int k : {KEY_MINUS, KEY_R, KEY_F1}) bind_player_key(k, [&acted] { ++acted; });
    act_while_paused(KEY_MINUS);
    struct Case {
        const char* name;
        int scancode;
        bool stays_paused;
        int acts;
        bool exits;
    };
    const Case cases[] = {
        {"P resumes", KEY_P, false, 0, false},
        {"a key let through acts", KEY_MINUS, true, 1, false},
        {"R does not repeat", KEY_R, true, 0, false},
        {"F1 does not speak", KEY_F1, true, 0, false},
        {"a story key is dropped", KEY_UP, true, 0, false},
        {"Escape quits", KEY_ESC, true, 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        acted = 0;
        install_pause_keys();
        bool exited = false;
        bool stays = false;
        try {
            stays = take_key_while_paused(c.scancode);
        } catch (const ProcessExit& e) {
            exited = true;
            EXPECT_EQ(e.status, 0);
        }
        EXPECT_EQ(exited, c.exits);
        if (!c.exits) {
            EXPECT_EQ(stays, c.stays_paused);
        }
        EXPECT_EQ(acted, c.acts);
    }
}

TEST_F(PauseTest, KeysPressedDuringThePauseDoNotStepOrTurnAfterIt) {
    fake_al.default_length_ms = 300;
    pause_between(100, 2000);
    clock.at(200, [] { set_key_from_backend(KEY_LEFT, true); });  // held through the resume
    clock.at(300, [] { set_key_from_backend(KEY_UP, true); });    // tapped inside the pause
    clock.at(400, [] { set_key_from_backend(KEY_UP, false); });
    clock.stop_at(3000);
    place_hero(13, 6, 90);
    EXPECT_THROW(thread_TECLADO(), ClockStopped);
    EXPECT_EQ(angulo, 90);
    EXPECT_EQ(oyente_posicion[2], 13 * 2.0f + 1.0f);
    EXPECT_EQ(first_play_of(clip::pasos), -1);
}

TEST_F(PauseTest, TheChaseTakesNoKeyFromThePauseAndTheNextPressCounts) {
    begin(Programa::qtechapter);
    fake_al.set_length(clip::qte_2, 730);
    pause_between(1000, 5000);
    clock.at(2000, [] { set_key_from_backend(KEY_SPACE, true); });  // tapped while paused
    clock.at(2100, [] { set_key_from_backend(KEY_SPACE, false); });
    clock.at(3000, [] { set_key_from_backend(KEY_SPACE, true); });  // held through the resume
    clock.at(7000, [] { set_key_from_backend(KEY_SPACE, false); });
    clock.at(8000, [] { set_key_from_backend(KEY_SPACE, true); });  // pressed again
    clock.stop_at(9000);
    EXPECT_THROW(wait_for_chase_keys(), ClockStopped);
    EXPECT_EQ(first_play_of(clip::qte_2), 8000);
    EXPECT_EQ(flujo, 1);
}

// ---- Answers while paused --------------------------------------------------------------

TEST_F(PauseTest, AnAnswerWhilePausedWakesTheDeviceForItAlone) {
    fake_al.set_length(clip::volume_tick, 50);
    pause_game();
    device_calls().clear();
    const Ms t = clock.now_ms();
    play_answer(clip::volume_tick);
    EXPECT_EQ(first_play_of(clip::volume_tick), t);
    ASSERT_EQ(device_calls().size(), 2u);
    EXPECT_EQ(device_calls()[0], (std::pair<std::string, Ms>{"resume", t}));
    EXPECT_EQ(device_calls()[1].first, "pause");
    EXPECT_GE(device_calls()[1].second, t + 50);
    EXPECT_TRUE(clock_paused());
}

// A compass click of a turn the pause caught (on the keyboard thread, not the one that
// paused) begins while paused and is still sounding when P resumes: the device must
// be running once play goes on, as the game is.
TEST_F(PauseTest, AClickFromAnotherThreadAcrossTheResumeLeavesTheDeviceRunning) {
    fake_al.set_length(clip::compass_click, 60);
    fake_al.set_length(clip::resumed, 50);
    compass_clicks_on = true;
    pause_game();
    const Ms t = clock.now_ms();
    clock.at(t + 20, resume_game);  // P, while the click sounds
    std::thread([] { compass_on_turn(170, 190, +1); }).join();  // a turn passes a cardinal
    clock.sleep_ms(1000);
    EXPECT_FALSE(game_paused());
    EXPECT_GE(first_play_of(clip::compass_click), t);
    ASSERT_FALSE(device_calls().empty());
    EXPECT_EQ(device_calls().back().first, "resume") << "the device was put back to sleep in play";
}

}  // namespace
}  // namespace darkwell::test
