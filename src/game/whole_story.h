// fullgame's whole story: the stage laid out (or a save stood in again), the opening
// scenes, the keys, the loops, the beacon, then the main loop until Escape.
#pragma once

namespace darkwell {

struct Checkpoint;

// Once the keyboard thread runs: the first footsteps (not in a continued chase) and
// the story's loops, those of a new game or of `resume`.
void start_exploration_sounds(const Checkpoint* resume);

}  // namespace darkwell
