// Start values of the shared state in both programs, and the ways a value that a
// thread sleeps on can change.
#include <gtest/gtest.h>

#include <type_traits>

#include "core/loops.h"
#include "core/state.h"
#include "save/save.h"

namespace darkwell {
namespace {

// Each way to change a value in place; a Waking value and a ScenePlace offer only the
// ways that wake the threads that sleep on them.
template <class W> concept adds = requires(W& w) { w += 1; };
// Like the other concepts here, this asks only whether the expression compiles for an lvalue of W;
// nothing is run.
template <class W> concept subtracts = requires(W& w) { w -= 1; };
template <class W> concept increments = requires(W& w) { ++w; };
template <class W> concept post_increments = requires(W& w) { w++; };
template <class W> concept stores = requires(W& w) { w.store(1); };
template <class W> concept exchanges = requires(W& w) { w.exchange(1); };
// Either form of copying is enough to count, so a type must refuse both to fail this concept.
template <class W> concept copies = std::is_copy_constructible_v<W> || std::is_copy_assignable_v<W>;
template <class W> concept silent_mutator =
    adds<W> || subtracts<W> || increments<W> || post_increments<W> || stores<W> || exchanges<W> || copies<W>;
// The control case: were the concepts false for every type, the negated assertion below would pass
// without proving anything.
static_assert(silent_mutator<Relaxed<int>>, "the checks see a mutator where there is one");
static_assert(!silent_mutator<SceneInt> && !silent_mutator<SceneFloat> && !silent_mutator<HintFlag>,
              "a Waking value changes by assignment only, which wakes its sleepers");
// Asks about writing through the index only. Reading an element stays allowed, and the tests below
// do so.
template <class P> concept element_writable = requires(P& p) { p[0] = 1.0f; };
template <class P> concept copies_whole = requires(P& p, const vec3& v) { p = v; };
static_assert(element_writable<vec3>, "the check sees a write where there is one");
static_assert(!element_writable<ScenePlace> && !copies_whole<ScenePlace> && !copies<ScenePlace>,
              "a placed thing moves through move_to and set only, which wake the listener");

// The reset sets the heading to 90, the water loop's volume to 0.45 and talisman to false, so the
// first assignment to each below is a real change.
TEST(State, EveryChangeOfAValueThatWakesMovesItsCountOnceAndNoChangeNot) {
    reset_state(Programa::fullgame);
    // The state is global, so the lambdas capture nothing and convert to plain function pointers.
    struct Case {
        const char* what;
        void (*change)();
        Change what_counts;
        unsigned moves;
    };
    // The order matters: the second case expects no count because the first has already left the
    // heading at 91.
    const Case cases[] = {
        {"a new heading", [] { angulo = 91; }, Change::scene, 1},
        {"the same heading", [] { angulo = 91; }, Change::scene, 0},
        {"a loop's base volume", [] { sourceAgua_loop_vol = 0.2f; }, Change::scene, 1},
        {"a hint flag", [] { talisman = true; }, Change::hint_flags, 1},
        {"the hero moved", [] { oyente_posicion.move_to(5.0f, 7.0f); }, Change::scene, 1},
        {"a loop placed anew", [] { agua_loop_posicion.set(1.0f, 2.0f, 3.0f); }, Change::scene, 1},
    };
    for (const Case& k : cases) {
        // Only the difference is compared, so the count may start at any value. The hero's move
        // from (13, 27) to (5, 7) changes two coordinates yet must add just 1.
        const unsigned before = change_count(k.what_counts);
        k.change();
        EXPECT_EQ(change_count(k.what_counts) - before, k.moves) << k.what;
    }
    // The values are read back as well, since a count that moved does not show that the right
    // coordinates were stored. move_to takes x and z; set takes all three.
    EXPECT_EQ(oyente_posicion[0], 5.0f);
    EXPECT_EQ(oyente_posicion[1], 0.0f) << "move_to keeps the height";
    EXPECT_EQ(oyente_posicion[2], 7.0f);
    EXPECT_EQ(agua_loop_posicion[1], 2.0f);
    // Puts the globals back, so that a later test in the same process does not start from the
    // values changed here.
    reset_state(Programa::fullgame);
}

// Each loop's gain holds one start volume per program: index 0 for fullgame, index 1 for
// qtechapter. Loops with no volume variable are skipped.
TEST(State, TheLoopTableGivesTheStartVolumesAndTheSavesDefaults) {
    for (Programa p : {Programa::fullgame, Programa::qtechapter}) {
        reset_state(p);
        for (const AmbienceLoop& l : ambience_loops) {
            if (!l.volume) continue;
            EXPECT_EQ(l.volume->load(), l.gain[p == Programa::qtechapter ? 1 : 0]) << l.id;
        }
    }
    // A default-made Checkpoint must agree with the fullgame column, index 0, whichever program
    // was reset last. Changing a gain in the table without the save's default fails here.
    const Checkpoint fresh;
    EXPECT_EQ(fresh.serpiente_loop_vol, ambience_loop(sourceSerpiente_loop)->gain[0]);
    EXPECT_EQ(fresh.escarabajo_loop_vol, ambience_loop(sourceEscarabajo_loop)->gain[0]);
    reset_state(Programa::fullgame);
}

// Both programs must start from the same places, heading and flags. Of the values checked, only
// the water loop's volume depends on the program.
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
        // For the three loops only x and z are checked, so a change of their height would pass
        // here.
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
        // 0.7 for qtechapter and 0.45 for fullgame, while the snake loop below starts at 0.8 in
        // both.
        EXPECT_FLOAT_EQ(sourceAgua_loop_vol, p == Programa::qtechapter ? 0.7f : 0.45f);
        EXPECT_FLOAT_EQ(sourceSerpiente_loop_vol, 0.8f);
    }
    reset_state(Programa::fullgame);
}

}  // namespace
}  // namespace darkwell
