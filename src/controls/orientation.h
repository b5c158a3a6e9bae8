// Where am I: O speaks the hero's heading in eight directions ("Facing north.") and
// the companion's place around him, in eight directions and whole steps ("She is
// behind you, to your left, two steps away."): behind is said in words, because
// behind is where binaural sound is least sure. In qtechapter and in the chase, only
// the heading. North is up the map, toward row 0, the way the hero faces at the start
// (heading 90); a right turn lowers the heading, so east is 0 and west 180.
//
// The compass: while the hero turns, a soft click each time his heading passes
// north, east, south or west (a higher one for north). C turns the clicks off and on.
#pragma once

#include <string>
#include <vector>

namespace darkwell {

// "Facing ..." for a heading in degrees (any whole number; 0 is east, 90 north).
const char* facing_clip(int heading);

// The companion seen from the hero: which way (one of the she_* clips) and how many
// whole cells away, rounded; she_here and 0 steps when she is in the hero's cell.
struct CompanionPlace {
    const char* where;
    int steps;
};
// Positions are x (right) and z (toward the viewer) in game units.
CompanionPlace companion_place(int heading, float hero_x, float hero_z, float her_x, float her_z);

// O's "N steps away." clip for `steps` (at least 1; beyond the last clip, the last).
const char* steps_away_clip(int steps);

// The clips O says now, in order, from the game state.
std::vector<const char*> orientation_clips();
// Their captions joined into one line ("Narrator: Facing north. She is ...").
std::string orientation_caption(const std::vector<const char*>& clips);

// O: says orientation_clips() back to back at the listener's head, and prints the
// one-line caption when captions are on.
void speak_orientation();

// The cardinal heading (0, 90, 180, 270) a turn from `from` to `to` passed or landed
// on, or -1. `direction` is +1 for a left turn (the heading grows) and -1 for a
// right one; the turn is the short way round, through the 359/0 wrap if need be.
int cardinal_passed(int from, int to, int direction);

// Told of each turn of the hero (the keyboard thread): clicks when a turn passes a
// cardinal point and the clicks are on.
void compass_on_turn(int from, int to, int direction);

// C: the clicks off or on, said and saved.
void toggle_compass();

// Binds O and C; both work while paused. O's sentence is captioned as one line.
void install_orientation_keys();

}  // namespace darkwell
