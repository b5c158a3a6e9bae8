// The main menu before play: the save read, the menu run with the settings port,
// and the choice turned into the program to play. Main thread, as a game thread.
#include <cstdio>

#include "clip_table.h"
#include "core/exit.h"
#include "game/checkpoint.h"
#include "game/game_start.h"
#include "game/menu_settings.h"
#include "menu/menu_player.h"

namespace darkwell {

void play_main_menu(GameStart& start) {
    Checkpoint saved;
    std::string problem;
    const SaveRead read = read_save_file(save_file(), saved, problem);
    // A save that could not be used: said first, in words and on standard error.
    const char* save_notice = read == SaveRead::unreadable       ? clip::menu_save_damaged
                              : read == SaveRead::not_kept_aside ? clip::menu_save_damaged_left
                              : read == SaveRead::cannot_open    ? clip::menu_save_left
                                                                 : nullptr;
    if (save_notice) std::fprintf(stderr, "darkwell: %s\n", problem.c_str());
    menu::SettingsPort settings = settings_port(start);
    // The title greets the player once, as the menu first opens; the story's opening
    // then goes straight to its scene.
    const char* title = start.greeted ? nullptr : clip::intro;
    start.greeted = true;
    const menu::Choice choice = menu::run_main_menu(read == SaveRead::ok, save_notice, &settings, title);
    if (choice == menu::Choice::quit) terminar(0);
    if (choice == menu::Choice::continue_game) start.resume = saved;
    if (choice == menu::Choice::new_game) remove_save_file(save_file());  // the player said yes
    const bool debug_view = draw;
    reset_state(choice == menu::Choice::chase_alone ? Programa::qtechapter : Programa::fullgame);
    draw = debug_view;
}

}  // namespace darkwell
