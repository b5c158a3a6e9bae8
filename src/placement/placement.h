// Where a placed sound is heard from the hero: the one rear-cue rule, which side of
// him a place lies on, and the main loop's rear attenuation (atenuar_atras). Every
// sound that takes the rear cue (the ambience loops of core/loops.h, the guide's
// beacon) goes through side_of. side_of is pure; rear_cue reads the hero's place
// and facing (any thread); atenuar_atras runs on the main loop.
#pragma once

namespace darkwell {

enum class Side {
    ahead,   // straight ahead
    front,   // in front, or exactly beside him (on the line through his ears)
    behind,
    here,    // at his own spot (heights do not count): no direction at all
};

// The side of a place `dx`, `dz` away from the hero, who faces along (`ax`, `az`).
// The angle between the two is read in degrees with 3.14 as the divisor, as the game
// always has: every angle reads 0.05 % wide, so a place at a true 89.97 degrees is
// already behind, and one within 0.09 degrees of straight behind, which reads above
// 180, is behind all the same. A place whose offset has no component along his
// facing at all (exactly beside) is beside him, not behind.
Side side_of(float ax, float az, float dx, float dz);

// The gain factor of a sound placed at (x, z): rear_cue_gain once the place lies
// behind the hero, so that turning tells front from back; 1 anywhere else.
float rear_cue(float x, float z);

// One pass of the rear attenuation (the main loop's, after it has placed the
// sources): each loop of core/loops.h whose base volume the story changes plays at
// that volume (times the player's ambience balance) in front of the hero and at
// rear_cue_gain of it behind. One straight ahead or at his spot keeps the gain it has.
void atenuar_atras();

}  // namespace darkwell
