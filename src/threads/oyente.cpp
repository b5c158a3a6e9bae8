// The listener thread and its pass (see threads/oyente.h).
#include "threads/oyente.h"

#include <algorithm>
#include <cmath>
#include <iterator>

#include "audio/al_api.h"
#include "audio/clips.h"
#include "core/clock.h"
#include "core/loops.h"
#include "core/state.h"
#include "placement/placement.h"
#include "settings/settings.h"

namespace darkwell {
namespace {

// For each loop of ambience_loops (in its order; only the fixed-gain ones are used):
// the clip last given the balance (its count), at which level and with which rear cue.
struct Balanced {
    Relaxed<unsigned> clip;
    Relaxed<int> db;
    Relaxed<float> rear;
};
Balanced balanced[std::size(ambience_loops)];

// The rear cue of a fixed-gain loop that stands at a place of the stage (the fire
// beside her, the talisman's shine); 1 for one at his feet or around him.
float rear_of(const AmbienceLoop& loop) {
    if (!loop.rear_cue_from) return 1.0f;
    const ScenePlace& at = *loop.rear_cue_from;
    return rear_cue(at[0], at[2]);
}

}  // namespace

bool balance_loops() {
    bool set = false;
    const int db = loops_db();
    for (std::size_t i = 0; i < std::size(ambience_loops); ++i) {
        const AmbienceLoop& loop = ambience_loops[i];
        if (loop.volume) continue;  // the main loop sets these (atenuar_atras)
        Balanced& done = balanced[i];
        const unsigned clip = loop.source.clips_started();
        if (clip == 0) done.clip = 0;  // a new game: every loop starts afresh
        const float rear = rear_of(loop);
        if (clip == 0 || (clip == done.clip && db == done.db && rear == done.rear)) continue;
        set_named_source_gain(loop.source, start_gain(loop.source) * db_to_gain(db) * rear);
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

void thread_AUDIO() {
    ListenerHanded last;
    for (;;) {
        // Read before the pass looks at anything: a change made during it is not missed.
        const unsigned seen = change_count(Change::scene);
        sleep_after_pass(listener_pass(last), listener_period_ms, Change::scene, seen);
    }
}

}  // namespace darkwell
