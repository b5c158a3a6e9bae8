// The exploration stage: an 18 x 13 grid of square cells over the x-z plane of the
// sound scene, the conversion between scene coordinates and grid indices, and the
// developer's console view of the map.
#pragma once

#include "core/relaxed.h"

namespace darkwell {

// Cell type codes.
enum TipoCelda : int {
    SUELO = 0,            // open floor
    PARED = 1,            // wall
    AVISO_SERPIENTE = 2,  // snake warning
    TALISMAN = 3,
    SERPIENTE = 4,
    HACER_ANTORCHA = 5,   // torch making
    ESCARABAJOS = 6,      // beetle floor
    ESMERALDA = 7,        // emerald beetle
    CAMINO_ERRADO = 8,    // wrong way
    ENTREGA_ANTORCHA = 9, // torch hand-over
    AGUA = 10,            // water, the way out
    PALANCA = 11,         // lever and door
};

// A cell as a plain value: what the step hands to the story events.
struct celda {
    bool touch = false;  // true: the hero cannot enter
    int tipo = 0;
    float x = 0.0f;      // centre in scene coordinates
    float z = 0.0f;
    float radio = 0.0f;  // half-width of the square that counts as inside
};

// A cell of the shared grid: each field atomic, since the hint thread widens a
// radius while the keyboard thread scans and the story events rewrite cells.
struct CeldaCompartida {
    Relaxed<bool> touch;
    Relaxed<int> tipo;
    Relaxed<float> x;
    Relaxed<float> z;
    Relaxed<float> radio;

    celda copia() const { return {touch, tipo, x, z, radio}; }
};

// The five snake-warning cells (row, column) around the snakes' nest: laid out
// solid, opened by the torch hand-over.
inline constexpr int CELDAS_AVISO_SERPIENTE[5][2] = {{6, 1}, {7, 2}, {8, 3}, {9, 2}, {10, 1}};
inline bool es_aviso_serpiente(int fila, int columna) {
    for (const auto& c : CELDAS_AVISO_SERPIENTE)
        if (c[0] == fila && c[1] == columna) return true;
    return false;
}

inline constexpr int FILAS = 18;
inline constexpr int COLUMNAS = 13;
extern CeldaCompartida mapa[FILAS][COLUMNAS];

void iniciar_mapa();
void setExplorationStage();
void setMainFourWalls();

// Index of one scene coordinate: (c - 1) / oyente_rapidez truncated toward zero.
int openalToMap(float f);
// Stores the hero's column (from x) and row (from z) in hero_map_position.
void openalToMap(float x, float z);

// Where the place (x, z) lies from a hero at (hero_x, hero_z) facing `heading`: in his
// own cell, or the 45-degree sector from straight ahead (0; 2 his right, -2 his left,
// 4 and -4 behind) and the whole steps to it (at least 1). What O and G both say.
struct Bearing {
    bool same_cell;
    int sector;
    int steps;
};
Bearing bearing_to(int heading, float hero_x, float hero_z, float x, float z);

// Prints the grid, one character a cell, with H for the hero and O for the
// companion (18 lines of 13 characters). Prints nothing in qtechapter.
void drawMap();

// Clears the terminal with its escape sequence (no command interpreter runs), only
// while the debug view is on and standard output is a terminal.
void limpiar_consola();

}  // namespace darkwell
