/*
 * Turns the command line into one Options value and builds the --help text. parse_options walks
 * the arguments once, left to right, each option writing its own fields, so order matters where
 * two options share a field. It prints nothing and ends no process: an error stops the walk with a
 * message in Options::error, while help and version come back as flags for the caller to act on.
 * usage works apart from it, joining fixed text with passages from platform/help_text.h, so a new
 * option has to be added to both functions by hand.
 */
#include "core/options.h"

#include <string_view>

#include "platform/help_text.h"

namespace darkwell {

// On an error the fields read so far keep their values, so a caller has to look at error before
// the rest: `--captions --bogus` comes back with captions true and error set.
Options parse_options(int argc, char** argv) {
    Options o;
    // argv[0] is the program's name, so reading starts at 1; with no arguments the defaults come
    // back untouched. The body moves i on as well, when an option's value is the next argument.
    for (int i = 1; i < argc; ++i) {
        const std::string_view a = argv[i];
        if (a == "--help" || a == "-h") {
            // The walk goes on after this, so `--help --bogus` returns with both help and error
            // set.
            o.help = true;
        } else if (a == "--version") {
            o.version = true;
        } else if (a == "--no-hrtf" || a == "--hrtf") {
            // The last of the two given wins. hrtf is true by default, so its value alone could
            // not tell an explicit --hrtf from no option at all; hrtf_given records that
            // difference, which decides whether the settings file is overruled.
            o.hrtf = a == "--hrtf";
            o.hrtf_given = true;
        } else if (a == "--debug-view") {
            o.debug_view = true;
        } else if (a == "--menu" || a == "--no-menu") {
            // Both fields are written each time, so the later option cancels the earlier: `--menu
            // --no-menu` leaves menu false and no_menu true. Both stay false only when neither is
            // given, which leaves the choice to the caller.
            o.menu = a == "--menu";
            o.no_menu = a == "--no-menu";
        } else if (a == "--captions") {
            o.captions = true;
        } else if (a == "--sounds" || a.rfind("--sounds=", 0) == 0) {
            // Two spellings are taken, `--sounds DIR` and `--sounds=DIR`. rfind with position 0
            // can match only at the start, so it is a prefix test; `--soundsDIR` matches neither
            // form and ends as an unknown option.
            if (a == "--sounds") {
                // Checked before reading on: argv[argc] is a null pointer, from which no string
                // can be built.
                if (i + 1 >= argc) {
                    o.error = "--sounds needs a folder";
                    return o;
                }
                // Moving i on consumes the value, so the loop does not read it again as an option.
                // Whatever stands there is taken, dashes included: `--sounds --menu` names a
                // folder called `--menu` and opens no menu.
                o.sounds = argv[++i];
            } else {
                // Keeps what follows the equals sign: `--sounds=packs/a` gives `packs/a`, and
                // `--sounds=` gives an empty string.
                o.sounds = a.substr(std::string_view("--sounds=").size());
            }
            // Catches both `--sounds=` and an empty argument after `--sounds`. An empty folder
            // cannot be passed on, because an empty Options::sounds is also what no option at all
            // leaves.
            if (o.sounds.empty()) {
                o.error = "--sounds needs a folder";
                return o;
            }
        } else if (a == "--voice-speed" || a.rfind("--voice-speed=", 0) == 0) {
            // A view into argv, whose text outlasts the loop, so nothing is copied until an error
            // message needs it.
            std::string_view v;
            if (a == "--voice-speed") {
                if (i + 1 >= argc) {
                    o.error = "--voice-speed needs a value: normal, fast or faster";
                    return o;
                }
                v = argv[++i];
            } else {
                v = a.substr(std::string_view("--voice-speed=").size());
            }
            constexpr std::string_view speeds[] = {"normal", "fast", "faster"};
            // The position in the table is the value stored: `normal` gives 0, `fast` 1 and
            // `faster` 2, the numbers Options::voice_speed documents. Reordering the names would
            // change what each one means to the readers of that field.
            for (int s = 0; s < 3; ++s)
                if (v == speeds[s]) o.voice_speed = s;
            if (o.voice_speed < 0) {
                o.error = "--voice-speed takes normal, fast or faster, not '" + std::string(v) + "'";
                return o;
            }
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
            // Only exact lower-case names match. KeyboardChoice::automatic has no spelling here:
            // it is what remains when the option is absent, and `--keyboard automatic` is an
            // error.
            if (v == "window") {
                o.keyboard = KeyboardChoice::window;
            } else if (v == "terminal") {
                o.keyboard = KeyboardChoice::terminal;
            } else {
                o.error = "--keyboard takes window or terminal, not '" + std::string(v) + "'";
                return o;
            }
        } else {
            // Everything else lands here, including a bare word such as `play` and a value given
            // to an option that takes none, as in `--menu=1`.
            o.error = "unknown option '" + std::string(a) + "'";
            return o;
        }
    }
    return o;
}

// Nothing ties this text to parse_options, so option names, accepted values and defaults quoted
// here have to be kept in step with the code above.
std::string usage(const std::string& program) {
    // Neighbouring literals merge into one before any + is applied, and the chain starts from a
    // std::string, so every + has a string on its left. Line ends matter where a helper's text is
    // joined in: keyboard_options_help() stands between whole lines and has to bring its own,
    // while speech_choices_help() is continued on the same line by the literal after it.
    return "Usage: " + program + " [options]\n"
           "Darkwell, an adventure for the ears: wear headphones and find your way by sound.\n"
           "\n"
           "The installed darkwell (and scripts/play) opens a spoken menu first, after the\n"
           "title: Continue (when a game is saved), New game, Chase alone, Learn the sounds,\n"
           "Settings, How to play, Quit. Learn the sounds plays each sound round your head.\n"
           "In Settings, Left and Right change a value, heard at once and written to the\n"
           "settings file. Up and Down move, Home and End jump, a letter jumps to its entry,\n"
           "Enter or Space chooses, Escape quits; Enter at once starts the first entry.\n"
           "From the menu, New game goes to the first scene: holding Enter skips that scene\n"
           "alone, and Escape during it goes back to the menu.\n"
           "\n"
           "Keys: Left and Right turn, Up and Down step, hold Enter to skip a scene,\n"
           "Escape quits. In the chase, press the key each call names (a call with no\n"
           "answer is said again after 6 s).\n"
           "Ctrl+C ends the game too; if closing takes long, a second Ctrl+C ends it at once.\n"
           "R repeats the last line spoken, the answers to your keys included. F1 lists the\n"
           "keys that work there, a line each: Up and Down step through them, Escape closes\n"
           "the list (in the menus too). P pauses, with a menu (Resume, Settings, How to\n"
           "play, Learn the sounds, Save and quit to the menu); P again resumes.\n"
           "Minus and Equals set the volume, Page Down and Page Up\n"
           "the surrounding sounds against the voices. O says which way you face and where\n"
           "your companion is; C turns the compass clicks off and on.\n"
           "G says where to go next (\"twelve steps ahead, then four to your right\"); B turns\n"
           "its beacon (a soft ping at the goal, at once when a story event lets you go) off\n"
           "and on. Standing still 20 s, you hear \"Not sure of the way? Press G.\"\n"
           "Comma and Period step back and forward through the last 100 lines said (each\n"
           "in its voice), Home says the newest; they work while paused too.\n"
           "V switches who says the game's own words (the menus, these keys' answers),\n"
           "in play and in the menus, to the next that can speak now (system speech is\n"
           "tried at once; captions only turns captions on):\n"
           + speech_choices_help() + "; the story's voices are always the game's.\n"
           "A start whose settings hold captions only with captions off speaks in the game's\n"
           "voice and says so. In Settings: the voice's speed, and whether menus say places.\n"
           "\n"
           "Options:\n"
           "  --no-hrtf             plain stereo panning instead of binaural (HRTF) sound\n"
           "  --hrtf                binaural sound even if the settings file turned it off\n"
           + keyboard_options_help() +
           "  --captions            print each spoken line and story sound as plain text,\n"
           "                        as it starts (for a screen reader or a braille display)\n"
           "  --voice-speed SPEED   the game's own voice in menus and answers: normal, fast\n"
           "                        or faster (the same words sped up, pitch kept)\n"
           "  --menu                open the menu first (the build tree's programs and\n"
           "                        darkwell-chase start play at once)\n"
           "  --no-menu             start the story at once, with no menu\n"
           "  --debug-view          print the map, the hero's position and whether the\n"
           "                        sound is rendered with HRTF (for developers)\n"
           "  --sounds DIR          read the sound pack from DIR\n"
           "  --version             print the version and exit\n"
           "  --help                print this help and exit\n"
           "\n"
           "The sound pack is read from the first folder that holds it: --sounds DIR,\n"
           "$DARKWELL_SOUNDS, ./sounds in the current folder, " + installed_pack_help() +
           ".\n"
           "\n"
           "Volume, surrounding sounds, compass clicks, captions, HRTF, the beacon, speech\n"
           "(game, system or none), speech_rate (-100 to 100, 0: your own), voice_speed\n"
           "(normal, fast or faster) and menu_places (on or off: each menu entry's place,\n"
           "\"two of seven\", said after it) are kept in\n"
           + settings_file_help() + ";\n"
           "the options above win over it for the run. A file the game cannot read\n"
           "whole is never written: changes then last for the run only.\n"
           "\n"
           "The story saves itself after each story event and when Escape quits, to\n"
           + save_file_help() + "; Continue\n"
           "in the menu plays on from there.\n";
}

}  // namespace darkwell
