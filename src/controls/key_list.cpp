// F1 in play (see key_list.h). Controls thread.
#include "controls/key_list.h"

#include "controls/controls.h"
#include "controls/pause.h"
#include "core/state.h"
#include "input/keys.h"
#include "menu/key_lines.h"
#include "menu/menu_player.h"

namespace darkwell {

void key_list_key() {
    if (game_paused()) return;  // the pause takes its own keys (F1 among them)
    pause_game_as(/*words=*/false, /*device_sleeps=*/false);
    const menu::KeyPhase phase = qte || es_qtechapter() ? menu::KeyPhase::chase : menu::KeyPhase::play;
    int closing = 0;
    {
        // The device mixes on while the list is open (unlike the pause, which lets it
        // sleep): the list is a short look at the keys, not a time away from the game.
        menu::MenuSpeaker speaker;
        closing = speaker.key_list(phase);
    }
    if (closing == KEY_P) {  // straight on into the pause, which is already held
        say_paused();
        stay_paused();
        return;
    }
    resume_game();
    if (closing != 0) handle_player_key(closing);
}

void install_key_list() { bind_player_key(KEY_F1, key_list_key); }

}  // namespace darkwell
