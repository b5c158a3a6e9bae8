// The command line. It wins, for its run, over the player's settings file (settings/).
#pragma once

#include <string>

namespace darkwell {

// Where the keys come from: the game window, the terminal, or whichever works.
enum class KeyboardChoice { automatic, window, terminal };

struct Options {
    bool hrtf = true;                 // --no-hrtf turns binaural rendering off, --hrtf on
    bool hrtf_given = false;          // either was given: it wins over the settings file
    KeyboardChoice keyboard = KeyboardChoice::automatic;  // --keyboard window|terminal
    bool debug_view = false;          // --debug-view: start with the map view on
    bool captions = false;            // --captions: print each caption on standard output
    std::string sounds;               // --sounds DIR: the sound pack's folder, looked in first
    int voice_speed = -1;             // --voice-speed normal|fast|faster (0-2); -1: the file's
    bool menu = false;                // --menu: open the main menu first
    bool no_menu = false;             // --no-menu: start the story at once
    bool help = false;
    bool version = false;
    std::string error;                // non-empty: the command line could not be read
};

Options parse_options(int argc, char** argv);

// The --help text for `program`.
std::string usage(const std::string& program);

}  // namespace darkwell
