#include "guide/guide.h"

#include <algorithm>
#include <iterator>

#include "audio/clips.h"
#include "clip_table.h"
#include "controls/controls.h"
#include "controls/orientation.h"
#include "controls/pause.h"
#include "controls/speech.h"
#include "core/clock.h"
#include "core/state.h"
#include "guide/objetivo.h"
#include "input/keys.h"
#include "placement/placement.h"
#include "settings/settings.h"

namespace darkwell {
namespace {

// Where the ping sounds: the goal's place when it starts (the library copies it).
vec3 beacon_position;
const vec3 beacon_still;

}  // namespace

std::vector<const char*> goal_clips() {
    const Objetivo goal = objetivo_actual();
    const char* name = goal_name_clip(goal.meta);
    if (name == nullptr) return {};
    const GoalPlace p = goal_place(angulo, oyente_posicion[0], oyente_posicion[2], goal.x, goal.z);
    std::vector<const char*> clips{name, p.where};
    if (p.steps > 0) clips.push_back(steps_away_clip(p.steps));
    return clips;
}

void speak_goal() {
    const std::vector<const char*> clips = goal_clips();
    if (clips.empty()) return;
    const std::string line = orientation_caption(clips);
    if (!route_answer(clips, line)) return;  // said (or captioned) by the speech setting's way
    show_caption(line);
    const UncaptionedClips fragments;  // captioned whole, above
    play_answers_in_turn(clips.data(), static_cast<int>(clips.size()));
}

void toggle_beacon() {
    beacon_on = !beacon_on;
    play_answer(beacon_on ? clip::beacon_on : clip::beacon_off);
    settings_changed();
}

bool beacon_should_sound() {
    return beacon_on && !qte && !es_qtechapter() && !evento_en_curso && !game_paused() && !clock_paused() &&
           !companion_speaking() && objetivo_actual().meta != Meta::ninguna;
}

bool beacon_ping() {
    if (!beacon_should_sound()) return false;
    const Objetivo goal = objetivo_actual();
    beacon_position[0] = goal.x;
    beacon_position[1] = 0.0f;
    beacon_position[2] = goal.z;
    LocalClip ping;  // released at once: it plays to its end
    startClip(clip::beacon, placed(beacon_position, beacon_still, beacon_gain * rear_cue(goal.x, goal.z),
                                   Distances{beacon_reference, 1, 100}),
              ping);
    return true;
}

void run_beacon() {
    // Long enough to cost nothing: B switching the beacon on wakes the wait.
    constexpr int idle_ms = 60'000;
    for (;;) {
        const unsigned seen = change_count(Change::settings);
        if (!beacon_on || qte) {
            sleep_until_change(idle_ms, Change::settings, seen);
            continue;
        }
        beacon_ping();
        dormir(beacon_period_ms);
    }
}

void arrow_pressed() {
    if (!evento_en_curso || qte || es_qtechapter() || game_paused()) return;
    play_answer(clip::not_now);
}

void install_guide_keys() {
    bind_player_key(KEY_G, speak_goal);
    bind_player_key(KEY_B, toggle_beacon);
    for (int arrow : {KEY_LEFT, KEY_RIGHT, KEY_UP, KEY_DOWN}) bind_player_key(arrow, arrow_pressed);
}

}  // namespace darkwell
