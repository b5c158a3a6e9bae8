// F1's list of keys and the pause menu's entries, as tables: presses in, what is said
// out; and each phase's list said in full, in clips the pack has.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "clip_table.h"
#include "input/keys.h"
#include "menu/key_lines.h"
#include "menu/pause_menu.h"
#include "speech/manifest.h"

namespace darkwell::menu {
namespace {

// One reaction as short words: "edge", "line k/n", "closed", "closed, passes KEY".
std::string heard(const KeyListReaction& r, const KeyList& list, KeyPhase phase) {
    // Closing is looked at first, before a line or an edge; pass_on is 0 when the key was used up
    // by the list itself, as with Escape and F1.
    if (r.closed) return r.pass_on ? "closed, passes " + std::to_string(r.pass_on) : "closed";
    if (r.said.edge) return "edge";
    const std::vector<const char*>& lines = key_lines(phase);
    // A line counts only when its words and both place clips agree, so a right line with a wrong
    // number comes out as "?". k counts from 1, the table from 0.
    for (int k = 1; k <= list.size(); ++k)
        if (r.said.entry == lines[static_cast<std::size_t>(k - 1)] && r.said.place == place_clip(k, list.size()) &&
            r.said.place_of == place_of_clip(list.size()))
            return "line " + std::to_string(k) + "/" + std::to_string(list.size());
    return "?";
}

TEST(KeyListTest, UpAndDownStepEscapeAndF1CloseAnyOtherKeyClosesAndIsHandedBack) {
    struct Case {
        const char* what;
        KeyPhase phase;
        std::vector<int> keys;
        std::vector<std::string> said;
    };
    // Lengths are read from the table, so a line added to the play keys doesn't break the cases.
    const int n_play = static_cast<int>(key_lines(KeyPhase::play).size());
    const std::string last_play = "line " + std::to_string(n_play) + "/" + std::to_string(n_play);
    const std::string play_2 = "line 2/" + std::to_string(n_play);
    std::vector<int> to_the_end(static_cast<std::size_t>(n_play - 1), KEY_DOWN);
    std::vector<std::string> stepped;
    for (int k = 2; k <= n_play; ++k) stepped.push_back("line " + std::to_string(k) + "/" + std::to_string(n_play));
    std::vector<int> past_the_end = to_the_end;
    past_the_end.push_back(KEY_DOWN);
    std::vector<std::string> past_said = stepped;
    past_said.push_back("edge");
    // Up and Down stay in the list, Escape and F1 are used up by closing it, and a different key
    // closes it and comes back in pass_on, so that the caller can still act on it.
    const Case cases[] = {
        {"Up on the first line: the edge", KeyPhase::play, {KEY_UP}, {"edge"}},
        {"Down and back up", KeyPhase::play, {KEY_DOWN, KEY_UP}, {play_2, "line 1/" + std::to_string(n_play)}},
        {"to the last line, each with its place", KeyPhase::play, to_the_end, stepped},
        {"past the last line: the edge", KeyPhase::play, past_the_end, past_said},
        {"Escape closes", KeyPhase::play, {KEY_DOWN, KEY_ESC}, {play_2, "closed"}},
        {"F1 again closes", KeyPhase::chase, {KEY_F1}, {"closed"}},
        {"O closes and is handed back", KeyPhase::play, {KEY_O}, {"closed, passes " + std::to_string(KEY_O)}},
        {"a story key closes and is handed back", KeyPhase::play, {KEY_LEFT},
         {"closed, passes " + std::to_string(KEY_LEFT)}},
        {"Enter in a menu's list closes", KeyPhase::menu, {KEY_ENTER}, {"closed, passes " + std::to_string(KEY_ENTER)}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        KeyList list(c.phase);
        const Reaction first = list.announce();
        EXPECT_EQ(first.entry, key_lines(c.phase).front());
        EXPECT_EQ(first.place, place_clip(1, list.size()));
        std::vector<std::string> said;
        for (int k : c.keys) {
            const KeyListReaction r = list.press(k);
            EXPECT_TRUE(r.said.cut) << "every key cuts what is being said";
            said.push_back(heard(r, list, c.phase));
        }
        EXPECT_EQ(said, c.said);
    }
}

// Each phase's list: F1's own line first (how to step and close), one line a key,
// every line and every place a clip with words in the pack, and only the keys that
// work there.
TEST(KeyListTest, EachPhaseListsItsOwnKeysWithAPlaceForEveryLine) {
    struct Case {
        const char* what;
        KeyPhase phase;
        std::vector<const char*> has, has_not;
    };
    const Case cases[] = {
        {"menus", KeyPhase::menu,
         {clip::keys_menu_move, clip::keys_menu_choose, clip::keys_menu_back, clip::keys_speech},
         {clip::keys_walk, clip::keys_pause, clip::keys_chase}},
        {"play", KeyPhase::play, {clip::keys_walk, clip::keys_skip, clip::keys_pause, clip::keys_quit},
         {clip::keys_menu_move, clip::keys_chase}},
        {"chase", KeyPhase::chase, {clip::keys_chase, clip::keys_pause, clip::keys_quit_chase},
         {clip::keys_walk, clip::keys_skip, clip::keys_menu_move}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::vector<const char*>& lines = key_lines(c.phase);
        // front() on an empty vector is undefined, so an empty list ends the test here.
        ASSERT_FALSE(lines.empty());
        EXPECT_EQ(std::string(lines.front()), clip::keys_f1);
        // Built from strings, so two lines with equal text count as one even at different
        // addresses; a repeat makes the set smaller than the list.
        const std::set<std::string> unique(lines.begin(), lines.end());
        EXPECT_EQ(unique.size(), lines.size()) << "a line said twice";
        for (const char* h : c.has) EXPECT_EQ(unique.count(h), 1u) << h;
        for (const char* h : c.has_not) EXPECT_EQ(unique.count(h), 0u) << h;
        const int n = static_cast<int>(lines.size());
        for (int k = 1; k <= n; ++k) {
            EXPECT_STRNE(caption_of(lines[static_cast<std::size_t>(k - 1)]), "") << k;
            // A hard stop, because the clip goes to caption_of on the next line.
            ASSERT_NE(place_clip(k, n), nullptr) << k << " of " << n;
            EXPECT_STRNE(caption_of(place_clip(k, n)), "") << k << " of " << n;
            // Up to eight lines one clip says the whole "k of n"; a longer list needs a second
            // clip for "of n".
            if (n > 8) {
                EXPECT_NE(place_of_clip(n), nullptr) << "of " << n;
            }
        }
    }
}

TEST(PauseMenuTest, ResumeFirstQuitToTheMenuLastAndOnlyTheArrowsAndEnterTaken) {
    for (bool saves : {true, false}) {
        SCOPED_TRACE(saves ? "the whole story" : "the chase alone");
        const std::vector<Entry> e = pause_menu_entries(saves);
        // Ends the test at once on a wrong length, as e[1] to e[3] are read unchecked.
        ASSERT_EQ(e.size(), 5u);
        EXPECT_EQ(e.front().choice, Choice::resume);
        EXPECT_EQ(e[1].choice, Choice::settings);
        EXPECT_EQ(e[2].choice, Choice::how_to_play);
        EXPECT_EQ(e[3].choice, Choice::learn_sounds);
        EXPECT_EQ(e.back().choice, Choice::quit_to_menu);
        // The choice is the same in both cases; only the clip tells the player whether quitting
        // saves.
        EXPECT_EQ(std::string(e.back().clip), saves ? clip::pause_save_and_quit : clip::pause_quit_to_menu);
    }
    // While paused the letters, Home, P and Escape keep their pause meaning.
    for (int k : {KEY_UP, KEY_DOWN, KEY_ENTER, KEY_SPACE}) EXPECT_TRUE(pause_menu_takes(k)) << k;
    // A true answer for one of these would claim the key for the menu's entries and take away its
    // pause meaning.
    for (int k : {KEY_P, KEY_ESC, KEY_O, KEY_C, KEY_V, KEY_R, KEY_HOME, KEY_MINUS, KEY_F1})
        EXPECT_FALSE(pause_menu_takes(k)) << k;
}

}  // namespace
}  // namespace darkwell::menu
