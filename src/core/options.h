// The command line. Nothing else changes the game: its settings are compiled in.
#pragma once

#include <string>

#include "input/keyboard_backend.h"

namespace darkwell {

struct Options {
    bool hrtf = true;                 // --no-hrtf turns binaural rendering off
    KeyboardChoice keyboard = KeyboardChoice::automatic;  // --keyboard window|terminal
    bool debug_view = false;          // --debug-view: start with the map view on
    bool help = false;
    bool version = false;
    std::string error;                // non-empty: the command line could not be read
};

Options parse_options(int argc, char** argv);

// The --help text for `program`.
std::string usage(const std::string& program);

}  // namespace darkwell
