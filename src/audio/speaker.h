// One voice per speaker. A line of the companion starts only while its speaker's
// token is held, and the token goes back once the line has ended. The hint thread
// (her hints) and the keyboard thread (her snake warnings) both want her voice; two
// flags read one after the other cannot stop both lines starting at once, a single
// atomic exchange can: exactly one of two lines that start together gets her.
#pragma once

#include <atomic>
#include <utility>

#include "core/clock.h"

namespace darkwell {

// Relaxed, as every shared value of the game: the exchange alone decides who speaks,
// and no data travels with the turn.
class Speaker {
public:
    // Takes the token if nobody holds it; whether this call took it.
    bool try_take() noexcept { return !busy_.exchange(true, std::memory_order_relaxed); }
    void give_back() noexcept { busy_.store(false, std::memory_order_relaxed); }
    bool speaking() const noexcept { return busy_.load(std::memory_order_relaxed); }

private:
    std::atomic<bool> busy_{false};
};

// A turn to speak: holds its speaker's token for as long as it lives, and gives it
// back when it goes out of scope (also when a stop request unwinds the thread).
class SpeakerTurn {
public:
    SpeakerTurn() = default;
    SpeakerTurn(SpeakerTurn&& o) noexcept : speaker_(std::exchange(o.speaker_, nullptr)) {}
    SpeakerTurn& operator=(SpeakerTurn&& o) noexcept {
        if (this != &o) {
            end();
            speaker_ = std::exchange(o.speaker_, nullptr);
        }
        return *this;
    }
    ~SpeakerTurn() { end(); }

    // A turn if `s` is free now, else an empty one.
    static SpeakerTurn try_take(Speaker& s) noexcept {
        SpeakerTurn t;
        if (s.try_take()) t.speaker_ = &s;
        return t;
    }
    // Waits, polling every `poll_ms` of game time, until `s` is free, and takes the turn.
    static SpeakerTurn wait_for(Speaker& s, int poll_ms = 1) {
        SpeakerTurn t;
        while (!s.try_take()) dormir(poll_ms);
        t.speaker_ = &s;
        return t;
    }

    explicit operator bool() const noexcept { return speaker_ != nullptr; }

private:
    void end() noexcept {
        if (speaker_) speaker_->give_back();
        speaker_ = nullptr;
    }
    Speaker* speaker_ = nullptr;
};

// The companion's voice: her hints and her warnings take turns on it.
inline Speaker& companion_voice() {
    static Speaker voice;
    return voice;
}

}  // namespace darkwell
