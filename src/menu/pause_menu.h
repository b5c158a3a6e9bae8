// The pause menu: while the game is paused (P), Up and Down step through Resume,
// Settings, How to play, Learn the sounds and Save and quit to the menu; Enter or
// Space chooses. The keys of the pause stay as they were: P resumes, Escape quits, the
// keys let through during the pause (volume, O, the history, V...) act. F1 says the
// play keys (or the chase's). Runs on the controls thread while the game is paused,
// with the menus' voice (menu_player.h).
#pragma once

#include <functional>
#include <vector>

#include "menu/key_lines.h"
#include "menu/menu.h"
#include "menu/menu_player.h"

namespace darkwell::menu {

// The pause menu's entries; `saves`: the last entry saves the game first (the whole
// story), else it only quits to the menu (the chase alone keeps no save).
std::vector<Entry> pause_menu_entries(bool saves);

// Whether the pause menu takes `scancode` itself (the rest go to the pause's keys).
bool pause_menu_takes(int scancode);

// What the pause menu needs of the game.
struct PausePort {
    bool saves = true;
    KeyPhase keys = KeyPhase::play;                 // F1's list while paused
    std::function<SettingsPort()> settings;         // the Settings entry's port, on the values in force
    std::function<bool(int)> other_key;             // a key the menu does not take; false: resume (P)
    std::function<void(bool)> awake;                // the device mixes (true) or may sleep (false)
    std::function<void()> after_learn;              // the listener back where the hero stands
};

// Runs the pause menu until the player resumes (Resume, or P: Choice::resume) or
// chooses to quit to the menu (Choice::quit_to_menu).
Choice run_pause_menu(PausePort& port);

}  // namespace darkwell::menu
