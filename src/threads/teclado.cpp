#include "threads/teclado.h"

#include <atomic>
#include <iostream>

#include "core/clock.h"
#include "core/state.h"
#include "input/keys.h"
#include "map/mapa.h"
#include "map/movimiento.h"

namespace darkwell {
namespace {

std::atomic<TurnHook> turn_hook{nullptr};
// Whether D was down at the previous pass: the view flips once a press, not at every
// pass while the key is held.
std::atomic<bool> d_was_down{false};

void turned(int from, int direction) {
    if (TurnHook hook = turn_hook.load(std::memory_order_relaxed)) hook(from, angulo, direction);
}

// Degrees per pass while a turn key is held; qtechapter turns by a fixed 2.
int paso_de_giro() { return es_qtechapter() ? 2 : angulo_offset; }

void paso(int sentido) {
    up_down = sentido;
    usar_teclado = 0.0f;
    mover();
    limpiar_consola();
    if (draw) {
        drawMap();
        std::cout << "En el mapa soy " << hero_map_position[1].load() << ","
                  << hero_map_position[0].load() << std::endl;
    }
}

void linea_de_posicion() {
    limpiar_consola();
    if (!draw) return;
    drawMap();
    std::cout << "ang: " << angulo.load() << ", x: " << oyente_orientacion[0].load()
              << ", z: " << oyente_orientacion[2].load() << "| pos " << " x: "
              << oyente_posicion[0] << ", z: " << oyente_posicion[2]
              << " heroe: " << hero_map_position[0].load() << "," << hero_map_position[1].load()
              << std::endl;
}

}  // namespace

void keyboard_pass() {
    if (usar_teclado == 0.0f) return;
    // The two wraps are not mirror images: a right turn never rests on 0 and a left
    // turn never rests on 359.
    if (key[KEY_RIGHT] != 0) {
        const int from = angulo;
        angulo = angulo - paso_de_giro();
        if (angulo <= 0) angulo = 359;
        turned(from, -1);
    }
    if (key[KEY_LEFT] != 0) {
        const int from = angulo;
        angulo = angulo + paso_de_giro();
        if (angulo > 358) angulo = 0;
        turned(from, +1);
    }
    if (key[KEY_UP] != 0) paso(1);
    if (key[KEY_DOWN] != 0) paso(-1);
    if (key[KEY_H] != 0) linea_de_posicion();
    const bool d_down = key[KEY_D] != 0;
    const bool d_pressed = d_down && !d_was_down.load(std::memory_order_relaxed);
    d_was_down.store(d_down, std::memory_order_relaxed);
    if (d_pressed) {
        if (draw) {
            draw = false;
            limpiar_consola();
        } else {
            draw = true;
            drawMap();
            dormir(10);
        }
    }
}

void set_turn_hook(TurnHook hook) { turn_hook.store(hook, std::memory_order_relaxed); }

bool keys_held() {
    for (int k : {KEY_RIGHT, KEY_LEFT, KEY_UP, KEY_DOWN, KEY_H})
        if (key[k] != 0) return true;
    return false;
}

void thread_TECLADO() {
    if (draw) std::cout << "En teclado" << std::endl;
    // A held key acts once a period, as ever; with none held the thread sleeps until a
    // key goes down or up, and a press is seen at once.
    unsigned seen = change_count(Change::keys);
    bool held = true;
    while (key[KEY_ESC] == 0) {
        sleep_after_pass(held, delay_teclado, Change::keys, seen);
        seen = change_count(Change::keys);  // before the pass reads a key
        keyboard_pass();
        held = keys_held();
    }
}

}  // namespace darkwell
