// The rear-cue rule and the main loop's rear attenuation (see placement/placement.h).
#include "placement/placement.h"

#include <cmath>

#include "audio/clips.h"
#include "core/loops.h"
#include "core/state.h"
#include "settings/settings.h"

namespace darkwell {
namespace {

Side side_of_hero(float x, float z) {
    return side_of(oyente_orientacion[0], oyente_orientacion[2], x - oyente_posicion[0], z - oyente_posicion[2]);
}

}  // namespace

Side side_of(float ax, float az, float dx, float dz) {
    const float numerador = ax * dx + az * dz;
    const float denominador = static_cast<float>(std::sqrt(static_cast<double>(ax * ax + az * az)) *
                                                 std::sqrt(static_cast<double>(dx * dx + dz * dz)));
    const float coseno = numerador / denominador;
    const float angulo = static_cast<float>(std::acos(static_cast<double>(coseno)) * 180.0 / 3.14);
    if (std::isnan(angulo)) return Side::here;
    if (angulo == 0.0f) return Side::ahead;
    if (numerador == 0.0f || angulo <= 90.0f) return Side::front;
    return Side::behind;
}

float rear_cue(float x, float z) { return side_of_hero(x, z) == Side::behind ? rear_cue_gain : 1.0f; }

void atenuar_atras() {
    for (const AmbienceLoop& loop : ambience_loops) {
        if (!loop.volume) continue;  // the listener balances the fixed-gain loops
        const ScenePlace& at = *loop.rear_cue_from;
        const Side side = side_of_hero(at[0], at[2]);
        if (side == Side::ahead || side == Side::here) continue;
        const float volumen = *loop.volume * loops_gain();  // the player's balance, dipped while she speaks
        // The loop's global is read under the pool's lock, never a source recycled meanwhile.
        set_named_source_gain(loop.source, side == Side::behind ? volumen * rear_cue_gain : volumen);
    }
}

}  // namespace darkwell
