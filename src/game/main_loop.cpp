// fullgame's main loop: a pass when what it reads has changed, asleep otherwise.
// Main thread, as a game thread.
#include "game/main_loop.h"

#include <iterator>

#include "audio/clips.h"
#include "controls/speech.h"
#include "core/clock.h"
#include "core/loops.h"
#include "core/state.h"
#include "input/keys.h"
#include "settings/settings.h"
#include "placement/placement.h"
#include "threads/oyente.h"

namespace darkwell {
namespace {

// The placed loops the rear attenuation reads: the rows of core/loops.h with a base
// volume (their place, volume and source).
constexpr std::size_t count_placed_loops() {
    std::size_t n = 0;
    for (const AmbienceLoop& l : ambience_loops) n += l.volume != nullptr;
    return n;
}
// Checked by the plain build: a sanitizer build does not take a global's address as a
// constant expression.
#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
static_assert(count_placed_loops() == static_cast<std::size_t>(main_loop_placed_loops));
#endif

std::array<float, 3> copy_of(const vec3& v) {
    std::array<float, 3> a;
    v.copy_to(a.data());
    return a;
}

}  // namespace

void main_loop_pass() {
    // The wall bump is not placed: it sounds at the listener's head wherever he stands.
    // Named by globals that the keyboard thread's clips change: placed under the pool's lock.
    place_named_source(sourceStep, oyente_posicion);
    place_named_source(sourceSerpiente_loop, serpiente_loop_posicion);
    loops_dipped = companion_speaking();
    atenuar_atras();
}

MainLoopInputs look_at_main_loop_inputs() {
    MainLoopInputs now;
    now.any = true;
    now.hero = copy_of(oyente_posicion);
    now.facing_x = oyente_orientacion[0];
    now.facing_z = oyente_orientacion[2];
    now.step_clips = sourceStep.clips_started();
    std::size_t i = 0;
    for (const AmbienceLoop& loop : ambience_loops)
        if (loop.volume) now.loops[i++] = {copy_of(*loop.rear_cue_from), *loop.volume, loop.source.clips_started()};
    now.ambience = ambience_gain();
    now.speaking = companion_speaking();
    return now;
}

bool main_loop_pass(MainLoopInputs& last) {
    const MainLoopInputs now = look_at_main_loop_inputs();
    if (last == now) return false;  // the same places and gains as the pass before
    main_loop_pass();
    last = now;
    return true;
}

void run_main_loop() {
    MainLoopInputs last;
    unsigned seen = change_count(Change::scene);
    bool had_work = true;
    while (key[KEY_ESC] == 0) {
        // While she speaks the loops stay dipped until her line ends, which moves no
        // count: a still loop wakes then (and looks every period when that is not known).
        int still_ms = still_wait_ms;
        if (!had_work && last.speaking) {
            const int left = companion_line_remaining_ms();
            if (left > 0)
                still_ms = left;
            else
                had_work = true;
        }
        sleep_after_pass(had_work, delay_padre, Change::scene, seen, still_ms);
        seen = change_count(Change::scene);  // before the pass looks at anything
        had_work = main_loop_pass(last);
    }
}

}  // namespace darkwell
