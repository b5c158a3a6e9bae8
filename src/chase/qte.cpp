#include "chase/qte.h"

#include <atomic>

#include "audio/al_api.h"
#include "audio/clips.h"
#include "clip_table.h"
#include "core/clock.h"
#include "core/exit.h"
#include "core/state.h"
#include "input/keys.h"

namespace darkwell {
namespace {

std::atomic<void (*)()> chase_end_hook{nullptr};

// The key rows of the chase: row `flujo` fires when its key is held, and plays
// its prompt at the listener. Rows 11 and 12 (the ending) need no key.
struct ChaseStep {
    int key_index;
    const char* clip;
    bool no_wait;  // row 5: the clip is not waited for; a fixed pause follows its start
};

constexpr ChaseStep steps[] = {
    {KEY_SPACE, clip::qte_2, false},    // 0
    {KEY_RIGHT, clip::qte_3, false},    // 1
    {KEY_LEFT, clip::qte_4, false},     // 2
    {KEY_SPACE, clip::qte_5, false},    // 3
    {KEY_DOWN, clip::qte_6, false},     // 4
    {KEY_RIGHT, clip::qte_7, true},     // 5
    {KEY_SPACE, clip::qte_8, false},    // 6
    {KEY_SPACE, clip::qte_0_1, false},  // 7
    {KEY_SPACE, clip::qte_0_2, false},  // 8
    {KEY_SPACE, clip::qte_0_1, false},  // 9: the same line as row 7
    {KEY_SPACE, clip::qte_9, false},    // 10
};
constexpr int closing_row = 11;  // river off, closing scene (Enter cuts it)
constexpr int thanks_row = 12;  // thank-you clip, then exit
constexpr int no_wait_pause_ms = 1500;
constexpr int opening_pause_ms = 1000;
// A call that gets no answer is said again once this much game time has passed in
// silence after it (and after each repeat): the chase stays untimed, and a player who
// answers within a few seconds never hears a repeat.
constexpr int call_again_ms = 6000;

// No key cuts a chase prompt short (only the closing scene names Enter).
WaitSettings no_skip() { return WaitSettings{}; }

// A clip at the listener: the position and velocity are copied as it starts.
ClipSettings at_listener() { return placed(oyente_posicion, oyente_velocidad); }

}  // namespace

void flujoQte() {
    for (int row = 0; row < closing_row; ++row) {
        const ChaseStep& step = steps[row];
        if (flujo != row || key[step.key_index] == 0) continue;
        ++flujo;
        LocalClip c;
        if (step.no_wait) {
            // The pause runs from the clip's start; the clip plays on past it, and the
            // next row's clip may sound together with it.
            startClip(step.clip, at_listener(), c);
            dormir(no_wait_pause_ms);
        } else {
            playAndWait(step.clip, c, at_listener(), no_skip());
        }
    }
    if (flujo == closing_row) {
        // The river falls silent before the step counts.
        stop_named_source(sourceZ2);
        ++flujo;
        LocalClip c;
        playAndWait(clip::escena_3, c, at_listener(), enter_skips());
    }
    if (flujo == thanks_row) {
        ++flujo;
        {
            LocalClip c;
            playAndWait(clip::gracias, c, at_listener(), no_skip());
        }
        if (void (*hook)() = chase_end_hook.load(std::memory_order_relaxed)) hook();
        terminar(0);
    }
}

namespace {

// The call the chase waits on at `row`: the opening's first prompt, then each row's.
const char* waiting_call(int row) { return row == 0 ? clip::qte_1 : steps[row - 1].clip; }

// Says the call waited on again, where it was first said; not waited for, so a key
// pressed meanwhile is taken at once (it stops the repeat first).
void say_call_again(LocalClip& again) {
    const int row = flujo;
    if (row >= closing_row) return;
    startClip(waiting_call(row), row == 0 ? ClipSettings{} : at_listener(), again);
}

}  // namespace

void wait_for_chase_keys() {
    LocalClip again;  // the repeated call, if any
    int quiet_left = call_again_ms;
    for (;;) {
        // Read before the pass looks at the keys, so a change during the pass (or
        // during a prompt it plays) wakes the sleep at once.
        const unsigned seen = change_count(Change::keys);
        const int before = flujo;
        // The answer cuts the repeated call short: the next prompt is heard alone.
        if (before < closing_row && key[steps[before].key_index] != 0 && al().state(again.source) == alc::PLAYING)
            al().stop(again.source);
        flujoQte();
        if (flujo != before) {
            quiet_left = call_again_ms;
            continue;
        }
        if (quiet_left <= 0) {
            say_call_again(again);
            // The silence counts from the repeat's end.
            const int playing = al().remaining_ms(again.source);
            quiet_left = call_again_ms + (playing > 0 ? playing : 0);
            continue;
        }
        quiet_left = sleep_until_change(quiet_left, Change::keys, seen);
    }
}

void set_chase_end_hook(void (*hook)()) { chase_end_hook.store(hook, std::memory_order_relaxed); }

void QTE() {
    // The river and the first prompt have no place of their own: they sound at the
    // listener's head, as every unplaced clip does.
    ClipSettings river;
    river.looping = true;
    river.gain = start_gain(sourceZ2);
    startClip(clip::jungla_rio_loop, river, sourceZ2, bufferZ2);
    dormir(opening_pause_ms);
    {
        LocalClip c;
        playAndWait(clip::qte_1, c, ClipSettings{}, no_skip());
    }
    wait_for_chase_keys();
}

}  // namespace darkwell
