// Ctrl+C, SIGTERM, SIGQUIT and SIGHUP end the game cleanly from one thread of our
// own. Allegro installs handlers that can abort the process when a signal lands
// while it holds its X lock, so the signals are blocked in every thread and taken
// with sigwait instead.
#pragma once

namespace darkwell {

// Blocks the four signals in the calling thread (and every thread it starts later).
// Call first thing in main, before any thread exists.
void block_exit_signals();

// Starts the thread that waits for them; on one it ends the game through terminar
// with status 128 + the signal number.
void start_signal_thread();

}  // namespace darkwell
