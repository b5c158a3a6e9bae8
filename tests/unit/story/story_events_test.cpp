// The story events one by one: their guards, the snake warnings' two cycles, the
// snakes' retreat, the way out's scene and the companion's cell after the hand-over.
#include <cmath>

#include "map/movimiento.h"
#include "story_fixture.h"

namespace darkwell::test {
namespace {

// Drives the stage's cell events one at a time against a recording sound library and a virtual
// clock. A test first writes the global story counters and flags that put the story at the wanted
// point, then triggers a cell through accion_casilla, the fixture's enter or a real step with
// mover. It then reads back which clips were played, when and where, how far the virtual clock
// moved and what the counters hold. The story state is global, so counters must be set before the
// event runs, and loops that repeat an event reset what the previous round changed.
const std::string kAlert = "./sounds/02 Serpientes enojadas_alerta 1.0.wav";
const std::string kLineB = "./sounds/00b.The snakes! Don't get that close!.wav";
const std::string kLineC = "./sounds/00c.Be careful! If they bite you you'll die!.wav";
const std::string kLineD = "./sounds/00d.They're poisonous! Get away!.wav";
const std::string kScene2 = "./sounds/Escenas/Escena 2 English.wav";

// ---- Cells that stay silent --------------------------------------------------

struct SilentCase {
    const char* name;
    // Runs after the exploration stage has been set up, so it only needs to state what differs
    // from a fresh stage.
    std::function<void()> setup;
    // A plain function pointer, so the lambdas given here can't capture. It is called only after
    // setup, so the cell is read from the grid as that case left it.
    celda (*cell)();
};

// Row comes first, then column. World coordinates go the other way round: x follows the column and
// z the row.
celda at_cell(int row, int col) { return mapa[row][col].copia(); }

TEST_F(StoryTest, GuardedEventsAndEventlessCellsDoNothing) {
    const std::vector<SilentCase> cases = {
        {"the emerald beetle a second time", [] { cont_aviso_esme = 1; }, [] { return at_cell(1, 10); }},
        {"torch making before the fall, beetles remark said", [] { cont_aviso_mens = 1; },
         [] { return at_cell(4, 3); }},
        {"torch making after the torch", [] { cont_aviso_anto = 2; cont_aviso_mens = 1; },
         [] { return at_cell(4, 7); }},
        {"the companion before the torch is made", [] {}, [] { return at_cell(13, 8); }},
        {"the companion after the hand-over", [] { activarCompaniera = 2; cont_aviso_comp = 1; },
         [] { return at_cell(13, 8); }},
        {"a snake cell a second time", [] { cont_aviso_talisman = 1; fuego = false; },
         [] { return at_cell(9, 1); }},
        {"the talisman a second time", [] { cont_recojer_talisman = 1; }, [] { return at_cell(8, 1); }},
        {"the lever before the talisman", [] {}, [] { return at_cell(13, 2); }},
        {"the hero's start cell before the talisman", [] {}, [] { return at_cell(13, 6); }},
        {"the wrong way before the door", [] { talisman = true; }, [] { return at_cell(15, 1); }},
        {"the water before the door", [] { cont_recojer_talisman = 1; }, [] { return at_cell(15, 11); }},
        {"the nest's edge once the snakes are gone", [] { fuego = false; cont_aviso_comp = 1; },
         [] { return at_cell(10, 1); }},
        {"open floor", [] {}, [] { return at_cell(2, 2); }},
        {"a wall", [] {}, [] { return at_cell(0, 5); }},
        {"a type with no event", [] {}, [] { return celda{false, 12, 5, 5, 1}; }},
        {"a negative type", [] {}, [] { return celda{true, -1, 5, 5, 1}; }},
        {"the all-zero cell of a step off the grid", [] {}, [] { return celda{}; }},
    };
    for (const SilentCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Setups write globals, so each case restarts the game; otherwise a counter raised for one
        // case would decide the guard of the next.
        start(Programa::fullgame);
        setExplorationStage();
        c.setup();
        // Taken after setup, so the comparison below sees the event's own changes and not those
        // the case made on purpose.
        const StorySnapshot before = snapshot();
        // An event that waits for a clip or pauses moves the virtual clock, so an unchanged time
        // shows that the hero was not held.
        const std::int64_t t = clock.now_ms();
        EXPECT_EQ(accion_casilla(c.cell()), 0);
        EXPECT_TRUE(fake_al.calls().empty());
        EXPECT_EQ(snapshot(), before);
        EXPECT_EQ(clock.now_ms(), t);
    }
}

TEST_F(StoryTest, OnceTheChaseHasBegunNoCellDoesAnything) {
    // Every event would fire in this state, the way out included.
    cont_aviso_anto = 1;
    activarCompaniera = 1;
    talisman = true;
    cont_cierre_puerta = 1;
    activar_escena2 = true;
    qte = true;
    const StorySnapshot before = snapshot();
    // The range includes -1 and 12, which have no event even outside the chase, so both ends lie
    // beyond the types that do something.
    for (int tipo = -1; tipo <= 12; ++tipo)
        EXPECT_EQ(accion_casilla(celda{false, tipo, 1, 1, 1}), 0) << tipo;
    EXPECT_TRUE(fake_al.calls().empty());
    EXPECT_EQ(snapshot(), before);
    EXPECT_EQ(clock.now_ms(), 0);
}

// The talisman's debug line belongs to the map view: with it off (a player with
// captions), nothing but the captions reaches standard output.
TEST_F(StoryTest, TheTalismansDebugLineIsPrintedOnlyWithTheMapView) {
    for (const bool map_view : {false, true}) {
        setExplorationStage();
        // Taking the talisman raises this counter, and a raised counter makes the cell silent.
        // Without the reset the second round would print nothing and fail.
        cont_recojer_talisman = 0;
        draw = map_view;
        testing::internal::CaptureStdout();
        accion_casilla(at_cell(8, 1));
        EXPECT_EQ(testing::internal::GetCapturedStdout(), map_view ? "tomo talisman\n" : "") << map_view;
        EXPECT_TRUE(talisman);
    }
    // The flag is global and the last round leaves it raised.
    draw = false;
}

// ---- The snake warnings ------------------------------------------------------

struct Bump {
    int hint_playing;          // state_aviso_antorcha during the bump
    std::string line;          // the line heard; "" when none is
    int serp, serp2;           // the cycle counters afterwards
};

// Bumps the warning cell once per row of `bumps`; each bump's alert lasts 1000 ms and
// its line 300 ms.
void expect_bumps(FakeAl& fake_al, FakeClock& clock, const std::vector<Bump>& bumps) {
    fake_al.set_length(kAlert, 1000);
    for (std::size_t k = 0; k < bumps.size(); ++k) {
        const Bump& b = bumps[k];
        SCOPED_TRACE("bump " + std::to_string(k));
        // Written by hand because the hint thread is not running here; in the game that thread
        // raises the flag while a torch hint is spoken.
        state_aviso_antorcha = b.hint_playing;
        const std::size_t before = fake_al.plays().size();
        const std::int64_t t0 = clock.now_ms();
        accion_casilla(mapa[8][3].copia());
        auto all = fake_al.plays();
        // The record grows over all the bumps, so only the plays added by this one are kept: the
        // alert, then the line if there is one.
        std::vector<Play> got(all.begin() + static_cast<std::ptrdiff_t>(before), all.end());
        // Fatal, because got[0] and got[1] are indexed below.
        ASSERT_EQ(got.size(), b.line.empty() ? 1u : 2u);
        EXPECT_EQ(got[0].path, kAlert);
        EXPECT_EQ(got[0].t, t0);
        // The alert is heard out, polled every millisecond, before the companion
        // speaks and over a torch hint; when she has nothing to say and no hint
        // plays, the hero walks on at once.
        const bool alert_heard_out = b.hint_playing || cont_aviso_comp == 0;
        // The event has already returned here, so this is the moment the hero may walk again,
        // whichever of the three branches below applies.
        const std::int64_t spoken = clock.now_ms();
        if (!b.line.empty()) {
            EXPECT_EQ(got[1].path, b.line);
            EXPECT_EQ(got[1].distances, (std::vector<int>{2, 1, 100}));
            EXPECT_EQ(got[1].position, (std::vector<float>{17, 2, 27}));
            EXPECT_TRUE(alert_heard_out);
            EXPECT_GE(got[1].t, t0 + 1000);
            EXPECT_LE(got[1].t, t0 + 1002);
            // The line is waited for.
            EXPECT_GE(spoken, got[1].t + kClipMs);
            EXPECT_LE(spoken, got[1].t + kClipMs + 10);
        } else if (alert_heard_out) {
            EXPECT_GE(spoken, t0 + 1000);
            EXPECT_LE(spoken, t0 + 1003);
        } else {
            // No tolerance: with no line and no hint, the event must return without a single
            // sleep, leaving the alert playing behind the hero.
            EXPECT_EQ(spoken, t0);
        }
        EXPECT_EQ(cont_aviso_serp, b.serp);
        EXPECT_EQ(cont_aviso_serp2, b.serp2);
    }
}

TEST_F(StoryTest, FirstCycleSaysBCDInTurnOnceTheAlertEnds) {
    // The counter names the next line: 0 gives B, 1 gives C, 2 gives D and wraps to 0, so the
    // fourth bump says B again. The fifth shows that in this cycle a playing torch hint does not
    // silence her: C is still spoken and the counter goes from 1 to 2.
    expect_bumps(fake_al, clock,
                 {{0, kLineB, 1, 0}, {0, kLineC, 2, 0}, {0, kLineD, 0, 0}, {0, kLineB, 1, 0},
                  {1, kLineC, 2, 0}});
    EXPECT_FALSE(aviso_antorcha);
}

TEST_F(StoryTest, SecondCycleStartsAtBAndSwitchesTheTorchHintsOn) {
    cont_aviso_serp = 2;  // the first cycle had reached line C
    // This counter selects the second cycle, which the emerald beetle opens in the story. From
    // here cont_aviso_serp must stay at the 2 it was given while cont_aviso_serp2 does the
    // counting.
    cont_aviso_serpiente = 1;
    aviso_antorcha = true;  // the torch hints already on: held off while she speaks
    std::vector<bool> flag_during_line;
    clock.on_every_sleep([&](std::int64_t) { flag_during_line.push_back(aviso_antorcha); });
    // The second counter skips 1: B leaves 2, C leaves 3, D goes back to 0, and the next B leaves
    // 2 again.
    expect_bumps(fake_al, clock,
                 {{0, kLineB, 2, 2}, {0, kLineC, 2, 3}, {0, kLineD, 2, 0}, {0, kLineB, 2, 2}});
    // The hook holds a reference to the local vector, so it is removed before that vector goes out
    // of scope.
    clock.on_every_sleep(nullptr);
    EXPECT_TRUE(aviso_antorcha);
    // Without at least one sample the loop below would pass having checked nothing.
    ASSERT_FALSE(flag_during_line.empty());
    for (bool f : flag_during_line) EXPECT_FALSE(f);
}

TEST_F(StoryTest, SecondCycleLineIsPreparedButNeverHeardOverATorchHint) {
    cont_aviso_serpiente = 1;
    // The counter advances even for unheard lines: two bumps under a hint go 0, 2, 3 in silence,
    // so the first bump without a hint says D and not B.
    expect_bumps(fake_al, clock, {{1, "", 0, 2}, {1, "", 0, 3}, {0, kLineD, 0, 0}});
    EXPECT_TRUE(aviso_antorcha);
    // The unheard lines were loaded and attached to a source all the same.
    int loads = 0;
    for (const AlCall& c : fake_al.calls())
        if (c.op == "buffer" && (c.path == kLineB || c.path == kLineC)) ++loads;
    EXPECT_EQ(loads, 2);
}

TEST_F(StoryTest, AfterTheHandOverTheNestsEdgeGivesOnlyTheAlert) {
    cont_aviso_serpiente = 1;
    cont_aviso_comp = 1;
    cont_aviso_serp = 2;
    // With the torch handed over she has no line, so neither counter moves. The second row still
    // waits for the alert, because a torch hint is marked as playing.
    expect_bumps(fake_al, clock, {{0, "", 2, 0}, {1, "", 2, 0}});
    EXPECT_FALSE(aviso_antorcha);
}

// ---- Other events ------------------------------------------------------------

TEST_F(StoryTest, BeetleFloorCrunchesInTurnAtTheHeroWithoutWaiting) {
    const std::vector<std::string> crunches = {"./sounds/04 Escarabajos pisados 1.0.wav",
                                               "./sounds/04 Escarabajos pisados 2.0.wav",
                                               "./sounds/04 Escarabajos pisados 3.0.wav",
                                               "./sounds/04 Escarabajos pisados 1.0.wav"};
    // Four steps over three clips show the wrap: the counter reads 1, 2, 0, 1 and the fourth
    // crunch is the first clip again.
    for (std::size_t k = 0; k < crunches.size(); ++k) {
        accion_casilla(celda{false, ESCARABAJOS, 13, 27, 1});
        EXPECT_EQ(cont_aviso_escar, static_cast<int>((k + 1) % 3));
    }
    const auto plays = fake_al.plays();
    ASSERT_EQ(plays.size(), crunches.size());
    for (std::size_t k = 0; k < plays.size(); ++k) {
        EXPECT_EQ(plays[k].path, crunches[k]);
        EXPECT_FLOAT_EQ(plays[k].gain, 0.2f);
        // This is the centre of row 13, column 6, the hero's start cell: x is 6 * 2 + 1 = 13 and z
        // is 13 * 2 + 1 = 27.
        EXPECT_EQ(plays[k].position, (std::vector<float>{13, 0, 27}));
        EXPECT_FALSE(plays[k].distances);
    }
    EXPECT_EQ(clock.now_ms(), 0);
}

TEST_F(StoryTest, FirstCrossingAfterTheFallMakesTheTorchThenSaysTheBeetlesRemark) {
    cont_aviso_anto = 1;
    enter(4, 1);
    const auto paths = fake_al.played_paths();
    // Her line about the dress, the tearing and the lighting take the first three places. The
    // remark comes last because cont_aviso_mens is still 0; had it been said before, only four
    // clips would play.
    ASSERT_EQ(paths.size(), 5u);
    EXPECT_EQ(paths[3], "./sounds/09 Fuego ardiendo Antorcha.wav");
    EXPECT_EQ(paths[4],
              "./sounds/01. Do you hear those beetles_ They must be related to what the writings said!.wav");
    EXPECT_TRUE(playing(named(sourceAntorcha)));
    EXPECT_EQ(cont_aviso_mens, 1);
    EXPECT_EQ(cont_aviso_anto, 2);
    EXPECT_TRUE(aviso_antorcha);
}

TEST_F(StoryTest, TheSnakesRetreatWestAndFadeToExactlyZero) {
    cont_aviso_comp = 1;
    activarCompaniera = 2;
    const std::string swing =
        "./sounds/bi 02 Antorcha siendo movida violentamente de izquierda a derecha.wav";
    // Shorter than the 2000 ms of a retreat, so the first swing ends while the loop is still
    // moving and the second begins only when those passes are done.
    fake_al.set_length(swing, 500);
    const float x0 = serpiente_loop_posicion[0];
    const ALuint_t snakes = named(sourceSerpiente_loop);
    float lowest = 1.0f;
    // Sampled at every sleep, since a fade that dipped below zero and was then clamped would not
    // show in the final volume.
    clock.on_every_sleep([&](std::int64_t) { lowest = std::min<float>(lowest, sourceSerpiente_loop_vol); });

    enter(8, 2);
    clock.on_every_sleep(nullptr);

    EXPECT_EQ(sourceSerpiente_loop_vol, 0.0f);
    EXPECT_GE(lowest, 0.0f);
    // The first hundred passes cover 100 * 0.08 = 8 and the second hundred the other 25, which
    // makes 33 in all.
    EXPECT_NEAR(serpiente_loop_posicion[0], x0 - 33.0f, 1e-3);
    EXPECT_EQ(serpiente_loop_posicion[1], 0.0f);
    EXPECT_EQ(serpiente_loop_posicion[2], 19.0f);
    EXPECT_TRUE(playing(snakes));  // far away and silent, but still looping

    // The loop is moved pass by pass: 100 passes during the first swing, 100 after
    // the second, 20 ms apart.
    std::vector<std::pair<std::int64_t, float>> moves;
    std::vector<std::int64_t> swings;
    for (const AlCall& c : fake_al.calls()) {
        // Position writes are the only trace of each pass; the first of the three values is x, the
        // axis of the retreat.
        if (c.op == "fv" && c.source == snakes && c.param == alc::POSITION) moves.push_back({c.t, c.values[0]});
        if (c.op == "play" && fake_al.path_of(c.source) == swing) swings.push_back(c.t);
    }
    ASSERT_EQ(moves.size(), 200u);
    ASSERT_EQ(swings.size(), 2u);
    EXPECT_EQ(swings[0], 0);
    EXPECT_NEAR(moves[0].second, x0 - 0.08f, 1e-4);
    EXPECT_NEAR(moves[99].second, x0 - 8.0f, 1e-3);
    // The first pass moves the loop at time 0, so the hundredth comes after 99 sleeps of 20 ms, at
    // 1980 ms.
    EXPECT_EQ(moves[99].first, 99 * 20);
    EXPECT_GE(swings[1], 2000);
    // The second retreat must wait until the second swing has been heard out, unlike the first,
    // which runs alongside its swing.
    EXPECT_GE(moves[100].first, swings[1] + 500);
    for (std::size_t k = 1; k < moves.size(); ++k) EXPECT_LT(moves[k].second, moves[k - 1].second);
    EXPECT_FALSE(fuego);
}

TEST_F(StoryTest, TheWrongWayProtestsAtEveryEntryAfterTheDoor) {
    cont_cierre_puerta = 1;
    // No counter silences this event, so three entries must give three identical lines.
    for (int k = 0; k < 3; ++k) enter(15, 1);
    EXPECT_EQ(fake_al.played_paths(),
              std::vector<std::string>(3, "./sounds/08. What are you doing_ We can't go back that way!.wav"));
}

TEST_F(StoryTest, EnterHeldCutsOnlyTheSecondSceneShort) {
    activar_escena2 = true;
    cont_cierre_puerta = 1;
    fake_al.set_length(kScene2, 60000);
    key[KEY_ENTER] = 1;
    // The scene would last 60000 ms, so the chase can begin within 5000 ms only if the held key
    // cuts it.
    expect_chase_started([&] { enter(15, 11); }, 5000);
    const auto plays = fake_al.plays();
    ASSERT_GE(plays.size(), 3u);
    EXPECT_EQ(plays[2].path, kScene2);
    // The key is already down when the event starts, so these gaps show that it does not shorten
    // the two item sounds.
    EXPECT_GE(plays[1].t, plays[0].t + kClipMs);  // the item sounds are heard out
    EXPECT_GE(plays[2].t, plays[1].t + kClipMs);
    std::int64_t scene_stopped = -1;
    for (const AlCall& c : fake_al.calls())
        if (c.op == "stop" && c.source == plays[2].source && c.t >= plays[2].t) {
            scene_stopped = c.t;
            break;
        }
    ASSERT_GE(scene_stopped, 0);
    EXPECT_LE(scene_stopped, plays[2].t + 20);
}

// ---- The companion's cell and the way out ------------------------------------

TEST_F(StoryTest, TheHandOverNarrowsTheCompanionsWidenedCell) {
    mapa[13][8].radio = oyente_rapidez + 5.0f;  // as the torch hints leave it
    // The torch must be made but not yet given; with 0 or 2 the companion's cell does nothing.
    activarCompaniera = 1;
    enter(13, 8);
    EXPECT_EQ(mapa[13][8].radio, 1.0f);
    EXPECT_EQ(activarCompaniera, 2);
}

struct Approach {
    const char* name;
    int row, col;   // where the hero stands
    int angulo;
    float fx, fz;   // the forward vector the listener thread derives from it
};

// GoogleTest finds this by argument-dependent lookup and prints the name in failure messages
// instead of the raw bytes of the struct.
void PrintTo(const Approach& a, std::ostream* os) { *os << a.name; }

class WayOutStepTest : public StoryTest, public testing::WithParamInterface<Approach> {};

// A play-through that reaches the door has widened the companion's cell with the
// torch hints; once the torch is handed over, a step onto the water cell must still
// reach it.
TEST_P(WayOutStepTest, AStepOntoTheWaterAfterTheDoorRunsTheWayOut) {
    const Approach& a = GetParam();
    mapa[13][8].radio = oyente_rapidez + 5.0f;
    activarCompaniera = 1;
    enter(13, 8);  // the hand-over
    cont_cierre_puerta = 1;
    activar_escena2 = true;
    // The state the door event leaves behind: row 12 walled off along its whole width. It is
    // written directly because the lever is not pulled here.
    for (int j = 0; j < COLUMNAS; ++j) {
        mapa[12][j].touch = true;
        mapa[12][j].tipo = PARED;
    }
    hero_at(a.row, a.col);
    angulo = a.angulo;
    // The listener thread is not running, so the forward vector is set by hand and must agree with
    // the angle, as each Approach pairs them.
    oyente_orientacion[0] = a.fx;
    oyente_orientacion[2] = a.fz;
    up_down = 1;

    // Checked before the step, so a wrong cell chosen by the collision test shows up apart from a
    // fault in the event itself.
    EXPECT_EQ(detect_colis_celda().tipo, AGUA);
    // Drops the hand-over's clips from the record, so the scene found below can only come from the
    // step.
    fake_al.clear_record();
    expect_chase_started([] { mover(); }, clock.now_ms() + 1000 + 3 * kClipMs + 500);
    // The centre of row 15, column 11: 11 * 2 + 1 = 23 and 15 * 2 + 1 = 31. From the north the
    // hero starts at z 29, from the south at z 33 and from the west at x 21, always one cell away.
    EXPECT_NEAR(oyente_posicion[0], 23.0f, 1e-3);
    EXPECT_NEAR(oyente_posicion[2], 31.0f, 1e-3);
    const auto paths = fake_al.played_paths();
    EXPECT_NE(std::find(paths.begin(), paths.end(), kScene2), paths.end());
}

INSTANTIATE_TEST_SUITE_P(Approaches, WayOutStepTest,
                         testing::Values(Approach{"from_the_north", 14, 11, 270, 0.0f, 1.0f},
                                         Approach{"from_the_west", 15, 10, 0, 1.0f, 0.0f},
                                         Approach{"from_the_south", 16, 11, 90, 0.0f, -1.0f}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace darkwell::test
