// qtechapter's story (and the menu's "The chase alone"): a short intro, the second
// scene, then the chase until it ends the process. Main thread, as a game thread.
#include "audio/clips.h"
#include "chase/qte.h"
#include "clip_table.h"
#include "game/game_start.h"
#include "threads/oyente.h"
#include "threads/teclado.h"

namespace darkwell {

void play_chase_chapter(const GameStart& start) {
    // No stage here: the grid keeps its all-zero start.
    begin_play(start);
    {
        LocalClip intro, intro_bug;
        playAndWait(clip::intro_corta, intro);
        playAndWait(clip::intro_corta, intro_bug);
    }
    start_thread("dw-keys", thread_TECLADO);
    set_listener_from_hero();
    copy_companion_start();
    {
        LocalClip z5;
        playAndWait(clip::escena_2, z5);
    }
    QTE();
}

}  // namespace darkwell
