// The game state that every thread shares: tuning settings, the positions of the
// hero and of every placed sound, story flags and counters, and the sound sources
// and buffers that more than one operation touches.
//
// Both programs build from the same sources; `programa` says which one is running
// and reset_state() gives every variable its start value for that program.
// Variables that cross threads are Relaxed<> atomics (vectors element by element);
// the rest are touched by one thread only, but are atomics too where that costs nothing.
#pragma once

#include <cstdint>

#include "core/clock.h"
#include "core/named_source.h"
#include "core/relaxed.h"

namespace darkwell {

enum class Programa { fullgame, qtechapter };

// A value that a thread sleeps on: every change of it moves the count of `What` on,
// so a thread waiting for it wakes at once instead of polling. Assignment is its one
// way to change (no +=, ++, store or exchange, no copying): a write that would not
// wake the sleepers does not compile.
template <class T, Change What>
class Waking {
public:
    constexpr Waking(T v = T{}) noexcept : v_(v) {}
    Waking(const Waking&) = delete;
    Waking& operator=(const Waking&) = delete;

    T load() const noexcept { return v_.load(); }
    operator T() const noexcept { return v_.load(); }
    Waking& operator=(T v) noexcept {
        if (v_.exchange(v) != v) notify_change(What);
        return *this;
    }

private:
    Relaxed<T> v_;
};
template <Change What>
using WakingFlag = Waking<bool, What>;
using HintFlag = WakingFlag<Change::hint_flags>;
// What the listener and the placed loops follow (Change::scene).
using SceneInt = Waking<int, Change::scene>;
using SceneFloat = Waking<float, Change::scene>;
using SceneFlag = WakingFlag<Change::scene>;

// A place that the listener or a placed sound follows (the hero's, a loop's, the
// companion's, the talisman's): read like a vec3, moved only through move_to and set,
// each of which moves the count of Change::scene on once, so the listener and the
// main loop never keep a stale place. Each element atomic on its own, as vec3.
class ScenePlace {
public:
    constexpr ScenePlace() noexcept = default;
    ScenePlace(const ScenePlace&) = delete;
    ScenePlace& operator=(const ScenePlace&) = delete;

    float operator[](int i) const noexcept { return v_[i]; }
    void copy_to(float out[3]) const noexcept { v_.copy_to(out); }
    // The form the audio layer places a source from.
    operator const vec3&() const noexcept { return v_; }

    // A new x and z, the height kept.
    void move_to(float x, float z) noexcept {
        v_[0] = x;
        v_[2] = z;
        notify_change(Change::scene);
    }
    void set(float x, float y, float z) noexcept {
        v_[0] = x;
        v_[1] = y;
        v_[2] = z;
        notify_change(Change::scene);
    }
    void set(const float in[3]) noexcept { set(in[0], in[1], in[2]); }

private:
    vec3 v_;
};

// Which program is running. Set once by the entry before any thread starts.
extern Programa programa;
inline bool es_qtechapter() { return programa == Programa::qtechapter; }

// Gives every variable below its start value for `p` (and lays nothing out:
// the stage is built by the start-up sequence). Called before main's start-up and by tests.
void reset_state(Programa p);

// ---- Settings -------------------------------------------------------------
extern SceneInt angulo;              // heading in whole degrees, 0..359; 90 faces -z
extern const float oyente_rapidez;       // cell size and step length (2.0)
extern const int oyente_tiempo_paso;     // time base of a step, ms (1000); also the bump pause
extern Relaxed<int> up_down;             // 1 forward, -1 backward
extern const int angulo_offset;          // fullgame: degrees per keyboard poll while turning
extern Relaxed<float> usar_teclado;      // keys act only while this is not 0.0
extern const int delay_teclado;          // keyboard poll period, ms (30)
extern const int delay_padre;            // main loop period, ms (10)
extern Relaxed<bool> draw;               // developer console view
extern const int num_fil_mapa;           // 18
extern const int num_col_mapa;           // 13

// ---- Positions and velocities (x right, y up, z toward the viewer) ---------
extern ScenePlace oyente_posicion;       // hero and listener
extern vec3 oyente_velocidad;
extern AtomicFloats<6> oyente_orientacion;  // at vector, then up vector
extern ScenePlace companiera_posicion;
extern vec3 companiera_velocidad;
extern vec3 companiera_posicion_inicio;
extern ScenePlace talisman_position;
extern vec3 serpiente4_velocidad;
extern ScenePlace serpiente_loop_posicion;
extern vec3 serpiente_loop_velocidad;
extern ScenePlace escarabajo_loop_posicion;
extern vec3 escarabajo_loop_velocidad;
extern ScenePlace agua_loop_posicion;
extern vec3 agua_loop_velocidad;

// ---- Ambient loop base volumes (gain in front of the hero; rear_cue_gain behind) --
// Every loop's start gain, rear cue and distances: core/loops.h.
// The rear cue: the factor on the gain of a placed loop once it lies behind the hero,
// 8 dB down. The head's own shadow under binaural rendering is small at some
// frequencies (the running water measured 5.5 dB front to back at half gain), so the
// cue is deeper than a halving: every placed sound is then at least 6 dB quieter
// straight behind than straight in front.
inline constexpr float rear_cue_gain = 0.4f;
extern SceneFloat sourceSerpiente_loop_vol;
extern SceneFloat sourceEscarabajo_loop_vol;
extern SceneFloat sourceAgua_loop_vol;

// ---- Story flags and counters ---------------------------------------------
extern HintFlag talisman;                // the hero carries the talisman
extern HintFlag aviso_antorcha;          // fullgame: the torch hints are on
extern Relaxed<int> state_aviso_antorcha;  // fullgame: 1 while a torch hint plays
extern Relaxed<bool> qte;                // the chase has begun
extern Relaxed<bool> activar_escena2;    // the way out is open
// A cell's story event holds the hero (its words and sounds play). Its start and end
// wake the scene's sleepers: the beacon sounds as soon as the hero is given back.
extern SceneFlag evento_en_curso;
extern Relaxed<bool> fuego;              // the snakes still guard their cells
extern Relaxed<int> activarCompaniera;   // torch episode progress: 0, 1, 2
extern Relaxed<int> cont_aviso_serp;
extern Relaxed<int> cont_aviso_escar;
extern Relaxed<int> cont_aviso_mens;
extern Relaxed<int> cont_aviso_esme;
extern Relaxed<int> cont_aviso_anto;
extern Relaxed<int> cont_aviso_serp2;
extern Relaxed<int> cont_aviso_serpiente;
extern Relaxed<int> cont_aviso_comp;
extern Relaxed<int> cont_aviso_talisman;
extern Relaxed<int> cont_recojer_talisman;
extern Relaxed<int> cont_cierre_puerta;
extern Relaxed<int> cont_col;            // which wall-bump clip comes next
extern Relaxed<int> flujo;               // chase steps done

// ---- Sound sources and buffers shared between operations ------------------
// Each source names the clip in use, reached only through the audio layer (see
// core/named_source.h); the buffer is the file's, shared by every clip of it.
extern NamedSource sourceStep, sourceImpacto, sourceSerpiente_loop, sourceEscarabajo_loop,
    sourceAgua_loop, sourceSer4, sourceEncender, sourceAntorcha, sourceBinaural, sourceBrillo,
    sourceZ2;
extern Relaxed<ALuint_t> bufferStep, bufferImpacto, bufferSerpiente_loop, bufferEscarabajo_loop,
    bufferAgua_loop, bufferSer4, bufferEncender, bufferAntorcha, bufferBinaural, bufferBrillo,
    bufferZ2;
// Every source above, in that order (reset_state forgets them; the way back to the
// menu hands their clips back first).
inline NamedSource* const state_sources[] = {&sourceStep,      &sourceImpacto,  &sourceSerpiente_loop,
                                                 &sourceEscarabajo_loop, &sourceAgua_loop, &sourceSer4,
                                                 &sourceEncender,  &sourceAntorcha, &sourceBinaural,
                                                 &sourceBrillo,    &sourceZ2};

// The hero's column and row as converted after the last completed step.
extern Relaxed<int> hero_map_position[2];

}  // namespace darkwell
