// Windows: the player's screen reader, or the Windows voice when none runs (see
// platform/system_voice.h). For every line the first of these that answers speaks it
// (platform/voice_chain.h):
//   NVDA    its controller client beside darkwell.exe, while NVDA runs
//   JAWS    its automation object, while JAWS runs
//   SAPI 5  the Windows voice (ISpVoice): asynchronous, each line purging the last, at
//           the game's speech_rate when that is not 0
// When none does, the speech worker says the line in the game's voice, and says once
// that system speech could not be reached.
//
// Threads: open_system_voice runs on the speech worker's calling thread (dw-speech-call),
// which joins a COM apartment here for as long as the voice lives; the voice is used
// and destroyed on that thread alone, as COM asks.
#include "platform/system_voice.h"

#include <windows.h>
#include <sapi.h>

#include <utility>
#include <vector>

#include "platform/voice_chain.h"
#include "platform/win32/screen_readers.h"
#include "platform/win32/wide.h"

namespace darkwell {
namespace {

// This thread in a single-threaded COM apartment for the object's lifetime.
class ComApartment {
public:
    ComApartment() : hr_(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)) {}
    ~ComApartment() {
        if (SUCCEEDED(hr_)) CoUninitialize();
    }
    ComApartment(const ComApartment&) = delete;
    ComApartment& operator=(const ComApartment&) = delete;
    // Whether COM can be used here (a thread already in another apartment still can).
    bool usable() const { return SUCCEEDED(hr_) || hr_ == RPC_E_CHANGED_MODE; }

private:
    HRESULT hr_;
};

// The Windows voice. Wine's SAPI makes the voice but answers E_NOTIMPL to Speak: any
// failed call counts as no voice, and the next line makes it again.
class SapiVoice final : public VoiceCandidate {
public:
    explicit SapiVoice(int rate) : rate_(rate) {}
    ~SapiVoice() override { release(); }

    bool present() override {
        if (!voice_) make();
        return voice_ != nullptr;
    }
    bool say(const std::string& text) override {
        if (!voice_) return false;
        // Text, never SAPI's XML: the game's words are read as they are written.
        const HRESULT hr =
            voice_->Speak(widen(text).c_str(), SPF_ASYNC | SPF_PURGEBEFORESPEAK | SPF_IS_NOT_XML, nullptr);
        if (FAILED(hr)) release();
        return SUCCEEDED(hr);
    }
    bool cancel() override {
        if (!voice_) return false;
        return SUCCEEDED(voice_->Speak(nullptr, SPF_ASYNC | SPF_PURGEBEFORESPEAK, nullptr));
    }

private:
    void make() {
        ISpVoice* voice = nullptr;
        if (FAILED(CoCreateInstance(CLSID_SpVoice, nullptr, CLSCTX_ALL, IID_ISpVoice,
                                    reinterpret_cast<void**>(&voice))))
            return;
        // 0 keeps the player's own rate. A voice that cannot change its rate still speaks.
        if (rate_ != 0) voice->SetRate(sapi_rate(rate_));
        voice_ = voice;
    }
    void release() {
        if (voice_) voice_->Release();
        voice_ = nullptr;
    }

    int rate_;
    ISpVoice* voice_ = nullptr;
};

class WindowsVoice final : public SystemVoice {
public:
    explicit WindowsVoice(int rate) {
        std::vector<std::unique_ptr<VoiceCandidate>> candidates;
        if (auto nvda = nvda_from_program_folder()) candidates.push_back(std::move(nvda));
        if (com_.usable()) {
            candidates.push_back(jaws_voice());
            candidates.push_back(std::make_unique<SapiVoice>(rate));
        }
        chain_ = std::make_unique<VoiceChain>(std::move(candidates));
    }
    bool say(const std::string& text) override { return chain_->say(text); }
    bool cancel() override { return chain_->cancel(); }

private:
    ComApartment com_;                  // first made, last gone: the COM objects go before it
    std::unique_ptr<VoiceChain> chain_;
};

}  // namespace

std::unique_ptr<SystemVoice> open_system_voice(int rate) { return std::make_unique<WindowsVoice>(rate); }

}  // namespace darkwell
