#include "controls/volume.h"

#include <algorithm>

#include "audio/al_api.h"
#include "clip_table.h"
#include "controls/controls.h"
#include "controls/pause.h"
#include "input/keys.h"
#include "settings/settings.h"

namespace darkwell {

LevelStep step_level(int db, int direction, int lo, int hi) {
    const int next = std::clamp(db + direction * volume_step_db, lo, hi);
    return {next, next != db};
}

void apply_master_volume() { al().listener_f(alc::GAIN, db_to_gain(master_volume_db)); }

void change_master_volume(int direction) {
    const LevelStep s = step_level(master_volume_db, direction, master_db_min, master_db_max);
    if (!s.moved) {
        play_answer(clip::volume_limit);
        return;
    }
    master_volume_db = s.db;
    apply_master_volume();
    play_answer(clip::volume_tick);  // heard through the new master gain
    settings_changed();
}

void change_ambience(int direction) {
    const LevelStep s = step_level(ambience_balance_db, direction, ambience_db_min, ambience_db_max);
    if (!s.moved) {
        play_answer(clip::volume_limit);
        return;
    }
    // The loops take the new balance at their next pass (the listener thread and
    // the main loop); the tick sounds at the level they are going to.
    ambience_balance_db = s.db;
    play_answer(clip::volume_tick, answer_gain * ambience_gain());
    settings_changed();
}

void install_volume_keys() {
    const struct {
        int scancode;
        void (*change)(int);
        int direction;
    } keys[] = {
        {KEY_MINUS, change_master_volume, -1},   {KEY_MINUS_PAD, change_master_volume, -1},
        {KEY_EQUALS, change_master_volume, +1},  {KEY_PLUS_PAD, change_master_volume, +1},
        {KEY_PGDN, change_ambience, -1},         {KEY_PGUP, change_ambience, +1},
    };
    for (const auto& k : keys) {
        bind_player_key(k.scancode, [change = k.change, d = k.direction] { change(d); });
        act_while_paused(k.scancode);
    }
}

}  // namespace darkwell
