// The way back from a story under way to the main menu. Any game thread may ask
// (Escape during the opening, on the controls thread; the pause's "save and quit to
// the menu"); every game thread then unwinds at its next sleep, the main thread's
// story with them, and the composition root (game/program.cpp) ends the rest in
// order and plays the menu again:
//
//   request_back_to_menu()    any game thread: the story is asked to end
//   ...                       every game thread unwinds (ThreadStopped)
//   finish_back_to_menu()     main thread, caught at the top: the others joined,
//                             the clips stopped, the keys and the state reset
//
// The exit wins over it: once the game has begun ending, the request does nothing
// and the main thread ends with the others.
#pragma once

namespace darkwell {

// Asks the story under way to end and the main menu to open again. Returns at once;
// the calling thread unwinds at its next sleep, as every game thread does. A caller
// that paused the game resumes the sound device first (the menu must be heard).
void request_back_to_menu();

// Whether a way back to the menu has been asked for and not yet finished.
bool back_to_menu_requested();

// Main thread, once its story has unwound (ThreadStopped): when the way back was
// asked for, waits for every other game thread to end, stops every clip, forgets the
// story's keys, saves-on-quit and state, and returns true: the menu may run again.
// False when the stop is the game's end instead (the caller unwinds on). A thread
// that does not stop in time ends the game (status 1): the menu cannot run beside it.
bool finish_back_to_menu();

}  // namespace darkwell
