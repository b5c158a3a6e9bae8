// A fresh exploration stage for each case: the grid laid out, the ambient loops and
// the footstep and bump sources playing on the recording sound library, and every
// clip loadable with a known length.
#pragma once

#include <array>
#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

#include "game_fixture.h"
#include "story/eventos.h"

namespace darkwell::test {

inline constexpr std::int64_t kClipMs = 300;  // every clip's length, unless a case says otherwise

// Everything the events may change: flags, counters, base volumes and the grid.
struct StorySnapshot {
    std::vector<int> values;
    std::vector<float> floats;
    std::vector<std::array<int, 2>> grid;  // tipo, touch of every cell
    bool operator==(const StorySnapshot&) const = default;
};

inline StorySnapshot snapshot() {
    StorySnapshot s;
    for (const Relaxed<int>* c :
         {&cont_aviso_serp, &cont_aviso_escar, &cont_aviso_mens, &cont_aviso_esme, &cont_aviso_anto,
          &cont_aviso_serp2, &cont_aviso_serpiente, &cont_aviso_comp, &cont_aviso_talisman,
          &cont_recojer_talisman, &cont_cierre_puerta, &activarCompaniera, &state_aviso_antorcha})
        s.values.push_back(c->load());
    for (bool f : {talisman.load(), aviso_antorcha.load(), qte.load(), activar_escena2.load(), fuego.load()})
        s.values.push_back(f);
    s.floats = {sourceSerpiente_loop_vol, sourceEscarabajo_loop_vol, serpiente_loop_posicion[0],
                escarabajo_loop_posicion[0], escarabajo_loop_posicion[2], talisman_position[1]};
    for (int i = 0; i < FILAS; ++i)
        for (int j = 0; j < COLUMNAS; ++j)
            s.grid.push_back({mapa[i][j].tipo.load(), mapa[i][j].touch.load() ? 1 : 0});
    for (int i = 0; i < FILAS; ++i)
        for (int j = 0; j < COLUMNAS; ++j) s.floats.push_back(mapa[i][j].radio);
    return s;
}

class StoryTest : public GameTest {
protected:
    void SetUp() override {
        GameTest::SetUp();
        setExplorationStage();
        fake_al.default_length_ms = kClipMs;
        // What the start-up would have left playing.
        startAmbientLoop("snakes loop", serpiente_loop_posicion, serpiente_loop_velocidad, 0.8f,
                         {1, 1, 100}, sourceSerpiente_loop, bufferSerpiente_loop);
        startAmbientLoop("beetles loop", escarabajo_loop_posicion, escarabajo_loop_velocidad, 1.0f,
                         {1, 1, 100}, sourceEscarabajo_loop, bufferEscarabajo_loop);
        startAmbientLoop("water loop", agua_loop_posicion, agua_loop_velocidad, 0.45f, {1, 1, 100},
                         sourceAgua_loop, bufferAgua_loop);
        ClipSettings c;
        c.looping = true;  // stands in for a footstep and a bump still sounding
        startClip("footsteps", c, sourceStep, bufferStep);
        startClip("bump", c, sourceImpacto, bufferImpacto);
        fake_al.clear_record();
    }

    // The hero stands at the centre of (row, col).
    static void hero_at(int row, int col) {
        oyente_posicion.move_to(col * oyente_rapidez + 1.0f, row * oyente_rapidez + 1.0f);
    }

    // Runs the event of the grid cell (row, col) as the step would hand it over.
    static int enter(int row, int col) { return accion_casilla(mapa[row][col].copia()); }

    // Runs `fn`, which must start the chase: it never returns. The chase ends the
    // process (ProcessExit) or, once it waits for keys, the clock stops it at `stop`.
    void expect_chase_started(const std::function<void()>& fn, std::int64_t stop) {
        clock.stop_at(stop);
        bool ended = false;
        try {
            fn();
        } catch (const ProcessExit& e) {
            ended = true;
            EXPECT_EQ(e.status, 0);
        } catch (const ClockStopped&) {
            ended = true;
        }
        EXPECT_TRUE(ended) << "the way out returned";
        EXPECT_TRUE(qte);
    }

    std::vector<Play> plays_since(std::size_t from) const {
        auto all = fake_al.plays();
        return {all.begin() + static_cast<std::ptrdiff_t>(std::min(from, all.size())), all.end()};
    }

    bool playing(ALuint_t source) { return fake_al.state(source) == alc::PLAYING; }
};

}  // namespace darkwell::test
