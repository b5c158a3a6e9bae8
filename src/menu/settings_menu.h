// The settings, by ear: a state machine like the main menu's (menu.h), over the
// settings that exist. Up/Down/Home/End move and say the entry, its value, then its
// place; Left and Right change the value (a volume to the next 3 dB step within its range, a
// switch on or off, the speech and the voice speed to the next one), said at once; Enter on "Reset to defaults" asks for it; Escape
// goes back to the main menu.
#pragma once

#include "menu/menu.h"

namespace darkwell::menu {

struct SettingValues {
    int master_db = 0;
    int ambience_db = 0;
    bool compass = true;
    bool captions = false;
    bool hrtf = true;
    bool beacon = true;
    int speech = 0;  // who says the interface's words: 0 the game, 1 system speech, 2 captions only
    int voice_speed = 0;  // the game's voice in menus and answers: 0 normal, 1 fast, 2 faster
    bool places = true;   // each entry's place said after it
    bool operator==(const SettingValues&) const = default;
};

enum class Setting { none, volume, ambience, compass, captions, speech, voice_speed, places, hrtf, beacon, reset };

struct SettingsReaction {
    Reaction said;                    // cut, edge, entry and place as the main menu's
    const char* value = nullptr;      // the value, said after the entry (or alone on a change)
    Setting changed = Setting::none;  // Left/Right changed this one (reset: Enter asked for it)
    bool back = false;                // Escape: back to the main menu
};

// The clip of a level in dB (every whole dB from -30 to 6, as the settings file
// accepts), nullptr otherwise.
const char* decibel_clip(int db);
// A press's next level from `db`: the next multiple of 3 dB up (`direction` 1) or down
// (-1), whatever `db` was (the file may hold -4: Right goes to -3, Left to -6).
int next_level_step(int db, int direction);

class SettingsMenu {
public:
    explicit SettingsMenu(const SettingValues& values);

    SettingsReaction announce() const;
    SettingsReaction press(int scancode);

    const SettingValues& values() const { return values_; }
    // After a confirmed reset: every value back to its default.
    void set_values(const SettingValues& v) { values_ = v; }
    int current() const { return current_; }

private:
    SettingsReaction say_current() const;
    const char* value_clip(int entry) const;

    SettingValues values_;
    int current_ = 0;
};

}  // namespace darkwell::menu
