/*
 * Turns the hero's heading and the companion's position into spoken clips, and clicks as a turn
 * crosses a cardinal point. For the O key, the game state becomes a list of clips, the list
 * becomes one caption, and both go to the speech routing, which decides whether the clips are
 * played here. The compass works apart from that: each turn is tested for a crossing, and a flag
 * that C flips decides whether it is heard.
 */
#include "controls/orientation.h"

#include <algorithm>
#include <cmath>
#include <iostream>
#include <iterator>

#include "audio/clips.h"
#include "clip_table.h"
#include "controls/controls.h"
#include "controls/pause.h"
#include "controls/speech.h"
#include "core/state.h"
#include "input/keys.h"
#include "input/window_caption.h"
#include "map/mapa.h"
#include "settings/settings.h"

namespace darkwell {
namespace {

// By heading, counterclockwise from east in steps of 45 degrees.
constexpr const char* facing[8] = {
    clip::facing_east, clip::facing_north_east, clip::facing_north, clip::facing_north_west,
    clip::facing_west, clip::facing_south_west, clip::facing_south, clip::facing_south_east,
};

// By the angle to her from straight ahead, in steps of 45 degrees, -180 (behind) to 180.
constexpr const char* around[9] = {
    clip::she_behind, clip::she_behind_left, clip::she_left, clip::she_ahead_left, clip::she_ahead,
    clip::she_ahead_right, clip::she_right, clip::she_behind_right, clip::she_behind,
};

constexpr const char* steps_away[] = {
    clip::steps_away_1,  clip::steps_away_2,  clip::steps_away_3,  clip::steps_away_4,
    clip::steps_away_5,  clip::steps_away_6,  clip::steps_away_7,  clip::steps_away_8,
    clip::steps_away_9,  clip::steps_away_10, clip::steps_away_11, clip::steps_away_12,
    clip::steps_away_13, clip::steps_away_14, clip::steps_away_15, clip::steps_away_16,
    clip::steps_away_17, clip::steps_away_18, clip::steps_away_19, clip::steps_away_20,
    clip::steps_away_21, clip::steps_away_22, clip::steps_away_23, clip::steps_away_24,
};
constexpr int most_steps = static_cast<int>(std::size(steps_away));


}  // namespace

const char* facing_clip(int heading) {
    // The second modulo brings a negative heading into 0 to 359: -90 becomes 270.
    const int h = ((heading % 360) + 360) % 360;
    // Rounds to the nearest 45 degrees in whole numbers, doubled so that the half step of 22.5
    // becomes 45. 22 gives 89 / 90 = 0, east; 23 gives 91 / 90 = 1, north-east; 338 gives 8, which
    // the last modulo wraps to east.
    return facing[(h * 2 + 45) / 90 % 8];
}

CompanionPlace companion_place(int heading, float hero_x, float hero_z, float her_x, float her_z) {
    const Bearing b = bearing_to(heading, hero_x, hero_z, her_x, her_z);
    if (b.same_cell) return {clip::she_here, 0};
    // Sector 0 is straight ahead, the middle of the table, so the sector must lie within -4 to 4.
    // The cap keeps the steps inside the clip table for orientation_clips.
    return {around[b.sector + 4], std::min(b.steps, most_steps)};
}

const char* steps_away_clip(int steps) { return steps_away[std::clamp(steps, 1, most_steps) - 1]; }

std::vector<const char*> orientation_clips() {
    const int heading = angulo;
    std::vector<const char*> clips{facing_clip(heading)};
    if (es_qtechapter() || qte) return clips;  // no map around him: the heading alone
    const CompanionPlace p = companion_place(heading, oyente_posicion[0], oyente_posicion[2],
                                             companiera_posicion[0], companiera_posicion[2]);
    clips.push_back(p.where);
    // Zero steps means his own cell, where "she is here" says it all and the index would be -1.
    if (p.steps > 0) clips.push_back(steps_away[p.steps - 1]);
    return clips;
}

std::string orientation_caption(const std::vector<const char*>& clips) {
    // Each fragment's caption is "Narrator: words"; the line names the speaker once.
    std::string line;
    for (const char* c : clips) {
        std::string words = caption_of(c);
        if (!line.empty()) {
            const auto colon = words.find(": ");
            if (colon != std::string::npos) words = words.substr(colon + 2);
            line += ' ';
        }
        line += words;
    }
    return line;
}

void speak_orientation() {
    const std::vector<const char*> clips = orientation_clips();
    const std::string caption = orientation_caption(clips);
    // Asked before anything is shown or played, since the routing may deliver the line itself.
    if (!route_answer(clips, caption)) return;  // said (or captioned) otherwise
    show_caption(caption);
    const UncaptionedClips fragments;  // captioned whole, above
    play_answers_in_turn(clips.data(), static_cast<int>(clips.size()));
}

// The start is left out and the landing counts, so stopping on north clicks once and leaving it
// does not click again. With no movement or a zero direction the answer is -1.
int cardinal_passed(int from, int to, int direction) {
    if (direction > 0) {
        // Unwraps the end past 359 so that plain comparisons work: 350 to 10 becomes 350 to 370,
        // which passes 360, returned as 0.
        const int end = to < from ? to + 360 : to;
        for (int c = 0; c <= 720; c += 90)
            if (from < c && c <= end) return c % 360;
    } else if (direction < 0) {
        const int end = to > from ? to - 360 : to;
        for (int c = 360; c >= -360; c -= 90)
            if (end <= c && c < from) return (c + 360) % 360;
    }
    return -1;
}

void compass_on_turn(int from, int to, int direction) {
    if (!compass_clicks_on) return;
    const int c = cardinal_passed(from, to, direction);
    // East is 0, a real crossing, so only a negative result means none.
    if (c < 0) return;
    play_answer(c == 90 ? clip::compass_click_north : clip::compass_click);
}

void toggle_compass() {
    compass_clicks_on = !compass_clicks_on;
    play_answer(compass_clicks_on ? clip::compass_on : clip::compass_off);
    settings_changed();
}

void install_orientation_keys() {
    bind_player_key(KEY_O, speak_orientation);
    bind_player_key(KEY_C, toggle_compass);
    // Binding alone is not enough: the pause drops presses of keys not let through here.
    act_while_paused(KEY_O);
    act_while_paused(KEY_C);
}

}  // namespace darkwell
