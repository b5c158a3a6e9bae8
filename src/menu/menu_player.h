// The menus heard: plays what menu.h's state machine says, with the keys taken from
// the press queue, under a quiet ambience. Runs on the game thread before play begins,
// while the controls thread is not yet running, so the menu's keys act only here.
#pragma once

#include <functional>
#include <memory>

#include "menu/key_lines.h"
#include "menu/menu.h"
#include "menu/settings_menu.h"

namespace darkwell::menu {

// The pause between an entry and its place, ms: a breath, not a wait (the entry's
// clip ends with a comma's breath of its own).
inline constexpr int place_pause_ms = 120;

// What the settings menu changes, handed in by the game.
struct SettingsPort {
    SettingValues values;  // in force as the menu opens; the menu leaves its last values here
    // Puts `v` in force after a change of `what` and writes the settings file. False
    // when the change cannot take effect now (binaural sound: at the next start).
    std::function<bool(const SettingValues& v, Setting what)> apply;
};

// Runs the main menu until the player chooses to play or quit, and returns that
// choice (continue_game, new_game, chase_alone or quit). How to play is played here,
// then the menu again. New game over a saved game is asked once (Enter or Space
// confirms). `save_notice`: a clip said first, of a save that could not be used. Every
// key held when it returns reads as released until it is pressed again, and no press
// is left queued. With `settings`, the Settings entry is offered and changes through it.
// `title`: a clip of the story's said first (the game's title as it starts), which a
// key cuts short. The window's header says the menu's keys while it runs.
// V, in the main menu and in Settings, switches the speech as in play
// (controls/speech.h); the places are said only while menu_places_on.
Choice run_main_menu(bool save_exists, const char* save_notice = nullptr, SettingsPort* settings = nullptr,
                     const char* title = nullptr);

// The menus' voice and their submenus, for a menu run outside run_main_menu (the
// pause's menu, F1's list in play), on whichever thread takes the keys there. F1 in
// any menu says the menus' keys (key_lines.h).
class MenuSpeaker {
public:
    MenuSpeaker();
    ~MenuSpeaker();
    MenuSpeaker(const MenuSpeaker&) = delete;
    MenuSpeaker& operator=(const MenuSpeaker&) = delete;

    void say(const Reaction& r);
    void cut();
    // Starts what is queued once its time has come; call it while waiting.
    void tick();
    bool speaking() const;  // a clip plays or more is queued
    bool waiting() const;   // more is queued (poll soon)

    // The submenus of the main menu, each until the player leaves it.
    void settings(SettingsPort& port);
    void how_to_play();
    void learn_sounds();
    // F1's list until it closes; returns the key that closed it when that key is to act
    // (0: Escape or F1). `awake`, when given, hears true before anything is said and
    // false once all of it has been said (the pause lets the device sleep then).
    int key_list(KeyPhase phase, const std::function<void(bool)>& awake = {});

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace darkwell::menu
