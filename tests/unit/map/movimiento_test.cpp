// Steps, cell lookup and wall bumps.
#include <cmath>
#include <string>
#include <vector>

#include "clip_table.h"
#include "stage_fixture.h"

namespace darkwell::test {
namespace {

// ---- Step axis ------------------------------------------------------------------

using StepAxisTest = StageTest;

// Walks the whole circle a degree at a time: update_orientation() turns angulo into the vector
// from which the step's axis comes. Headings within 44 degrees of an axis must snap to it; the
// four exact diagonals are judged apart, since there the two components differ by rounding alone.
TEST_F(StepAxisTest, AllHeadingsFollowTheGridAxes) {
    for (int heading = 0; heading < 360; ++heading) {
        angulo = heading;
        update_orientation();
        const StepAxis eje = step_axis();
        SCOPED_TRACE("heading " + std::to_string(heading));
        if (heading % 45 == 0 && heading % 90 != 0) {
            // Diagonals: the larger stored component wins, a tie goes to x.
            const float fx = std::fabs(oyente_orientacion[0].load());
            // Sine and cosine of a diagonal are equal on paper but may differ in the last bit once
            // stored as float. The expected axis is therefore taken from the stored values, not
            // fixed per heading.
            const float fz = std::fabs(oyente_orientacion[2].load());
            if (fx >= fz) {
                EXPECT_EQ(eje.z_discreto, 0);
                EXPECT_EQ(eje.x_discreto, (heading == 45 || heading == 315) ? 1 : -1);
            } else {
                EXPECT_EQ(eje.x_discreto, 0);
                EXPECT_EQ(eje.z_discreto, (heading == 225 || heading == 315) ? 1 : -1);
            }
            continue;
        }
        int x = 0, z = 0;
        // Worked limits: 44 still gives x = 1, 45 has left through the continue, 46 gives z = -1;
        // at the far end 314 gives z = 1 and 316 is back to x = 1.
        if (heading <= 44 || heading >= 316) x = 1;
        else if (heading <= 134) z = -1;
        else if (heading <= 224) x = -1;
        else z = 1;
        EXPECT_EQ(eje.x_discreto, x);
        EXPECT_EQ(eje.z_discreto, z);
    }
}

// ---- Lookup ---------------------------------------------------------------------

using CellLookup = StageTest;

// Cell centres lie at 2 * index + 1, with the column along x and the row along z, so (13, 27) is
// row 13, column 6. The point ahead is 2 units off: heading 90 forward looks at (13, 25), row 12.
TEST_F(CellLookup, FindsTheFirstSquareThatHoldsThePointAhead) {
    struct Case {
        const char* what;
        float x, z;
        int heading, dir;
        int row, col;  // expected cell; -1: the all-zero cell
    };
    // The order of the scan decides ties and overlaps. From (14, 27) the point (14, 25) lies on
    // the edge shared by columns 6 and 7, and the lower one wins. From (17, 33) the point (19, 33)
    // is row 16, column 9, but the wide square of row 15, column 11 is met a row earlier.
    const Case cases[] = {
        {"start, forward", 13, 27, 90, 1, 12, 6},
        {"start, back", 13, 27, 90, -1, 14, 6},
        {"start, east", 13, 27, 0, 1, 13, 7},
        {"start, west", 13, 27, 180, 1, 13, 5},
        {"start, south", 13, 27, 270, 1, 14, 6},
        {"neither forward nor back: own cell", 13, 27, 90, 0, 13, 6},
        {"on a boundary: the lower column", 14, 27, 90, 1, 12, 6},
        {"the water cell's wide square", 17, 33, 0, 1, 15, 11},
        {"a wall inside the water's square", 23, 33, 270, 1, 15, 11},
        {"off the grid", 13, 1, 90, 1, -1, -1},
    };
    for (const Case& k : cases) {
        oyente_posicion.move_to(k.x, k.z);
        angulo = k.heading;
        update_orientation();
        up_down = k.dir;
        const celda c = detect_colis_celda();
        if (k.row < 0) {
            EXPECT_TRUE(!c.touch && c.tipo == 0 && c.x == 0 && c.z == 0 && c.radio == 0) << k.what;
            continue;
        }
        EXPECT_EQ(c.z, 2.0f * k.row + 1) << k.what;
        EXPECT_EQ(c.x, 2.0f * k.col + 1) << k.what;
        EXPECT_EQ(c.tipo, mapa[k.row][k.col].tipo) << k.what;
    }
}

TEST_F(CellLookup, CompanionsWidenedSquareTakesPointsLaterInTheScan) {
    mapa[13][8].radio = 7.0f;  // as the torch hints widen it
    // Her cell is centred on (17, 27) and the point ahead is (19, 29), inside the widened square.
    // Row 13 is scanned before row 14, so her cell is returned although the point has a cell of
    // its own.
    place_hero(14, 8, 0);      // the point ahead is (14, 9)
    up_down = 1;
    celda c = detect_colis_celda();
    EXPECT_EQ(c.tipo, 9);
    EXPECT_EQ(c.radio, 7.0f);
    place_hero(12, 8, 0);  // (12, 9) comes before her cell in the scan
    c = detect_colis_celda();
    // The point (19, 25) is within the widened square too, but its own cell in row 12 is met
    // first; x = 19 shows that column 9 was returned.
    EXPECT_EQ(c.tipo, 0);
    EXPECT_EQ(c.x, 19.0f);
}

TEST_F(CellLookup, DebugLineNamesRowThenColumn) {
    place_hero(13, 6, 90);
    up_down = 1;
    draw = true;
    detect_colis_celda();
    EXPECT_EQ(output(), "Colision en la celda: 12,6\n");
}

// ---- Steps ----------------------------------------------------------------------

using Step = StageTest;

TEST_F(Step, GlidesTenSubStepsOntoTheNextCentreThenRunsItsEvent) {
    std::vector<float> z_after_sleep;
    clock.on_every_sleep([&](std::int64_t) { z_after_sleep.push_back(oyente_posicion[2]); });
    place_hero(13, 6, 90);
    step(1);

    EXPECT_EQ(clock.sleeps, std::vector<int>(10, 100));
    ASSERT_EQ(z_after_sleep.size(), 10u);
    // The last sample is left out because the arrival is checked exactly further down. The first
    // is already 26.8, so a sub-step moves before it sleeps; the ninth is 25.2.
    for (std::size_t k = 0; k + 1 < z_after_sleep.size(); ++k) {
        EXPECT_NEAR(z_after_sleep[k], 27.0f - 0.2f * (k + 1), 1e-5) << "sub-step " << k + 1;
    }
    EXPECT_EQ(oyente_posicion[0], 13.0f);
    EXPECT_EQ(oyente_posicion[2], 25.0f);  // exactly the centre, no drift
    // Index 0 holds the column and index 1 the row, the reverse of the row, column order that
    // place_hero takes.
    EXPECT_EQ(hero_map_position[0], 6);
    EXPECT_EQ(hero_map_position[1], 12);
    EXPECT_EQ(usar_teclado, 1.0f);

    ASSERT_EQ(eventos_vistos().size(), 1u);
    const EventoVisto& e = eventos_vistos()[0];
    EXPECT_EQ(e.t, 1000);  // after the glide
    EXPECT_EQ(e.z, 25.0f);
    EXPECT_EQ(e.casilla.z, 25.0f);
    EXPECT_EQ(e.casilla.x, 13.0f);

    // The footsteps start as the step begins, at the hero.
    const auto plays = fake_al.plays();
    ASSERT_EQ(plays.size(), 1u);
    EXPECT_EQ(plays[0].path, clip::pasos);
    EXPECT_EQ(plays[0].t, 0);
    EXPECT_EQ(plays[0].source, named(sourceStep));
    EXPECT_EQ(plays[0].gain, 0.5f);
    EXPECT_FALSE(plays[0].looping);
    EXPECT_EQ(plays[0].position, (std::vector<float>{13, 0, 27}));
    EXPECT_EQ(plays[0].velocity, (std::vector<float>{0, 0, 0}));
}

TEST_F(Step, EachHeadingAndDirectionMovesOneCellAlongItsAxis) {
    struct Case {
        int heading, dir, row, col;
    };
    const Case cases[] = {
        {90, 1, 12, 6}, {90, -1, 14, 6}, {0, 1, 13, 7},  {0, -1, 13, 5},
        {180, 1, 13, 5}, {180, -1, 13, 7}, {270, 1, 14, 6}, {270, -1, 12, 6},
    };
    for (const Case& k : cases) {
        place_hero(13, 6, k.heading);
        eventos_vistos().clear();
        step(k.dir);
        EXPECT_EQ(oyente_posicion[0], 2.0f * k.col + 1) << k.heading << " " << k.dir;
        EXPECT_EQ(oyente_posicion[2], 2.0f * k.row + 1) << k.heading << " " << k.dir;
        ASSERT_EQ(eventos_vistos().size(), 1u);
        EXPECT_EQ(eventos_vistos()[0].casilla.x, 2.0f * k.col + 1);
        EXPECT_EQ(eventos_vistos()[0].casilla.z, 2.0f * k.row + 1);
    }
}

TEST_F(Step, ManyStepsNorthAndWestLandExactlyOnCentres) {
    iniciar_mapa();  // open floor everywhere, no border
    place_hero(17, 12, 90);
    // 0.2 has no exact binary form, so 17 steps of ten additions could gather an error unless each
    // step ends on the centre itself. The exact comparison at every row catches a drift where it
    // starts.
    for (int row = 16; row >= 0; --row) {
        step(1);
        ASSERT_EQ(oyente_posicion[2], 2.0f * row + 1) << "row " << row;
        ASSERT_EQ(hero_map_position[1], row);
    }
    angulo = 180;
    update_orientation();
    for (int col = 11; col >= 0; --col) {
        step(1);
        ASSERT_EQ(oyente_posicion[0], 2.0f * col + 1) << "column " << col;
        ASSERT_EQ(hero_map_position[0], col);
    }
    EXPECT_EQ(oyente_posicion[2], 1.0f);
    EXPECT_EQ(eventos_vistos().size(), 17u + 12u);
}

TEST_F(Step, BeetleFloorIsSilent) {
    mapa[12][6].tipo = 6;
    place_hero(13, 6, 90);
    step(1);
    EXPECT_TRUE(fake_al.plays().empty());
    EXPECT_EQ(fake_al.path_of(named(sourceStep)), clip::pasos);  // prepared all the same
    EXPECT_EQ(oyente_posicion[2], 25.0f);
    ASSERT_EQ(eventos_vistos().size(), 1u);
    EXPECT_EQ(eventos_vistos()[0].casilla.tipo, 6);
}

TEST_F(Step, NothingHappensInTheChaseOrInTheChaseChapter) {
    for (Programa p : {Programa::fullgame, Programa::qtechapter}) {
        start(p);
        clock.sleeps.clear();
        setExplorationStage();
        if (p == Programa::fullgame) qte = true;
        place_hero(13, 6, 90);
        step(1);
        EXPECT_EQ(oyente_posicion[2], 27.0f);
        EXPECT_EQ(usar_teclado, 0.0f);  // left as the keyboard set it
        EXPECT_TRUE(clock.sleeps.empty());
        EXPECT_TRUE(fake_al.calls().empty());
        EXPECT_TRUE(eventos_vistos().empty());
    }
}

TEST_F(Step, DebugLines) {
    draw = true;
    place_hero(13, 6, 90);
    step(-1);  // a step back still says "ahead"
    EXPECT_EQ(output(), "Colision en la celda: 14,6\nPASO ADELANTE NO TOUCH\n");
    place_hero(1, 6, 90);
    step(1);
    // Each read of output() hands over only what was written since the last one, so the first
    // step's text doesn't reappear here.
    EXPECT_EQ(output(), "Colision en la celda: 0,6\nen funcion colision\nTOUCH\n");
    draw = false;
    step(1);
    place_hero(13, 6, 90);
    step(1);
    EXPECT_EQ(output(), "");
}

// ---- Refusals -------------------------------------------------------------------

using Bump = StageTest;

TEST_F(Bump, ClipsComeInTurnWithAPauseAndNoMove) {
    place_hero(1, 6, 90);  // facing the north wall
    for (int k = 0; k < 5; ++k) step(1);

    EXPECT_EQ(fake_al.played_paths(),
              (std::vector<std::string>{clip::choque_pared_1, clip::choque_pared_2, clip::choque_pared_3,
                                        clip::choque_pared_4, clip::choque_pared_1}));
    EXPECT_EQ(clock.sleeps, std::vector<int>(5, 1000));
    // After clips 1, 2, 3, 4, 1 the counter stands for the second clip, so it counts from 0 and
    // wraps after 3.
    EXPECT_EQ(cont_col, 1);
    for (const Play& p : fake_al.plays()) {
        EXPECT_EQ(p.gain, 1.0f);
        EXPECT_TRUE(p.relative);  // at the listener's head, wherever the hero stands
        EXPECT_EQ(p.position, (std::vector<float>{0, 0, 0}));
        EXPECT_EQ(p.velocity, (std::vector<float>{0, 0, 0}));
        EXPECT_FALSE(p.looping);
    }
    EXPECT_EQ(fake_al.plays().back().source, named(sourceImpacto));
    EXPECT_EQ(oyente_posicion[0], 13.0f);
    EXPECT_EQ(oyente_posicion[2], 3.0f);
    EXPECT_EQ(hero_map_position[1], 0);  // not refreshed by a bump
    EXPECT_TRUE(eventos_vistos().empty());
    EXPECT_EQ(usar_teclado, 1.0f);
}

// A cell can be solid and still have an event: type 2 with touch set stops the hero, but in place
// of the bump clip and its pause the event runs at once, at time 0.
TEST_F(Bump, SolidSnakeWarningRunsItsEventWithoutMoving) {
    place_hero(6, 2, 180);  // (6, 1) ahead
    step(1);
    ASSERT_EQ(eventos_vistos().size(), 1u);
    EXPECT_EQ(eventos_vistos()[0].casilla.tipo, 2);
    EXPECT_TRUE(eventos_vistos()[0].casilla.touch);
    EXPECT_EQ(eventos_vistos()[0].t, 0);
    EXPECT_TRUE(clock.sleeps.empty());
    EXPECT_TRUE(fake_al.plays().empty());
    EXPECT_EQ(oyente_posicion[0], 5.0f);
    EXPECT_EQ(usar_teclado, 1.0f);
}

TEST_F(Bump, WallsAndTheGridEdgeStopTheHero) {
    struct Case {
        const char* what;
        bool open_grid;  // no border walls
        int row, col, heading;
    };
    // In the two water rows the lookup returns the wide cell at row 15, column 11, though the next
    // cell, (15, 12) or (17, 10), is a wall; the step must still be refused. The edge rows show a
    // grid of rows 0 to 17 and columns 0 to 12.
    const Case cases[] = {
        {"solid snake cell", false, 8, 1, 90},
        {"wall found as the water cell (east)", false, 15, 11, 0},
        {"wall found as the water cell (south)", false, 16, 10, 270},
        {"north edge", true, 0, 6, 90},
        {"east edge", true, 5, 12, 0},
        {"south edge", true, 17, 3, 270},
        {"west edge", true, 5, 0, 180},
    };
    for (const Case& k : cases) {
        // A fresh start per case puts the turn of the bump clips back to the first, which is why
        // each case expects choque_pared_1.
        start(Programa::fullgame);
        clock.sleeps.clear();
        // Without the border walls nothing but the limit of the grid itself can stop the hero.
        if (k.open_grid) iniciar_mapa();
        else setExplorationStage();
        place_hero(k.row, k.col, k.heading);
        step(1);
        EXPECT_EQ(fake_al.played_paths(), std::vector<std::string>{clip::choque_pared_1}) << k.what;
        EXPECT_EQ(clock.sleeps, std::vector<int>{1000}) << k.what;
        EXPECT_EQ(hero_row(), k.row) << k.what;
        EXPECT_EQ(hero_col(), k.col) << k.what;
        EXPECT_TRUE(eventos_vistos().empty()) << k.what;
        eventos_vistos().clear();
    }
}

// Counterpart of the refusals above: the lookup gives the water cell, type 10, yet (16, 9) is
// open, so the hero moves there and the event gets the water cell instead of the one underfoot.
TEST_F(Bump, WaterSquareStillTakesOpenFloorNearIt) {
    place_hero(16, 8, 0);  // (16, 9) lies in the water cell's square
    step(1);
    EXPECT_EQ(hero_row(), 16);
    EXPECT_EQ(hero_col(), 9);
    ASSERT_EQ(eventos_vistos().size(), 1u);
    EXPECT_EQ(eventos_vistos()[0].casilla.tipo, 10);
}

}  // namespace
}  // namespace darkwell::test
