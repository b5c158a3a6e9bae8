// The link to the player's own speech (platform/system_voice.h), kept off the game's
// threads: a key, a menu or a story thread hands a line over and goes on, never
// waiting on the speech library.
//
// Threads:
//   callers     any game thread: send_to_system_speech and the switches below take one
//               lock, held only to hand work over (never across a library call or a wait)
//   dw-speech   the worker (a game thread, started at the first line): takes the work
//               in order (the newest line replaces one not yet sent; leaving system
//               speech drops what is unsent and cancels what is said) and hands each
//               library call to the link's calling thread, waiting for the answer at
//               most a bound of the worker's clock
//   dw-speech-call  one per link: opens it and makes its calls, one at a time. A call
//               that does not answer within the bound leaves this thread inside the
//               library; the worker lets go of it (it touches nothing but its own link)
//               and the exit never waits for it.
//
// A link that cannot be opened, a call that fails, or one that does not answer in
// time makes system speech unreachable until the player next chooses it: the line in
// hand (or a newer one waiting) is said in the game's voice by the worker, after the
// notice that it could not be reached, which the player hears once per choice.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/system_voice.h"

namespace darkwell {

class Clock;

// How long the worker waits for the library: opening may start the player's speech
// server; a say or a cancel is one short exchange with it.
inline constexpr int system_speech_open_bound_ms = 3000;
inline constexpr int system_speech_call_bound_ms = 2000;

// An interface line for the player's speech, and how the game's voice says it instead.
struct SpeechLine {
    std::string text;                // the words, for the player's speech
    std::vector<std::string> clips;  // the game's voice: its clips, in turn
    float gain = 0.5f;
};

struct SystemSpeechAnswer {
    bool sent = false;  // handed to the worker; else the caller's game voice says it
    // Not sent, and this caller is the first to learn that system speech could not be
    // reached since the player chose it: it says so (clip::speech_unavailable) first.
    bool tell_unavailable = false;
};

// The words still being said are cancelled, then `line` is said. Never waits on the
// speech. `first`, when the line is sent, runs before the worker acts on it (the
// caption: shown before a notice the worker may say).
SystemSpeechAnswer send_to_system_speech(SpeechLine line, const std::function<void()>& first = {});

// The player chose system speech (V, the settings menu's Speech): `line` (the choice's
// name) is said through it at once, as a trial, off the caller's thread and within the
// bounds above; whatever was said before is cancelled. `reached` then runs on the
// worker: true once the words were taken, false when the speech could not be reached
// (the worker then says so in the game's voice, captioned, as its own answer). A newer
// choice or a leave before the answer drops the trial: `reached` is not called.
void try_system_speech(SpeechLine line, std::function<void(bool reached)> reached);
// A trial not yet answered.
bool system_speech_trial_pending();

// The player chose system speech again (`player_switched`: a switch, after which an
// unreachable speech is told again; false: a new rate): a new link at the next line.
void restart_system_speech(bool player_switched);
// Speech no longer goes to the system's: what is unsent is dropped, what is said
// cancelled and the link closed, all off the calling thread.
void leave_system_speech();

// A newer interface line is being said: a line the worker is saying in the game's
// voice in place of the player's speech stops. Never waits.
void cut_speech_fallback();

// ---- Tests ----------------------------------------------------------------------

using SystemVoiceOpener = std::function<std::unique_ptr<SystemVoice>(int rate)>;
// Where system speech comes from (nullptr: the real one).
void set_system_voice_opener(SystemVoiceOpener opener);
// The clock the worker waits with (nullptr: the game's clock).
void set_system_speech_clock(Clock* clock);
// Waits (in real time) until the worker has nothing in hand: every line sent, failed
// or said in the game's voice. Returns at once when no worker runs.
void wait_until_system_speech_idle();
// Waits (in real time) until the worker waits for an answer from the library.
void wait_until_system_speech_waits_for_answer();
// Ends the worker (letting go of its link) and forgets every line and switch.
void stop_system_speech();

}  // namespace darkwell
