// The pause menu's port (see pause_port.h). The menu runs on the controls thread while
// the game is paused; `start` lives as long as the process (the main thread's run).
#include "game/pause_port.h"

#include "controls/pause.h"
#include "core/state.h"
#include "core/clock.h"
#include "game/back_to_menu.h"
#include "game/checkpoint.h"
#include "game/game_start.h"
#include "game/menu_settings.h"
#include "menu/pause_menu.h"
#include "threads/oyente.h"

namespace darkwell {

void install_pause_menu(GameStart& start) {
    set_pause_menu([&start] {
        menu::PausePort port;
        const bool chase = qte || es_qtechapter();
        port.saves = !es_qtechapter();  // the chase alone keeps no save
        port.keys = chase ? menu::KeyPhase::chase : menu::KeyPhase::play;
        port.settings = [&start] { return settings_port(start); };
        port.other_key = take_key_while_paused;
        port.awake = [](bool awake) { awake ? wake_paused_device() : sleep_paused_device(); };
        // Learn the sounds moves the listener to show each sound round the head.
        port.after_learn = set_listener_from_hero;
        if (menu::run_pause_menu(port) != menu::Choice::quit_to_menu) return;  // play resumes
        // Saved as the exit saves (not inside an event, nor once the story is over);
        // the chase alone keeps no save.
        if (!es_qtechapter()) save_on_quit();
        // Every game thread unwinds, then the main thread opens the menu (Continue
        // first when a save exists); the pause ends without play going on.
        request_back_to_menu();
        leave_pause_for_menu();
        throw_if_stopping();  // this thread too, here and now
    });
}

}  // namespace darkwell
