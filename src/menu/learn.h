// Learn the sounds: the sounds a player must recognise, each with its name and a
// one-line meaning, played around the head. The manifest says which: every row
// `learn_X` is the spoken name and meaning of the sound of row `X`.
#pragma once

#include <vector>

namespace darkwell::menu {

struct LearnSound {
    const char* describe;  // the spoken name and meaning (clip path)
    const char* name;      // its words (the caption), whose first letter a key jumps to
    const char* sound;     // the sound itself (clip path)
    const char* id;        // the sound's manifest id
    bool loop;             // a loop plays on; a one-shot is heard again and again
    bool rear_cue;         // the game plays it at rear_cue_gain (0.4) behind the hero
    float gain;            // its level in the game
    bool at_hero;          // the game plays it at the hero (a step, a bump, a tick), not somewhere on the stage
};

// In the manifest's order.
const std::vector<LearnSound>& learn_sounds();

// Where the sound stands `t_ms` into its turn around the head (front, right, behind,
// left, front over `turn_ms`), `radius` away from a listener at the origin facing -z;
// and the gain factor of the game's rear cue there (rear_cue_gain behind, 1 in front).
struct AroundTheHead {
    float x, z;
    float rear_factor;
};
AroundTheHead around_the_head(int t_ms, int turn_ms, float radius);

}  // namespace darkwell::menu
