// The pause menu's side in the game: its Settings change the settings in force and
// the file, Learn the sounds gives the listener back to the hero, and "Save and quit
// to the menu" saves as the exit does and goes back to the main menu by
// game/back_to_menu.h. Set as play begins.
#pragma once

namespace darkwell {

struct GameStart;

// Sets the pause menu (controls/pause.h) for this run.
void install_pause_menu(GameStart& start);

}  // namespace darkwell
