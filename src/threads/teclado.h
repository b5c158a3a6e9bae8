// The keyboard thread: turns held keys into turns, steps and the developer's views.
// Steps, story events and (in fullgame) the chase run synchronously on it.
#pragma once

namespace darkwell {

// Told of each change of heading keyboard_pass makes: the heading before and after,
// and the turn's direction (+1 left, -1 right). The compass clicks listen here.
using TurnHook = void (*)(int from, int to, int direction);
void set_turn_hook(TurnHook hook);  // nullptr: nobody is told

// The thread's body; returns when Escape is held at a loop test. While a key of
// keys_held() is down it passes every delay_teclado ms; otherwise it sleeps until
// a key goes down or up.
void thread_TECLADO();

// Whether a key that acts again at every pass while held is down (the arrows, H).
bool keys_held();

// One pass of the thread after its poll sleep: every held key acts, in the order
// turn right, turn left, step forward, step back, position line, view toggle.
// Nothing but Escape acts while usar_teclado is 0.0 (a step is under way or, in
// qtechapter, the first step has switched the keys off).
void keyboard_pass();

}  // namespace darkwell
