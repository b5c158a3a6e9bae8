/*
 * Hands out fixed string literals, valid for the whole run and not to be freed; only the keyboard
 * options end in a newline, the others leave their last line open.
 */
#include "platform/help_text.h"

namespace darkwell {

const char* keyboard_options_help() {
    return "  --keyboard window     take keys through the game window (needs an X display)\n"
           "  --keyboard terminal   take keys from this terminal\n";
}

const char* installed_pack_help() {
    return "the pack installed with the\ngame (its share folder beside the program's), then the pack of its build tree";
}

const char* settings_file_help() {
    // Must agree with the paths xdg_file builds in posix/files.cpp.
    return "$XDG_CONFIG_HOME/darkwell/settings.ini (~/.config/darkwell/settings.ini)";
}

const char* save_file_help() {
    return "$XDG_STATE_HOME/darkwell/save.ini (~/.local/state/darkwell/save.ini)";
}

const char* speech_choices_help() {
    return "the game's voice, your system voice (speech-dispatcher, at your own voice and\n"
           "rate), or captions only";
}

}  // namespace darkwell
