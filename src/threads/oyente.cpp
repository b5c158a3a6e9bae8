#include "threads/oyente.h"

#include <algorithm>
#include <cmath>
#include <iterator>

#include "audio/al_api.h"
#include "audio/clips.h"
#include "core/clock.h"
#include "core/state.h"
#include "settings/settings.h"

namespace darkwell {
namespace {

struct AmbientLoop {
    const NamedSource& source;
    const vec3& posicion;
    const Relaxed<float>& volumen;
};

void atenuar(const AmbientLoop& loop) {
    const float a = oyente_orientacion[0];
    const float b = oyente_orientacion[2];
    const float c = loop.posicion[0] - oyente_posicion[0];
    const float d = loop.posicion[2] - oyente_posicion[2];
    const float numerador = a * c + b * d;
    const float denominador = static_cast<float>(std::sqrt(static_cast<double>(a * a + b * b)) *
                                                 std::sqrt(static_cast<double>(c * c + d * d)));
    const float coseno = numerador / denominador;
    // Degrees with 3.14 as the divisor: every angle reads 0.05 % wide, so a loop at a
    // true 90 degrees is already behind. One within 0.09 degrees of straight behind
    // reads above 180: it is behind all the same (it kept its gain once, and a loop
    // straight behind the hero, the very place a player turns to check, told nothing).
    // Straight ahead (0) and the hero's own spot (not a number) keep their gain.
    const float angulo_loop = static_cast<float>(std::acos(static_cast<double>(coseno)) * 180.0 / 3.14);
    const float volumen = loop.volumen * loops_gain();  // the player's balance, dipped while she speaks
    // The loop's global is read under the pool's lock, never a source recycled meanwhile.
    if (angulo_loop > 0.0f && angulo_loop <= 90.0f) set_named_source_gain(loop.source, volumen);
    if (angulo_loop > 90.0f) set_named_source_gain(loop.source, volumen * rear_cue_gain);
}

// For each loop of fixed_gain_loops (in its order): the clip last given the balance
// (its count), at which level and with which rear cue.
struct Balanced {
    Relaxed<unsigned> clip;
    Relaxed<int> db;
    Relaxed<float> rear;
};
Balanced balanced[std::size(fixed_gain_loops)];

// The fixed-gain loops that stand at a place of the stage: the fire beside her and
// the talisman's shine. The carried torch stays where he took it, at his feet then,
// and the chase's river is around him: neither gets the rear cue.
float rear_of(const NamedSource& loop) {
    if (&loop == &sourceAntorcha) return rear_cue(companiera_posicion[0], companiera_posicion[2]);
    if (&loop == &sourceBrillo) return rear_cue(talisman_position[0], talisman_position[2]);
    return 1.0f;
}

}  // namespace

float rear_cue(float x, float z) {
    const double dx = x - oyente_posicion[0];
    const double dz = z - oyente_posicion[2];
    // Behind: the place lies on the far side of the line through his ears.
    const double ahead = dx * oyente_orientacion[0] + dz * oyente_orientacion[2];
    return ahead < -1e-6 * std::hypot(dx, dz) ? rear_cue_gain : 1.0f;
}

bool balance_loops() {
    bool set = false;
    const int db = loops_db();
    for (std::size_t i = 0; i < std::size(fixed_gain_loops); ++i) {
        const FixedGainLoop& loop = fixed_gain_loops[i];
        Balanced& done = balanced[i];
        const unsigned clip = loop.source.clips_started();
        if (clip == 0) done.clip = 0;  // a new game: every loop starts afresh
        const float rear = rear_of(loop.source);
        if (clip == 0 || (clip == done.clip && db == done.db && rear == done.rear)) continue;
        set_named_source_gain(loop.source, loop.gain * db_to_gain(db) * rear);
        done.clip = clip;
        done.db = db;
        done.rear = rear;
        set = true;
    }
    return set;
}

void update_orientation() {
    // The factor is 3.14159265, not a full-precision pi; the radian is kept as a float.
    const float radian = static_cast<float>(angulo.load() * 3.14159265 / 180.0);
    const float x = static_cast<float>(std::cos(static_cast<double>(radian)));
    const float z = static_cast<float>(-std::sin(static_cast<double>(radian)));
    // The main loop's rear attenuation reads the orientation: a new one wakes it.
    const bool turned = oyente_orientacion[0].exchange(x) != x;
    if ((oyente_orientacion[2].exchange(z) != z) || turned) notify_change(Change::scene);
}

void set_listener_from_hero() {
    float v[6];
    oyente_posicion.copy_to(v);
    al().listener_fv(alc::POSITION, v);
    oyente_velocidad.copy_to(v);
    al().listener_fv(alc::VELOCITY, v);
    oyente_orientacion.copy_to(v);
    al().listener_fv(alc::ORIENTATION, v);
}

bool listener_pass(ListenerHanded& last) {
    update_orientation();
    float now[9];
    oyente_orientacion.copy_to(now);
    oyente_posicion.copy_to(now + 6);
    const bool moved = !last.any || !std::equal(now, now + 9, last.values);
    if (moved) {
        al().listener_fv(alc::ORIENTATION, now);
        al().listener_fv(alc::POSITION, now + 6);
        // The footsteps go with the ear in the same pass: the main loop, woken by the
        // step's clip just before the hero began to move, may be in its period's sleep.
        place_named_source(sourceStep, oyente_posicion);
        std::copy(now, now + 9, last.values);
        last.any = true;
    }
    const bool balanced = balance_loops();
    return moved || balanced;
}

void listener_pass() {
    ListenerHanded fresh;
    listener_pass(fresh);
}

void thread_AUDIO(void*) {
    ListenerHanded last;
    for (;;) {
        // Read before the pass looks at anything: a change made during it is not missed.
        const unsigned seen = change_count(Change::scene);
        sleep_after_pass(listener_pass(last), listener_period_ms, Change::scene, seen);
    }
}

void atenuar_atras() {
    atenuar({sourceAgua_loop, agua_loop_posicion, sourceAgua_loop_vol});
    atenuar({sourceSerpiente_loop, serpiente_loop_posicion, sourceSerpiente_loop_vol});
    atenuar({sourceEscarabajo_loop, escarabajo_loop_posicion, sourceEscarabajo_loop_vol});
}

void acercar_companiera() {
    companiera_posicion[0] = (oyente_posicion[0] + companiera_posicion_inicio[0]) / 2.0f;
    companiera_posicion[2] = (oyente_posicion[2] + companiera_posicion_inicio[2]) / 2.0f;
    companiera_posicion[0] = (oyente_posicion[0] + companiera_posicion[0]) / 2.0f;
    companiera_posicion[2] = (oyente_posicion[2] + companiera_posicion[2]) / 2.0f;
    notify_change(Change::scene);
}

}  // namespace darkwell
