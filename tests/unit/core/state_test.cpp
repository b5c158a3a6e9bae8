// Start values of the shared state in both programs.
#include <gtest/gtest.h>

#include "core/state.h"

namespace darkwell {
namespace {

TEST(State, StartPositionsAndProgramDifferences) {
    for (Programa p : {Programa::fullgame, Programa::qtechapter}) {
        reset_state(p);
        EXPECT_EQ(angulo, 90);
        EXPECT_EQ((std::vector<float>{oyente_posicion[0], oyente_posicion[1], oyente_posicion[2]}),
                  (std::vector<float>{13, 0, 27}));
        EXPECT_EQ((std::vector<float>{companiera_posicion[0], companiera_posicion[1], companiera_posicion[2]}),
                  (std::vector<float>{17, 2, 27}));
        EXPECT_EQ((std::vector<float>{talisman_position[0], talisman_position[1], talisman_position[2]}),
                  (std::vector<float>{3, -5, 17}));
        EXPECT_EQ(serpiente_loop_posicion[0], 3);
        EXPECT_EQ(serpiente_loop_posicion[2], 19);
        EXPECT_EQ(escarabajo_loop_posicion[0], 21);
        EXPECT_EQ(escarabajo_loop_posicion[2], 3);
        EXPECT_EQ(agua_loop_posicion[0], 23);
        EXPECT_EQ(agua_loop_posicion[2], 31);
        EXPECT_EQ(oyente_orientacion[2], 1);
        EXPECT_EQ(oyente_orientacion[4], 1);
        EXPECT_TRUE(fuego);
        EXPECT_FALSE(talisman || qte || aviso_antorcha || draw);
        EXPECT_EQ(usar_teclado, 1.0f);
        EXPECT_FLOAT_EQ(sourceAgua_loop_vol, p == Programa::qtechapter ? 0.7f : 0.45f);
        EXPECT_FLOAT_EQ(sourceSerpiente_loop_vol, 0.8f);
    }
    reset_state(Programa::fullgame);
}

}  // namespace
}  // namespace darkwell
