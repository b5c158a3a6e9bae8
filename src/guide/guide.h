// Finding the way by ear: G says where the next goal is, a beacon sounds at it, and
// a turn pressed while a story event holds the hero answers "not now".
//
//   G       the goal's name and where it lies, with one caption line: on the line the
//           hero faces or square to it, the way and the steps ("The water: behind you,
//           two steps away."); off it, both legs along the way his steps go ("The
//           beetles: twelve steps ahead, then four to your right."). "Not now." while
//           a story event holds him or the game is paused; nothing in the chase.
//   B       the beacon off or on (said, and saved as `beacon` in the settings file).
//   beacon  a short soft ping at the goal's place every beacon_period_ms, placed like
//           every sound (binaural, distance, rear cue), quieter than speech; silent
//           while a story event plays, while the companion speaks (a hint too), while
//           paused and in the chase. When an event gives the hero back it sounds at
//           once (after her last line, if that plays on), the sign that he may move.
//           Its thread sleeps through the game's clock, woken by the scene's changes,
//           and while the beacon has nothing to do it sleeps until a setting changes.
//   arrows  while a story event holds the hero, each press of an arrow gives one soft
//           "not now" (none while paused: the pause drops the press; none in the chase).
#pragma once

#include <string>
#include <vector>

namespace darkwell {

// G's sentence now: the goal's name, its way and its steps (empty when there is no
// goal: in the chase or the chase chapter).
std::vector<const char*> goal_clips();
// G: says goal_clips() and shows their caption line; "Not now." while an event holds
// the hero or the game is paused (G acts while paused to say so).
void speak_goal();

// B: the beacon off or on, said and saved.
void toggle_beacon();

inline constexpr int beacon_period_ms = 2500;
// The beacon's gain and distances: its clip is softer than speech, and its distances
// keep it above -55 dBFS from the far corner of the stage.
inline constexpr float beacon_gain = 1.0f;
inline constexpr int beacon_reference = 6;

// Whether a ping would sound now (the beacon on, a goal, no event, no pause, no chase,
// and the companion not speaking: her lines and hints are heard alone over the loops).
bool beacon_should_sound();
// One ping at the goal, if beacon_should_sound(); true when it sounded.
bool beacon_ping();
// The beacon thread's body: a ping, then beacon_period_ms of game time (less when an
// event gives the hero back), for ever.
void run_beacon();

// One press of an arrow taken by the controls thread: "not now" while a story event
// holds the hero (outside the chase); nothing otherwise.
void arrow_pressed();

// Binds G (usable while paused), B and the arrows' answer. G's line is captioned as
// one line.
void install_guide_keys();

}  // namespace darkwell
