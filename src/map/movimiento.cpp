#include "map/movimiento.h"

#include <atomic>
#include <cmath>
#include <iostream>

#include "audio/al_api.h"
#include "audio/clips.h"
#include "clip_table.h"
#include "core/clock.h"
#include "core/state.h"

namespace darkwell {
namespace {

std::atomic<CellEvent> cell_event{nullptr};

int run_cell_event(celda casilla) {
    const CellEvent event = cell_event.load(std::memory_order_relaxed);
    return event ? event(casilla) : 0;
}

// The point one step ahead of the hero (behind, when up_down is -1), along `eje`.
// For any other up_down the point is the hero's own position.
void punto_delante(const StepAxis& eje, float& x, float& z) {
    x = oyente_posicion[0];
    z = oyente_posicion[2];
    if (up_down == 1) {
        x += eje.x_discreto * oyente_rapidez;
        z += eje.z_discreto * oyente_rapidez;
    } else if (up_down == -1) {
        x -= eje.x_discreto * oyente_rapidez;
        z -= eje.z_discreto * oyente_rapidez;
    }
}

// Whether a point lies in a wall cell, by its grid indices, or off the grid. The
// square scan alone would let the hero through the walls that the water cell's wide
// square covers, and out of the stage where no square holds the point.
bool pared_o_fuera(float x, float z) {
    const int fila = openalToMap(z);
    const int columna = openalToMap(x);
    if (fila < 0 || fila >= num_fil_mapa || columna < 0 || columna >= num_col_mapa) return true;
    return mapa[fila][columna].tipo == PARED;
}

void footstep_clip(bool audible) {
    ClipSettings c = placed(oyente_posicion, oyente_velocidad, 0.5f);
    // On beetle floor the step is prepared but silent: the cell's event makes the sound.
    c.play = audible;
    startClip(clip::pasos, c, sourceStep, bufferStep);
}

// Glides the hero one cell along the step axis in n sub-steps of 10 * n ms each.
// Each sub-step follows the forward vector as it is then; the last one sets the
// position to the start plus exactly one cell along `eje`, so that float sums of
// sub-steps never leave the hero a few millionths off the cell centre.
void deslizar(const StepAxis& eje) {
    float destino_x, destino_z;
    punto_delante(eje, destino_x, destino_z);
    const int n = oyente_tiempo_paso / 100;
    for (int k = 1; k <= n; ++k) {
        // Each sub-step moves the hero (and wakes the listener, which follows it).
        if (k == n) {
            oyente_posicion.move_to(destino_x, destino_z);
        } else {
            const StepAxis ahora = step_axis();
            const float dx = ahora.x_discreto * oyente_rapidez / n;
            const float dz = ahora.z_discreto * oyente_rapidez / n;
            if (up_down == 1) {
                oyente_posicion.move_to(oyente_posicion[0] + dx, oyente_posicion[2] + dz);
            } else if (up_down == -1) {
                oyente_posicion.move_to(oyente_posicion[0] - dx, oyente_posicion[2] - dz);
            }
        }
        dormir(10 * n);
    }
}

// The first cell, in scan order, whose square holds the point (log_x, log_z); an
// all-zero cell when none does.
celda buscar_celda(float log_x, float log_z) {
    celda casilla{false, 0, 0.0f, 0.0f, 0.0f};
    for (int i = 0; i < num_fil_mapa; ++i) {
        for (int j = 0; j < num_col_mapa; ++j) {
            const CeldaCompartida& c = mapa[i][j];
            const float dif_x = std::fabs(log_x - c.x);
            const float dif_z = std::fabs(log_z - c.z);
            const float radio = c.radio;
            if (radio >= dif_x && radio >= dif_z) {
                if (draw) std::cout << "Colision en la celda: " << i << "," << j << std::endl;
                return c.copia();
            }
        }
    }
    return casilla;
}

}  // namespace

void set_cell_event(CellEvent event) {
    cell_event.store(event, std::memory_order_relaxed);
}

StepAxis step_axis() {
    const float fx = oyente_orientacion[0];
    const float fz = oyente_orientacion[2];
    StepAxis eje;
    if (std::fabs(fx) >= std::fabs(fz))
        eje.x_discreto = fx >= 0 ? 1 : -1;
    else
        eje.z_discreto = fz >= 0 ? 1 : -1;
    return eje;
}

celda detect_colis_celda() {
    float log_x, log_z;
    punto_delante(step_axis(), log_x, log_z);
    return buscar_celda(log_x, log_z);
}

void mover() {
    if (es_qtechapter()) return;
    if (qte) return;

    // One axis for the lookup and the walk, so the hero walks to the cell looked up.
    const StepAxis eje = step_axis();
    float delante_x, delante_z;
    punto_delante(eje, delante_x, delante_z);
    const celda casilla = buscar_celda(delante_x, delante_z);
    const bool pared = pared_o_fuera(delante_x, delante_z);

    if (!casilla.touch && !pared) {
        if (draw) std::cout << "PASO ADELANTE NO TOUCH" << std::endl;
        footstep_clip(casilla.tipo != ESCARABAJOS);
        deslizar(eje);
        openalToMap(oyente_posicion[0], oyente_posicion[2]);
        run_cell_event(casilla);
        usar_teclado = 1.0f;
        return;
    }

    if (pared || casilla.tipo != AVISO_SERPIENTE) {
        colision();
        dormir(oyente_tiempo_paso);
    } else {
        run_cell_event(casilla);
    }
    if (draw) std::cout << "TOUCH" << std::endl;
    usar_teclado = 1.0f;
}

void colision() {
    ++cont_col;
    if (draw) std::cout << "en funcion colision" << std::endl;
    const char* file = clip::choque_pared_1;
    switch (cont_col) {
        case 1: file = clip::choque_pared_1; break;
        case 2: file = clip::choque_pared_2; break;
        case 3: file = clip::choque_pared_3; break;
        case 4:
            cont_col = 0;
            file = clip::choque_pared_4;
            break;
        default: break;
    }
    ClipSettings c;
    c.velocity = &oyente_velocidad;
    c.gain = 1.0f;
    c.looping = false;
    startClip(file, c, sourceImpacto, bufferImpacto);
}

}  // namespace darkwell
