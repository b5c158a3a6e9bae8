#include "guide/objetivo.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <iterator>

#include "clip_table.h"
#include "core/state.h"
#include "controls/orientation.h"
#include "map/mapa.h"
#include "map/movimiento.h"

namespace darkwell {
namespace {

// A cell's centre in scene coordinates (cells are oyente_rapidez wide, centres at 1, 3, 5, ...).
Objetivo en_celda(Meta meta, int fila, int columna) {
    return {meta, columna * oyente_rapidez + 1.0f, fila * oyente_rapidez + 1.0f};
}

// The hero's column, kept off the border walls.
int columna_del_heroe() {
    return std::clamp(openalToMap(oyente_posicion[0]), 1, COLUMNAS - 2);
}

// The cells the goals stand on: the emerald beetle, the torch's row, the snakes'
// cell reached from the open warning cell east of it, the lever where they came in.
constexpr int fila_esmeralda = 1, columna_esmeralda = 10;
constexpr int fila_antorcha = 4;
constexpr int fila_nido = 8, columna_nido = 2;
constexpr int fila_palanca = 13, columna_puerta = 6;
constexpr int fila_agua = 15, columna_agua = 11;

// The legs' words, one clip per count (beyond the last, the last: the stage is 18
// rows, so no leg inside it is longer).
constexpr const char* legs_ahead[] = {
    clip::leg_ahead_1,  clip::leg_ahead_2,  clip::leg_ahead_3,  clip::leg_ahead_4,  clip::leg_ahead_5,
    clip::leg_ahead_6,  clip::leg_ahead_7,  clip::leg_ahead_8,  clip::leg_ahead_9,  clip::leg_ahead_10,
    clip::leg_ahead_11, clip::leg_ahead_12, clip::leg_ahead_13, clip::leg_ahead_14, clip::leg_ahead_15,
    clip::leg_ahead_16, clip::leg_ahead_17,
};
constexpr const char* legs_behind[] = {
    clip::leg_behind_1,  clip::leg_behind_2,  clip::leg_behind_3,  clip::leg_behind_4,  clip::leg_behind_5,
    clip::leg_behind_6,  clip::leg_behind_7,  clip::leg_behind_8,  clip::leg_behind_9,  clip::leg_behind_10,
    clip::leg_behind_11, clip::leg_behind_12, clip::leg_behind_13, clip::leg_behind_14, clip::leg_behind_15,
    clip::leg_behind_16, clip::leg_behind_17,
};
constexpr const char* legs_then_right[] = {
    clip::leg_then_right_1,  clip::leg_then_right_2,  clip::leg_then_right_3,  clip::leg_then_right_4,
    clip::leg_then_right_5,  clip::leg_then_right_6,  clip::leg_then_right_7,  clip::leg_then_right_8,
    clip::leg_then_right_9,  clip::leg_then_right_10, clip::leg_then_right_11, clip::leg_then_right_12,
    clip::leg_then_right_13, clip::leg_then_right_14, clip::leg_then_right_15, clip::leg_then_right_16,
    clip::leg_then_right_17,
};
constexpr const char* legs_then_left[] = {
    clip::leg_then_left_1,  clip::leg_then_left_2,  clip::leg_then_left_3,  clip::leg_then_left_4,
    clip::leg_then_left_5,  clip::leg_then_left_6,  clip::leg_then_left_7,  clip::leg_then_left_8,
    clip::leg_then_left_9,  clip::leg_then_left_10, clip::leg_then_left_11, clip::leg_then_left_12,
    clip::leg_then_left_13, clip::leg_then_left_14, clip::leg_then_left_15, clip::leg_then_left_16,
    clip::leg_then_left_17,
};

template <std::size_t N>
const char* leg(const char* const (&clips)[N], int cells) {
    return clips[std::clamp<int>(std::abs(cells), 1, static_cast<int>(N)) - 1];
}

// The cell a coordinate lies in (cell centres at 1, 3, 5, ...), rounded to the nearest.
long nearest_cell(float v) { return std::lround((static_cast<double>(v) - 1.0) / oyente_rapidez); }

}  // namespace

// The table: each row tests the story's flags as the events leave them, in the story's order.
Objetivo objetivo_actual() {
    if (es_qtechapter() || qte) return {};
    if (cont_aviso_esme == 0) return en_celda(Meta::escarabajos, fila_esmeralda, columna_esmeralda);
    if (cont_aviso_anto == 1) return en_celda(Meta::antorcha, fila_antorcha, columna_del_heroe());
    if (activarCompaniera < 2) return {Meta::companiera, companiera_posicion[0], companiera_posicion[2]};
    if (cont_aviso_talisman == 0) return en_celda(Meta::serpientes, fila_nido, columna_nido);
    if (cont_recojer_talisman == 0) return {Meta::talisman, talisman_position[0], talisman_position[2]};
    if (cont_cierre_puerta == 0) return en_celda(Meta::palanca, fila_palanca, columna_puerta);
    return en_celda(Meta::agua, fila_agua, columna_agua);
}

const char* goal_name_clip(Meta meta) {
    switch (meta) {
        case Meta::escarabajos: return clip::goal_beetles;
        case Meta::antorcha: return clip::goal_torch;
        case Meta::companiera: return clip::goal_companion;
        case Meta::serpientes: return clip::goal_snakes;
        case Meta::talisman: return clip::goal_talisman;
        case Meta::palanca: return clip::goal_lever;
        case Meta::agua: return clip::goal_water;
        case Meta::ninguna: break;
    }
    return nullptr;
}

GoalLegs goal_legs(const StepAxis& axis, float hero_x, float hero_z, float x, float z) {
    const long columns = nearest_cell(x) - nearest_cell(hero_x);
    const long rows = nearest_cell(z) - nearest_cell(hero_z);
    // His right hand points a quarter turn clockwise from the axis: (-z, x) in x and z.
    const long ahead = columns * axis.x_discreto + rows * axis.z_discreto;
    const long right = -columns * axis.z_discreto + rows * axis.x_discreto;
    return {static_cast<int>(ahead), static_cast<int>(right)};
}

std::vector<const char*> goal_place_clips(const GoalLegs& legs) {
    const int ahead = legs.ahead, right = legs.right;
    if (ahead == 0 && right == 0) return {clip::way_here};
    if (right == 0) return {ahead > 0 ? clip::way_ahead : clip::way_behind, steps_away_clip(std::abs(ahead))};
    if (ahead == 0) return {right > 0 ? clip::way_right : clip::way_left, steps_away_clip(std::abs(right))};
    return {ahead > 0 ? leg(legs_ahead, ahead) : leg(legs_behind, ahead),
            right > 0 ? leg(legs_then_right, right) : leg(legs_then_left, right)};
}

}  // namespace darkwell
