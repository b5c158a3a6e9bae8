// The reminder of G (see guide/reminder.h). Reminder thread.
#include "guide/reminder.h"

#include "audio/speaker.h"
#include "clip_table.h"
#include "controls/pause.h"
#include "controls/speech.h"
#include "core/clock.h"
#include "core/state.h"
#include "guide/objetivo.h"

namespace darkwell {
namespace {

// What a player's step, turn or key changes, and a story event.
struct Activity {
    unsigned keys;
    float x, z;
    int heading;
    bool event;
    bool operator==(const Activity&) const = default;
};

Activity activity_now() {
    return {change_count(Change::keys), oyente_posicion[0], oyente_posicion[2], angulo, evento_en_curso};
}

// Returns once `ms` of game time have passed with nothing the player did and no story
// event. Every step, turn, key and event moves the scene's count, so the wait sleeps
// until one of them (or the time) and then looks.
void wait_until_still(int ms) {
    int left = ms;
    unsigned seen = change_count(Change::scene);
    Activity last = activity_now();
    while (left > 0) {
        left = sleep_until_change(left, Change::scene, seen);
        seen = change_count(Change::scene);
        const Activity now = activity_now();
        if (now != last || now.event) left = ms;
        last = now;
        if (qte) return;
    }
}

}  // namespace

bool reminder_may_speak() {
    return !qte && !es_qtechapter() && !evento_en_curso && !game_paused() && !clock_paused() &&
           !companion_speaking() && !companion_voice().speaking() && state_aviso_antorcha == 0 &&
           objetivo_actual().meta != Meta::ninguna;
}

void run_reminder() {
    if (es_qtechapter()) return;
    Meta goal = Meta::ninguna;
    int said = 0;
    for (;;) {
        wait_until_still(reminder_after_ms);
        if (qte) return;
        const Meta now = objetivo_actual().meta;
        if (now != goal) {
            goal = now;
            said = 0;
        }
        if (said >= reminders_per_goal) continue;
        // Her words (a hint, say) first: the reminder follows them, if he is still standing.
        const Activity before = activity_now();
        for (int looks = 0; looks < 40 && !reminder_may_speak() && activity_now() == before; ++looks) dormir(250);
        if (!reminder_may_speak() || activity_now() != before) continue;
        play_answer(clip::goal_reminder);
        ++said;
    }
}

}  // namespace darkwell
