// The companion's cell and her move toward the hero (see story/companiera.h).
#include "story/companiera.h"

#include "core/state.h"

namespace darkwell {

// Looked up from her current position on each call, so moving her can change the cell.
CeldaCompartida* companion_cell() {
    const int row = openalToMap(companiera_posicion[2]);
    const int col = openalToMap(companiera_posicion[0]);
    if (row < 0 || row >= num_fil_mapa || col < 0 || col >= num_col_mapa) return nullptr;
    return &mapa[row][col];
}

// torch_handover_event raises the counter from 1 to 2 before it narrows the cell; the other order
// would leave the cell wide.
bool torch_handed_over() { return activarCompaniera >= 2; }

// With oyente_rapidez at 10, the wide radius is 15 and the normal one 5.
float companion_cell_wide_radius() { return oyente_rapidez + 5.0f; }
float companion_cell_normal_radius() { return oyente_rapidez / 2.0f; }

void widen_companion_cell() {
    CeldaCompartida* c = companion_cell();
    if (c == nullptr || torch_handed_over()) return;
    c->radio = companion_cell_wide_radius();
}

void narrow_companion_cell_after_handover() {
    CeldaCompartida* c = companion_cell();
    if (c == nullptr || !torch_handed_over()) return;
    if (c->radio != companion_cell_normal_radius()) c->radio = companion_cell_normal_radius();
}

void acercar_companiera() {
    // With the hero at 0 and her start at 8, x is 4 and she lands at 2; measured from her start,
    // so repeated calls do not creep closer.
    const float x = (oyente_posicion[0] + companiera_posicion_inicio[0]) / 2.0f;
    const float z = (oyente_posicion[2] + companiera_posicion_inicio[2]) / 2.0f;
    companiera_posicion.move_to((oyente_posicion[0] + x) / 2.0f, (oyente_posicion[2] + z) / 2.0f);
}

}  // namespace darkwell
