// The game's own threads together on the real clock, against the recording sound
// library: the shipped loops of the main loop, the listener, the hints, the keyboard,
// the beacon and the player's controls. A player presses random keys, then walks the story's cells in order (set
// down beside each one, the step itself taken by the keyboard thread) into the chase,
// pausing and pressing the player's keys between steps; then the game stops. Run
// under ThreadSanitizer it shows any data race between the threads; here it checks
// that every thread stops in time, that the story was walked to the chase, that the
// companion never spoke two lines at once and that nothing used the device once it
// had closed. The player's keys come from a seed, printed with every run and on a
// failure; DARKWELL_SOAK_SEED=<seed> plays that run's keys again.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <random>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "clip_table.h"
#include "controls/controls.h"
#include "controls/orientation.h"
#include "controls/pause.h"
#include "controls/speech.h"
#include "controls/volume.h"
#include "core/game_threads.h"
#include "game/main_loop.h"
#include "game/whole_story.h"
#include "game_fixture.h"
#include "guide/guide.h"
#include "threads/avisos.h"
#include "threads/oyente.h"
#include "threads/teclado.h"

namespace darkwell::test {
namespace {

using Clock = std::chrono::steady_clock;

constexpr std::int64_t kClipMs = 60;                  // every clip's length, in real time
constexpr auto kRandomKeys = std::chrono::seconds(2);  // before the walk, and in the chase
constexpr auto kHang = std::chrono::seconds(60);       // a bound against a hang only

constexpr int NORTH = 90, WEST = 180, SOUTH = 270, EAST = 0;

std::atomic<int> cell_events{0};
int counted_cell_event(celda c) {
    ++cell_events;
    return accion_casilla(c);
}

// Where the hero is set down, facing the cell the story needs next, and how many
// steps he then takes that way. The last one's event begins the chase.
struct StoryStep {
    const char* name;
    int row, col, heading, steps;
    bool chase = false;
};
const StoryStep kStory[] = {
    {"a bump against the nest", 8, 4, WEST, 1},
    {"the beetles remark", 5, 4, NORTH, 1},
    {"the emerald beetle", 1, 9, EAST, 1},
    {"the torch", 3, 10, SOUTH, 1},
    {"bumps against the nest during the torch hints", 8, 4, WEST, 3},
    {"the hand-over", 12, 8, SOUTH, 1},
    {"the nest's edge, the snakes, the talisman", 8, 4, WEST, 3},
    {"the lever", 12, 5, SOUTH, 1},
    {"the wrong way", 15, 2, WEST, 1},
    {"the water", 15, 10, EAST, 1, true},
};

class Player {
public:
    explicit Player(unsigned seed) : rng_(seed) {}

    void wait_until(const char* what, const std::function<bool()>& done) {
        const auto deadline = Clock::now() + kHang;
        while (!done()) {
            if (Clock::now() > deadline) {
                ADD_FAILURE() << "the game never got to: " << what;
                throw std::runtime_error(what);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }

    void hold(int scancode, int ms) {
        set_key_from_backend(scancode, true);
        std::this_thread::sleep_for(std::chrono::milliseconds(ms));
        set_key_from_backend(scancode, false);
    }

    // Any key but Escape (it ends the game) and D (the map view on the terminal).
    void random_keys(std::chrono::milliseconds how_long) {
        static const int keys[] = {KEY_UP, KEY_DOWN, KEY_LEFT, KEY_RIGHT, KEY_ENTER, KEY_SPACE,
                                   KEY_H, KEY_R, KEY_F1, KEY_O, KEY_C, KEY_MINUS, KEY_EQUALS,
                                   KEY_PGUP, KEY_PGDN, KEY_MINUS_PAD, KEY_PLUS_PAD};
        const auto end = Clock::now() + how_long;
        while (Clock::now() < end) {
            if (pick(20) == 0) {
                pause_and_resume();
                continue;
            }
            const int k = keys[pick(std::size(keys))];
            hold(k, 20 + pick(300));
            // F1's list stands the game still until a key closes it: the next random key.
            if (k == KEY_F1) wait_until("F1's list", [] { return game_paused(); });
            std::this_thread::sleep_for(std::chrono::milliseconds(pick(60)));
        }
        close_the_key_list();
    }

    // F1's list, if open, closed with Escape, as a player does before walking on.
    void close_the_key_list() {
        if (!game_paused()) return;
        hold(KEY_ESC, 20);
        wait_until("the list closed", [] { return !game_paused() && !clock_paused(); });
    }

    // The player's own keys, which move nothing: between the story's steps.
    void a_few_player_keys() {
        static const int keys[] = {KEY_R, KEY_F1, KEY_O, KEY_C, KEY_MINUS, KEY_EQUALS, KEY_PGUP, KEY_PGDN};
        for (int n = static_cast<int>(pick(3)); n > 0; --n) {
            const int k = keys[pick(std::size(keys))];
            hold(k, 10 + pick(50));
            if (k != KEY_F1) continue;
            wait_until("F1's list", [] { return game_paused(); });
            close_the_key_list();
        }
        if (pick(3) == 0) pause_and_resume();
    }

    void pause_and_resume() {
        hold(KEY_P, 20);
        wait_until("the pause", [] { return game_paused(); });
        std::this_thread::sleep_for(std::chrono::milliseconds(pick(200)));
        hold(KEY_P, 20);
        wait_until("the resume", [] { return !game_paused() && !clock_paused(); });
    }

    void walk_the_story() {
        for (const StoryStep& s : kStory) {
            SCOPED_TRACE(s.name);
            // Set down only while the keyboard thread is between steps.
            wait_until("the end of a step", [] { return usar_teclado != 0.0f; });
            angulo = s.heading;
            update_orientation();
            oyente_posicion.move_to(s.col * oyente_rapidez + 1.0f, s.row * oyente_rapidez + 1.0f);
            for (int k = 0; k < s.steps; ++k) {
                const int before = cell_events;
                set_key_from_backend(KEY_UP, true);
                wait_until("a step's cell event", [&] { return cell_events != before; });
                set_key_from_backend(KEY_UP, false);
                if (s.chase) return;  // its event never returns: the chase runs on
                wait_until("the end of a step", [] { return usar_teclado != 0.0f; });
                a_few_player_keys();
            }
        }
    }

private:
    unsigned pick(std::size_t n) { return static_cast<unsigned>(rng_() % n); }
    std::mt19937 rng_;
};

class SoakTest : public GameTest {
protected:
    void TearDown() override {
        stop_game_threads(std::chrono::milliseconds(2000));
        reset_game_threads();
        clear_player_keys();
        reset_pause();
        set_device_control({});
        reset_speech();
        GameTest::TearDown();
    }
};

bool pause_device() { return true; }

// The seed of this run's keys: DARKWELL_SOAK_SEED when given, a new one otherwise.
unsigned soak_seed() {
    if (const char* given = std::getenv("DARKWELL_SOAK_SEED"); given && *given)
        return static_cast<unsigned>(std::strtoul(given, nullptr, 10));
    return std::random_device{}();
}

TEST_F(SoakTest, TheGamesThreadsRunTogetherThroughTheStoryAndAllStopInTime) {
    set_game_clock(nullptr);
    fake_al.default_length_ms = kClipMs;
    fake_al.keep_calls = false;
    setExplorationStage();
    set_cell_event(&counted_cell_event);
    set_device_control({&pause_device, &pause_device});
    // The chase's end calls terminar(0) on the keyboard thread: that thread just ends.
    set_exit_hook([](int) { throw ThreadStopped{}; });

    // What the start-up leaves playing once the opening scenes are over.
    start_exploration_sounds(nullptr);
    companiera_posicion_inicio[0] = companiera_posicion[0];
    companiera_posicion_inicio[2] = companiera_posicion[2];

    set_caption_printing(false);
    install_speech_keys();
    install_orientation_keys();
    install_volume_keys();
    install_pause_keys();
    install_guide_keys();
    // The loops the game ships, as fullgame starts them (its main loop on a thread here).
    start_game_thread("dw-listener", [] { thread_AUDIO(); });
    start_game_thread("dw-hints", [] { thread_AVISOS(); });
    start_game_thread("dw-controls", thread_controls);
    start_game_thread("dw-keys", [] { thread_TECLADO(); });
    start_game_thread("dw-beacon", run_beacon);
    start_game_thread("dw-main", run_main_loop);

    const unsigned seed = soak_seed();
    std::printf("soak seed %u (DARKWELL_SOAK_SEED=%u plays these keys again)\n", seed, seed);
    SCOPED_TRACE("soak seed " + std::to_string(seed) + "; DARKWELL_SOAK_SEED=" + std::to_string(seed) +
                 " plays these keys again");
    Player player(seed);
    const auto started = Clock::now();
    try {
        player.random_keys(kRandomKeys);
        player.walk_the_story();
        player.random_keys(kRandomKeys);  // the chase
    } catch (const std::runtime_error&) {
        // Reported; stop the game all the same.
    }
    release_all_keys();
    std::printf("soak: %lld ms of play\n",
                static_cast<long long>(std::chrono::duration_cast<std::chrono::milliseconds>(
                    Clock::now() - started).count()));

    EXPECT_EQ(stop_game_threads(std::chrono::milliseconds(2000)), 0) << "a thread was left behind";
    release_all_audio();
    fake_al.close();  // from here on any call into the sound library fails the test
    reset_game_threads();
    EXPECT_TRUE(qte) << "the walk did not reach the chase";

    // Her hints and her warnings, each heard out before the next begins. R replays a
    // line at the listener's head whenever the player asks, over whatever plays: only
    // the lines she speaks where she stands count.
    const std::vector<std::string> hers = {clip::aviso_antorcha_1, clip::aviso_antorcha_2,
                                           clip::aviso_talisman_1, clip::aviso_talisman_2,
                                           clip::linea_serpientes_b, clip::linea_serpientes_c,
                                           clip::linea_serpientes_d};
    std::int64_t free_from = 0;
    int lines = 0;
    for (const Play& p : fake_al.plays()) {
        if (std::find(hers.begin(), hers.end(), p.path) == hers.end() || p.relative) continue;
        ++lines;
        EXPECT_GE(p.t, free_from) << p.path << " began while she was still speaking";
        free_from = p.t + kClipMs;
    }
    EXPECT_GT(lines, 0);
}

}  // namespace
}  // namespace darkwell::test
