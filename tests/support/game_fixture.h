// A test fixture that gives every case a fresh game: start values for the chosen
// program, the fake clock and the recording sound library installed, no key held,
// and the audio layer's caches emptied.
#pragma once

#include <gtest/gtest.h>

#include "audio/al_api.h"
#include "audio/clips.h"
#include "core/clock.h"
#include "core/exit.h"
#include "core/state.h"
#include "fake_al.h"
#include "fake_clock.h"
#include "input/keys.h"
#include "map/mapa.h"
#include "map/movimiento.h"
#include "story/eventos.h"

namespace darkwell::test {

// Thrown by terminar() in tests instead of ending the process.
struct ProcessExit {
    int status;
};

class GameTest : public ::testing::Test {
protected:
    void SetUp() override { start(Programa::fullgame); }

    // Starts over as program `p` (call again inside a test to switch program).
    void start(Programa p) {
        set_al(&fake_al);
        set_game_clock(&clock);
        release_all_audio();
        fake_al.clear_record();
        reset_state(p);
        iniciar_mapa();
        set_cell_event(&accion_casilla);
        release_all_keys();
        set_exit_hook([](int status) { throw ProcessExit{status}; });
    }

    void TearDown() override {
        release_all_audio();
        set_exit_hook(nullptr);
        set_game_clock(nullptr);
        set_al(nullptr);
        release_all_keys();
    }

    FakeClock clock;
    FakeAl fake_al;
};

}  // namespace darkwell::test
