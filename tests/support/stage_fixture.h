// A fresh game with the stage laid out, the cell events recorded instead of run,
// and standard output captured.
#pragma once

#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "game_fixture.h"
#include "map/mapa.h"
#include "map/movimiento.h"
#include "placement/placement.h"
#include "story/companiera.h"
#include "threads/oyente.h"

namespace darkwell::test {

// Every cell event a step ran, with where the hero stood and when.
struct EventoVisto {
    celda casilla;
    float x, z;
    std::int64_t t;
};

inline std::vector<EventoVisto>& eventos_vistos() {
    static std::vector<EventoVisto> v;
    return v;
}

inline int recorder(celda c) {
    eventos_vistos().push_back({c, oyente_posicion[0], oyente_posicion[2], game_clock().now_ms()});
    return 0;
}

class StageTest : public GameTest {
protected:
    void SetUp() override {
        GameTest::SetUp();
        setExplorationStage();
        fake_al.default_length_ms = 700;
        eventos_vistos().clear();
        set_cell_event(&recorder);
        old_buf_ = std::cout.rdbuf(out_.rdbuf());
    }
    void TearDown() override {
        std::cout.rdbuf(old_buf_);
        set_cell_event(&accion_casilla);
        GameTest::TearDown();
    }

    // Everything written to standard output so far; empties the capture.
    std::string output() {
        std::string s = out_.str();
        out_.str("");
        return s;
    }

    // Puts the hero on the centre of (row, column), facing `heading`, with the
    // forward vector as the listener thread would have made it.
    void place_hero(int row, int column, int heading) {
        oyente_posicion.move_to(column * 2.0f + 1.0f, row * 2.0f + 1.0f);
        angulo = heading;
        update_orientation();
    }

    void step(int direction) {
        up_down = direction;
        usar_teclado = 0.0f;
        mover();
    }

    int hero_row() const { return openalToMap(oyente_posicion[2]); }
    int hero_col() const { return openalToMap(oyente_posicion[0]); }

    static constexpr const char* kClear = "\x1b[H\x1b[2J";

private:
    std::ostringstream out_;
    std::streambuf* old_buf_ = nullptr;
};

}  // namespace darkwell::test
