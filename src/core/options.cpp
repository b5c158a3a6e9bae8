#include "core/options.h"

#include <string_view>

namespace darkwell {

Options parse_options(int argc, char** argv) {
    Options o;
    for (int i = 1; i < argc; ++i) {
        const std::string_view a = argv[i];
        if (a == "--help" || a == "-h") {
            o.help = true;
        } else if (a == "--version") {
            o.version = true;
        } else if (a == "--no-hrtf") {
            o.hrtf = false;
        } else if (a == "--debug-view") {
            o.debug_view = true;
        } else if (a == "--keyboard" || a.rfind("--keyboard=", 0) == 0) {
            std::string_view v;
            if (a == "--keyboard") {
                if (i + 1 >= argc) {
                    o.error = "--keyboard needs a value: window or terminal";
                    return o;
                }
                v = argv[++i];
            } else {
                v = a.substr(std::string_view("--keyboard=").size());
            }
            if (v == "window") {
                o.keyboard = KeyboardChoice::window;
            } else if (v == "terminal") {
                o.keyboard = KeyboardChoice::terminal;
            } else {
                o.error = "--keyboard takes window or terminal, not '" + std::string(v) + "'";
                return o;
            }
        } else {
            o.error = "unknown option '" + std::string(a) + "'";
            return o;
        }
    }
    return o;
}

std::string usage(const std::string& program) {
    return "Usage: " + program + " [options]\n"
           "Darkwell, an adventure for the ears: wear headphones and find your way by sound.\n"
           "\n"
           "Keys: Left and Right turn, Up and Down step, hold Enter to skip a scene,\n"
           "Escape quits. In the chase, press the key each call names.\n"
           "\n"
           "Options:\n"
           "  --no-hrtf             plain stereo panning instead of binaural (HRTF) sound\n"
           "  --keyboard window     take keys through the game window (needs an X display)\n"
           "  --keyboard terminal   take keys from this terminal\n"
           "  --debug-view          print the map and the hero's position (for developers)\n"
           "  --version             print the version and exit\n"
           "  --help                print this help and exit\n"
           "\n"
           "The sounds are read from ./sounds under the current folder.\n";
}

}  // namespace darkwell
