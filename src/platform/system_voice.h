// The player's own speech synthesiser, for the interface's words: speech-dispatcher on
// Linux (its client library loaded at run time, so the game starts without it); on
// Windows the screen reader that runs (NVDA, JAWS), else the Windows voice (SAPI 5).
// The game sets no voice or language: the player's choices apply.
//
// One file per system implements open_system_voice (platform/posix, platform/win32);
// a system with several ways to speak (Windows) returns a voice that finds, for each
// line, the first of them that answers (platform/voice_chain.h).
//
// Threads: every call here may block for as long as the library likes (a server that
// never answers). The game makes them only on the calling thread of its speech
// worker (speech/system_speech.h), one call at a time, never on a thread that takes
// keys, runs a menu or tells the story.
#pragma once

#include <memory>
#include <string>

namespace darkwell {

class SystemVoice {
public:
    virtual ~SystemVoice() = default;
    // Says `text` at the "text" priority (the one a screen reader's own settings use).
    // False when the speech did not take it (the link has gone).
    virtual bool say(const std::string& text) = 0;
    // Stops what this game asked to be said and is still being said or waiting.
    // False when the speech did not take it.
    virtual bool cancel() = 0;
};

inline constexpr int speech_rate_min = -100, speech_rate_max = 100;

// A connection to the player's speech, or nullptr when it cannot be reached (no
// library, no server, or a system that has none yet). `rate`: -100 to 100; 0 leaves
// the player's own rate alone.
std::unique_ptr<SystemVoice> open_system_voice(int rate);

}  // namespace darkwell
