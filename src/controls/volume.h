// The volume keys. Minus and Equals (and the keypad's - and +) set the master volume
// through the listener's gain, 3 dB a press from -30 to +6 dB; Page Down and Page Up
// set the ambience (the looping sounds: snakes, beetles, water, fire, shine, river)
// against the voices, 3 dB a press from -18 to +6 dB. A tick at the new level
// answers each press; at either end a lower "no further" tick answers instead.
// Each change is saved in the settings file. They work while paused too.
#pragma once

namespace darkwell {

inline constexpr int volume_step_db = 3;

// One press on a level: `direction` +1 or -1, kept within [lo, hi]. `moved` is false
// when the level was already at the end it was pushed against.
struct LevelStep {
    int db;
    bool moved;
};
LevelStep step_level(int db, int direction, int lo, int hi);

// Binds the six keys.
void install_volume_keys();

// Gives the listener the master volume in force (after the device opens).
void apply_master_volume();

// One press of each kind, as the keys do.
void change_master_volume(int direction);
void change_ambience(int direction);

}  // namespace darkwell
