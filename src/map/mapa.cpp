#include "map/mapa.h"

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <iostream>
#include <utility>

#include "core/state.h"

namespace darkwell {

CeldaCompartida mapa[FILAS][COLUMNAS];

namespace {

void reset_cell(int i, int j) {
    CeldaCompartida& c = mapa[i][j];
    c.touch = false;
    c.tipo = SUELO;
    c.z = i * oyente_rapidez + 1.0f;
    c.x = j * oyente_rapidez + 1.0f;
    c.radio = oyente_rapidez / 2.0f;
}

void make_wall(int i, int j) {
    mapa[i][j].touch = true;
    mapa[i][j].tipo = PARED;
}

bool is_one_of(int i, int j, std::initializer_list<std::pair<int, int>> cells) {
    for (auto [r, c] : cells)
        if (r == i && c == j) return true;
    return false;
}

}  // namespace

void iniciar_mapa() {
    for (int i = 0; i < num_fil_mapa; ++i)
        for (int j = 0; j < num_col_mapa; ++j) reset_cell(i, j);
}

// Closes the border. Writes nothing outside the grid: the stage is played closed.
void setMainFourWalls() {
    for (int j = 0; j < num_col_mapa; ++j) make_wall(0, j);
    for (int j = 0; j < num_col_mapa; ++j) make_wall(num_fil_mapa - 1, j);
    for (int i = 0; i < num_fil_mapa; ++i) make_wall(i, 0);
    for (int i = 0; i < num_fil_mapa; ++i) make_wall(i, num_col_mapa - 1);
}

void setExplorationStage() {
    for (int i = 0; i < num_fil_mapa; ++i) {
        for (int j = 0; j < num_col_mapa; ++j) {
            reset_cell(i, j);
            CeldaCompartida& c = mapa[i][j];
            if (es_aviso_serpiente(i, j)) {
                c.touch = true;
                c.tipo = AVISO_SERPIENTE;
            }
            if (is_one_of(i, j, {{7, 1}, {9, 1}, {8, 2}})) {
                c.tipo = SERPIENTE;
                c.touch = true;
            }
            if (i == 4) c.tipo = HACER_ANTORCHA;
            if (i == 1 && j == 10) c.tipo = ESMERALDA;
            if (i == 8 && j == 1) {
                c.tipo = TALISMAN;
                c.touch = false;
            }
        }
        setMainFourWalls();
    }
    mapa[15][1].tipo = CAMINO_ERRADO;
    mapa[15][1].touch = false;
    mapa[15][11].tipo = AGUA;
    mapa[15][11].touch = false;
    mapa[15][11].radio = oyente_rapidez + 3.0f;
    for (int j = 1; j < num_col_mapa - 1; ++j) {
        mapa[13][j].tipo = PALANCA;
        mapa[13][j].touch = false;
    }
    mapa[13][8].tipo = ENTREGA_ANTORCHA;
}

// The quotient is formed in double precision: in single precision a coordinate a
// hair above -1.0 rounds to -2.0 before the division and lands in index -1.
int openalToMap(float f) {
    int result = static_cast<int>((static_cast<double>(f) - 1.0) / oyente_rapidez);
    return result;
}

void openalToMap(float x, float z) {
    hero_map_position[0] = openalToMap(x);
    hero_map_position[1] = openalToMap(z);
}

namespace {

char cell_char(int tipo) {
    switch (tipo) {
        case PARED: return '#';
        case AVISO_SERPIENTE: return 'D';
        case TALISMAN: return 'T';
        case SERPIENTE: return 'S';
        case HACER_ANTORCHA: return 'd';
        case ESCARABAJOS: return 'e';
        case ESMERALDA: return 'E';
        case CAMINO_ERRADO: return 'x';
        case AGUA: return '*';
        default: return ' ';
    }
}

}  // namespace

void drawMap() {
    const bool silent = es_qtechapter();  // the view stays blank in the chase chapter
    const int hero_row = openalToMap(oyente_posicion[2]);
    const int hero_col = openalToMap(oyente_posicion[0]);
    const int comp_row = openalToMap(companiera_posicion[2]);
    const int comp_col = openalToMap(companiera_posicion[0]);
    for (int i = 0; i < num_fil_mapa; ++i) {
        for (int j = 0; j < num_col_mapa; ++j) {
            char ch;
            if (hero_row == i && hero_col == j)
                ch = 'H';
            else if (comp_row == i && comp_col == j)
                ch = 'O';
            else
                ch = cell_char(mapa[i][j].tipo);
            if (!silent) std::cout << ch;
        }
        if (!silent) std::cout << '\n';
    }
    if (!silent) std::cout.flush();
}

void limpiar_consola() {
    // Only for the map view on a terminal: anything else on the screen (captions, a
    // start-up warning, what a screen reader or braille display shows) stays.
    if (!draw || !isatty(STDOUT_FILENO)) return;
    // The terminal's own sequence: home the cursor, clear the screen. No command
    // interpreter is started for it.
    std::cout << "\x1b[H\x1b[2J" << std::flush;
}

namespace {

// The cell a coordinate lies in (cell centres are at 1, 3, 5, ...), rounded to the nearest.
long nearest_cell(float v) { return std::lround((static_cast<double>(v) - 1.0) / oyente_rapidez); }

}  // namespace

Bearing bearing_to(int heading, float hero_x, float hero_z, float x, float z) {
    if (nearest_cell(hero_x) == nearest_cell(x) && nearest_cell(hero_z) == nearest_cell(z)) return {true, 0, 0};
    constexpr double degrees = 180.0 / 3.14159265358979323846;
    const double dx = x - hero_x, dz = z - hero_z;
    const double h = heading / degrees;
    // The hero faces (cos h, -sin h) in x and z; his right hand points (sin h, cos h).
    const double ahead = dx * std::cos(h) - dz * std::sin(h);
    const double right = dx * std::sin(h) + dz * std::cos(h);
    const long sector = std::lround(std::atan2(right, ahead) * degrees / 45.0);
    const long steps = std::lround(std::hypot(dx, dz) / oyente_rapidez);
    return {false, static_cast<int>(sector), static_cast<int>(std::max<long>(steps, 1))};
}

}  // namespace darkwell
