// Ending the process from any thread: release the sound device, restore the
// terminal and leave with a status, exactly once even if two threads race to it.
#pragma once

#include <chrono>
#include <functional>

namespace darkwell {

// The exit's clean-up phases, in the order they run, after the game threads have
// stopped. What the player would lose comes first, before any step that can hang (a
// sound server that never answers the device's close, an X link stalled under the
// window): the order is this list's, never the order start-up happened to register in.
enum class ExitPhase {
    save_story,     // where the story stands (game/checkpoint.h)
    save_settings,  // the settings in force (settings/settings.h)
    keyboard,       // the game window closed, the terminal given back
    sound,          // sources, then buffers, then the context and the device
};
inline constexpr int exit_phase_count = static_cast<int>(ExitPhase::sound) + 1;

// Registers a clean-up step in `phase`; within a phase, steps run in reverse order of
// registration. A step registered after the clean-up has already run (a start-up
// step that finished while the game was ending) runs at once, on the calling thread.
void on_exit_cleanup(ExitPhase phase, std::function<void()> step);

// Stops and joins the game threads (see game_threads.h), runs the clean-up steps
// once, phase by phase, flushes standard output and ends the process with `status`. Does not return:
// a game thread that calls it while another thread is already ending the game
// unwinds with ThreadStopped, any other thread waits for that end. The whole exit is
// bounded: once its time limit has passed (a clean-up step hangs) the last-resort
// steps run (last_resort.h: the terminal given back) and the process ends with the
// same status. Tests replace the final step with set_exit_hook.
[[noreturn]] void terminar(int status);

// Ends the game as terminar(128 + sig) does, then dies of `sig` itself (its default
// action, re-raised after the clean-ups), so that whoever started the game sees the
// signal: a shell loop stops on Ctrl+C. Tests' exit hook is called with 128 + sig.
[[noreturn]] void end_by_signal(int sig);

// A second exit signal while the game is ending: no more waiting for the clean-up;
// the last-resort steps, then death by `sig`.
[[noreturn]] void end_at_once(int sig);

// Ends the process at once, without the clean-up: the last-resort steps
// (platform/last_resort.h), then death by `sig` when it is not 0, or exit `status`.
[[noreturn]] void die_at_once(int status, int sig);

// Whether some thread has begun ending the game (terminar or end_by_signal).
bool game_ending();

// Tests: the exit's time limit (5 s unless changed).
void set_exit_time_limit(std::chrono::milliseconds limit);

// Tests: called instead of ending the process (it must not return, e.g. throw).
void set_exit_hook(std::function<void(int)> hook);

// Runs the clean-up steps now (once); used by terminar and by main's normal return.
void run_exit_cleanup();

}  // namespace darkwell
