// The ambience loops, one row each: the clip, the named source and buffer that play
// it, its start gain in each program, whether it takes the rear cue and from where,
// and its distance settings. The state's reset, the listener and the main loop, the
// story's and the save's loop starts, the save's defaults and Learn the sounds all
// read this table, so a gain or a rule changed here changes everywhere it is heard.
// Constant: read from any thread.
#pragma once

#include <cstddef>
#include <iterator>
#include <optional>
#include <string_view>

#include "core/state.h"

namespace darkwell {

// A placed clip's three distance settings: reference distance, roll-off factor and
// maximum distance (the sound library's inverse-distance model, clamped).
struct Distances {
    int ref;
    int roll;
    int max;
};

struct AmbienceLoop {
    const char* id;              // the clip's manifest id (assets/sounds.tsv), a loop
    NamedSource& source;
    Relaxed<ALuint_t>& buffer;
    float gain[2];               // the start gain in fullgame, in qtechapter
    // Loops whose base volume the story changes (the snakes fade, the beetles halve)
    // keep it here, and the main loop applies it with the rear cue every pass
    // (atenuar_atras). nullptr: a fixed gain, which the listener's pass applies, with
    // the rear cue when there is one, once for each new clip (balance_loops).
    SceneFloat* volume;
    // Where the loop stands for the rear cue; nullptr: no rear cue (the carried torch
    // is at his own feet, the chase's river all around him).
    const ScenePlace* rear_cue_from;
    std::optional<Distances> distances;  // nullopt: the library's defaults
};

// The water, the snakes and the beetles (in the order the main loop sets them), then
// the fixed-gain loops: the torch burning beside her, the torch he carries, the
// talisman's shine and the chase's river (in the order the listener balances them).
// Constant and in this header, so a pure part (the save's defaults) reads a gain at
// compile time, with no game state linked in. The water opens at {3, 8, 250} and falls
// off gently, {8, 1, 250}, once the door has closed behind the hero
// (story::agua_distances).
inline constexpr AmbienceLoop ambience_loops[] = {
    {"agua_loop", sourceAgua_loop, bufferAgua_loop, {0.45f, 0.7f}, &sourceAgua_loop_vol, &agua_loop_posicion,
     Distances{3, 8, 250}},
    {"serpientes_loop", sourceSerpiente_loop, bufferSerpiente_loop, {0.8f, 0.8f}, &sourceSerpiente_loop_vol,
     &serpiente_loop_posicion, Distances{4, 6, 250}},
    {"escarabajos_loop", sourceEscarabajo_loop, bufferEscarabajo_loop, {1.0f, 1.0f}, &sourceEscarabajo_loop_vol,
     &escarabajo_loop_posicion, Distances{6, 6, 250}},
    {"antorcha_ardiendo_loop", sourceAntorcha, bufferAntorcha, {1.0f, 1.0f}, nullptr, &companiera_posicion,
     Distances{5, 1, 100}},
    {"antorcha_cargada_loop", sourceBinaural, bufferBinaural, {0.75f, 0.75f}, nullptr, nullptr, std::nullopt},
    {"talisman_brillo_loop", sourceBrillo, bufferBrillo, {1.0f, 1.0f}, nullptr, &talisman_position, std::nullopt},
    {"jungla_rio_loop", sourceZ2, bufferZ2, {0.5f, 0.5f}, nullptr, nullptr, std::nullopt},
};

// The row of `source` (nullptr for a source that plays no ambience loop).
constexpr const AmbienceLoop* ambience_loop(const NamedSource& source) {
    for (const AmbienceLoop& l : ambience_loops)
        if (&l.source == &source) return &l;
    return nullptr;
}
// The row whose clip is manifest id `id` (nullptr: not an ambience loop).
constexpr const AmbienceLoop* ambience_loop(std::string_view id) {
    for (const AmbienceLoop& l : ambience_loops)
        if (l.id == id) return &l;
    return nullptr;
}
// The start gain of `loop` in program `p` (1 for a source not in the table).
constexpr float start_gain(const NamedSource& loop, Programa p) {
    const AmbienceLoop* l = ambience_loop(loop);
    return l ? l->gain[p == Programa::qtechapter ? 1 : 0] : 1.0f;
}
// The start gain of the loop whose clip is manifest id `id`, in program `p`: the form
// for a constant expression, since a sanitizer build will not compare two globals'
// addresses at compile time.
constexpr float start_gain(std::string_view id, Programa p) {
    for (std::size_t i = 0; i < std::size(ambience_loops); ++i)
        if (std::string_view(ambience_loops[i].id) == id) return ambience_loops[i].gain[p == Programa::qtechapter ? 1 : 0];
    return 1.0f;
}
// The same in the program that runs.
inline float start_gain(const NamedSource& loop) { return start_gain(loop, programa); }
// The distances `loop` starts with (nullopt: the library's defaults, or not in the table).
constexpr std::optional<Distances> start_distances(const NamedSource& loop) {
    const AmbienceLoop* l = ambience_loop(loop);
    return l ? l->distances : std::nullopt;
}

}  // namespace darkwell
