// speech-dispatcher through libspeechd.so.2, opened with dlopen: the game links
// nothing of it and plays on where it is missing. The few functions used are declared
// here as the library exports them (C, libspeechd.h of speech-dispatcher 0.8 to 0.11);
// spd_open finds the server by SPEECHD_ADDRESS, or starts the player's own.
//
// Single mode: each call waits for the server's reply, with no limit of its own; the
// speech worker bounds the wait (speech/system_speech.h). A write to a server gone
// away fails with EPIPE (the game ignores SIGPIPE) and the call returns -1.
#include <dlfcn.h>

#include "platform/system_voice.h"

namespace darkwell {
namespace {

struct SPDConnection;                 // opaque
constexpr int spd_mode_single = 0;    // SPD_MODE_SINGLE: no thread of the library's own
constexpr int spd_priority_text = 3;  // SPD_TEXT

using OpenFn = SPDConnection* (*)(const char*, const char*, const char*, int);
using CloseFn = void (*)(SPDConnection*);
using SayFn = int (*)(SPDConnection*, int, const char*);
using CancelFn = int (*)(SPDConnection*);
using RateFn = int (*)(SPDConnection*, signed int);

struct Library {
    void* handle = nullptr;
    OpenFn open = nullptr;
    CloseFn close = nullptr;
    SayFn say = nullptr;
    CancelFn cancel = nullptr;
    RateFn rate = nullptr;
};

// Loaded once and kept to the end of the process (a connection may outlive a caller).
const Library* library() {
    static const Library* lib = []() -> const Library* {
        void* h = dlopen("libspeechd.so.2", RTLD_NOW | RTLD_LOCAL);
        if (!h) return nullptr;
        auto* l = new Library;
        l->handle = h;
        l->open = reinterpret_cast<OpenFn>(dlsym(h, "spd_open"));
        l->close = reinterpret_cast<CloseFn>(dlsym(h, "spd_close"));
        l->say = reinterpret_cast<SayFn>(dlsym(h, "spd_say"));
        l->cancel = reinterpret_cast<CancelFn>(dlsym(h, "spd_cancel"));
        l->rate = reinterpret_cast<RateFn>(dlsym(h, "spd_set_voice_rate"));
        if (!l->open || !l->close || !l->say || !l->cancel || !l->rate) {
            delete l;
            dlclose(h);
            return nullptr;
        }
        return l;
    }();
    return lib;
}

class SpeechDispatcher final : public SystemVoice {
public:
    SpeechDispatcher(const Library& lib, SPDConnection* c) : lib_(lib), c_(c) {}
    ~SpeechDispatcher() override { lib_.close(c_); }
    // spd_say: the message's number, or -1; spd_cancel: 0, or -1.
    bool say(const std::string& text) override { return lib_.say(c_, spd_priority_text, text.c_str()) >= 0; }
    bool cancel() override { return lib_.cancel(c_) == 0; }

private:
    const Library& lib_;
    SPDConnection* c_;  // used by one thread at a time (the worker's calling thread)
};

}  // namespace

std::unique_ptr<SystemVoice> open_system_voice(int rate) {
    const Library* lib = library();
    if (!lib) return nullptr;
    SPDConnection* c = lib->open("darkwell", "interface", nullptr, spd_mode_single);
    if (!c) return nullptr;
    if (rate != 0) lib->rate(c, rate);
    return std::make_unique<SpeechDispatcher>(*lib, c);
}

}  // namespace darkwell
