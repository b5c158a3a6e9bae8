// The player's own keys, beyond the story's: repeat, key help, pause, volume,
// where-am-I, compass. They work in every phase (exploring, a scene, the chase)
// because one thread of their own takes them: it sleeps until a key goes down
// (no polling) and runs the action bound to that key, once per press. No key that
// the story reads (arrows, Enter, Escape, Space, H, D) is bound here to act: the
// arrows alone are, to answer "not now" while a story event holds the hero.
#pragma once

#include <functional>

namespace darkwell {

// Binds `action` to presses of `scancode` (input/keys.h). At start-up, before the
// controls thread runs; a second binding of the same key replaces the first.
void bind_player_key(int scancode, std::function<void()> action);
// Forgets every binding (tests).
void clear_player_keys();

// Runs the action bound to one press of `scancode`; false when none is bound.
bool handle_player_key(int scancode);

// The controls thread's body: takes queued presses as they come, until stopped.
void thread_controls();

}  // namespace darkwell
