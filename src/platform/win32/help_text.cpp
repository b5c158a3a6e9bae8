#include "platform/help_text.h"

namespace darkwell {

// Windows has no terminal keyboard: the keys come through the game window only.
const char* keyboard_options_help() {
    return "  --keyboard window     take keys through the game window (the only keyboard\n"
           "                        on Windows: --keyboard terminal is not available)\n";
}

const char* installed_pack_help() { return "then the sounds\nfolder beside darkwell.exe"; }

const char* settings_file_help() { return "%APPDATA%\\Darkwell\\settings.ini"; }

const char* save_file_help() { return "%APPDATA%\\Darkwell\\save.ini"; }

// System speech on Windows: the screen reader that runs, else the Windows voice.
const char* speech_choices_help() {
    return "the game's voice, your system voice (your screen reader, NVDA or JAWS, at its\n"
           "own voice and rate; the Windows voice when none runs), or captions only";
}

}  // namespace darkwell
