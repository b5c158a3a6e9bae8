// The keyboard thread: turns held keys into turns, steps and the developer's views.
// Steps, story events and (in fullgame) the chase run synchronously on it.
#pragma once

namespace darkwell {

// The thread's body; returns when Escape is held at a loop test.
void thread_TECLADO(void* arg);

}  // namespace darkwell
