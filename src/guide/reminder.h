// The reminder of G: a player who stands still, with no key pressed, for
// reminder_after_ms of game time hears once "Not sure of the way? Press G." (at most
// reminders_per_goal times while the story's goal stays the same). A pause stops the
// count; a step, a turn, a key or a story event starts it again. The words wait until
// nothing of the story is heard: no event, no line or hint of the companion.
// Its thread sleeps through the game's clock, woken by the scene's changes.
#pragma once

namespace darkwell {

inline constexpr int reminder_after_ms = 20'000;
inline constexpr int reminders_per_goal = 2;

// Whether the reminder may speak now: a goal, no event, the companion silent, not
// paused, not in the chase.
bool reminder_may_speak();

// The reminder thread's body (fullgame's stage): returns once the chase has begun.
void run_reminder();

}  // namespace darkwell
