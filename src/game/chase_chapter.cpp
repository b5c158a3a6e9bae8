// qtechapter's story (and the menu's "The chase alone"): a short intro, the second
// scene, then the chase until it ends the process. Main thread, as a game thread.
#include "audio/clips.h"
#include "chase/qte.h"
#include "clip_table.h"
#include "core/exit.h"
#include "game/game_start.h"
#include "game/opening.h"
#include "threads/oyente.h"
#include "threads/teclado.h"

namespace darkwell {

void play_chase_chapter(const GameStart& start) {
    // No stage here: the grid keeps its all-zero start.
    begin_play(start);
    // From the menu, whose title has greeted the player: the second scene alone, and
    // Escape goes back to the menu until the chase begins.
    if (start.menu_first) begin_opening_from_menu();
    if (!start.menu_first) {
        LocalClip intro, intro_bug;
        playAndWait(clip::intro_corta, intro);
        playAndWait(clip::intro_corta, intro_bug);
    }
    start_thread("dw-keys", thread_TECLADO);
    set_listener_from_hero();
    copy_companion_start();
    {
        LocalClip z5;
        if (start.menu_first)
            play_opening_clip(clip::escena_2, z5, enter_skips());
        else
            playAndWait(clip::escena_2, z5);
    }
    if (start.menu_first) end_opening_from_menu([] { terminar(0); });
    QTE();
}

}  // namespace darkwell
