// What still runs when the process dies without its clean-up: a crash (a signal
// whose default action kills, or an exception nobody caught), an exit that took too
// long, a second exit signal. Only steps that are safe in a signal handler run then
// (giving the player's terminal back); the system releases the rest, the sound device
// included, as the process ends.
//
// One implementation per system: POSIX signal handlers on an alternate stack
// (posix/last_resort.cpp); on Windows the steps are kept and run by the exit alone.
#pragma once

namespace darkwell {

// Registers a step that must run however the process dies. It must be
// async-signal-safe and harmless to run twice. The first registration installs the
// crash handlers: every signal whose default action kills the process, but those the
// exit takes itself (Ctrl+C, SIGTERM, SIGQUIT, SIGHUP) and SIGPIPE (ignored), runs
// the steps and then dies of its default action; so does an uncaught exception.
void on_last_resort(void (*step)());

// Runs the registered steps (async-signal-safe).
void run_last_resort_steps();

// An alternate stack for signal handlers on the calling thread, for as long as this
// object lives: a thread that overflows its own stack still gets its terminal back.
// Every game thread has one (game_threads.cpp).
class SignalStack {
public:
    SignalStack();
    ~SignalStack();
    SignalStack(const SignalStack&) = delete;
    SignalStack& operator=(const SignalStack&) = delete;

private:
    char* memory_ = nullptr;
};

}  // namespace darkwell
