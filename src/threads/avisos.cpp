// The companion's repeated hints. While the hero carries the talisman she reminds him
// every 4 s to bring it; while she holds the lit torch she calls him to take it, and
// widens her cell so that a step that ends near her reaches her. The story events
// switch the hints with `talisman` and `aviso_antorcha`; `state_aviso_antorcha`
// tells them a torch hint is being spoken. A hint that has begun is always heard out.
// With both hints off the thread sleeps until one of the two flags changes.
#include "threads/avisos.h"

#include "audio/clips.h"
#include "audio/speaker.h"
#include "clip_table.h"
#include "core/clock.h"
#include "core/state.h"
#include "story/companiera.h"

namespace darkwell {
namespace {

// Hints sound at the companion; the distances reach the library as whole numbers.
struct HintDistances {
    float ref = 2.0f;
    float roll = 1.0f;
    float max = 30.0f;
};

void speak_hint(const char* file, const HintDistances& d, bool torch_hint) {
    // A hint that falls due while she says something else is left out, as the
    // warnings' guard holds the torch hints off while a warning plays.
    const SpeakerTurn turn = SpeakerTurn::try_take(companion_voice());
    if (!turn) return;
    const ClipSettings c = placed(companiera_posicion, companiera_velocidad, 1.0f,
                                  Distances{static_cast<int>(d.ref), static_cast<int>(d.roll),
                                            static_cast<int>(d.max)});
    WaitSettings w;
    w.poll_ms = 1;
    w.sleep_to_end = true;  // nothing cuts a hint short: wake as it ends, not every poll
    if (torch_hint) {
        w.per_poll = [] { state_aviso_antorcha = 1; };
        w.action_at = ActionAt::after_sleep;
    }
    LocalClip mens;  // sourceMens, bufferMens: a new pair for every hint
    playAndWait(file, mens, c, w);
    if (torch_hint) state_aviso_antorcha = 0;
}

void talisman_hints(const HintDistances& d) {
    while (talisman) {
        dormir(4000);
        if (!talisman) return;
        speak_hint(clip::aviso_talisman_1, d, false);
        if (!talisman) return;
        dormir(4000);
        if (!talisman) return;
        speak_hint(clip::aviso_talisman_2, d, false);
    }
}

void torch_hints(const HintDistances& d) {
    while (aviso_antorcha) {
        dormir(4000);
        widen_companion_cell();  // also in the pass in which the flag was cleared
        if (!aviso_antorcha) continue;
        speak_hint(clip::aviso_antorcha_1, d, true);
        if (!aviso_antorcha) continue;
        dormir(4000);
        if (!aviso_antorcha) continue;
        speak_hint(clip::aviso_antorcha_2, d, true);
    }
}

}  // namespace

// With both hints off the thread sleeps until the story switches one on; this bound
// only keeps a long idle sleep finite.
constexpr int idle_wait_ms = 60000;

void thread_AVISOS() {
    const HintDistances distances;
    if (es_qtechapter()) return;  // no stage, no hints
    for (;;) {
        const unsigned seen = change_count(Change::hint_flags);
        // Once the torch has been handed over her cell keeps its normal size, even if
        // a widening raced with the hand-over.
        narrow_companion_cell_after_handover();
        if (!talisman && !aviso_antorcha) sleep_until_change(idle_wait_ms, Change::hint_flags, seen);
        talisman_hints(distances);
        torch_hints(distances);
    }
}

}  // namespace darkwell
