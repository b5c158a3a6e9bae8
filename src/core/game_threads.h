// The game's own threads: each is started with a name (`dw-...`, shown by `top -H`,
// a debugger and a profile), each has an alternate stack for crash handlers (a stack
// overflow still gives the terminal back), and each can be stopped. At exit, terminar
// asks them all to stop (their next sleep unwinds them), waits for each within a
// bound, and only then lets the clean-up close the sound device.
#pragma once

#include <chrono>
#include <functional>

namespace darkwell {

// Starts `body` on a new game thread named `name` (at most 15 characters). The
// thread ends when `body` returns or a stop request unwinds it. Once a stop has been
// requested no thread starts (false): the exit could not wait for it.
bool start_game_thread(const char* name, std::function<void()> body);

// Runs `body` on the calling thread (the main thread) as a game thread that the
// exit waits for. When a stop unwinds it, the thread waits here for the process to end.
void run_as_game_thread(const std::function<void()>& body);

// Requests a stop and waits, up to `bound` in all, for every game thread other than
// the caller to finish; a thread still running then is named on stderr and left
// behind. Returns the number left behind.
int stop_game_threads(std::chrono::milliseconds bound);

// Whether the calling thread is inside the body of a game thread (start_game_thread
// or run_as_game_thread), where a ThreadStopped thrown is caught at the top. The main
// thread is not, once its body has returned.
bool on_game_thread();

// For what must not change under running game threads (the clock, the sound api):
// ends the process, naming `what`, when a game thread other than the caller is
// running and no stop has been requested (the exit's clean-up may replace them
// under a thread it left behind).
void require_no_other_game_threads(const char* what);

// Names the calling thread (at most 15 characters are kept).
void name_this_thread(const char* name);

// Tests: forget finished threads and the stop request.
void reset_game_threads();

}  // namespace darkwell
