// Where am I and the compass: the eight headings, the companion's direction and
// distance as the hero stands and faces, the fragments O says in turn with their one
// caption line, and the clicks as a turn passes north, east, south or west.
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "clip_table.h"
#include "controls/controls.h"
#include "controls/orientation.h"
#include "controls/pause.h"
#include "controls/speech.h"
#include "player_keys_fixture.h"
#include "settings/settings.h"
#include "threads/oyente.h"
#include "threads/teclado.h"

namespace darkwell::test {
namespace {

// Headings are degrees counter-clockwise from east: 0 east, 90 north, 180 west, 270 south.
TEST(Facing, EightHeadingsNorthUpTheMap) {
    struct Case {
        int heading;
        const char* clip;
    };
    // Each name covers 45 degrees centred on its heading, so the edges fall on half degrees: 22 is
    // still east and 23 is north-east, while 337 is south-east and 338 is east again. 359 checks
    // that the east sector reaches across the wrap.
    const Case cases[] = {
        {90, clip::facing_north},       {0, clip::facing_east},        {180, clip::facing_west},
        {270, clip::facing_south},      {45, clip::facing_north_east}, {135, clip::facing_north_west},
        {225, clip::facing_south_west}, {315, clip::facing_south_east}, {359, clip::facing_east},
        {22, clip::facing_east},        {23, clip::facing_north_east}, {112, clip::facing_north},
        {113, clip::facing_north_west}, {338, clip::facing_east},      {337, clip::facing_south_east},
    };
    for (const Case& c : cases) EXPECT_STREQ(facing_clip(c.heading), c.clip) << c.heading;
}

// Cell centres: column c at x = 2c + 1, row r at z = 2r + 1.
float centre(int cell) { return cell * 2.0f + 1.0f; }

// Rows grow southward, so a smaller row is north of the hero. The direction is her bearing minus
// his heading: two columns east is bearing 0, which is right when he faces 90 and left when he
// faces 270.
TEST(CompanionPlace, DirectionFromTheHerosFacingAndWholeSteps) {
    struct Case {
        const char* name;
        int heading;
        int her_row, her_col;  // the hero stands in row 13, column 6
        const char* where;
        // Straight-line distance in cells, rounded: two rows and two columns off is 2.83, so 3;
        // three and three is 4.24, so 4.
        int steps;
    };
    const Case cases[] = {
        {"the start: two cells east, facing north", 90, 13, 8, clip::she_right, 2},
        {"facing east", 0, 13, 8, clip::she_ahead, 2},
        {"facing south", 270, 13, 8, clip::she_left, 2},
        {"facing west", 180, 13, 8, clip::she_behind, 2},
        {"one cell north-east, facing north", 90, 12, 7, clip::she_ahead_right, 1},
        {"north-west, facing north", 90, 11, 4, clip::she_ahead_left, 3},
        {"south-east, facing north", 90, 15, 8, clip::she_behind_right, 3},
        {"south-west, facing north", 90, 16, 3, clip::she_behind_left, 4},
        {"west, facing north", 90, 13, 1, clip::she_left, 5},
        {"far north, facing north", 90, 0, 6, clip::she_ahead, 13},
        {"north, facing north-east", 45, 9, 6, clip::she_ahead_left, 4},
        {"in his own cell", 200, 13, 6, clip::she_here, 0},
    };
    // The arguments go x before z, so the column comes before the row: the hero at row 13, column
    // 6 is x 13, z 27.
    for (const Case& c : cases) {
        const CompanionPlace p = companion_place(c.heading, centre(6), centre(13), centre(c.her_col),
                                                 centre(c.her_row));
        EXPECT_STREQ(p.where, c.where) << c.name;
        EXPECT_EQ(p.steps, c.steps) << c.name;
    }
    // Steps are whole cells, rounded; off the cell centre but inside his cell she is beside him.
    EXPECT_STREQ(companion_place(90, 13, 27, 13.9f, 27.9f).where, clip::she_here);
    EXPECT_EQ(companion_place(90, 13, 27, 20.0f, 27).steps, 4) << "3.5 cells";
    // 187 units would be 93.5 cells, but the count is capped at 24.
    EXPECT_EQ(companion_place(90, 13, 27, 200.0f, 27).steps, 24) << "the farthest words";
}

// ---- O and C as the player presses them ---------------------------------------------

class OrientationTest : public PlayerKeysTest {
protected:
    // The 400 matches the least gap the O test expects between fragments, so change them together.
    OrientationTest() : PlayerKeysTest(400) {}
    void TearDown() override {
        // The hook is set through a free function and would outlast the fixture, so a later test's
        // turns would still click.
        set_turn_hook(nullptr);
        PlayerKeysTest::TearDown();
    }

    std::vector<std::pair<std::string, std::int64_t>> played() const {
        std::vector<std::pair<std::string, std::int64_t>> out;
        for (const Play& p : fake_al.plays()) out.push_back({p.path, p.t});
        return out;
    }
};

TEST_F(OrientationTest, OSaysTheFragmentsInTurnAndPrintsOneSentence) {
    set_caption_printing(true);
    install_speech_keys();
    install_orientation_keys();
    ASSERT_TRUE(handle_player_key(KEY_O));
    const auto p = played();
    ASSERT_EQ(p.size(), 3u);
    EXPECT_EQ(p[0], (std::pair<std::string, std::int64_t>{clip::facing_north, 0}));
    EXPECT_EQ(p[1].first, clip::she_right);
    EXPECT_EQ(p[2].first, clip::steps_away_2);
    // A lower bound, not an exact time, leaves room for the wait between fragments to end a little
    // after the clip does.
    EXPECT_GE(p[1].second, p[0].second + 400) << "each fragment after the one before";
    EXPECT_GE(p[2].second, p[1].second + 400);
    for (const Play& play : fake_al.plays()) EXPECT_TRUE(play.relative) << play.path;
    // The whole output is compared, so a caption printed for a single fragment would fail here as
    // well.
    EXPECT_EQ(out_.str(), "Narrator: Facing north. She is to your right, two steps away.\n");

    // Other clips are still captioned one by one.
    LocalClip line;
    startClip(clip::gracias, {}, line);
    EXPECT_NE(out_.str().find(caption_of(clip::gracias)), std::string::npos);
}

// The call blocks while it speaks, so the press is scheduled on the clock beforehand, at 200 ms,
// halfway through the first 400 ms fragment.
TEST_F(OrientationTest, AKeyPressedWhileOSpeaksCutsTheSentenceShort) {
    set_caption_printing(false);
    install_speech_keys();
    install_orientation_keys();
    clock.at(200, [] { set_key_from_backend(KEY_P, true); });
    ASSERT_TRUE(handle_player_key(KEY_O));
    const auto p = played();
    ASSERT_EQ(p.size(), 1u) << "the rest of the sentence is not said";
    EXPECT_EQ(p[0].first, clip::facing_north);
    ASSERT_FALSE(fake_al.stopped().empty());
    EXPECT_LE(clock.now_ms(), 220) << "the controls thread is free within a poll of the press";
    int next = 0;
    ASSERT_TRUE(pop_key_press(next));
    EXPECT_EQ(next, KEY_P) << "the press is left for the controls thread to act on";
}

TEST_F(OrientationTest, InTheChaseAndInQtechapterOnlyTheHeading) {
    auto said = [] {
        std::vector<std::string> out;
        for (const char* c : orientation_clips()) out.push_back(c);
        return out;
    };
    EXPECT_EQ(said().size(), 3u);
    qte = true;
    EXPECT_EQ(said(), std::vector<std::string>{clip::facing_north});
    // The heading is set after the start, so the expected east does not depend on what the start
    // leaves in it. Moving from north to east also shows that the one remaining clip follows the
    // heading.
    start(Programa::qtechapter);
    angulo = 0;
    EXPECT_EQ(said(), std::vector<std::string>{clip::facing_east});
    EXPECT_EQ(orientation_caption(orientation_clips()), "Narrator: Facing east.");
}

TEST(Compass, ATurnClicksWhereItPassesOrLandsOnACardinalPoint) {
    struct Case {
        int from, to, direction;
        // The cardinal heading in degrees, or -1 for none.
        int passed;
    };
    // The starting angle does not count and the final one does: 89 to 90 gives 90, then 90 to 91
    // gives -1, so a turn that pauses on north clicks once. The direction is needed at the wrap,
    // where 1 to 359 is a short right turn over 0 and not a long left one.
    const Case cases[] = {
        {89, 90, +1, 90},   {90, 91, +1, -1},  {91, 90, -1, 90},   {90, 89, -1, -1},
        {179, 181, +1, 180}, {271, 269, -1, 270}, {45, 46, +1, -1},
        // The wrap: a right turn never rests on 0, a left turn never on 359.
        {1, 359, -1, 0},    {2, 359, -1, 0},   {359, 0, +1, 0},    {358, 0, +1, 0},
        {359, 358, -1, -1}, {0, 1, +1, -1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(cardinal_passed(c.from, c.to, c.direction), c.passed)
            << c.from << " -> " << c.to << " turning " << (c.direction > 0 ? "left" : "right");
}

TEST_F(OrientationTest, TurningClicksAtTheCardinalPointsUnlessCTurnsThemOff) {
    install_orientation_keys();
    set_turn_hook(compass_on_turn);
    // Each pass with the key held turns the hero by one step, and letting go keeps this key out of
    // the next turn.
    auto turn = [](int key_code, int passes) {
        set_key_from_backend(key_code, true);
        for (int i = 0; i < passes; ++i) keyboard_pass();
        set_key_from_backend(key_code, false);
    };
    angulo = 85;
    turn(KEY_LEFT, 10);  // 85 -> 95: past north
    // The six passes go 2, 1, 359, 358, 357, 356. The angle never equals 0, so a check for landing
    // on east alone would miss this click.
    angulo = 3;
    turn(KEY_RIGHT, 6);  // 3 -> 356: past east, through the wrap
    std::vector<std::string> clicks;
    for (const auto& [path, t] : played()) clicks.push_back(path);
    // North has a clip of its own; east gets the plain click.
    EXPECT_EQ(clicks, (std::vector<std::string>{clip::compass_click_north, clip::compass_click}));

    fake_al.clear_record();
    ASSERT_TRUE(handle_player_key(KEY_C));
    EXPECT_FALSE(compass_clicks_on);
    // The same turn that clicked before, now with clicks off: the record must hold just the two
    // announcements made by C, with nothing between them.
    angulo = 85;
    turn(KEY_LEFT, 10);
    ASSERT_TRUE(handle_player_key(KEY_C));
    EXPECT_TRUE(compass_clicks_on);
    clicks.clear();
    for (const auto& [path, t] : played()) clicks.push_back(path);
    EXPECT_EQ(clicks, (std::vector<std::string>{clip::compass_off, clip::compass_on}));
}

}  // namespace
}  // namespace darkwell::test
