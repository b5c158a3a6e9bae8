// The lines of --help that differ between systems: where keys, sounds and settings
// come from. One implementation per system (posix/, win32/).
#pragma once

namespace darkwell {

// The --keyboard options, one line each, ending in a newline.
const char* keyboard_options_help();
// The last places the sound pack is looked for (ends a sentence listing them).
const char* installed_pack_help();
// Where the settings file is, as a player types it.
const char* settings_file_help();
// Where the save file is, as a player types it.
const char* save_file_help();
// V's three choices, the system voice named as this system has it (--help, one
// sentence's middle, its lines ending in a newline but the last).
const char* speech_choices_help();

}  // namespace darkwell
