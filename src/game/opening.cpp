// The opening from the menu (see opening.h). Main thread; the bindings run on the
// controls thread.
#include "game/opening.h"

#include "clip_table.h"
#include "controls/controls.h"
#include "controls/pause.h"
#include "game/back_to_menu.h"
#include "guide/guide.h"
#include "input/keys.h"

namespace darkwell {

void begin_opening_from_menu() {
    bind_player_key(KEY_ESC, request_back_to_menu);
    // The hero cannot move yet: the same soft knock as during a story event.
    for (int arrow : {KEY_LEFT, KEY_RIGHT, KEY_UP, KEY_DOWN}) bind_player_key(arrow, [] { play_answer(clip::not_now); });
}

void play_opening_clip(const char* file, LocalClip& clip, const WaitSettings& wait) {
    playAndWait(file, clip, {}, wait);
    if (key[KEY_ENTER] != 0) mask_held_keys();
}

void end_opening_from_menu(std::function<void()> escape) {
    bind_player_key(KEY_ESC, std::move(escape));
    install_guide_keys();  // the arrows' answer in play
}

}  // namespace darkwell
