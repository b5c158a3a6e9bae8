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

}  // namespace darkwell
