// Ending the process from any thread: release the sound device, restore the
// terminal and leave with a status, exactly once even if two threads race to it.
#pragma once

#include <functional>

namespace darkwell {

// Registers a clean-up step; steps run in reverse order of registration.
void on_exit_cleanup(std::function<void()> step);

// Stops and joins the game threads (see game_threads.h), runs the clean-up steps
// once, flushes standard output and ends the process with `status`. Does not return
// (a game thread that calls it while another thread is already ending the game
// unwinds with ThreadStopped). Tests replace the final step with set_exit_hook.
[[noreturn]] void terminar(int status);

// Tests: called instead of ending the process (it must not return, e.g. throw).
void set_exit_hook(std::function<void(int)> hook);

// Runs the clean-up steps now (once); used by terminar and by main's normal return.
void run_exit_cleanup();

}  // namespace darkwell
