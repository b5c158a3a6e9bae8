// The settings menu's side in the game: a change made there is put in force at once
// and written to the settings file, and only what the player changed there is
// written (an option given for one run stays that run's). Main thread.
#pragma once

#include "menu/menu_player.h"
#include "settings/settings.h"

namespace darkwell {

struct GameStart;

// What the settings file holds once the player changed `what` in the settings menu,
// which now shows `shown`: `in_file` with that one setting (every one, for Reset to
// defaults) taken from `shown`.
PlayerSettings settings_after_menu_change(PlayerSettings in_file, const menu::SettingValues& shown,
                                          menu::Setting what);

// The settings menu's port for this run: it opens on the settings in force, and each
// change is applied and written (start.in_file follows what was written).
menu::SettingsPort settings_port(GameStart& start);

}  // namespace darkwell
