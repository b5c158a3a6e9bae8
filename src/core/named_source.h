// A sound source named by a global of the game state (sourceStep, sourceAgua_loop,
// ...): the one kind of source that more than one thread acts on.
//
// Whatever source such a global names can go back to the audio layer's pool the
// moment another clip starts on the global, and from the pool to somebody else's clip.
// So the name is private: only the audio layer reaches it, in operations that read
// and change it under the pool's lock (startClip, place_named_source,
// set_named_source_gain, stop_named_source, waitWhilePlaying; see audio/clips.h).
// Acting on the name outside that lock (`al().play(sourceStep)`) does not compile.
#pragma once

#include <cstdint>

#include "core/relaxed.h"

namespace darkwell {

using ALuint_t = std::uint32_t;  // a sound-library object name; 0 until generated

class NamedSource {
public:
    constexpr NamedSource() noexcept = default;
    NamedSource(const NamedSource&) = delete;
    NamedSource& operator=(const NamedSource&) = delete;

    // How many clips have started on it this game (0: none yet). It tells a reader
    // that a newer clip has begun; it gives no way to act on the clip.
    unsigned clips_started() const noexcept { return started_; }

    // A new game: names no source (every source has been released before).
    void forget() noexcept {
        name_ = 0;
        started_ = 0;
    }

private:
    friend struct NamedSourceAccess;     // the audio layer (audio/clips.cpp)
    friend struct NamedSourceInspector;  // unit tests: which source to ask the fake library about
    Relaxed<ALuint_t> name_{0};      // changed under the pool's lock only
    Relaxed<unsigned> started_{0};   // moved on with it, read without the lock
};

}  // namespace darkwell
