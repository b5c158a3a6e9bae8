// Which of several ways to speak says the next line: on Windows NVDA, then JAWS, then
// the Windows voice (platform/win32/system_voice.cpp builds that order). The choice is
// made again for every line, so a screen reader started or closed mid-game is followed.
// Nothing here is tied to a system: the unit tests drive it with fake candidates.
//
// Threads: a chain and its candidates are used by one thread at a time, the speech
// worker's calling thread (platform/system_voice.h); any call may block in a library.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/system_voice.h"

namespace darkwell {

// One way to speak.
class VoiceCandidate {
public:
    virtual ~VoiceCandidate() = default;
    // Whether it can take a line now (its screen reader runs, its voice was made).
    virtual bool present() = 0;
    // Says `text`. False when it did not take it.
    virtual bool say(const std::string& text) = 0;
    // Stops what it still says. False when it did not take it.
    virtual bool cancel() = 0;
};

class VoiceChain final : public SystemVoice {
public:
    explicit VoiceChain(std::vector<std::unique_ptr<VoiceCandidate>> candidates);
    // The first candidate present now that takes the line; false when none does.
    bool say(const std::string& text) override;
    // Stops the candidate that said the last line. One that fails (a screen reader
    // closed since) has nothing left to stop: true either way, and the next line
    // finds who answers then.
    bool cancel() override;
    // The place of the candidate that said the last line, -1 none.
    int speaker() const { return speaker_; }

private:
    std::vector<std::unique_ptr<VoiceCandidate>> candidates_;
    int speaker_ = -1;
};

// NVDA's controller client (nvdaControllerClient64.dll), as the candidate sees it:
// each call answers 0 or a Windows error code.
class NvdaClient {
public:
    virtual ~NvdaClient() = default;
    virtual unsigned long test_if_running() = 0;
    virtual unsigned long speak_text(const std::string& utf8) = 0;
    virtual unsigned long cancel_speech() = 0;
    // Whether NVDA's own window exists (class "wxWindowClassNR", title "NVDA").
    virtual bool window_shown() = 0;
};

// NVDA as a candidate: present only when its window exists and the client says it
// runs (the client alone answers 0 with no NVDA at all, under Wine).
std::unique_ptr<VoiceCandidate> nvda_voice(std::unique_ptr<NvdaClient> client);

// The game's speech_rate (-100 to 100) on SAPI's scale (-10 to 10), to the nearest step.
int sapi_rate(int rate);

}  // namespace darkwell
