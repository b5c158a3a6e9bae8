// The keyboard thread: turns, steps, the position line and the view toggle.
#include <string>
#include <vector>

#include "stage_fixture.h"
#include "threads/teclado.h"

namespace darkwell::test {
namespace {

using Keyboard = StageTest;

// Each case starts the program afresh and runs one pass, so the result shows one turn per held
// key: 1 degree in fullgame, 2 in qtechapter.
TEST_F(Keyboard, TurnsAndTheirWraps) {
    struct Case {
        Programa program;
        int from;
        bool left, right;
        int to;
    };
    // The wrap tests the value after the turn. In fullgame, 1 turned right lands on 0 and becomes
    // 359, while 358 turned left lands on 359 and becomes 0. The cases with both keys fix the
    // order: from 1, right gives 359 and left then gives 0, whereas left first would go to 2 and
    // back to 1.
    const Case cases[] = {
        {Programa::fullgame, 90, false, true, 89},
        {Programa::fullgame, 90, true, false, 91},
        {Programa::fullgame, 1, false, true, 359},  // a right turn never rests on 0
        {Programa::fullgame, 0, false, true, 359},
        {Programa::fullgame, 357, true, false, 358},
        {Programa::fullgame, 358, true, false, 0},  // a left turn never rests on 359
        {Programa::fullgame, 90, true, true, 90},   // both: right, then left
        {Programa::fullgame, 1, true, true, 0},
        {Programa::fullgame, 359, true, true, 0},
        {Programa::qtechapter, 90, false, true, 88},
        {Programa::qtechapter, 90, true, false, 92},
        {Programa::qtechapter, 2, false, true, 359},
        {Programa::qtechapter, 3, false, true, 1},
        {Programa::qtechapter, 356, true, false, 358},
        {Programa::qtechapter, 357, true, false, 0},
    };
    for (const Case& k : cases) {
        start(k.program);
        angulo = k.from;
        // Both keys are written in every case, so none stays held from the case before.
        key[KEY_LEFT] = k.left;
        key[KEY_RIGHT] = k.right;
        keyboard_pass();
        EXPECT_EQ(angulo, k.to) << "from " << k.from << (k.left ? " left" : "") << (k.right ? " right" : "")
                                << (k.program == Programa::qtechapter ? " (qtechapter)" : "");
    }
}

TEST_F(Keyboard, UpAndDownTogetherStepForwardThenBack) {
    place_hero(13, 6, 90);
    key[KEY_UP] = 1;
    key[KEY_DOWN] = 1;
    keyboard_pass();
    ASSERT_EQ(eventos_vistos().size(), 2u);
    // A cell's centre lies at twice its index plus 1, so row 12 is z 25 and row 13 is z 27.
    // Heading 90 faces -z, which makes a forward step lower the row.
    EXPECT_EQ(eventos_vistos()[0].casilla.z, 25.0f);  // (12, 6)
    EXPECT_EQ(eventos_vistos()[1].casilla.z, 27.0f);  // back to (13, 6)
    EXPECT_EQ(eventos_vistos()[1].t, 2000);
    EXPECT_EQ(oyente_posicion[2], 27.0f);
    // The sign keeps the direction of the last step taken: 1 forward, -1 back.
    EXPECT_EQ(up_down, -1);
    EXPECT_EQ(usar_teclado, 1.0f);
}

TEST_F(Keyboard, NoKeyButEscapeActsWhileTheKeysAreOff) {
    usar_teclado = 0.0f;
    for (int k : {KEY_LEFT, KEY_RIGHT, KEY_UP, KEY_DOWN, KEY_H, KEY_D}) key[k] = 1;
    keyboard_pass();
    EXPECT_EQ(angulo, 90);
    EXPECT_FALSE(draw);
    EXPECT_TRUE(eventos_vistos().empty());
    EXPECT_EQ(output(), "");
}

TEST_F(Keyboard, ChaseChapterFirstStepSwitchesTheKeysOff) {
    start(Programa::qtechapter);
    key[KEY_UP] = 1;
    keyboard_pass();
    EXPECT_EQ(usar_teclado, 0.0f);
    EXPECT_EQ(up_down, 1);
    key[KEY_UP] = 0;
    // Up is released first, so the left turn is the one thing this pass could do. With the keys on
    // it would give 92.
    key[KEY_LEFT] = 1;
    keyboard_pass();
    EXPECT_EQ(angulo, 90);
}

TEST_F(Keyboard, StepPrintsTheMapAndRowThenColumnInDebugView) {
    draw = true;
    place_hero(13, 6, 90);
    key[KEY_UP] = 1;
    keyboard_pass();
    const std::string out = output();
    const std::string tail = "#     H     #\n";  // row 12 now holds the hero
    // Standard output here is no terminal: the map follows with no clear-screen sequence.
    EXPECT_EQ(out.find("Colision en la celda: 12,6\nPASO ADELANTE NO TOUCH\n#############\n"), 0u) << out;
    EXPECT_NE(out.find(tail), std::string::npos) << out;
    const std::string end = "#############\nEn el mapa soy 12,6\n";
    // Guards the subtraction below, which is unsigned and would wrap round if the output were
    // shorter than the expected ending.
    ASSERT_GE(out.size(), end.size());
    EXPECT_EQ(out.substr(out.size() - end.size()), end);
}

TEST_F(Keyboard, PositionLineAtTheStart) {
    // The position line prints the stored forward vector, so it must be worked out for heading 90
    // first.
    update_orientation();  // the listener thread has run
    draw = true;
    key[KEY_H] = 1;
    keyboard_pass();
    const std::string out = output();
    const std::string line = "ang: 90, x: -4.37114e-08, z: -1| pos  x: 13, z: 27 heroe: 0,0\n";
    ASSERT_GE(out.size(), line.size());
    EXPECT_EQ(out.substr(out.size() - line.size()), line);
    EXPECT_EQ(out.size(), 18 * 14 + line.size());  // map, line (no terminal: no clear)
}

// Nothing of the player's screen (captions, warnings) is wiped by a step or by H.
TEST_F(Keyboard, WithoutDebugViewStepsAndPositionPrintNothing) {
    key[KEY_UP] = 1;
    key[KEY_H] = 1;
    keyboard_pass();
    EXPECT_EQ(output(), "");
}

TEST_F(Keyboard, DFlipsTheViewOnceAPressHoweverLongItIsHeld) {
    key[KEY_D] = 1;
    keyboard_pass();
    EXPECT_TRUE(draw);
    EXPECT_EQ(output().size(), 18u * 14u);  // the map, no clear
    EXPECT_EQ(clock.sleeps, std::vector<int>{10});
    for (int pass = 0; pass < 5; ++pass) keyboard_pass();  // still held
    EXPECT_TRUE(draw);
    // Reading the output also empties it, so this sees just what the five held passes printed.
    EXPECT_EQ(output(), "");
    key[KEY_D] = 0;
    // A pass must see the key up before another press counts.
    keyboard_pass();
    key[KEY_D] = 1;  // the next press
    keyboard_pass();
    EXPECT_FALSE(draw);
    key[KEY_D] = 0;
    keyboard_pass();
}

TEST_F(Keyboard, ThreadPollsEvery30msUntilEscape) {
    key[KEY_LEFT] = 1;
    clock.at(90, [] { key[KEY_ESC] = 1; });
    thread_TECLADO();
    // The thread sleeps before each pass, so passes fall at 30, 60 and 90 ms and turn 90 into 93.
    EXPECT_EQ(clock.sleeps, (std::vector<int>{30, 30, 30}));
    EXPECT_EQ(angulo, 93);  // the pass at 90 ms still turns
    EXPECT_EQ(output(), "");
}

TEST_F(Keyboard, EscapeEndsTheThreadWhileTheKeysAreOff) {
    draw = true;
    usar_teclado = 0.0f;
    // Setting the key this way moves the scene's change count, which ends the long still sleep at
    // 300 ms.
    clock.at(300, [] { set_key_from_backend(KEY_ESC, true); });
    // Bounds the test: a thread that missed Escape would end in ClockStopped instead of running
    // on.
    clock.stop_at(10000);
    thread_TECLADO();
    EXPECT_EQ(clock.now_ms(), 300);
    EXPECT_EQ(output(), "En teclado\n");
}

}  // namespace
}  // namespace darkwell::test
