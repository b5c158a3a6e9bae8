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
#include "map/movimiento.h"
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
    std::vector<const char*> clips{name};
    const std::vector<const char*> place =
        goal_place_clips(goal_legs(step_axis(), oyente_posicion[0], oyente_posicion[2], goal.x, goal.z));
    clips.insert(clips.end(), place.begin(), place.end());
    return clips;
}

namespace {
// While an event holds the hero or the game is paused, G's answer is "not now".
bool goal_held_back() { return !qte && !es_qtechapter() && (evento_en_curso || game_paused()); }
}  // namespace

void speak_goal() {
    if (goal_held_back()) {
        play_answer(clip::goal_not_now);
        return;
    }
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

namespace {

// Sleeps until the next ping falls due: beacon_period_ms of game time, or sooner when a
// story event gives the hero back. True in that case. The event's start and end move
// the scene's count, so the wait sees both; its count is read before the flag.
bool wait_for_next_ping() {
    int left = beacon_period_ms;
    unsigned seen = change_count(Change::scene);
    bool held = evento_en_curso;
    while (left > 0) {
        left = sleep_until_change(left, Change::scene, seen);
        seen = change_count(Change::scene);
        const bool now = evento_en_curso;
        if (held && !now) return true;
        held = now;
    }
    return false;
}

// The companion's last line of an event may play on after it (the talisman's does):
// the ping that tells the hero he is free follows her words, not a period later.
void wait_for_her_line() {
    for (int looks = 0; looks < 20 && companion_speaking() && !game_paused(); ++looks) {
        const int left = companion_line_remaining_ms();
        dormir(left > 0 ? left + 20 : 250);
    }
}

}  // namespace

void run_beacon() {
    // Long enough to cost nothing: B switching the beacon on wakes the wait.
    constexpr int idle_ms = 60'000;
    bool given_back = false;
    for (;;) {
        const unsigned seen = change_count(Change::settings);
        if (!beacon_on || qte) {
            sleep_until_change(idle_ms, Change::settings, seen);
            given_back = false;
            continue;
        }
        if (given_back) wait_for_her_line();
        beacon_ping();
        given_back = wait_for_next_ping();
    }
}

void arrow_pressed() {
    if (!evento_en_curso || qte || es_qtechapter() || game_paused()) return;
    play_answer(clip::not_now);
}

void install_guide_keys() {
    bind_player_key(KEY_G, speak_goal);
    act_while_paused(KEY_G);  // to say "not now" rather than drop the press
    bind_player_key(KEY_B, toggle_beacon);
    for (int arrow : {KEY_LEFT, KEY_RIGHT, KEY_UP, KEY_DOWN}) bind_player_key(arrow, arrow_pressed);
}

}  // namespace darkwell
