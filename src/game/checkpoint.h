// The running game's checkpoints: the state a save holds, taken from the game and
// given back to it (save/save.h has the values and their file), and when the game saves.
#pragma once

#include "map/mapa.h"
#include "save/save.h"

namespace darkwell {

// The story's state now, the hero put back to the centre of his cell.
Checkpoint capture_checkpoint();
// Puts `c` back into the game state: flags, counters, cells, the hero, the sounds'
// places (not the loops: start_story_loops does those, once the sound runs).
void restore_checkpoint(const Checkpoint& c);
// Starts the story's loops: the three ambient loops of a new game (`c` null), or
// the loops checkpoint `c` names, where and as loud as the story had them.
void start_story_loops(const Checkpoint* c);
bool checkpoint_plays(const Checkpoint& c, const char* loop_id);

// The cell event the stage runs: the story's event, then a save once it has ended,
// when it changed the story's state. Never inside an event; nothing once the chase
// has begun.
int event_then_save(celda casilla);
// The game ends (Escape, the window closed, a signal): the save, unless an event is
// under way (the save from before it stands) or the story is over. A chase already
// begun is saved as begun (it resumes at its first call).
void save_on_quit();
// The chase is over: the story ends, its save goes, and nothing saves it again.
void remove_save_at_the_end();

// However the game ends from here on (Escape in play or paused, the window closed,
// Ctrl+C), save_on_quit runs in the exit's first phase, before anything that may hang.
// Registered with the exit once; a story played again after the menu arms it again.
void save_story_on_quit();
// The story is left for the menu: nothing saves it at the exit any more (its save, if
// any, was written before), and the next story starts with no checkpoint taken.
void forget_the_story();

// Tests and the menu: where saves go ("" saves nothing). Set at start-up.
void set_save_file(const std::string& path);
const std::string& save_file();

}  // namespace darkwell
