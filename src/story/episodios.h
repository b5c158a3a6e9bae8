// What the cell events share: the clip-row helpers and one entry per event. Each
// clip row of an event becomes one call of the audio layer; the helpers here spell
// out where a row sounds (hero, companion, talisman), its gain and distances.
#pragma once

#include <optional>

#include "audio/clips.h"
#include "core/state.h"

namespace darkwell::story {

// Distances of most companion lines: reference 2, rolloff 1, maximum 100.
inline constexpr Distances companion_distances{2, 1, 100};

inline ClipSettings at_hero(float gain, std::optional<Distances> d = std::nullopt,
                            bool looping = false) {
    return placed(oyente_posicion, oyente_velocidad, gain, d, looping);
}

inline ClipSettings at_companion(float gain, std::optional<Distances> d = std::nullopt,
                                 bool looping = false) {
    return placed(companiera_posicion, companiera_velocidad, gain, d, looping);
}

// A wait that polls every `ms`, query first, and that no key cuts short.
inline WaitSettings poll_every(int ms) {
    WaitSettings w;
    w.poll_ms = ms;
    return w;
}

// Starts a row and waits for its end; no key skips a story clip.
inline void play_row(const char* file, const ClipSettings& c, LocalClip& clip, int poll_ms) {
    playAndWait(file, clip, c, poll_every(poll_ms));
}
inline void play_row(const char* file, const ClipSettings& c, NamedSource& source,
                     Relaxed<ALuint_t>& buffer, int poll_ms) {
    playAndWait(file, source, buffer, c, poll_every(poll_ms));
}

// The water's distances (reference, rolloff, maximum). Once the door has shut behind
// the hero the water is the way out, and it falls off gently with distance: as loud as
// ever beside it, and still heard from the lever's row. Its level stays the story's.
inline Distances agua_distances() {
    return cont_cierre_puerta == 1 ? Distances{8, 1, 250} : *start_distances(sourceAgua_loop);
}

// Stops the clip a global names now, if any (see stop_named_source).
void stop_source(const NamedSource& global);

// The distance settings every dispatched call sets up (reference, rolloff, maximum);
// the torch making hands them to its first three rows as whole numbers.
struct EventDistances {
    float ref = 2.0f;
    float roll = 1.0f;
    float max = 100.0f;
    Distances whole() const {
        return {static_cast<int>(ref), static_cast<int>(roll), static_cast<int>(max)};
    }
};

// The events, by cell type. Each tests its own guard first.
void snake_warning_event();                          // 2
void beetle_floor_event();                           // 6
void emerald_beetle_event();                         // 7
void torch_making_event(const EventDistances& d);    // 5
void torch_handover_event();                         // 9 (dispatched only while activarCompaniera is 1)
void drive_snakes_back_event();                      // 4
void take_talisman_event();                          // 3
void lever_and_door_event();                         // 11
void wrong_way_event();                              // 8
void way_out_event();                                // 10, never returns once the way is open

}  // namespace darkwell::story
