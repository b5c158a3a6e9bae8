// The volume keys: 3 dB a press within each level's range, a tick at the new level
// or a "no further" tick at either end; the ambience balance multiplies the loops'
// base volumes and leaves the rear attenuation's cue as it was.
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "clip_table.h"
#include "controls/controls.h"
#include "controls/pause.h"
#include "controls/speech.h"
#include "controls/volume.h"
#include "game/main_loop.h"
#include "core/clock.h"
#include "game_fixture.h"
#include "temp_folder.h"
#include "settings/settings.h"
#include "placement/placement.h"
#include "threads/oyente.h"

namespace darkwell::test {
namespace {

// Twenty decibels are a factor of ten in amplitude: -6 gives about 0.501 and -3 about 0.708. The
// divisor is a float, so -3 / 20 keeps its fraction; with integers it would become 0 and the gain
// 1.
float gain_of_db(int db) { return std::pow(10.0f, db / 20.0f); }

class VolumeTest : public GameTest {
protected:
    void SetUp() override {
        GameTest::SetUp();
        load_player_settings("");  // the defaults, and nothing saved
        reset_pause();
        clear_player_keys();
        // Installed after the clearing above, so that the volume keys are bound when a test
        // presses them.
        install_volume_keys();
        fake_al.default_length_ms = 50;
    }
    // The levels are globals that outlive the test, so loading the defaults here keeps one test's
    // volumes out of the next. It also lets go of the temporary settings path one test loads.
    void TearDown() override {
        load_player_settings("");
        clear_player_keys();
        reset_pause();
        GameTest::TearDown();
    }

    // Path of the newest clip started, or an empty string when none has played, since back() on an
    // empty vector is undefined. The list is taken once, so the check and the read see the same
    // plays.
    std::string last_clip() const {
        const auto plays = fake_al.plays();
        return plays.empty() ? "" : plays.back().path;
    }
};

TEST(LevelStep, ThreeDecibelsAPressKeptWithinItsEnds) {
    struct Case {
        int db, direction, lo, hi;
        LevelStep expected;
    };
    // A step that is cut short still counts as moved: -29 down would be -32, is held at -30 and
    // gives true. Moved is false just when the level already stood at that end, as with -30 down
    // or 6 up. The rows from -18 use the narrower range of the ambience.
    const Case cases[] = {
        {0, -1, -30, 6, {-3, true}},   {0, +1, -30, 6, {3, true}},
        {-27, -1, -30, 6, {-30, true}}, {-30, -1, -30, 6, {-30, false}},
        {-29, -1, -30, 6, {-30, true}}, {6, +1, -30, 6, {6, false}},
        {-18, -1, -18, 6, {-18, false}}, {-18, +1, -18, 6, {-15, true}},
    };
    for (const Case& c : cases) {
        const LevelStep s = step_level(c.db, c.direction, c.lo, c.hi);
        EXPECT_EQ(s.db, c.expected.db) << c.db << " " << c.direction;
        EXPECT_EQ(s.moved, c.expected.moved) << c.db << " " << c.direction;
    }
}

TEST_F(VolumeTest, EachVolumeKeyMovesItsLevelAndAnswersWithATick) {
    struct Case {
        const char* name;
        int scancode;
        int presses;
        int master_db, ambience_db;
        const char* last_answer;
    };
    // The press that lands on an end still ticks, and the one after it gives the limit clip. Ten
    // presses of 3 dB take the master from 0 to -30 with a tick, the eleventh stays there; the
    // ambience reaches -18 at the sixth Page Down, so the seventh is refused.
    const Case cases[] = {
        {"Minus once", KEY_MINUS, 1, -3, 0, clip::volume_tick},
        {"keypad minus down to the floor", KEY_MINUS_PAD, 10, -30, 0, clip::volume_tick},
        {"Minus past the floor", KEY_MINUS, 11, -30, 0, clip::volume_limit},
        {"Equals up to the ceiling", KEY_EQUALS, 2, 6, 0, clip::volume_tick},
        {"keypad plus past the ceiling", KEY_PLUS_PAD, 3, 6, 0, clip::volume_limit},
        {"Page Down twice", KEY_PGDN, 2, 0, -6, clip::volume_tick},
        {"Page Down past the floor", KEY_PGDN, 7, 0, -18, clip::volume_limit},
        {"Page Up past the ceiling", KEY_PGUP, 3, 0, 6, clip::volume_limit},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each row counts its presses from 0 dB, so both levels go back first, and the listener's
        // gain with them.
        master_volume_db = 0;
        ambience_balance_db = 0;
        apply_master_volume();
        for (int i = 0; i < c.presses; ++i) EXPECT_TRUE(handle_player_key(c.scancode));
        EXPECT_EQ(master_volume_db, c.master_db);
        EXPECT_EQ(ambience_balance_db, c.ambience_db);
        // In the Page Up and Page Down rows the master is 0, so this expects a gain of 1: the
        // balance must not reach the listener.
        EXPECT_NEAR(fake_al.listener_gain(), gain_of_db(c.master_db), 1e-5f);
        EXPECT_EQ(last_clip(), c.last_answer);
        const Play tick = fake_al.plays().back();
        EXPECT_TRUE(tick.relative) << "at the listener's head";
    }
}

TEST_F(VolumeTest, TheAmbienceTickSoundsAtTheNewBalance) {
    handle_player_key(KEY_PGDN);
    EXPECT_NEAR(fake_al.plays().back().gain, answer_gain * gain_of_db(-3), 1e-5f);
    // The balance is still -3 here, yet the master tick's own gain is the plain answer_gain.
    // Scaling it by the master as well would apply that level twice, once on the source and once
    // on the listener.
    handle_player_key(KEY_MINUS);
    EXPECT_NEAR(fake_al.plays().back().gain, answer_gain, 1e-5f) << "the master tick: the listener's gain does it";
}

TEST_F(VolumeTest, TheBalanceMultipliesEveryLoopsBaseVolumeAndTheRearHalvingStays) {
    ambience_balance_db = -6;
    const float g = gain_of_db(-6);
    // The hero at the start faces north; the water lies south-east, behind him, and
    // the snakes' loop north-west, in front.
    startAmbientLoop(clip::agua_loop, agua_loop_posicion, agua_loop_velocidad, sourceAgua_loop_vol,
                     {3, 8, 250}, sourceAgua_loop, bufferAgua_loop);
    startAmbientLoop(clip::serpientes_loop, serpiente_loop_posicion, serpiente_loop_velocidad,
                     sourceSerpiente_loop_vol, {4, 6, 250}, sourceSerpiente_loop, bufferSerpiente_loop);
    update_orientation();
    atenuar_atras();
    // The water is behind, so its gain is the product of three factors: base 0.45, balance 0.501
    // and the rear cue. The snakes in front get the first two kinds alone, about 0.8 * 0.501 =
    // 0.401.
    EXPECT_NEAR(fake_al.gain_of(named(sourceAgua_loop)), 0.45f * g * rear_cue_gain, 1e-5f);
    EXPECT_NEAR(fake_al.gain_of(named(sourceSerpiente_loop)), 0.8f * g, 1e-5f);

    // The loops at a fixed gain take the balance at the listener's next pass, and
    // again when it changes.
    ClipSettings river;
    river.looping = true;
    startClip(clip::jungla_rio_loop, river, sourceZ2, bufferZ2);
    startClip(clip::talisman_brillo_loop,
              placed(talisman_position, oyente_velocidad, 1.0f, std::nullopt, true), sourceBrillo,
              bufferBrillo);
    listener_pass();
    EXPECT_NEAR(fake_al.gain_of(named(sourceZ2)), 0.5f * g, 1e-5f);
    EXPECT_NEAR(fake_al.gain_of(named(sourceBrillo)), 1.0f * g, 1e-5f);
    // From -6 up to -3. The new gain must be worked out from the base volume, 0.5 * 0.708 = 0.354
    // for the river; multiplying the gain already set would give about 0.177.
    handle_player_key(KEY_PGUP);
    listener_pass();
    EXPECT_NEAR(fake_al.gain_of(named(sourceZ2)), 0.5f * gain_of_db(-3), 1e-5f);
    EXPECT_NEAR(fake_al.gain_of(named(sourceBrillo)), gain_of_db(-3), 1e-5f);
}

TEST_F(VolumeTest, WhileTheCompanionSpeaksEveryLoopDipsTenDecibelsThenComesBack) {
    set_caption_printing(false);
    install_speech_keys();  // the clip observer that tells her lines
    ambience_balance_db = -6;
    startAmbientLoop(clip::serpientes_loop, serpiente_loop_posicion, serpiente_loop_velocidad,
                     sourceSerpiente_loop_vol, {4, 6, 250}, sourceSerpiente_loop, bufferSerpiente_loop);
    startClip(clip::talisman_brillo_loop, placed(talisman_position, oyente_velocidad, 1.0f, std::nullopt, true),
              sourceBrillo, bufferBrillo);
    update_orientation();  // the snakes in front: no rear halving
    fake_al.set_length(clip::linea_pozo, 1000);
    // Runs one pass of the main loop and one of the listener, then checks both loops against their
    // bases, 0.8 and 1.0, at the given total level. While she speaks that is the balance of -6
    // less 10, so -16 dB, a factor of about 0.158.
    const auto passes_give = [&](int db, const char* when) {
        main_loop_pass();
        listener_pass();
        EXPECT_NEAR(fake_al.gain_of(named(sourceSerpiente_loop)), 0.8f * gain_of_db(db), 1e-5f) << when;
        EXPECT_NEAR(fake_al.gain_of(named(sourceBrillo)), gain_of_db(db), 1e-5f) << when;
    };
    passes_give(-6, "before she speaks");
    {
        LocalClip line;
        startClip(clip::linea_pozo, placed(companiera_posicion, companiera_velocidad, 1.0f), line);
        passes_give(-16, "while she speaks");
        clock.sleep_ms(500);
        pause_all_sources();
        passes_give(-16, "while she is paused");
        resume_all_sources();
        // The line lasts 1000 ms and 500 were heard before the pause, so 600 more carry it past
        // its end.
        clock.sleep_ms(600);
        passes_give(-6, "once her line has ended");
    }
    // Her line replayed with R, an effect, a chase call: none is her speaking now.
    repeat_last_line();
    passes_give(-6, "while R replays her line");
    for (const char* other : {clip::palanca, clip::qte_1}) {
        LocalClip c;
        startClip(other, ClipSettings{}, c);
        passes_give(-6, other);
    }
    reset_speech();
}

TEST_F(VolumeTest, APressWritesNothingItselfAndWakesTheSaver) {
    const std::string folder = test::make_temp_folder("darkwell-volume");
    // With an empty folder name the path would be /settings.ini at the root, so the test stops
    // before writing anything.
    ASSERT_FALSE(folder.empty());
    const std::string path = folder + "/settings.ini";
    std::ofstream(path) << "master_volume = 0\n";
    load_player_settings(path);
    // Both counts are read after the load, so whatever the load itself did is not charged to the
    // key presses.
    const int writes = settings_writes();
    const unsigned since = change_count(Change::settings);
    for (int i = 0; i < 5; ++i) handle_player_key(KEY_MINUS);
    handle_player_key(KEY_PGDN);
    EXPECT_EQ(settings_writes(), writes) << "no disk work on the thread that takes the keys";
    EXPECT_NE(change_count(Change::settings), since) << "the saver is woken";
    save_player_settings();  // what the saver does after its quiet spell
    std::stringstream text;
    text << std::ifstream(path).rdbuf();
    // Five presses of Minus make -15 and one Page Down -3. The ambience line is written although
    // the file began without it.
    EXPECT_EQ(text.str(), "master_volume = -15\nambience = -3\n");
    std::filesystem::remove_all(folder);
}

// Sets the level without a key press, so this covers the applying alone: -12 dB is a gain of about
// 0.251.
TEST_F(VolumeTest, TheMasterVolumeFromTheSettingsReachesTheListener) {
    master_volume_db = -12;
    apply_master_volume();
    EXPECT_NEAR(fake_al.listener_gain(), gain_of_db(-12), 1e-5f);
}

}  // namespace
}  // namespace darkwell::test
