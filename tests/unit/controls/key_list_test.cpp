// F1 in play and the pause menu, on the fake clock: the game stands still while the
// list or the menu is open, each line is said with its place, the story never sees
// the keys they take, and play resumes as the pause resumes it.
#include <functional>
#include <string>
#include <vector>

#include "clip_table.h"
#include "controls/controls.h"
#include "controls/key_list.h"
#include "controls/pause.h"
#include "game_fixture.h"
#include "menu/pause_menu.h"

namespace darkwell::test {
namespace {

using Ms = std::int64_t;

int device_sleeps = 0, device_wakes = 0;
bool count_sleep() {
    ++device_sleeps;
    return true;
}
bool count_wake() {
    ++device_wakes;
    return true;
}

class KeyListTest : public GameTest {
protected:
    void SetUp() override {
        GameTest::SetUp();
        reset_pause();
        clear_player_keys();
        device_sleeps = device_wakes = 0;
        set_device_control({count_sleep, count_wake});
        fake_al.default_length_ms = 200;
        install_pause_keys();  // P, and F1 to the list
    }
    void TearDown() override {
        set_device_control({});
        reset_pause();
        clear_player_keys();
        set_clock_paused(false);
        GameTest::TearDown();
    }

    // A press of `scancode` at virtual time `t` (down, then up 50 ms later).
    void press_at(Ms t, int scancode) {
        clock.at(t, [scancode] { set_key_from_backend(scancode, true); });
        clock.at(t + 50, [scancode] { set_key_from_backend(scancode, false); });
    }

    // The clips started in [from, to), in order.
    std::vector<std::string> said_between(Ms from, Ms to) const {
        std::vector<std::string> out;
        for (const Play& p : fake_al.plays())
            if (p.t >= from && p.t < to) out.push_back(p.path);
        return out;
    }
};

// Every line is a short clip of its own and its place follows it; the game's clock
// stands still from the first line to the resume, and no "paused" is said.
TEST_F(KeyListTest, F1StandsTheGameStillSaysEachLineWithItsPlaceAndEscapeResumes) {
    bool paused_while_open = false;
    clock.at(100, [&] { paused_while_open = clock_paused() && game_paused(); });
    press_at(1000, KEY_DOWN);
    press_at(2000, KEY_UP);
    press_at(2100, KEY_UP);  // the edge
    press_at(3000, KEY_ESC);
    ASSERT_TRUE(handle_player_key(KEY_F1));
    EXPECT_TRUE(paused_while_open);
    EXPECT_FALSE(clock_paused());
    EXPECT_FALSE(game_paused());
    // Twelve lines: the place in two halves, "one", "of twelve".
    EXPECT_EQ(said_between(0, 1000),
              (std::vector<std::string>{clip::keys_f1, clip::menu_number_1, clip::menu_of_12}));
    EXPECT_EQ(said_between(1000, 2000),
              (std::vector<std::string>{clip::keys_walk, clip::menu_number_2, clip::menu_of_12}));
    EXPECT_EQ(said_between(2000, 2100), (std::vector<std::string>{clip::keys_f1}));
    EXPECT_EQ(said_between(2100, 3000), (std::vector<std::string>{clip::menu_edge}));
    EXPECT_EQ(said_between(3000, clock.now_ms() + 1), (std::vector<std::string>{clip::resumed}));
    for (const Play& p : fake_al.plays()) EXPECT_NE(p.path, clip::paused);
    // The place waits a short pause after its line: the line is heard first.
    const std::vector<Play> plays = fake_al.plays();
    ASSERT_GE(plays.size(), 2u);
    EXPECT_GE(plays[1].t, plays[0].t + 200);
    EXPECT_EQ(device_sleeps, 0) << "the list is a short look: the device mixes on";
    EXPECT_EQ(key[KEY_ESC], 0) << "the story's Escape never saw the press";
}

// Any other key closes the list; the player's own keys then act, a story key held
// across the close reads as released (as after the pause), P goes on into the pause.
TEST_F(KeyListTest, AnotherKeyClosesTheListAndActsAsInPlayOrIsDropped) {
    int acted_o = 0, acted_left = 0;
    bind_player_key(KEY_O, [&] { ++acted_o; });
    bind_player_key(KEY_LEFT, [&] { ++acted_left; });  // the guide's "not now" in the game
    struct Case {
        const char* what;
        int key;
        int o, left;
        bool held_reads_released;
    };
    const Case cases[] = {
        {"O answers at once", KEY_O, 1, 0, false},
        {"Left held does not turn the hero", KEY_LEFT, 0, 1, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        acted_o = acted_left = 0;
        const Ms t = clock.now_ms();
        clock.at(t + 500, [k = c.key] { set_key_from_backend(k, true); });  // held through the close
        ASSERT_TRUE(handle_player_key(KEY_F1));
        EXPECT_FALSE(clock_paused());
        EXPECT_EQ(acted_o, c.o);
        EXPECT_EQ(acted_left, c.left);
        if (c.held_reads_released) EXPECT_EQ(key[c.key], 0);
        set_key_from_backend(c.key, false);
    }
}

TEST_F(KeyListTest, PClosesTheListIntoThePauseAndPAgainResumes) {
    const Ms t = clock.now_ms();
    press_at(t + 500, KEY_P);
    bool paused_between = false;
    clock.at(t + 1500, [&] { paused_between = clock_paused(); });
    press_at(t + 2000, KEY_P);
    ASSERT_TRUE(handle_player_key(KEY_F1));
    EXPECT_TRUE(paused_between);
    EXPECT_FALSE(clock_paused());
    const std::vector<std::string> after = said_between(t + 500, clock.now_ms() + 1);
    EXPECT_EQ(after, (std::vector<std::string>{clip::paused, clip::resumed}));
}

// ---- The pause menu ---------------------------------------------------------------------

class PauseMenuTest : public KeyListTest {
protected:
    void SetUp() override {
        KeyListTest::SetUp();
        set_pause_menu([this] {
            menu::PausePort port;
            port.other_key = take_key_while_paused;
            port.awake = [](bool a) { a ? wake_paused_device() : sleep_paused_device(); };
            chosen = menu::run_pause_menu(port);
        });
    }
    menu::Choice chosen = menu::Choice::none;
};

TEST_F(PauseMenuTest, PausedIsFollowedByTheFirstEntryThenTheDeviceSleepsUntilAKey) {
    int acted_o = 0;
    bind_player_key(KEY_O, [&] { ++acted_o; });
    act_while_paused(KEY_O);
    int sleeps_when_idle = -1;
    clock.at(990, [&] { sleeps_when_idle = device_sleeps - device_wakes; });
    press_at(1000, KEY_DOWN);
    press_at(2000, KEY_O);  // a key let through during the pause still acts
    press_at(3000, KEY_UP);
    press_at(4000, KEY_ENTER);  // Resume
    ASSERT_TRUE(handle_player_key(KEY_P));
    EXPECT_EQ(chosen, menu::Choice::resume);
    EXPECT_FALSE(clock_paused());
    EXPECT_EQ(acted_o, 1);
    EXPECT_EQ(said_between(0, 1000),
              (std::vector<std::string>{clip::paused, clip::pause_resume, clip::menu_place_1_of_5}));
    EXPECT_EQ(said_between(1000, 2000), (std::vector<std::string>{clip::menu_settings, clip::menu_place_2_of_5}));
    EXPECT_EQ(said_between(3000, 4000), (std::vector<std::string>{clip::pause_resume, clip::menu_place_1_of_5}));
    EXPECT_EQ(said_between(4000, clock.now_ms() + 1), (std::vector<std::string>{clip::resumed}));
    EXPECT_EQ(sleeps_when_idle, 1) << "asleep once the first entry was said";
}

TEST_F(PauseMenuTest, PResumesEscapeQuitsAndTheLastEntryQuitsToTheMenu) {
    struct Case {
        const char* what;
        std::vector<int> keys;
        menu::Choice chosen;
        bool exits;
    };
    const Case cases[] = {
        {"P resumes", {KEY_DOWN, KEY_P}, menu::Choice::resume, false},
        {"Escape quits", {KEY_DOWN, KEY_ESC}, menu::Choice::none, true},
        {"the last entry", {KEY_DOWN, KEY_DOWN, KEY_DOWN, KEY_DOWN, KEY_ENTER}, menu::Choice::quit_to_menu, false},
        {"F1's list, then Escape back to the menu, then P", {KEY_F1, KEY_ESC, KEY_P}, menu::Choice::resume, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        chosen = menu::Choice::none;
        Ms t = clock.now_ms();
        for (int k : c.keys) press_at(t += 1000, k);
        bool exited = false;
        try {
            handle_player_key(KEY_P);
        } catch (const ProcessExit& e) {
            exited = true;
            EXPECT_EQ(e.status, 0);
        }
        EXPECT_EQ(exited, c.exits);
        if (!c.exits) EXPECT_EQ(chosen, c.chosen);
        reset_pause();
        set_clock_paused(false);
        SetUp();
    }
}

}  // namespace
}  // namespace darkwell::test
