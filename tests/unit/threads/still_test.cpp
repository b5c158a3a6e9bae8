// The three periodic threads (listener, main loop, keyboard) sleep while nothing
// moves, keep their periods while something does, and never miss a change.
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <future>
#include <map>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#ifdef __linux__
#include <sys/syscall.h>
#include <unistd.h>
#endif

#include "clip_table.h"
#include "controls/speech.h"
#include "game/checkpoint.h"
#include "game/main_loop.h"
#include "settings/settings.h"
#include "stage_fixture.h"
#include "threads/teclado.h"

namespace darkwell::test {
namespace {

constexpr std::int64_t ten_minutes = 10 * 60 * 1000;

using Still = StageTest;

// The listener and the main loop as they ran before they could sleep: a pass every
// period, handing everything each time.
void listener_every_period() {
    for (;;) {
        listener_pass();
        dormir(listener_period_ms);
    }
}

void main_loop_every_period() {
    for (;;) {
        dormir(delay_padre);
        main_loop_pass();
    }
}

// The calls of the sound library that set something, with consecutive repeats of
// the same setting (same op, source, parameter and values) left out: what the
// listener and the sources were given, and from when.
struct Setting {
    std::string what;
    std::vector<float> values;
    std::int64_t t;
};

std::vector<Setting> settings_given(const FakeAl& al) {
    std::vector<Setting> out;
    std::map<std::string, std::vector<float>> last;
    std::map<ALuint_t, std::size_t> sources;  // each source by the order it was first set in
    for (const AlCall& c : al.calls()) {
        if (c.op != "listener" && c.op != "fv" && c.op != "f") continue;
        const std::size_t source = sources.emplace(c.source, sources.size()).first->second;
        const std::string what = c.op + ":" + std::to_string(source) + ":" + std::to_string(c.param);
        auto it = last.find(what);
        if (it != last.end() && it->second == c.values) continue;
        last[what] = c.values;
        out.push_back({what, c.values, c.t});
    }
    return out;
}

TEST_F(Still, WithNothingPressedOrMovingNoThreadWakesForTenMinutes) {
    const struct {
        const char* name;
        std::function<void()> body;
        std::vector<int> sleeps;  // the first passes, then one sleep until a change
    } threads[] = {
        {"listener", [] { thread_AUDIO(); }, {listener_period_ms, still_wait_ms}},
        {"main loop", [] { run_main_loop(); }, {delay_padre, delay_padre, still_wait_ms}},
        {"keyboard", [] { thread_TECLADO(); }, {delay_teclado, still_wait_ms}},
    };
    for (const auto& thread : threads) {
        FakeClock quiet;
        set_game_clock(&quiet);
        quiet.stop_at(ten_minutes);
        EXPECT_THROW(thread.body(), ClockStopped) << thread.name;
        EXPECT_EQ(quiet.sleeps, thread.sleeps) << thread.name;
        EXPECT_EQ(quiet.now_ms(), ten_minutes) << thread.name;
    }
    set_game_clock(&clock);
}

// Every change that a sleeping thread waits for moves the scene's count.
std::vector<std::function<void()>> scene_changes() {
    return {
        [] { notify_change(Change::scene); },
        [] { set_key_from_backend(KEY_LEFT, true); },
        [] { settings_changed(); },
        [] { angulo = angulo + 1; },
        [] { sourceAgua_loop_vol = sourceAgua_loop_vol / 2.0f; },
        [] { loops_dipped = !loops_dipped; },
        [] {  // her line starts on a clip of its own
            LocalClip line;
            startClip(clip::linea_pozo, placed(companiera_posicion, companiera_velocidad, 1.0f), line);
        },
    };
}

TEST_F(Still, AChangeMadeAfterAPassLookedIsSeenAtOnce) {
    set_caption_printing(false);
    install_speech_keys();  // the clip observer that tells her lines
    for (const auto& change : scene_changes()) {
        const unsigned seen = change_count(Change::scene);
        change();  // between the pass's look and its sleep
        const std::int64_t before = clock.now_ms();
        sleep_after_pass(false, listener_period_ms, Change::scene, seen);
        EXPECT_EQ(clock.now_ms(), before);
        release_all_keys();
    }
    // A heading set again to the value it has is no change.
    const unsigned seen = change_count(Change::scene);
    angulo = angulo.load();
    EXPECT_EQ(change_count(Change::scene), seen);
    reset_speech();
}

#ifdef __linux__
// Whether thread `tid` of this process is blocked in a futex wait (the real clock's
// condition variable), as the kernel tells.
bool blocked_in_futex(long tid) {
    std::ifstream f("/proc/self/task/" + std::to_string(tid) + "/syscall");
    long number = -1;
    return f >> number && number == SYS_futex;
}
#endif

// The same on the real clock, whose own wait must look at the scene's count and be
// woken by it (the fake clock's sleep looks at the count itself): each change ends a
// still sleep of an hour, made before the sleep begins or (Linux, where the kernel
// tells when the sleeper is blocked) while it sleeps.
TEST_F(Still, AChangeMadeAfterAPassLookedEndsTheRealClocksStillSleep) {
    constexpr auto kHang = std::chrono::seconds(10);  // a bound against a hang only
    set_caption_printing(false);
    install_speech_keys();
    set_game_clock(nullptr);
    bool while_asleep = false;
#ifdef __linux__
    while_asleep = true;
#endif
    for (bool during : {false, true}) {
        if (during && !while_asleep) break;
        int i = 0;
        for (const auto& change : scene_changes()) {
            SCOPED_TRACE(std::string(during ? "while it sleeps" : "before the sleep") + ", change " +
                         std::to_string(i++));
            const unsigned seen = change_count(Change::scene);
            if (!during) change();
            std::atomic<long> tid{0};
            auto sleep = std::async(std::launch::async, [seen, &tid] {
#ifdef __linux__
                tid = static_cast<long>(::syscall(SYS_gettid));
#endif
                sleep_after_pass(false, listener_period_ms, Change::scene, seen);
            });
#ifdef __linux__
            if (during) {
                const auto deadline = std::chrono::steady_clock::now() + kHang;
                while ((tid == 0 || !blocked_in_futex(tid)) && std::chrono::steady_clock::now() < deadline)
                    std::this_thread::sleep_for(std::chrono::milliseconds(1));
                EXPECT_TRUE(blocked_in_futex(tid)) << "the sleep never began";
                change();
            }
#endif
            const bool ended = sleep.wait_for(kHang) == std::future_status::ready;
            EXPECT_TRUE(ended) << "the change did not end the sleep";
            if (!ended) {
                // End it by the game's stop, asked from a thread of its own (the asking
                // thread's own sleeps would return at once from then on).
                std::thread([] { request_game_stop(); }).join();
                EXPECT_THROW(sleep.get(), ThreadStopped);
                clear_game_stop();
            }
            release_all_keys();
        }
    }
    set_game_clock(&clock);
    reset_speech();
}

// A scripted stretch of play, as the other threads would make it: turns every 30 ms
// while a key is held, a step gliding in sub-steps, a loop starting, the snakes'
// loop moving and fading, the ambience balance changed, a line of hers (the loops
// dip under it), and long stretches where nothing moves.
void script_walk(FakeClock& c, LocalClip& line) {
    for (int i = 1; i <= 10; ++i) c.at(1000 + 30 * i, [] { angulo = angulo - 1; });
    for (int k = 1; k <= 5; ++k)
        c.at(3000 + 50 * k, [] {
            oyente_posicion.move_to(oyente_posicion[0], oyente_posicion[2] - 0.4f);
        });
    c.at(5000, [] {
        startClip(clip::antorcha_ardiendo_loop, placed(companiera_posicion, companiera_velocidad, start_gain(sourceAntorcha), std::nullopt, true),
                  sourceAntorcha, bufferAntorcha);
    });
    for (int k = 1; k <= 4; ++k)
        c.at(7000 + 20 * k, [] {
            serpiente_loop_posicion.move_to(serpiente_loop_posicion[0] - 0.5f, serpiente_loop_posicion[2]);
            sourceSerpiente_loop_vol = sourceSerpiente_loop_vol - 0.1f;
        });
    c.at(9000, [] {
        ambience_balance_db = -6;
        settings_changed();
    });
    c.at(9500, [] { angulo = 180; });
    c.at(10'000, [&line] { startClip(clip::linea_pozo, placed(companiera_posicion, companiera_velocidad, 1.0f), line); });
    c.stop_at(12000);
}

TEST_F(Still, TheListenerAndTheLoopsAreGivenWhatTheyWereGivenWhenEveryPassRan) {
    const struct {
        const char* name;
        void (*before)();
        void (*now)();
    } threads[] = {
        {"listener", listener_every_period, [] { thread_AUDIO(); }},
        {"main loop", main_loop_every_period, run_main_loop},
    };
    for (const auto& thread : threads) {
        std::vector<Setting> given[2];
        std::size_t sleeps[2];
        for (int run = 0; run < 2; ++run) {
            start(Programa::fullgame);
            ambience_balance_db = 0;  // a setting: not a start value of the game
            setExplorationStage();
            fake_al.default_length_ms = 700;
            start_story_loops(nullptr);
            set_caption_printing(false);
            install_speech_keys();
            FakeClock c;
            set_game_clock(&c);
            LocalClip line;
            script_walk(c, line);
            fake_al.clear_record();
            EXPECT_THROW(run == 0 ? thread.before() : thread.now(), ClockStopped) << thread.name;
            given[run] = settings_given(fake_al);
            sleeps[run] = c.sleeps.size();
            set_game_clock(&clock);
            reset_speech();
        }
        ASSERT_EQ(given[0].size(), given[1].size()) << thread.name;
        for (std::size_t i = 0; i < given[0].size(); ++i) {
            EXPECT_EQ(given[0][i].what, given[1][i].what) << thread.name << " setting " << i;
            EXPECT_EQ(given[0][i].values, given[1][i].values) << thread.name << " setting " << i;
            EXPECT_LT(std::abs(given[0][i].t - given[1][i].t), listener_period_ms)
                << thread.name << " setting " << i;
        }
        // And it woke a small part as often.
        EXPECT_LT(sleeps[1] * 10, sleeps[0]) << thread.name;
    }
    ambience_balance_db = 0;
}

TEST_F(Still, TheFootstepsNeverLagTheEarAtAStepsStart) {
    // A step: its clip starts at the hero's feet and wakes the main loop, which places
    // it and keeps its period; the glide's first sub-step follows at once and wakes the
    // listener, which moves the ear while the main loop still sleeps.
    MainLoopInputs loop_saw;
    ListenerHanded ear;
    main_loop_pass(loop_saw);
    listener_pass(ear);
    startClip(clip::pasos, placed(oyente_posicion, oyente_velocidad, 0.5f), sourceStep, bufferStep);
    ASSERT_TRUE(main_loop_pass(loop_saw));
    oyente_posicion.move_to(oyente_posicion[0], oyente_posicion[2] - 0.2f);
    ASSERT_TRUE(listener_pass(ear));
    EXPECT_EQ(fake_al.position_of(named(sourceStep)), fake_al.listener(alc::POSITION))
        << "the footsteps stand where the ear is, not a sub-step behind it";
}

TEST_F(Still, TheKeyboardKeepsItsPeriodWhileAKeyIsHeldAndSleepsOnceItIsLetGo) {
    clock.at(100, [] { set_key_from_backend(KEY_LEFT, true); });
    clock.at(250, [] { set_key_from_backend(KEY_LEFT, false); });
    clock.stop_at(ten_minutes);
    EXPECT_THROW(thread_TECLADO(), ClockStopped);
    // Seen at once at 100 ms; every 30 ms while held; the release seen at once.
    const std::vector<int> expected = {delay_teclado, still_wait_ms, 30, 30, 30, 30, 30, still_wait_ms};
    EXPECT_EQ(clock.sleeps, expected);
    EXPECT_EQ(angulo, 90 + 5);  // turns at 100, 130, 160, 190 and 220; at 250 it is let go
}

}  // namespace
}  // namespace darkwell::test
