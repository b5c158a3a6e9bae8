// The laid-out stage, the coordinate conversion and the console map view.
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "stage_fixture.h"

namespace darkwell::test {
namespace {

// The stage by tipo, one character a cell: 0-9, a = 10, b = 11.
const char* const kStage[18] = {
    "1111111111111",  // 0
    "1000000000701",  // 1
    "1000000000001",  // 2
    "1000000000001",  // 3
    "1555555555551",  // 4
    "1000000000001",  // 5
    "1200000000001",  // 6
    "1420000000001",  // 7
    "1342000000001",  // 8
    "1420000000001",  // 9
    "1200000000001",  // 10
    "1000000000001",  // 11
    "1000000000001",  // 12
    "1bbbbbbb9bbb1",  // 13
    "1000000000001",  // 14
    "18000000000a1",  // 15
    "1000000000001",  // 16
    "1111111111111",  // 17
};

// Digits sort before 'a' in ASCII, so one comparison picks the branch: '9' gives 9, 'b' gives 1 +
// 10 = 11. i is the row and j the column, as in mapa.
int expected_tipo(int i, int j) {
    const char ch = kStage[i][j];
    return ch >= 'a' ? ch - 'a' + 10 : ch - '0';
}

using StageLayout = StageTest;

TEST_F(StageLayout, EveryCellMatchesTheStage) {
    for (int i = 0; i < 18; ++i) {
        for (int j = 0; j < 13; ++j) {
            SCOPED_TRACE("cell " + std::to_string(i) + "," + std::to_string(j));
            const celda c = mapa[i][j].copia();
            const int tipo = expected_tipo(i, j);
            EXPECT_EQ(c.tipo, tipo);
            // Walls, snake warnings and snakes are the solid cells of the stage.
            EXPECT_EQ(c.touch, tipo == 1 || tipo == 2 || tipo == 4);
            // Cells are 2 units apart and x and z are their centres: column 6 and row 13 give 13
            // and 27, where the hero starts.
            EXPECT_EQ(c.x, 2.0f * j + 1.0f);
            EXPECT_EQ(c.z, 2.0f * i + 1.0f);
            // The one wider cell is the 'a' near the end of row 15.
            EXPECT_EQ(c.radio, (i == 15 && j == 11) ? 5.0f : 1.0f);
        }
    }
}

TEST_F(StageLayout, LayingOutAgainOverAChangedGridGivesTheSameStage) {
    std::vector<celda> first;
    for (auto& row : mapa)
        for (auto& c : row) first.push_back(c.copia());
    for (auto& row : mapa)
        for (auto& c : row) {
            c.touch = true;
            c.tipo = 7;
            // In the stage x is at least 1 and radio is 1 or 5, so neither this x nor the radio
            // below can be right by chance in a cell the second layout skipped.
            c.x = -3.0f;
            c.radio = 9.0f;
        }
    setExplorationStage();
    std::size_t k = 0;
    for (auto& row : mapa)
        for (auto& c : row) {
            const celda now = c.copia();
            EXPECT_EQ(now.tipo, first[k].tipo);
            EXPECT_EQ(now.touch, first[k].touch);
            EXPECT_EQ(now.x, first[k].x);
            EXPECT_EQ(now.z, first[k].z);
            EXPECT_EQ(now.radio, first[k].radio);
            ++k;
        }
}

TEST_F(StageLayout, ClearingAndClosingTheBorder) {
    iniciar_mapa();
    for (int i = 0; i < 18; ++i)
        for (int j = 0; j < 13; ++j) {
            const celda c = mapa[i][j].copia();
            ASSERT_FALSE(c.touch);
            ASSERT_EQ(c.tipo, 0);
            ASSERT_EQ(c.radio, 1.0f);
        }
    // Starts from the grid just checked to be empty, so whatever is set afterwards is the walls'
    // doing; the inner cells must stay 0 and not solid.
    setMainFourWalls();
    for (int i = 0; i < 18; ++i)
        for (int j = 0; j < 13; ++j) {
            const bool border = i == 0 || i == 17 || j == 0 || j == 12;
            EXPECT_EQ(mapa[i][j].tipo, border ? 1 : 0) << i << "," << j;
            EXPECT_EQ(mapa[i][j].touch, border) << i << "," << j;
        }
}

// ---- Coordinates ------------------------------------------------------------

TEST(MapCoordinates, IndexTruncatesTowardZero) {
    struct Case {
        float c;
        int index;
    };
    // The indices fit (c - 1) / 2 with the fraction cut off, the reverse of the centre 2 * index +
    // 1. For 2.9 that is 0.95, so 0; for 0.5 it is -0.25, also 0 where rounding down would give
    // -1; for -1.5 it is -1.25, so -1.
    const Case cases[] = {
        {0.5f, 0},
        {-1.5f, -1},
        {2.9f, 0},
        {3.0f, 1},
        {std::nextafter(15.0f, 0.0f), 6},  // just under a centre: the index below
        {15.0f, 7},
        {13.0f, 6},
        {27.0f, 13},
        {-1.0f, -1},
        {std::nextafter(-1.0f, 0.0f), 0},  // every coordinate above -1.0 and below 3.0 gives 0
        {std::nextafter(3.0f, 0.0f), 0},
        {37.0f, 18},                        // beyond the grid: no clamping
    };
    for (const Case& k : cases) EXPECT_EQ(openalToMap(k.c), k.index) << "coordinate " << k.c;
}

TEST(MapCoordinates, HeroIndicesAreColumnThenRow) {
    // Cleared first so that values left by an earlier call cannot pass.
    hero_map_position[0] = 0;
    hero_map_position[1] = 0;
    // x gives the column in [0] and z the row in [1], the reverse of mapa[row][column]; z = 25
    // gives 24 / 2 = 12.
    openalToMap(13.0f, 25.0f);
    EXPECT_EQ(hero_map_position[0], 6);
    EXPECT_EQ(hero_map_position[1], 12);
}

// ---- Map view -----------------------------------------------------------------

const std::string kStartView =
    "#############\n"
    "#         E #\n"
    "#           #\n"
    "#           #\n"
    "#ddddddddddd#\n"
    "#           #\n"
    "#D          #\n"
    "#SD         #\n"
    "#TSD        #\n"
    "#SD         #\n"
    "#D          #\n"
    "#           #\n"
    "#           #\n"
    "#     H O   #\n"
    "#           #\n"
    "#x         *#\n"
    "#           #\n"
    "#############\n";

using MapView = StageTest;

TEST_F(MapView, StartOfTheStageCharacterForCharacter) {
    drawMap();
    EXPECT_EQ(output(), kStartView);
}

TEST_F(MapView, MarksAndCellCharacters) {
    mapa[2][3].tipo = 6;   // beetle floor
    mapa[2][4].tipo = 42;  // unknown: a space
    std::string expected = kStartView;
    // A printed row is 13 cells and a newline, so row r, column c is at r * 14 + c, here 31. The
    // tipo 42 cell needs no edit, as its place is already a space.
    expected[2 * 14 + 3] = 'e';

    struct Case {
        const char* what;
        float hx, hz;  // hero position
        std::string view;
    };
    std::string on_companion = expected;
    on_companion[13 * 14 + 6] = ' ';  // the hero left his start cell...
    on_companion[13 * 14 + 8] = 'H';  // ...and stands on hers: H wins
    std::string off_grid = expected;
    // z = -3 gives row -2, so no H is drawn and his start cell shows plain floor.
    off_grid[13 * 14 + 6] = ' ';
    const Case cases[] = {
        {"start", 13.0f, 27.0f, expected},
        {"hero on the companion", 17.0f, 27.0f, on_companion},
        {"hero off the grid", 13.0f, -3.0f, off_grid},
    };
    for (const Case& k : cases) {
        oyente_posicion.move_to(k.hx, k.hz);
        drawMap();
        // One view is expected in each pass, so output() must hand over only what was printed
        // since the call before.
        EXPECT_EQ(output(), k.view) << k.what;
    }
}

TEST_F(MapView, PrintsNothingInTheChaseChapter) {
    start(Programa::qtechapter);
    // The stage is laid out so that the silence comes from the chapter and not from an empty grid.
    setExplorationStage();
    drawMap();
    EXPECT_EQ(output(), "");
}

#ifndef _WIN32  // pseudo-terminals are POSIX
// Runs `fn` with standard output's descriptor on a pseudo-terminal (std::cout itself
// still writes into the fixture's capture). False if no pseudo-terminal could be had.
template <class Fn>
bool with_stdout_on_a_terminal(Fn fn) {
    // O_NOCTTY keeps the pseudo-terminal from becoming the process's controlling terminal; grantpt
    // and unlockpt must come before the slave side is opened.
    const int master = posix_openpt(O_RDWR | O_NOCTTY);
    if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) return false;
    const int slave = open(ptsname(master), O_RDWR | O_NOCTTY);
    if (slave < 0) return false;
    // Text still buffered by stdio must go to the real output before the descriptor is switched.
    std::fflush(stdout);
    // This duplicate keeps the real output open, as dup2 closes what the descriptor referred to;
    // it is copied back after fn.
    const int saved = dup(STDOUT_FILENO);
    dup2(slave, STDOUT_FILENO);
    fn();
    dup2(saved, STDOUT_FILENO);
    close(saved);
    close(slave);
    close(master);
    return true;
}

// The clear-screen sequence would wipe captions and warnings: only the map view on a
// terminal clears it.
TEST_F(MapView, ConsoleClearsOnlyForTheMapViewOnATerminal) {
    struct Case {
        const char* what;
        bool view;
        bool terminal;
        std::string out;
    };
    // The two conditions are varied one by one, so the single case expecting kClear shows that
    // neither alone is enough.
    const Case cases[] = {
        {"map view on a terminal", true, true, kClear},
        {"map view into a pipe or a file", true, false, ""},
        {"no map view, on a terminal", false, true, ""},
        {"no map view, into a pipe", false, false, ""},
    };
    for (const Case& c : cases) {
        draw = c.view;
        if (c.terminal)
            ASSERT_TRUE(with_stdout_on_a_terminal([] { limpiar_consola(); })) << "no pseudo-terminal";
        else
            limpiar_consola();
        EXPECT_EQ(output(), c.out) << c.what;
    }
}

#endif

}  // namespace
}  // namespace darkwell::test
