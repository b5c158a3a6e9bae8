// The goal for every state of the story, G's sentence as the hero stands and faces,
// when the beacon sounds and when it holds its peace, the rear cue of every placed
// loop the listener thread keeps, and the arrows' answer during a story event.
#include <cmath>
#include <functional>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "clip_table.h"
#include "controls/controls.h"
#include "controls/pause.h"
#include "controls/speech.h"
#include "player_keys_fixture.h"
#include "guide/guide.h"
#include "guide/objetivo.h"
#include "settings/settings.h"
#include "placement/placement.h"
#include "threads/oyente.h"

namespace darkwell::test {
namespace {

// Cell centres: column c at x = 2c + 1, row r at z = 2r + 1.
float centre(int cell) { return cell * 2.0f + 1.0f; }

class GuideTest : public PlayerKeysTest {
protected:
    GuideTest() : PlayerKeysTest(300) {}
    void SetUp() override {
        PlayerKeysTest::SetUp();
        setExplorationStage();
    }

    void stand(int row, int col, int heading) {
        oyente_posicion.move_to(centre(col), centre(row));
        angulo = heading;
        update_orientation();
    }

    std::vector<std::string> paths() const { return fake_al.played_paths(); }
};

// ---- The goal table ------------------------------------------------------------

// The story's flags as each event leaves them, in order.
void after_emerald() { cont_aviso_esme = 1; cont_aviso_anto = 1; cont_aviso_serpiente = 1; }
void after_torch_made() { after_emerald(); cont_aviso_anto = 2; activarCompaniera = 1; }
void after_handover() { after_torch_made(); activarCompaniera = 2; cont_aviso_comp = 1; }
void after_snakes() { after_handover(); cont_aviso_talisman = 1; fuego = false; }
void after_talisman() { after_snakes(); cont_recojer_talisman = 1; talisman = true; }
void after_door() { after_talisman(); talisman = false; cont_cierre_puerta = 1; activar_escena2 = true; }
void in_chase() { after_door(); qte = true; }

TEST_F(GuideTest, EveryStateOfTheStoryHasItsGoalAndPlace) {
    struct Case {
        const char* name;
        void (*story)();
        Meta meta;
        float x, z;  // the place; the hero stands in row 5, column 3
    };
    const Case cases[] = {
        {"the start", [] {}, Meta::escarabajos, centre(10), centre(1)},
        {"the emerald broken: the torch's row, in his column", after_emerald, Meta::antorcha, centre(3), centre(4)},
        {"the torch lit: her place", after_torch_made, Meta::companiera, centre(8), centre(13)},
        {"the torch in his hand: the nest", after_handover, Meta::serpientes, centre(2), centre(8)},
        {"the snakes fled: the talisman", after_snakes, Meta::talisman, centre(1), centre(8)},
        {"the talisman taken: the lever where they came in", after_talisman, Meta::palanca, centre(6), centre(13)},
        {"the door shut: the water", after_door, Meta::agua, centre(11), centre(15)},
        {"the chase: none", in_chase, Meta::ninguna, 0, 0},
    };
    for (const Case& c : cases) {
        reset_state(Programa::fullgame);
        setExplorationStage();
        stand(5, 3, 90);
        c.story();
        const Objetivo o = objetivo_actual();
        EXPECT_EQ(o.meta, c.meta) << c.name;
        EXPECT_FLOAT_EQ(o.x, c.x) << c.name;
        EXPECT_FLOAT_EQ(o.z, c.z) << c.name;
        // Each goal stands where its event runs (a cell of its type), or at her.
        if (o.meta == Meta::ninguna || o.meta == Meta::companiera || o.meta == Meta::talisman) continue;
        const int tipo = mapa[openalToMap(o.z)][openalToMap(o.x)].tipo;
        const int wanted[] = {0, ESMERALDA, HACER_ANTORCHA, 0, SERPIENTE, 0, PALANCA, AGUA};
        EXPECT_EQ(tipo, wanted[static_cast<int>(o.meta)]) << c.name;
    }
    reset_state(Programa::qtechapter);
    EXPECT_EQ(objetivo_actual().meta, Meta::ninguna) << "the chase chapter";
}

TEST_F(GuideTest, TheTorchsRowIsAlwaysOnTheStageInsideTheWalls) {
    after_emerald();
    for (int col : {0, 1, 6, 11, 12}) {
        stand(2, col, 90);
        const Objetivo o = objetivo_actual();
        EXPECT_FLOAT_EQ(o.x, centre(col < 1 ? 1 : col > 11 ? 11 : col)) << col;
        EXPECT_FALSE(mapa[openalToMap(o.z)][openalToMap(o.x)].touch) << col;
    }
}

// ---- G's sentence ----------------------------------------------------------------

// The axes a step takes facing north, east, south and west (map/movimiento.h).
constexpr StepAxis kNorth{0, -1}, kEast{1, 0}, kSouth{0, 1}, kWest{-1, 0};

TEST(GoalPlace, OnTheLineFacedTheWayAndStepsOffItBothLegsAlongTheWayHisStepsGo) {
    struct Case {
        const char* name;
        StepAxis axis;
        int row, col;  // the place; the hero stands in row 13, column 6
        std::vector<const char*> words;
    };
    const Case cases[] = {
        {"the beetles from the start: twelve north, four east", kNorth, 1, 10,
         {clip::leg_ahead_12, clip::leg_then_right_4}},
        {"the beetles, facing east", kEast, 1, 10, {clip::leg_ahead_4, clip::leg_then_left_12}},
        {"the beetles, facing south", kSouth, 1, 10, {clip::leg_behind_12, clip::leg_then_left_4}},
        {"the beetles, facing west", kWest, 1, 10, {clip::leg_behind_4, clip::leg_then_right_12}},
        {"the torch's row in his column", kNorth, 4, 6, {clip::way_ahead, clip::steps_away_9}},
        {"the same, facing west", kWest, 4, 6, {clip::way_right, clip::steps_away_9}},
        {"two cells east, facing north", kNorth, 13, 8, {clip::way_right, clip::steps_away_2}},
        {"two cells south, facing north", kNorth, 15, 6, {clip::way_behind, clip::steps_away_2}},
        {"five cells west, facing north", kNorth, 13, 1, {clip::way_left, clip::steps_away_5}},
        {"one cell north-west", kNorth, 12, 5, {clip::leg_ahead_1, clip::leg_then_left_1}},
        {"his own cell", kSouth, 13, 6, {clip::way_here}},
    };
    // Compared as text: a clip's path may be a different copy of the string in each file.
    const auto words = [](const std::vector<const char*>& clips) { return std::vector<std::string>(clips.begin(), clips.end()); };
    for (const Case& c : cases) {
        const GoalLegs legs = goal_legs(c.axis, centre(6), centre(13), centre(c.col), centre(c.row));
        EXPECT_EQ(words(goal_place_clips(legs)), words(c.words)) << c.name;
    }
    // Beyond the last clip of a count, the last.
    EXPECT_EQ(words(goal_place_clips({25, -30})), words({clip::leg_ahead_17, clip::leg_then_left_17}));
}

TEST_F(GuideTest, GSaysTheGoalInOsWordsWithOneCaptionAndNothingInTheChase) {
    set_caption_printing(true);
    install_speech_keys();
    install_guide_keys();
    stand(13, 6, 90);
    ASSERT_TRUE(handle_player_key(KEY_G));
    EXPECT_EQ(paths(), (std::vector<std::string>{clip::goal_beetles, clip::leg_ahead_12, clip::leg_then_right_4}));
    for (const Play& play : fake_al.plays()) EXPECT_TRUE(play.relative) << play.path;
    EXPECT_EQ(out_.str(), "Narrator: The beetles: twelve steps ahead, then four to your right.\n");

    // Turned part way toward the east his steps still go north: so do the legs.
    fake_al.clear_record();
    out_.str("");
    stand(13, 6, 50);
    ASSERT_TRUE(handle_player_key(KEY_G));
    EXPECT_EQ(out_.str(), "Narrator: The beetles: twelve steps ahead, then four to your right.\n");
    stand(13, 6, 40);
    out_.str("");
    ASSERT_TRUE(handle_player_key(KEY_G));
    EXPECT_EQ(out_.str(), "Narrator: The beetles: four steps ahead, then twelve to your left.\n");

    fake_al.clear_record();
    out_.str("");
    after_door();
    stand(13, 11, 90);  // the lever's row, the water two cells south
    ASSERT_TRUE(handle_player_key(KEY_G));
    EXPECT_EQ(out_.str(), "Narrator: The water: behind you, two steps away.\n");

    fake_al.clear_record();
    out_.str("");
    qte = true;
    ASSERT_TRUE(handle_player_key(KEY_G));
    EXPECT_TRUE(paths().empty());
    EXPECT_EQ(out_.str(), "");
}

// ---- The beacon ----------------------------------------------------------------------

TEST_F(GuideTest, TheBeaconSoundsAtTheGoalEveryPeriodAndHoldsItsPeace) {
    stand(13, 6, 90);
    std::vector<std::int64_t> pings;
    fake_al.clear_record();
    // 0-10 s free; 10-15 s a story event; 15-20 s paused; 20-25 s off (B twice); 29-31.6 s
    // her hint; 35 s the chase.
    set_caption_printing(false);
    install_speech_keys();  // the clip observer that tells her lines
    fake_al.set_length(clip::aviso_antorcha_1, 2600);
    LocalClip hint;
    clock.at(10'000, [] { evento_en_curso = true; });
    clock.at(15'000, [] { evento_en_curso = false; set_clock_paused(true); });
    clock.at(20'000, [] { set_clock_paused(false); beacon_on = false; notify_change(Change::settings); });
    clock.at(25'000, [] { beacon_on = true; notify_change(Change::settings); });
    clock.at(29'000, [&hint] { startClip(clip::aviso_antorcha_1, placed(companiera_posicion, companiera_velocidad, 1.0f), hint); });
    clock.at(35'000, [] { qte = true; });
    clock.stop_at(45'000);
    EXPECT_THROW(run_beacon(), ClockStopped);
    for (const Play& p : fake_al.plays()) {
        if (p.path == clip::aviso_antorcha_1) continue;
        ASSERT_EQ(p.path, clip::beacon);
        pings.push_back(p.t);
        ASSERT_TRUE(p.position);
        EXPECT_FLOAT_EQ((*p.position)[0], centre(10));
        EXPECT_FLOAT_EQ((*p.position)[2], centre(1));
        EXPECT_FALSE(p.relative);
        EXPECT_LE(p.gain, beacon_gain) << "never above its own level";
    }
    ASSERT_FALSE(pings.empty());
    for (std::size_t i = 1; i < pings.size(); ++i) {
        const std::int64_t gap = pings[i] - pings[i - 1];
        if (pings[i] < 10'000) {
            EXPECT_EQ(gap, beacon_period_ms);
        }
    }
    for (std::int64_t t : pings) {
        EXPECT_FALSE(t >= 10'000 && t < 15'000) << "during the event, at " << t;
        EXPECT_FALSE(t > 15'000 && t < 20'000) << "paused, at " << t;
        EXPECT_FALSE(t >= 20'000 && t < 25'000) << "switched off, at " << t;
        EXPECT_FALSE(t >= 29'000 && t < 31'600) << "while she speaks, at " << t;
        EXPECT_LT(t, 35'000) << "in the chase";
    }
    int before_event = 0, between_on_and_chase = 0, after_her_hint = 0;
    for (std::int64_t t : pings) {
        before_event += t < 10'000;
        between_on_and_chase += t >= 25'000 && t < 29'000;
        after_her_hint += t >= 31'600 && t < 35'000;
    }
    EXPECT_EQ(after_her_hint, 1) << "the beacon comes back when she is done";
    EXPECT_EQ(before_event, 4);  // 0, 2.5, 5, 7.5 s
    EXPECT_GE(between_on_and_chase, 2) << "B on again: it sounds at once, then every period";
}

TEST_F(GuideTest, BTurnsTheBeaconOffAndOnSayingSoAndSavingIt) {
    install_guide_keys();
    ASSERT_TRUE(beacon_on);
    const unsigned before = change_count(Change::settings);
    ASSERT_TRUE(handle_player_key(KEY_B));
    EXPECT_FALSE(beacon_on);
    ASSERT_TRUE(handle_player_key(KEY_B));
    EXPECT_TRUE(beacon_on);
    EXPECT_EQ(paths(), (std::vector<std::string>{clip::beacon_off, clip::beacon_on}));
    EXPECT_EQ(change_count(Change::settings), before + 2) << "the saver is told";
}

// ---- The rear cue on each placed loop ------------------------------------------------

TEST_F(GuideTest, EveryPlacedLoopIsAtLeastSixDecibelsQuieterDirectlyBehind) {
    struct Loop {
        const char* name;
        std::function<float()> gain;  // its gain as the game leaves it with the hero standing
        int row, col;                 // where it stands
    };
    // The hero stands three cells south of each, facing it (north) or away (south).
    const Loop loops[] = {
        {"the fire beside her",
         [this] {
             startClip(clip::antorcha_ardiendo_loop, placed(companiera_posicion, oyente_velocidad, start_gain(sourceAntorcha), Distances{5, 1, 100}, true),
                       sourceAntorcha, bufferAntorcha);
             listener_pass();
             return fake_al.gain_of(named(sourceAntorcha));
         },
         13, 8},
        {"the talisman's shine",
         [this] {
             startClip(clip::talisman_brillo_loop, placed(talisman_position, oyente_velocidad, start_gain(sourceBrillo), std::nullopt, true),
                       sourceBrillo, bufferBrillo);
             listener_pass();
             return fake_al.gain_of(named(sourceBrillo));
         },
         8, 1},
        {"the beacon",
         [this] {
             fake_al.clear_record();
             EXPECT_TRUE(beacon_ping());
             return fake_al.plays().back().gain;
         },
         1, 10},
    };
    fake_al.default_length_ms = 10'000;
    for (const Loop& l : loops) {
        stand(l.row + 3, l.col, 90);
        const float front = l.gain();
        stand(l.row + 3, l.col, 270);
        const float behind = l.gain();
        ASSERT_GT(front, 0.0f) << l.name;
        EXPECT_GE(20.0 * std::log10(front / behind), 6.0) << l.name;
        stand(l.row + 3, l.col, 0);  // beside him: no cue
        EXPECT_FLOAT_EQ(l.gain(), front) << l.name;
    }
}

// ---- Not now --------------------------------------------------------------------------

TEST_F(GuideTest, AnArrowDuringAStoryEventSaysNotNowOncePerPressOnlyThen) {
    install_guide_keys();
    install_pause_keys();
    auto press = [](int k) {
        set_key_from_backend(k, true);
        set_key_from_backend(k, false);
        int scancode = 0;
        while (pop_key_press(scancode)) handle_player_key(scancode);
    };
    press(KEY_LEFT);
    EXPECT_TRUE(paths().empty()) << "free to turn: nothing to say";
    evento_en_curso = true;
    for (int k : {KEY_LEFT, KEY_RIGHT, KEY_UP, KEY_DOWN}) press(k);
    EXPECT_EQ(paths(), std::vector<std::string>(4, clip::not_now));
    fake_al.clear_record();
    // Paused, the pause takes the keys and drops the arrows.
    pause_game();
    fake_al.clear_record();
    EXPECT_TRUE(take_key_while_paused(KEY_LEFT));
    EXPECT_TRUE(paths().empty());
    resume_game();
    fake_al.clear_record();
    qte = true;
    press(KEY_RIGHT);
    EXPECT_TRUE(paths().empty()) << "the chase reads the arrows itself";
}


TEST_F(GuideTest, GDuringAStoryEventOrWhilePausedSaysNotNowAndTheGoalOtherwise) {
    set_caption_printing(true);
    install_speech_keys();
    install_guide_keys();
    install_pause_keys();
    stand(13, 6, 90);
    evento_en_curso = true;
    ASSERT_TRUE(handle_player_key(KEY_G));
    EXPECT_EQ(paths(), std::vector<std::string>{clip::goal_not_now}) << "during an event";
    EXPECT_EQ(out_.str(), "Narrator: Not now.\n");
    evento_en_curso = false;

    pause_game();
    fake_al.clear_record();
    out_.str("");
    EXPECT_TRUE(take_key_while_paused(KEY_G));
    EXPECT_EQ(paths(), std::vector<std::string>{clip::goal_not_now}) << "while paused";
    EXPECT_EQ(out_.str(), "Narrator: Not now.\n");
    resume_game();

    fake_al.clear_record();
    out_.str("");
    ASSERT_TRUE(handle_player_key(KEY_G));
    EXPECT_EQ(paths().front(), clip::goal_beetles) << "free again: the goal";
}

// When a story event gives the hero back the beacon sounds at once (after her last
// line, if it plays on), and then every period from there; with the beacon off, nothing.
TEST_F(GuideTest, TheBeaconSoundsAtOnceWhenAnEventGivesTheHeroBack) {
    struct Case {
        const char* name;
        bool her_line_plays_on;  // her line 3000-4500 ms, past the event's end at 3700
        bool beacon;
        std::vector<std::int64_t> pings;
    };
    const Case cases[] = {
        {"the event ends in silence", false, true, {0, 3700, 6200}},
        {"her line plays on past it", true, true, {0, 4520, 7020}},
        {"the beacon off", false, false, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeClock fresh;
        set_game_clock(&fresh);
        reset_state(Programa::fullgame);
        setExplorationStage();
        reset_speech();
        install_speech_keys();  // the clip observer that tells her lines
        stand(13, 6, 90);
        beacon_on = c.beacon;
        fake_al.clear_record();
        fake_al.set_length(clip::linea_trae_talisman, 1500);
        LocalClip line;
        fresh.at(1000, [] { evento_en_curso = true; });
        if (c.her_line_plays_on)
            fresh.at(3000, [&line] {
                startClip(clip::linea_trae_talisman, placed(companiera_posicion, companiera_velocidad, 1.0f), line);
            });
        fresh.at(3700, [] { evento_en_curso = false; });
        fresh.stop_at(7500);
        EXPECT_THROW(run_beacon(), ClockStopped);
        std::vector<std::int64_t> pings;
        for (const Play& p : fake_al.plays())
            if (p.path == clip::beacon) pings.push_back(p.t);
        EXPECT_EQ(pings, c.pings);
        set_game_clock(&clock);
    }
}
}  // namespace
}  // namespace darkwell::test
