// The two programs' start-up sequences and the fullgame main loop.
#pragma once

#include <string>

#include "core/options.h"
#include "core/state.h"

namespace darkwell {

// The whole program `p`: reads the command line, then runs the game. Returns the
// exit status for --help, --version and start-up errors; otherwise the game ends
// the process itself (Escape in fullgame, the end of the chase, Ctrl+C).
int run_program(Programa p, int argc, char** argv);

// Whether the main menu opens before play: for the installed game (started as
// `darkwell`) unless --no-menu, and for any program given --menu.
bool menu_opens_first(const std::string& program_name, const Options& o);

// The game's main function for the program chosen by reset_state: start-up, then
// (fullgame) the main loop until Escape. Returns 0 when the main loop ends.
int _mangled_main();

// Fullgame, once the keyboard thread runs: the first footsteps (not in a continued
// chase) and the story's loops, those of a new game or of `resume`.
struct Checkpoint;
void start_exploration_sounds(const Checkpoint* resume);

// One pass of the fullgame main loop (after its sleep): keep the footsteps and the
// snakes where they belong, then the rear attenuation. (The wall bump sounds at the
// listener's head and needs no place.)
void main_loop_pass();

// What a main loop pass depends on: the hero's place and facing, the loops' places
// and base volumes, the ambience balance, each named source's clip count, and whether
// the companion speaks (the loops dip under her line).
struct MainLoopInputs {
    bool any = false;
    float values[18] = {};
    unsigned clips[4] = {};
    bool speaking = false;
    bool operator==(const MainLoopInputs&) const = default;
};
// The same pass, made only when something it depends on differs from `last` (which it
// then updates). Returns whether it ran.
bool main_loop_pass(MainLoopInputs& last);

// The fullgame main loop until Escape: a pass every 10 ms while anything moves, and
// asleep until the scene changes (or her line ends) while nothing does.
void run_main_loop();

// Says once on stderr how many clip files are missing, and the first of them; and
// once how many are damaged (empty, truncated, not WAV data), and the first of
// those. Returns the number missing or damaged.
int report_missing_clips();

}  // namespace darkwell
