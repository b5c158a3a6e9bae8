#include "guide/objetivo.h"

#include <algorithm>
#include <cmath>
#include <iterator>

#include "clip_table.h"
#include "core/state.h"
#include "map/mapa.h"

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

constexpr const char* ways[9] = {
    clip::way_behind, clip::way_behind_left, clip::way_left, clip::way_ahead_left, clip::way_ahead,
    clip::way_ahead_right, clip::way_right, clip::way_behind_right, clip::way_behind,
};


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

GoalPlace goal_place(int heading, float hero_x, float hero_z, float x, float z) {
    const Bearing b = bearing_to(heading, hero_x, hero_z, x, z);
    if (b.same_cell) return {clip::way_here, 0};
    return {ways[b.sector + 4], b.steps};
}

}  // namespace darkwell
