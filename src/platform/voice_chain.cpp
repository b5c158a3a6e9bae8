// The line-by-line choice among ways to speak (see voice_chain.h); the speech worker's
// calling thread only.
#include "platform/voice_chain.h"

#include <algorithm>
#include <utility>

namespace darkwell {

VoiceChain::VoiceChain(std::vector<std::unique_ptr<VoiceCandidate>> candidates)
    : candidates_(std::move(candidates)) {}

// Candidates are asked in order, and one that is present but refuses the line passes it on. If the
// first is absent, the second refuses and the third accepts, speaker_ becomes 2.
bool VoiceChain::say(const std::string& text) {
    for (std::size_t i = 0; i < candidates_.size(); ++i) {
        VoiceCandidate& c = *candidates_[i];
        if (c.present() && c.say(text)) {
            speaker_ = static_cast<int>(i);
            return true;
        }
    }
    // Forgets the earlier speaker, so a later cancel calls no candidate.
    speaker_ = -1;
    return false;
}

bool VoiceChain::cancel() {
    if (speaker_ >= 0) candidates_[static_cast<std::size_t>(speaker_)]->cancel();
    return true;
}

namespace {

class NvdaVoice final : public VoiceCandidate {
public:
    explicit NvdaVoice(std::unique_ptr<NvdaClient> client) : client_(std::move(client)) {}
    // The window first: it costs no call into NVDA.
    bool present() override { return client_->window_shown() && client_->test_if_running() == 0; }
    bool say(const std::string& text) override { return client_->speak_text(text) == 0; }
    bool cancel() override { return client_->cancel_speech() == 0; }

private:
    std::unique_ptr<NvdaClient> client_;
};

}  // namespace

std::unique_ptr<VoiceCandidate> nvda_voice(std::unique_ptr<NvdaClient> client) {
    return std::make_unique<NvdaVoice>(std::move(client));
}

int sapi_rate(int rate) {
    // Clamping keeps the result within -10 to 10. Integer division drops the fraction, so half a
    // step is added away from zero first: 14 gives 19 / 10 = 1, 15 gives 20 / 10 = 2, and -15
    // gives -20 / 10 = -2.
    rate = std::clamp(rate, speech_rate_min, speech_rate_max);
    return (rate + (rate < 0 ? -5 : 5)) / 10;
}

}  // namespace darkwell
