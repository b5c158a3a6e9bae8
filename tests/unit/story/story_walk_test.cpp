// The whole story of the stage, event by event, in the order a player meets it: the
// clips each event starts (file, placement, gain, looping, distances, and whether
// it waits for the clip before) and the state it leaves.
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "story_fixture.h"

namespace darkwell::test {
namespace {

// Plays the whole stage as one continuous run driven by a table. For each step the hero is placed,
// a cell's event is triggered, and the clips it started are compared with the expected rows, whose
// places are turned into coordinates; then the step's own check reads the counters and sources.
// Nothing is reset between steps: counters, grid, sources and virtual clock carry over, so each
// event finds the state the earlier ones left and the steps can't be reordered. The way out is
// tested after the loop because it ends in the chase, whose own sounds must be kept out of the
// comparison.
enum class At { hero, companion, talisman_high, talisman_low, water, none };

struct Row {
    std::string path;
    At at;
    float gain;
    bool loop;
    // Empty is an expectation too: it demands that the event set no distances on the source, not
    // that they are ignored.
    std::optional<std::vector<int>> distances;
    bool after_previous;  // starts once the previous row has ended; false: together with it
};

struct Step {
    const char* name;
    // Differs from the cell below when the hero is stopped in front of it, as in a bump from row
    // 6, column 2 against column 1. Sounds placed at the hero are expected at this position, not
    // at the cell.
    std::array<int, 2> hero;  // where the hero stands (row, col)
    std::array<int, 2> cell;  // the cell handed to the event
    std::vector<Row> rows;
    std::function<void()> check;
};

const std::vector<int> kCompanionDist{2, 1, 100};
const std::string kAlert = "./sounds/02 Serpientes enojadas_alerta 1.0.wav";
const std::string kLineB = "./sounds/00b.The snakes! Don't get that close!.wav";
const std::string kItem = "./sounds/12 item 1.0.wav";
const std::string kSwing = "./sounds/bi 02 Antorcha siendo movida violentamente de izquierda a derecha.wav";

// Cells are 2 units wide, so a centre lies at twice the index plus 1, x from the column and z from
// the row. Row 8, column 1 gives x 3 and z 17, the spot where the talisman lands and is later
// taken.
std::vector<float> where(At at, std::array<int, 2> hero) {
    switch (at) {
        case At::hero: return {hero[1] * 2.0f + 1, 0, hero[0] * 2.0f + 1};
        case At::companion: return {17, 2, 27};
        case At::talisman_high: return {3, -5, 17};
        case At::talisman_low: return {3, 0, 17};
        case At::water: return {23, 0, 31};
        case At::none: break;
    }
    return {};
}

void expect_rows(const Step& step, const std::vector<Play>& got) {
    SCOPED_TRACE(step.name);
    // Fatal, since the loop indexes the expected rows by the number of clips played.
    ASSERT_EQ(got.size(), step.rows.size());
    for (std::size_t k = 0; k < got.size(); ++k) {
        SCOPED_TRACE("row " + std::to_string(k));
        const Row& want = step.rows[k];
        const Play& p = got[k];
        EXPECT_EQ(p.path, want.path);
        EXPECT_FLOAT_EQ(p.gain, want.gain);
        EXPECT_FLOAT_EQ(p.pitch, 1.0f);
        EXPECT_EQ(p.looping, want.loop);
        EXPECT_EQ(p.distances, want.distances);
        // A clip with no place sounds at the listener's head: listener-relative at 0,0,0.
        EXPECT_EQ(p.relative, want.at == At::none);
        if (want.at == At::none) {
            EXPECT_EQ(p.position, (std::vector<float>{0, 0, 0}));
            // For a clip with no place the velocity must never have been set at all, whereas a
            // placed clip must have it set explicitly to zero.
            EXPECT_FALSE(p.velocity);
        } else {
            EXPECT_EQ(p.position, where(want.at, step.hero));
            EXPECT_EQ(p.velocity, (std::vector<float>{0, 0, 0}));
        }
        // The first clip has no predecessor within its step; the timing of the whole step is
        // checked by the caller.
        if (k == 0) continue;
        if (want.after_previous)
            EXPECT_GE(p.t, got[k - 1].t + kClipMs);
        else
            EXPECT_EQ(p.t, got[k - 1].t);
    }
}

TEST_F(StoryTest, TheStoryPlaysEventByEventFromTheFirstWarningToTheWayOut) {
    // The grid is copied when the lambda is created, before any event has run, so later
    // comparisons are against the untouched stage. Each entry of the argument is a row, a column
    // and the type expected there now.
    const auto rest_of_grid_unchanged = [before = snapshot().grid](std::vector<std::array<int, 3>> changed) {
        const auto now = snapshot().grid;
        for (int i = 0; i < FILAS; ++i)
            for (int j = 0; j < COLUMNAS; ++j) {
                bool listed = false;
                for (auto& c : changed)
                    if (c[0] == i && c[1] == j) {
                        listed = true;
                        // The grid is stored row by row. For a listed cell only its second value
                        // is compared; every other cell must match the earlier copy in full.
                        EXPECT_EQ(now[i * COLUMNAS + j][1], c[2]) << i << "," << j;
                    }
                if (!listed) {
                    EXPECT_EQ(now[i * COLUMNAS + j], before[i * COLUMNAS + j]) << i << "," << j;
                }
            }
    };
    const ALuint_t beetles = named(sourceEscarabajo_loop);
    // Kept from before the first event, as the retreat is checked as a distance from the starting
    // place.
    const float snakes_x = serpiente_loop_posicion[0];

    const std::vector<Step> story = {
        {"a bump against the nest before the beetle", {6, 2}, {6, 1},
         {{kAlert, At::hero, 1.0f, false, {}, false},
          {kLineB, At::companion, 1.0f, false, kCompanionDist, true}},
         [] { EXPECT_EQ(cont_aviso_serp, 1); EXPECT_FALSE(aviso_antorcha); }},
        {"the first crossing of the torch-making row", {4, 5}, {4, 5},
         {{"./sounds/01. Do you hear those beetles_ They must be related to what the writings said!.wav",
           At::companion, 1.0f, false, kCompanionDist, false}},
         [] { EXPECT_EQ(cont_aviso_mens, 1); EXPECT_EQ(cont_aviso_anto, 0); EXPECT_EQ(activarCompaniera, 0); }},
        {"the emerald beetle", {1, 10}, {1, 10},
         {{"./sounds/05 Escarabajo de esmeralda siendo pisado y roto.wav", At::hero, 0.75f, false, {}, false},
          {kItem, At::hero, 0.5f, false, {}, true},
          {"./sounds/06 Se abre la puerta trampa en el techo 1.0.wav", At::talisman_high, 1.0f, false,
           std::vector<int>{6, 1, 100}, true},
          {"./sounds/07 cae el talisman y se golpea contra el suelo.wav", At::talisman_low, 1.0f, false,
           std::vector<int>{6, 1, 100}, true},
          {"./sounds/02. You did it! You found the talisman…! Oh, no! It fell on the snakes!.wav",
           At::companion, 1.0f, false, std::vector<int>{2, 1, 30}, true}},
         [&] {
             EXPECT_EQ(cont_aviso_esme, 1);
             // Moving this from 0 to 1 is what lets the torch-making row do its work; the crossing
             // before this step left it at 0 and gave only the remark.
             EXPECT_EQ(cont_aviso_anto, 1);
             // Switches the snake warnings to their second cycle, which is why the next bump
             // counts in cont_aviso_serp2 and starts again at line B.
             EXPECT_EQ(cont_aviso_serpiente, 1);
             EXPECT_FLOAT_EQ(sourceEscarabajo_loop_vol, 0.5f);
             EXPECT_EQ(fake_al.position_of(beetles), (std::vector<float>{13, 0, -1}));
             EXPECT_FALSE(playing(beetles));
             EXPECT_EQ(talisman_position[0], 3.0f);
             EXPECT_EQ(talisman_position[2], 17.0f);
         }},
        {"a bump against the nest once the talisman has fallen", {8, 4}, {8, 3},
         {{kAlert, At::hero, 1.0f, false, {}, false},
          {kLineB, At::companion, 1.0f, false, kCompanionDist, true}},
         [] { EXPECT_EQ(cont_aviso_serp2, 2); EXPECT_TRUE(aviso_antorcha); }},
        {"the torch making", {4, 6}, {4, 6},
         {{"./sounds/03. I know! I will rip my dress to make a torch!.wav", At::companion, 1.0f, false,
           kCompanionDist, false},
          {"./sounds/16 rasgar vestido.wav", At::companion, 1.0f, false, kCompanionDist, true},
          {"./sounds/08 enciende la antorcha.wav", At::companion, 1.0f, false, kCompanionDist, true},
          {"./sounds/09 Fuego ardiendo Antorcha.wav", At::companion, 1.0f, true, std::vector<int>{5, 1, 100},
           true}},
         [&] {
             // At 2 the row is finished and stays silent. The beetles remark does not follow here
             // because the earlier crossing already said it.
             EXPECT_EQ(cont_aviso_anto, 2);
             // Opens the companion's cell: at 0 there is no torch to hand over, at 1 there is, and
             // at 2 it has been given.
             EXPECT_EQ(activarCompaniera, 1);
             EXPECT_TRUE(aviso_antorcha);
             EXPECT_EQ(fake_al.path_of(named(sourceAntorcha)), "./sounds/09 Fuego ardiendo Antorcha.wav");
             EXPECT_TRUE(playing(named(sourceAntorcha)));
         }},
        {"the torch hand-over", {13, 8}, {13, 8},
         {{kItem, At::companion, 1.0f, false, {}, false},
          {"./sounds/bi 01 Antorcha siendo cargada al costado del protagonista.wav", At::hero, 0.75f, true, {},
           true}},
         [&] {
             EXPECT_EQ(activarCompaniera, 2);
             EXPECT_EQ(cont_aviso_comp, 1);
             EXPECT_FALSE(aviso_antorcha);
             // The fire moves from her to him: her burning loop must stop as the carried torch's
             // loop starts, or two torches would be heard.
             EXPECT_FALSE(playing(named(sourceAntorcha)));
             EXPECT_TRUE(playing(named(sourceBinaural)));
             // The eight cells along the nest's edge are opened, each now holding 0. A cell
             // changed but not listed here fails the comparison, so this list must follow any
             // change to what the hand-over opens.
             rest_of_grid_unchanged({{7, 1, 0}, {9, 1, 0}, {8, 2, 0}, {6, 1, 0}, {7, 2, 0}, {8, 3, 0},
                                     {9, 2, 0}, {10, 1, 0}});
         }},
        {"a step onto the nest's edge with the torch", {6, 2}, {6, 1},
         {{kAlert, At::hero, 1.0f, false, {}, false}},
         [] { EXPECT_EQ(cont_aviso_serp, 1); EXPECT_EQ(cont_aviso_serp2, 2); }},
        {"driving the snakes back", {7, 1}, {7, 1},
         {{kSwing, At::none, 1.0f, false, {}, false},
          {kSwing, At::none, 1.0f, false, {}, true},
          {"./sounds/04. Well done! Now get the talisman before they return!.wav", At::companion, 1.0f, false,
           {}, true},
          {"./sounds/11.Talismán “brillando” (feedback para indicar dónde está).wav", At::talisman_low, 1.0f,
           true, {}, true}},
         [&] {
             EXPECT_EQ(cont_aviso_talisman, 1);
             // With the fire out and the counter above raised, both the nest's edge and the snake
             // cells fall silent, as the next step shows for the edge.
             EXPECT_FALSE(fuego);
             EXPECT_FALSE(playing(named(sourceBinaural)));
             EXPECT_TRUE(playing(named(sourceBrillo)));
             EXPECT_EQ(sourceSerpiente_loop_vol, 0.0f);
             EXPECT_NEAR(serpiente_loop_posicion[0], snakes_x - 33.0f, 1e-3);
         }},
        {"the nest's edge once the snakes are gone", {6, 2}, {6, 1}, {}, [] {}},
        {"taking the talisman", {8, 1}, {8, 1},
         {{kItem, At::hero, 0.5f, false, {}, false},
          {"./sounds/05. Don't stay there! Bring the talisman! It's time to go!.wav", At::companion, 1.0f,
           false, kCompanionDist, true}},
         [&] {
             EXPECT_EQ(cont_recojer_talisman, 1);
             // The lever does nothing until this is raised, and pulling it lowers the flag again.
             EXPECT_TRUE(talisman);
             EXPECT_FALSE(playing(named(sourceBrillo)));
         }},
        {"the lever and the door", {13, 5}, {13, 5},
         {{"./sounds/13 Soltar la palanca.wav", At::hero, 0.5f, false, {}, false},
          {"./sounds/14 Se cierra la puerta.wav", At::hero, 0.5f, false, {}, true},
          // The water again, now the way out: it falls off gently, heard from the lever's row.
          {"./sounds/15 Leve sonido de agua corriendo (loop).wav", At::water, 0.45f, true,
           std::vector<int>{8, 1, 250}, true},
          {"./sounds/06. We can't go back the way we came; the natives will be waiting for us.wav",
           At::companion, 1.0f, false, {}, false},
          {"./sounds/07. According to the writings there's an exit through a well. There must be water "
           "somewhere; help me look.wav",
           At::companion, 1.0f, false, kCompanionDist, true}},
         [&] {
             EXPECT_FALSE(talisman);
             // Arms both the wrong way and the water, which are silent before the door has closed.
             EXPECT_EQ(cont_cierre_puerta, 1);
             EXPECT_TRUE(activar_escena2);
             for (int j = 0; j < COLUMNAS; ++j) {
                 EXPECT_EQ(mapa[12][j].tipo, PARED) << j;
                 EXPECT_TRUE(mapa[12][j].touch) << j;
             }
         }},
        {"the wrong way", {15, 1}, {15, 1},
         {{"./sounds/08. What are you doing_ We can't go back that way!.wav", At::companion, 1.0f, false,
           kCompanionDist, false}},
         [] {}},
    };

    // What each event waits for before the hero may move again: its clips that are
    // waited for (lines left to play on, loops and clips of a bump's companion don't
    // count), and its fixed pauses (the snakes' two retreats of 2 s, the 3 s before
    // the hero sets off with the talisman).
    struct HeldFor {
        int clips;
        std::int64_t pauses_ms;
    };
    // Looked up by step name with at, which throws for a name not listed, so a new or renamed step
    // needs its entry here too. Driving the snakes back counts 2 clips although it plays four: the
    // first swing runs inside the first 2 s retreat and the last clip is a loop, leaving the
    // second swing and her line.
    const std::map<std::string, HeldFor> held_for = {
        {"a bump against the nest before the beetle", {2, 0}},
        {"the first crossing of the torch-making row", {0, 0}},
        {"the emerald beetle", {5, 0}},
        {"a bump against the nest once the talisman has fallen", {2, 0}},
        {"the torch making", {3, 0}},
        {"the torch hand-over", {1, 0}},
        {"a step onto the nest's edge with the torch", {0, 0}},
        {"driving the snakes back", {2, 4000}},
        {"the nest's edge once the snakes are gone", {0, 0}},
        {"taking the talisman", {1, 3000}},
        {"the lever and the door", {4, 0}},
        {"the wrong way", {1, 0}},
    };

    testing::internal::CaptureStdout();
    for (const Step& step : story) {
        // Must come before the event, because sounds placed at the hero take his position at that
        // time.
        hero_at(step.hero[0], step.hero[1]);
        const std::size_t before = fake_al.plays().size();
        const std::int64_t started = clock.now_ms();
        EXPECT_EQ(enter(step.cell[0], step.cell[1]), 0);
        expect_rows(step, plays_since(before));
        {
            SCOPED_TRACE(step.name);
            step.check();
        }
        if (std::string(step.name) == "taking the talisman") {
            // The companion's line starts, and 3 s later the hero sets off with it.
            EXPECT_EQ(clock.now_ms(), plays_since(before).back().t + 3000);
            // Reading the captured text also ends the capture, so a new one is started below for
            // the remaining steps and the way out.
            EXPECT_EQ(testing::internal::GetCapturedStdout(), "")
                << "the map view's line, printed with the map view off (among the captions)";
            testing::internal::CaptureStdout();
        }
        // The step holds the hero for the clips its event waits for, each taken at
        // the poll after it ends, and for its fixed pauses.
        const HeldFor& held = held_for.at(step.name);
        // Each awaited clip may add up to 15 ms of polling, plus 5 ms for the step. The emerald
        // beetle, with five clips, must therefore take five clip lengths give or take 80 ms.
        EXPECT_NEAR(clock.now_ms() - started, held.clips * kClipMs + held.pauses_ms, 15 * held.clips + 5)
            << step.name;
    }

    // The way out: the item sound, all ambient sound stops, the item again, the second
    // scene, and the chase.
    hero_at(15, 11);
    const std::size_t before = fake_al.plays().size();
    const std::size_t calls_before = fake_al.calls().size();
    // Read before the event runs, and listed in the order in which the sources are expected to
    // stop.
    const ALuint_t stops[] = {named(sourceAgua_loop), named(sourceEscarabajo_loop), named(sourceImpacto), named(sourceSerpiente_loop),
                              named(sourceStep)};
    // Three clips are heard out before the chase: the item twice and the scene. The extra 500 ms
    // leaves room for polling.
    expect_chase_started([&] { enter(15, 11); }, clock.now_ms() + 3 * kClipMs + 500);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    const Step way_out{"the way out", {15, 11}, {15, 11},
                       {{kItem, At::hero, 0.5f, false, {}, false},
                        {kItem, At::hero, 0.5f, false, {}, true},
                        {"./sounds/Escenas/Escena 2 English.wav", At::none, 0.5f, false, {}, true}},
                       {}};
    auto got = plays_since(before);
    // At least three and not exactly three, since the chase may already have started sounds of its
    // own.
    ASSERT_GE(got.size(), 3u);
    got.resize(3);  // what the chase plays belongs to the chase
    expect_rows(way_out, got);

    // Each ambient source stopped once, in order, between the two item sounds.
    std::vector<ALuint_t> stopped;
    int plays_seen = 0;
    const auto calls = fake_al.calls();
    // Starts at the first call of this event and ends with the scene's play, so stops made later
    // by the scene's end or the chase are not counted.
    for (std::size_t k = calls_before; k < calls.size() && plays_seen < 3; ++k) {
        if (calls[k].op == "play") ++plays_seen;
        if (calls[k].op == "stop") {
            // Exactly one play so far means the stop falls after the first item sound began and
            // before the second.
            EXPECT_EQ(plays_seen, 1) << "stop of " << calls[k].source;
            stopped.push_back(calls[k].source);
        }
    }
    // Comparing whole lists checks three things at once: no source is missing, none is stopped
    // twice, and the order holds.
    EXPECT_EQ(stopped, std::vector<ALuint_t>(std::begin(stops), std::end(stops)));
}

}  // namespace
}  // namespace darkwell::test
