// fullgame's main loop (the main thread, once the story runs): keeps the footsteps
// and the snakes where they belong and the loops behind the hero quieter, waking
// only when something it reads has changed.
#pragma once

#include <array>

namespace darkwell {

// One pass of the main loop (after its sleep): keep the footsteps and the snakes
// where they belong, then the rear attenuation. (The wall bump sounds at the
// listener's head and needs no place.)
void main_loop_pass();

// One placed loop as a pass reads it.
struct LoopSeen {
    std::array<float, 3> place{};  // where it stands
    float gain = 0;                // its base volume
    unsigned clips = 0;            // clips started on its named source
    bool operator==(const LoopSeen&) const = default;
};

// What a main loop pass depends on, read from the game state by
// look_at_main_loop_inputs. The placed loops are the rows of core/loops.h with a base
// volume: a loop added there is compared here, and a count that differs does not compile.
inline constexpr int main_loop_placed_loops = 3;  // the water, the snakes, the beetles
struct MainLoopInputs {
    bool any = false;                  // false until a pass has looked
    std::array<float, 3> hero{};       // the hero's place, where the listener stands
    float facing_x = 0, facing_z = 0;  // the way he faces, on the ground
    unsigned step_clips = 0;           // clips started on sourceStep
    std::array<LoopSeen, main_loop_placed_loops> loops{};
    float ambience = 0;                // the ambience balance's factor
    bool speaking = false;             // the companion speaks: the loops dip under her line
    bool operator==(const MainLoopInputs&) const = default;
};
MainLoopInputs look_at_main_loop_inputs();

// The same pass, made only when something it depends on differs from `last` (which it
// then updates). Returns whether it ran.
bool main_loop_pass(MainLoopInputs& last);

// The main loop until Escape: a pass every 10 ms while anything moves, and asleep
// until the scene changes (or her line ends) while nothing does.
void run_main_loop();

}  // namespace darkwell
