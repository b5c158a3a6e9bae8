// Ctrl+C, SIGTERM, SIGQUIT and SIGHUP end the game cleanly from one thread of our
// own. Allegro installs handlers that can abort the process when a signal lands
// while it holds its X lock, so the signals are blocked in every thread and taken
// with sigwait instead.
#pragma once

namespace darkwell {

// Blocks the four signals in the calling thread (and every thread it starts later),
// and ignores SIGPIPE in the whole process: a write to a closed pipe or socket is an
// error to handle where it happens, never the end of the game. Call first thing in
// main, before any thread exists.
void block_exit_signals();

// Starts the thread that waits for them; on one it says so on stderr and ends the
// game through end_by_signal: the clean-ups, then death by that same signal. One more
// while the game is ending (a clean-up that hangs) ends it at once (end_at_once).
void start_signal_thread();

}  // namespace darkwell
