// fullgame's whole story, from the stage's layout to the main loop's end at Escape.
// Main thread, as a game thread; it starts the story's other threads.
#include "game/whole_story.h"

#include "audio/clips.h"
#include "chase/qte.h"
#include "clip_table.h"
#include "controls/orientation.h"
#include "controls/pause.h"
#include "core/exit.h"
#include "core/game_threads.h"
#include "game/checkpoint.h"
#include "game/game_start.h"
#include "game/main_loop.h"
#include "game/opening.h"
#include "guide/guide.h"
#include "guide/reminder.h"
#include "map/mapa.h"
#include "map/movimiento.h"
#include "threads/oyente.h"
#include "threads/teclado.h"

namespace darkwell {

void copy_companion_start() {
    companiera_posicion_inicio[0] = companiera_posicion[0];
    companiera_posicion_inicio[2] = companiera_posicion[2];
}

void start_exploration_sounds(const Checkpoint* resume) {
    // The keyboard thread runs already: a step or a wall bump may start its clip on
    // sourceStep or sourceImpacto meanwhile, and the pool's lock keeps them apart.
    if (!(resume && resume->qte))
        startClip(clip::pasos_inicio, placed(oyente_posicion, oyente_velocidad, 0.5f), sourceStep, bufferStep);
    start_story_loops(resume);
}

void play_whole_story(const GameStart& start) {
    iniciar_mapa();
    setExplorationStage();
    const Checkpoint* resume = start.resume ? &*start.resume : nullptr;
    if (resume) restore_checkpoint(*resume);
    // Each story event ends with a save; the chase's end removes it.
    set_cell_event(&event_then_save);
    set_chase_end_hook(remove_save_at_the_end);
    // However the game ends (Escape in play or paused, the window closed, Ctrl+C), where
    // it stood is saved, unless an event was under way or the story is over: the
    // exit's first phase, before anything that may hang.
    save_story_on_quit();
    begin_play(start);

    const bool in_chase = resume && resume->qte;
    if (!resume && start.menu_first) {
        // The menu's title has greeted the player: New game goes to the first scene,
        // then one line says where help is.
        begin_opening_from_menu();
        {
            LocalClip v2;
            play_opening_clip(clip::escena_1, v2, enter_skips(100, PollOrder::sleep_first));
        }
        end_opening_from_menu();
        play_answer(clip::opening_keys_line);
    } else if (!resume) {
        LocalClip intro, intro_bug, v2;
        playAndWait(clip::intro, intro);
        playAndWait(clip::intro, intro_bug);  // the intro plays twice, each skippable
        playAndWait(clip::escena_1, v2, {}, enter_skips(100, PollOrder::sleep_first));
    } else {
        set_listener_from_hero();
        LocalClip continuing;
        playAndWait(clip::menu_continuing, continuing, {}, WaitSettings{});
        if (!in_chase) speak_orientation();
    }

    // In a continued chase the arrows answer the chase, not the stage.
    if (!in_chase) start_thread("dw-keys", thread_TECLADO);
    set_listener_from_hero();
    start_exploration_sounds(resume);
    copy_companion_start();
    // The beacon from the first step on, after the opening scene.
    start_game_thread("dw-beacon", run_beacon);
    start_game_thread("dw-reminder", run_reminder);  // a word about G for a player standing lost
    if (in_chase) start_game_thread("dw-chase", [] { QTE(); });

    run_main_loop();
}

}  // namespace darkwell
