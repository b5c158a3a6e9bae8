// Ending the process from any thread: release the sound device, restore the
// terminal and leave with a status, exactly once even if two threads race to it.
#pragma once

#include <functional>

namespace darkwell {

// Registers a clean-up step; steps run in reverse order of registration. A step
// registered after the clean-up has already run (a start-up step that finished
// while the game was ending) runs at once, on the calling thread.
void on_exit_cleanup(std::function<void()> step);

// Stops and joins the game threads (see game_threads.h), runs the clean-up steps
// once, flushes standard output and ends the process with `status`. Does not return
// (a game thread that calls it while another thread is already ending the game
// unwinds with ThreadStopped). Tests replace the final step with set_exit_hook.
[[noreturn]] void terminar(int status);

// Ends the game as terminar(128 + sig) does, then dies of `sig` itself (its default
// action, re-raised after the clean-ups), so that whoever started the game sees the
// signal: a shell loop stops on Ctrl+C. Tests' exit hook is called with 128 + sig.
[[noreturn]] void end_by_signal(int sig);

// Whether some thread has begun ending the game (terminar or end_by_signal).
bool game_ending();

// Tests: called instead of ending the process (it must not return, e.g. throw).
void set_exit_hook(std::function<void(int)> hook);

// Runs the clean-up steps now (once); used by terminar and by main's normal return.
void run_exit_cleanup();

}  // namespace darkwell
