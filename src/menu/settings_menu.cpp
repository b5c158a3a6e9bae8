/*
 * A state machine for a spoken settings list: it turns key presses into clips to say and a note of
 * what changed, and itself plays, saves and applies nothing. One table gives the entries and their
 * order, and the current index into it decides which value a press reads or alters. Moving to an
 * entry reports its clip, place and value, while Left or Right edits the menu's own copy of the
 * values and reports the new value alone. The caller learns of a change from the reaction's
 * changed field and reads the result through values().
 */
#include "menu/settings_menu.h"

#include <algorithm>

#include "clip_table.h"
#include "input/keys.h"

namespace darkwell::menu {
namespace {

struct SettingEntry {
    Setting setting;
    const char* clip;
};
// The row order is the order heard and gives each entry its place. Values are looked up by
// setting, not by row, so rows can be moved freely, but a new one needs a case in both value_clip
// and press or it stays silent and unchangeable.
const SettingEntry entries[] = {
    {Setting::volume, clip::settings_volume},     {Setting::ambience, clip::settings_ambience},
    {Setting::compass, clip::settings_compass},   {Setting::captions, clip::settings_captions},
    {Setting::speech, clip::settings_speech},     {Setting::voice_speed, clip::settings_voice_speed},
    {Setting::places, clip::settings_places},     {Setting::hrtf, clip::settings_binaural},
    {Setting::beacon, clip::settings_beacon},
    {Setting::reset, clip::settings_reset},
};
constexpr int count = static_cast<int>(std::size(entries));
constexpr int step_db = 3;

const char* on_off(bool on) { return on ? clip::setting_on : clip::setting_off; }

// The stored number is the index, so the order here must match the meanings given in
// SettingValues; the same holds for speed_clips.
constexpr const char* speech_clips[] = {clip::speech_game, clip::speech_system, clip::speech_none};
constexpr int speech_count = static_cast<int>(std::size(speech_clips));
constexpr const char* speed_clips[] = {clip::voice_normal, clip::voice_fast, clip::voice_faster};
constexpr int speed_count = static_cast<int>(std::size(speed_clips));

}  // namespace

const char* decibel_clip(int db) {
    // Every whole dB the settings file accepts (-30 to 6), not only the menu's steps.
    static const char* const clips[] = {
        clip::db_m30, clip::db_m29, clip::db_m28, clip::db_m27, clip::db_m26, clip::db_m25, clip::db_m24,
        clip::db_m23, clip::db_m22, clip::db_m21, clip::db_m20, clip::db_m19, clip::db_m18, clip::db_m17,
        clip::db_m16, clip::db_m15, clip::db_m14, clip::db_m13, clip::db_m12, clip::db_m11, clip::db_m10,
        clip::db_m9,  clip::db_m8,  clip::db_m7,  clip::db_m6,  clip::db_m5,  clip::db_m4,  clip::db_m3,
        clip::db_m2,  clip::db_m1,  clip::db_p0,  clip::db_p1,  clip::db_p2,  clip::db_p3,  clip::db_p4,
        clip::db_p5,  clip::db_p6};
    // One clip for each whole dB from -30 to 6, both ends included: 6 + 30 + 1 = 37. A missing row
    // would shift every later level.
    static_assert(std::size(clips) == 37);
    if (db < -30 || db > 6) return nullptr;
    // -30 maps to index 0, 0 dB to 30 and 6 dB to 36.
    return clips[db + 30];
}

int next_level_step(int db, int direction) {
    // The next multiple of step_db in `direction`: -4 goes to -3 or -6, -6 to -3 or -9.
    const int below = db - ((db % step_db) + step_db) % step_db;  // the step at or below db
    if (direction > 0) return below + step_db;
    return below == db ? db - step_db : below;
}

SettingsMenu::SettingsMenu(const SettingValues& values) : values_(values) {}

const char* SettingsMenu::value_clip(int entry) const {
    switch (entries[entry].setting) {
        case Setting::volume: return decibel_clip(values_.master_db);
        case Setting::ambience: return decibel_clip(values_.ambience_db);
        case Setting::compass: return on_off(values_.compass);
        case Setting::captions: return on_off(values_.captions);
        case Setting::hrtf: return on_off(values_.hrtf);
        case Setting::beacon: return on_off(values_.beacon);
        // Clamped because the number is an array index and the constructor takes values unchecked.
        case Setting::speech: return speech_clips[std::clamp(values_.speech, 0, speech_count - 1)];
        case Setting::voice_speed: return speed_clips[std::clamp(values_.voice_speed, 0, speed_count - 1)];
        case Setting::places: return on_off(values_.places);
        // Reset has no value to say, so only its entry and place are heard.
        default: return nullptr;
    }
}

SettingsReaction SettingsMenu::say_current() const {
    SettingsReaction r;
    r.said.cut = true;
    r.said.entry = entries[current_].clip;
    r.said.place = place_clip(current_ + 1, count);
    r.said.place_of = place_of_clip(count);  // "of ten": the settings are more than eight
    r.value = value_clip(current_);
    return r;
}

SettingsReaction SettingsMenu::announce() const { return say_current(); }

SettingsReaction SettingsMenu::press(int scancode) {
    SettingsReaction r;
    r.said.cut = true;
    switch (scancode) {
        case KEY_UP:
        case KEY_DOWN: {
            const int next = current_ + (scancode == KEY_DOWN ? 1 : -1);
            // The list does not wrap: at either end current_ stays put and only the edge is
            // reported.
            if (next < 0 || next >= count) {
                r.said.edge = true;
                return r;
            }
            current_ = next;
            return say_current();
        }
        case KEY_HOME:
        case KEY_END:
            current_ = scancode == KEY_HOME ? 0 : count - 1;
            return say_current();
        case KEY_ESC:
            r.back = true;
            return r;
        case KEY_ENTER:
        case KEY_SPACE:
            // Only asks for the reset; values_ stays as it is until the caller passes the defaults
            // to set_values.
            if (entries[current_].setting == Setting::reset) r.changed = Setting::reset;
            return r;
        case KEY_LEFT:
        case KEY_RIGHT: break;
        default: return r;
    }
    // Every key but Left and Right has returned by now, so not Right means Left.
    const int direction = scancode == KEY_RIGHT ? 1 : -1;
    const Setting s = entries[current_].setting;
    auto level = [&](int& db, int lo, int hi) {
        // The limits are themselves multiples of 3, so clamping never leaves the steps. At volume
        // 6, Right gives 9, clamped back to 6: no change, so an edge.
        const int next = std::clamp(next_level_step(db, direction), lo, hi);
        if (next == db) {
            r.said.edge = true;
            return;
        }
        db = next;
        r.changed = s;
        r.value = decibel_clip(db);
    };
    // One of a few named values, in order, with an edge at either end.
    auto choose = [&](int& value, const char* const* clips, int n) {
        const int next = std::clamp(value + direction, 0, n - 1);
        if (next == value) {
            r.said.edge = true;
            return;
        }
        value = next;
        r.changed = s;
        r.value = clips[next];
    };
    // With two states either arrow toggles, so a switch has no edge.
    auto flip = [&](bool& on) {
        on = !on;
        r.changed = s;
        r.value = on_off(on);
    };
    switch (s) {
        case Setting::volume: level(values_.master_db, -30, 6); break;
        case Setting::ambience: level(values_.ambience_db, -18, 6); break;
        case Setting::compass: flip(values_.compass); break;
        case Setting::captions: flip(values_.captions); break;
        case Setting::hrtf: flip(values_.hrtf); break;
        case Setting::beacon: flip(values_.beacon); break;
        case Setting::places: flip(values_.places); break;
        case Setting::speech: choose(values_.speech, speech_clips, speech_count); break;
        case Setting::voice_speed: choose(values_.voice_speed, speed_clips, speed_count); break;
        // Left and Right on Reset change nothing; the reaction only cuts the speech.
        default: break;
    }
    return r;
}

}  // namespace darkwell::menu
