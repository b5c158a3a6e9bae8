// F1 in play: the list of the keys that work now (the play keys, or the chase's), one
// short line each, stepped through with Up and Down; Escape or F1 closes it.
//
// Opening the list pauses the game without a word (the clock stands still, every clip
// is paused; the device mixes on for the list), so the story does not move on and no step or call sounds under the
// lines; the list takes every press itself, so the story never sees Up, Down or
// Escape. Closing it resumes play ("resumed"). Any other key closes the list too and
// then acts as it would in play: one of the player's own keys (O, R, the volume...)
// answers at once; a story key (an arrow, Enter, Space) was pressed while the game
// stood still and is dropped, as a key pressed during the pause is. P closes the list
// into the pause menu. Controls thread.
#pragma once

namespace darkwell {

// The F1 key in play. Returns once play goes on.
void key_list_key();

// Binds F1 to the list (in place of the old spoken help), from the controls' start-up.
void install_key_list();

}  // namespace darkwell
