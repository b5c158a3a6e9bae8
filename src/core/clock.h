// The one clock through which the game sleeps and tells time. The programs use the
// real clock; tests install a fake one, so a 4 s hint cycle or a 1 s step costs
// no wall time.
//
// Every sleep of a game thread goes through `dormir`, which also serves two
// requests that reach every thread at once:
//   stop   the game is ending: a sleeping or polling game thread unwinds at its next
//          sleep (ThreadStopped), so the exit can join it before the device closes;
//   pause  the game's clock stands still: a sleep counts only unpaused time, so a
//          4 s hint wait that had 1 s left still has 1 s left after the pause.
#pragma once

#include <cstdint>

namespace darkwell {

// What a sleep can wait for besides its time: each is a count of changes, moved on
// by whoever makes the change.
enum class Change {
    keys,        // a key went down or up (the keyboard backends)
    hint_flags,  // the story switched the companion's hints on or off
    settings,    // the player changed a setting that is saved (settings/settings.h)
    // Something the listener or a placed loop depends on moved: the hero's place or
    // heading, a loop's place or base volume, a clip started on a named source. Its
    // count also moves whenever `keys` or `settings` does, so one wait covers all.
    scene,
    // Work for the link to the player's own speech (a line, a switch) or an answer
    // from it (speech/system_speech.h); not part of `scene`.
    speech,
};

class Clock {
public:
    virtual ~Clock() = default;
    // Sleeps `ms`; may return early once wake() is called (the caller checks the time).
    virtual void sleep_ms(int ms) = 0;
    // Milliseconds since an arbitrary start; only differences mean anything.
    virtual std::int64_t now_ms() = 0;
    // As sleep_ms, but also returns early (or at once) when change_count(what) is no
    // longer `since`.
    virtual void sleep_or_change_ms(int ms, Change what, unsigned since) {
        (void)what;
        (void)since;
        sleep_ms(ms);
    }
    // Ends every sleep in progress early (a stop or a pause has been requested).
    virtual void wake() {}
    // A change count has moved on: ends the sleep_or_change_ms calls that wait for it.
    virtual void changed() {}
    // How long a paused sleep waits before it looks again (resume wakes it anyway).
    virtual int paused_poll_ms() const { return 1000; }
};

// The clock in use (the real one unless a test has installed another).
Clock& game_clock();
// Installs `c` (nullptr restores the real clock). Not while game threads run: the
// process ends (require_no_other_game_threads).
void set_game_clock(Clock* c);

// Thrown by a sleep of a game thread once a stop has been requested; the thread's
// body catches it at the top and ends.
struct ThreadStopped {};

// Every pause of the game goes through here: `ms` of unpaused game time. Throws
// ThreadStopped when a stop has been requested (except on the thread that is ending
// the game, which never sleeps again).
void dormir(int ms);

// Counts the changes of `what`: read it before looking at what it counts, then wait
// with it, and a change in between is never missed.
unsigned change_count(Change what);
// `what` has changed: moves its count on and wakes the sleeps that wait for it.
void notify_change(Change what);
// As dormir, but returns as soon as `what` has changed since `since` (at once if it
// already has). Paused time does not count, and a change during a pause is not seen
// until play resumes. Returns the game time left of `ms` (0 once it has all passed),
// so a wait for a moment that a change does not move can go on where it was.
int sleep_until_change(int ms, Change what, unsigned since);

// How long a thread with nothing to do sleeps before it looks again although nothing
// changed: an hour of game time, in effect until a change wakes it.
inline constexpr int still_wait_ms = 3600 * 1000;

// The rhythm of a thread that works only while something moves: after a pass that
// had work, `period_ms` of game time, as before; after a pass that found nothing to
// do, until `what` changes from `seen` (read before the pass looked at anything, so
// a change made during the pass ends the sleep at once), or `still_ms` at most (for a
// change that is due then and moves no count, as a clip's end).
void sleep_after_pass(bool had_work, int period_ms, Change what, unsigned seen, int still_ms = still_wait_ms);

// Waits up to `ms` of real time, whether paused or not, until a key has changed since
// `since`, a stop or a pause is requested, or the time is up. For the thread that
// takes the player's own keys (it must hear P during a pause). Throws ThreadStopped
// once a stop has been requested.
void wait_for_input(unsigned since, int ms);

// ---- Stop ------------------------------------------------------------------
// Asks every game thread to stop and wakes every sleep. The calling thread is the
// one ending the game: its own sleeps return at once instead of throwing.
void request_game_stop();
// As request_game_stop, but the calling thread is no exception: it unwinds at its next
// sleep too. The way back to the menu, asked from any game thread (game/back_to_menu.h).
void request_stop_of_every_game_thread();
bool game_stop_requested();
// Throws ThreadStopped when a stop has been requested (and this is not the ending thread).
void throw_if_stopping();
// Tests: forget a stop request.
void clear_game_stop();

// ---- Pause -----------------------------------------------------------------
// Stops or restarts the game's clock. Wakes every sleep, so a pause takes hold at once.
void set_clock_paused(bool paused);
bool clock_paused();

}  // namespace darkwell
