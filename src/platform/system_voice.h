// The player's own speech synthesiser, for the interface's words: speech-dispatcher on
// Linux (its client library loaded at run time, so the game starts without it), none
// yet on Windows. The game sets no voice or language: the player's choices apply.
#pragma once

#include <memory>
#include <string>

namespace darkwell {

class SystemVoice {
public:
    virtual ~SystemVoice() = default;
    // Says `text` at the "text" priority (the one a screen reader's own settings use).
    virtual void say(const std::string& text) = 0;
    // Stops what this game asked to be said and is still being said or waiting.
    virtual void cancel() = 0;
};

inline constexpr int speech_rate_min = -100, speech_rate_max = 100;

// A connection to the player's speech, or nullptr when it cannot be reached (no
// library, no server, or a system that has none yet). `rate`: -100 to 100; 0 leaves
// the player's own rate alone.
std::unique_ptr<SystemVoice> open_system_voice(int rate);

}  // namespace darkwell
