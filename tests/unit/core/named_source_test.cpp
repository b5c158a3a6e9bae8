// The sources the globals name, where two threads start clips on them at once: the
// keyboard thread's steps and bumps while the start-up starts the first footsteps,
// and any clip of another thread meanwhile. Each clip keeps a source of its own.
#include <chrono>
#include <atomic>
#include <functional>
#include <future>
#include <memory>
#include <set>
#include <string>
#include <thread>

#include "clip_table.h"
#include "game/whole_story.h"
#include "stage_fixture.h"

namespace darkwell::test {
namespace {

using NamedSourceTest = StageTest;

// Long enough for another thread to finish a clip start that nothing holds up.
constexpr auto kOtherThread = std::chrono::milliseconds(200);

// While this thread sets up a clip started on a global, `others` runs on another
// thread (and is given kOtherThread to finish): the first call on the new source
// opens the window.
void while_setting_up(FakeAl& fake_al, std::function<void()> others, std::future<void>& done) {
    const auto me = std::this_thread::get_id();
    auto once = std::make_shared<std::atomic<bool>>(true);
    fake_al.on_source_call = [me, once, others, &done](const char* op, ALuint_t) {
        if (std::this_thread::get_id() != me || std::string(op) == "reset" || !once->exchange(false)) return;
        done = std::async(std::launch::async, others);
        done.wait_for(kOtherThread);
    };
}

// A newer clip on the same global, then a line of another thread, both while the
// first clip is being set up: the line must not get the first clip's source, which
// the newer clip released before it ever played.
TEST_F(NamedSourceTest, ASourceIsNeverHandedOutAgainBeforeItsClipPlays) {
    fake_al.default_length_ms = 1'000'000;
    LocalClip line;
    std::future<void> others;
    while_setting_up(fake_al, [&] {
        startClip("newer", {}, sourceSer4, bufferSer4);
        startClip("line", {}, line);
    }, others);
    startClip("first", placed(oyente_posicion, oyente_velocidad), sourceSer4, bufferSer4);
    others.get();
    fake_al.on_source_call = nullptr;
    EXPECT_EQ(fake_al.path_of(line.source), "line") << "another clip was set up on the line's source";
    EXPECT_EQ(fake_al.state(line.source), alc::PLAYING);
    EXPECT_EQ(fake_al.path_of(named(sourceSer4)), "newer");
    std::set<ALuint_t> sources;
    for (const Play& p : fake_al.plays()) sources.insert(p.source);
    EXPECT_EQ(sources.size(), 3u) << "three clips, three sources";
}

// A step while the start-up starts the first footsteps on the same global: the step
// is heard, and the first footsteps play once.
TEST_F(NamedSourceTest, AStepTakenAsTheFirstFootstepsStartIsHeard) {
    std::future<void> startup;
    while_setting_up(fake_al, [] {
        startClip(clip::pasos_inicio, placed(oyente_posicion, oyente_velocidad, 0.5f), sourceStep, bufferStep);
    }, startup);
    place_hero(13, 6, 90);
    step(1);
    startup.get();
    fake_al.on_source_call = nullptr;
    EXPECT_EQ(fake_al.played_paths(), (std::vector<std::string>{clip::pasos, clip::pasos_inicio}));
}

// A wall bumped before the start-up has started its sounds: the bump's source is
// still named by its global or back in the pool, not lost to both.
TEST_F(NamedSourceTest, ABumpBeforeTheStartUpSoundsLosesNoSource) {
    place_hero(13, 6, 0);
    mapa[13][7].tipo = PARED;
    step(1);  // into the wall
    ASSERT_EQ(fake_al.played_paths().size(), 1u);
    start_exploration_sounds(nullptr);
    std::set<ALuint_t> named_now;
    for (const NamedSource* g : {&sourceStep, &sourceImpacto, &sourceSerpiente_loop, &sourceEscarabajo_loop,
                                 &sourceAgua_loop})
        if (named(*g) != 0) named_now.insert(named(*g));
    const AudioStats stats = audio_stats();
    EXPECT_EQ(stats.live_sources, stats.idle_sources + named_now.size())
        << "a source is neither named nor in the pool";
    EXPECT_EQ(fake_al.live_sources(), stats.live_sources);
}

}  // namespace
}  // namespace darkwell::test
