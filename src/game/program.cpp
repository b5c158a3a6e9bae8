// The composition root, read top-down: run_program reads the command line and the
// settings file, finds the sound pack, blocks the exit signals, then plays the chosen
// program on the main thread as a game thread. Main thread only.
#include "game/program.h"

#include <cstdio>
#include <filesystem>
#include <iostream>
#include <optional>

#include "audio/sound_folder.h"
#include "core/clock.h"
#include "core/exit.h"
#include "core/game_threads.h"
#include "game/back_to_menu.h"
#include "game/checkpoint.h"
#include "game/game_start.h"
#include "game/pause_port.h"
#include "input/signals.h"
#include "platform/utf8_path.h"
#include "settings/settings.h"

#ifndef DARKWELL_VERSION
#error "DARKWELL_VERSION comes from CMake's project(VERSION): see src/game/CMakeLists.txt"
#endif

namespace darkwell {
namespace {

// The command line and the settings file: the command line wins for this run.
// Returns the exit status when the run ends here (an error, --help, --version).
std::optional<int> read_command_line(GameStart& start, int argc, char** argv) {
    start.options = parse_options(argc, argv);
    const Options& o = start.options;
    if (!o.error.empty()) {
        std::fprintf(stderr, "%s: %s\nTry '%s --help'.\n", start.name.c_str(), o.error.c_str(), start.name.c_str());
        return 2;
    }
    if (o.help) {
        std::cout << usage(start.name);
        return 0;
    }
    if (o.version) {
        std::cout << version_line(start.name);
        return 0;
    }
    return std::nullopt;
}

// The player's saved settings, with the command line winning over them for this run.
void read_settings_file(GameStart& start) {
    start.in_file = load_player_settings(settings_path());
    Options& o = start.options;
    if (!o.hrtf_given) o.hrtf = start.in_file.hrtf;
    start.captions_on_command_line = o.captions;
    o.captions = o.captions || start.in_file.captions;
    if (o.voice_speed >= 0) set_voice_speed_for_this_run(o.voice_speed);
}

// The program chosen, on the game thread: the device and the keys, the menu when it
// opens first, then the program the state now names; and the menu again each time
// the story is left for it (game/back_to_menu.h).
int play_chosen_program(GameStart& start) {
    open_sound_and_keyboard(start);
    for (;;) {
        if (start.menu_first) play_main_menu(start);
        install_pause_menu(start);
        try {
            if (es_qtechapter()) play_chase_chapter(start);
            play_whole_story(start);
            return 0;
        } catch (const ThreadStopped&) {
            if (!finish_back_to_menu()) throw;  // the game is ending
        }
        start.resume.reset();
        start.menu_first = true;  // however the game started, the way back leads to the menu
    }
}

}  // namespace

std::string version_line(const std::string& program) { return program + " (Darkwell) " DARKWELL_VERSION "\n"; }

bool menu_opens_first(const std::string& program_name, const Options& o) {
    if (o.no_menu) return false;
    if (o.menu) return true;
    // The installed game (darkwell, darkwell.exe), not the build tree's programs.
    const std::string stem = utf8_of(path_from_utf8(program_name).stem());
    return stem == "darkwell";
}

int run_program(Programa p, int argc, char** argv) {
    GameStart start;
    // Messages name the program as it was started: fullgame in the build tree, darkwell installed.
    start.name = p == Programa::qtechapter ? "qtechapter" : "fullgame";
    if (argc > 0 && argv[0][0] != '\0') start.name = utf8_of(path_from_utf8(argv[0]).filename());
    if (const std::optional<int> status = read_command_line(start, argc, argv)) return *status;
    read_settings_file(start);

    // The sound pack's folder, before any clip is loaded.
    start.sound_folder = choose_sound_folder(sound_search_for_this_process(start.options.sounds), holds_sound_pack);
    set_sound_folder(start.sound_folder.folder);

    // Before any thread exists, so that every thread inherits the blocked signals.
    block_exit_signals();
    start_signal_thread();

    reset_state(p);
    draw = start.options.debug_view;
    start.menu_first = menu_opens_first(start.name, start.options);
    set_save_file(save_path());
    int status = 0;
    run_as_game_thread([&] { status = play_chosen_program(start); });
    terminar(status);
}

}  // namespace darkwell
