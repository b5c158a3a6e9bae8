#include "game/startup.h"

#include <sys/stat.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <optional>
#include <string>

#include "audio/clips.h"
#include "audio/device.h"
#include "audio/sound_folder.h"
#include "chase/qte.h"
#include "controls/controls.h"
#include "controls/orientation.h"
#include "controls/pause.h"
#include "controls/speech.h"
#include "controls/volume.h"
#include "game/checkpoint.h"
#include "clip_table.h"
#include "core/clock.h"
#include "core/exit.h"
#include "core/game_threads.h"
#include "core/options.h"
#include "input/keyboard_backend.h"
#include "input/keys.h"
#include "input/signals.h"
#include "map/mapa.h"
#include "map/movimiento.h"
#include "menu/menu_player.h"
#include "settings/settings.h"
#include "story/eventos.h"
#include "guide/guide.h"
#include "threads/avisos.h"
#include "threads/oyente.h"
#include "threads/teclado.h"

namespace darkwell {
namespace {

Options options;
SoundFolderChoice sound_folder;  // where the sound pack was looked for, and found

// Starts one of the game's loops on a named, stoppable thread.
void start_thread(const char* name, void (*body)(void*)) {
    start_game_thread(name, [body] { body(static_cast<void*>(&angulo)); });
}

bool menu_first = false;      // the main menu opens before play
bool captions_on_command_line = false;  // --captions
bool sound_and_keyboard_open = false;

// Sound library and keyboard, in that order; a game without keys cannot be played.
// Once: the menu opens them before the story's start-up would.
void open_sound_and_keyboard() {
    if (sound_and_keyboard_open) return;
    sound_and_keyboard_open = true;
    open_audio_device(DeviceOptions{options.hrtf});
    // The debug view says what the sound library renders with.
    if (options.debug_view)
        std::cout << "sound rendering: " << (audio_hrtf_enabled() ? "HRTF (binaural)" : "plain stereo panning")
                  << std::endl;
    apply_master_volume();
    on_exit_cleanup(close_audio_device);
    report_missing_clips();
    if (!start_keyboard(options.keyboard)) terminar(1);
    // Captions from the first clip on (the menu's words too); R and F1 bound before the
    // controls thread runs.
    install_speech_keys(options.captions);
}

// The sound and the keyboard, then the player's own keys on their thread.
void start_sound_and_keys() {
    open_sound_and_keyboard();
    install_pause_keys();
    // Escape quits the chase chapter from its first clip on (the whole story's main
    // loop watches Escape itself): the same ordered exit, status 0.
    if (es_qtechapter()) bind_player_key(KEY_ESC, [] { terminar(0); });
    install_volume_keys();
    install_orientation_keys(options.captions);
    install_guide_keys(options.captions);
    set_turn_hook(compass_on_turn);
    // The player's own keys work from here on, in every phase.
    start_game_thread("dw-controls", thread_controls);
    // Saves changed settings after a quiet spell, and at exit before the device closes.
    start_settings_saver();
}

void copy_companion_start() {
    companiera_posicion_inicio[0] = companiera_posicion[0];
    companiera_posicion_inicio[2] = companiera_posicion[2];
}

std::optional<Checkpoint> resume_from;  // Continue: the save to stand in again

int fullgame_main() {
    iniciar_mapa();
    setExplorationStage();
    const Checkpoint* resume = resume_from ? &*resume_from : nullptr;
    if (resume) restore_checkpoint(*resume);
    // Each story event ends with a save; the chase's end removes it.
    set_cell_event(&event_then_save);
    set_chase_end_hook(remove_save_at_the_end);
    // However the game ends (Escape in play or paused, the window closed, Ctrl+C), where
    // it stood is saved, unless an event was under way or the story is over.
    on_exit_cleanup(save_on_quit);
    if (draw) drawMap();
    start_thread("dw-listener", thread_AUDIO);
    start_thread("dw-hints", thread_AVISOS);
    start_sound_and_keys();

    const bool in_chase = resume && resume->qte;
    if (!resume) {
        LocalClip intro, intro_bug, v2;
        playAndWait(clip::intro, intro);
        playAndWait(clip::intro, intro_bug);  // the intro plays twice, each skippable
        playAndWait(clip::escena_1, v2, {}, enter_skips(100, PollOrder::sleep_first));
    } else {
        set_listener_from_hero();
        LocalClip continuing;
        playAndWait(clip::menu_continuing, continuing, {}, WaitSettings{});
        if (!in_chase) speak_orientation();
    }

    // In a continued chase the arrows answer the chase, not the stage.
    if (!in_chase) start_thread("dw-keys", thread_TECLADO);
    set_listener_from_hero();
    start_exploration_sounds(resume);
    copy_companion_start();
    // The beacon from the first step on, after the opening scene.
    start_game_thread("dw-beacon", run_beacon);
    if (in_chase) start_game_thread("dw-chase", [] { QTE(); });

    run_main_loop();
    return 0;
}

[[noreturn]] void qtechapter_main() {
    // No stage here: the grid keeps its all-zero start.
    if (draw) drawMap();
    start_thread("dw-listener", thread_AUDIO);
    start_thread("dw-hints", thread_AVISOS);  // returns at once in this program
    start_sound_and_keys();

    {
        LocalClip intro, intro_bug;
        playAndWait(clip::intro_corta, intro);
        playAndWait(clip::intro_corta, intro_bug);
    }
    start_thread("dw-keys", thread_TECLADO);
    set_listener_from_hero();
    copy_companion_start();
    {
        LocalClip z5;
        playAndWait(clip::escena_2, z5);
    }
    QTE();
}

// Whether a file holds what the WAV loader can play: a RIFF/WAVE header, a format
// chunk of 8- or 16-bit PCM or 8-bit mu-law in one or two channels (what freealut
// decodes), and a data chunk whose bytes are all there. An empty, truncated or
// foreign file, or a well-formed WAV in another encoding (float, 24-bit, A-law),
// would load as silence.
bool readable_wav(const char* path) {
    std::ifstream f(path, std::ios::binary);
    char head[12];
    if (!f.read(head, 12) || std::string(head, 4) != "RIFF" || std::string(head + 8, 4) != "WAVE")
        return false;
    f.seekg(0, std::ios::end);
    const std::uint64_t length = static_cast<std::uint64_t>(f.tellg());
    std::uint64_t pos = 12;
    bool format = false;
    while (pos + 8 <= length) {
        unsigned char chunk[8];
        f.seekg(static_cast<std::streamoff>(pos));
        if (!f.read(reinterpret_cast<char*>(chunk), 8)) return false;
        const std::uint64_t size = chunk[4] | chunk[5] << 8 | chunk[6] << 16 | std::uint64_t{chunk[7]} << 24;
        const std::string id(reinterpret_cast<char*>(chunk), 4);
        if (id == "fmt ") {
            unsigned char fmt[16];
            if (size < 16 || !f.read(reinterpret_cast<char*>(fmt), 16)) return false;
            const int encoding = fmt[0] | fmt[1] << 8;
            const int channels = fmt[2] | fmt[3] << 8;
            const int bits = fmt[14] | fmt[15] << 8;
            constexpr int pcm = 1, mu_law = 7;
            const bool decodable = (encoding == pcm && (bits == 8 || bits == 16)) || (encoding == mu_law && bits == 8);
            if (!decodable || channels < 1 || channels > 2) return false;
            format = true;
        }
        if (id == "data") return format && pos + 8 + size <= length;
        pos += 8 + size + (size & 1);
    }
    return false;
}

}  // namespace

void start_exploration_sounds(const Checkpoint* resume) {
    // The keyboard thread runs already: a step or a wall bump may start its clip on
    // sourceStep or sourceImpacto meanwhile, and the pool's lock keeps them apart.
    if (!(resume && resume->qte))
        startClip(clip::pasos_inicio, placed(oyente_posicion, oyente_velocidad, 0.5f), sourceStep, bufferStep);
    start_story_loops(resume);
}

void main_loop_pass() {
    // The wall bump is not placed: it sounds at the listener's head wherever he stands.
    // Named by globals that the keyboard thread's clips change: placed under the pool's lock.
    place_named_source(sourceStep, oyente_posicion);
    place_named_source(sourceSerpiente_loop, serpiente_loop_posicion);
    loops_dipped = companion_speaking();
    atenuar_atras();
}

bool main_loop_pass(MainLoopInputs& last) {
    MainLoopInputs now;
    float* v = now.values;
    oyente_posicion.copy_to(v);
    v[3] = oyente_orientacion[0];
    v[4] = oyente_orientacion[2];
    serpiente_loop_posicion.copy_to(v + 5);
    escarabajo_loop_posicion.copy_to(v + 8);
    agua_loop_posicion.copy_to(v + 11);
    v[14] = sourceSerpiente_loop_vol;
    v[15] = sourceEscarabajo_loop_vol;
    v[16] = sourceAgua_loop_vol;
    v[17] = ambience_gain();
    const NamedSource* const sources[] = {&sourceStep, &sourceSerpiente_loop, &sourceEscarabajo_loop, &sourceAgua_loop};
    for (int i = 0; i < 4; ++i) now.clips[i] = sources[i]->clips_started();
    now.speaking = companion_speaking();
    now.any = true;
    if (last == now) return false;  // the same places and gains as the pass before
    main_loop_pass();
    last = now;
    return true;
}

void run_main_loop() {
    MainLoopInputs last;
    unsigned seen = change_count(Change::scene);
    bool had_work = true;
    while (key[KEY_ESC] == 0) {
        // While she speaks the loops stay dipped until her line ends, which moves no
        // count: a still loop wakes then (and looks every period when that is not known).
        int still_ms = still_wait_ms;
        if (!had_work && last.speaking) {
            const int left = companion_line_remaining_ms();
            if (left > 0)
                still_ms = left;
            else
                had_work = true;
        }
        sleep_after_pass(had_work, delay_padre, Change::scene, seen, still_ms);
        seen = change_count(Change::scene);  // before the pass looks at anything
        had_work = main_loop_pass(last);
    }
}

int report_missing_clips() {
    int missing = 0, damaged = 0;
    std::string first, first_damaged;
    for (const char* path : clip::all) {
        const std::string file = sound_file_in(sound_folder.folder, path);
        struct stat st;
        if (stat(file.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
            if (first.empty()) first = file;
            ++missing;
        } else if (!readable_wav(file.c_str())) {
            if (first_damaged.empty()) first_damaged = file;
            ++damaged;
        }
    }
    // A folder the player named but that holds no pack: say which one plays instead.
    for (const SoundPlace& place : sound_folder.looked) {
        if (sound_folder.found && place.named && &place != &sound_folder.looked.back())
            std::fprintf(stderr, "darkwell: no sound pack in %s; reading the sounds from %s.\n",
                         place.shown.c_str(), sound_folder.looked.back().shown.c_str());
    }
    if (!sound_folder.found) {
        std::fprintf(stderr,
                     "darkwell: %d of %d sound files are missing (first: %s); those sounds will be "
                     "silent. No sound pack in %s. Run scripts/make-sounds in Darkwell's source "
                     "folder to create it, or name its folder with --sounds DIR.\n",
                     missing, clip::count, first.c_str(), describe_places(sound_folder.looked).c_str());
    } else if (missing > 0) {
        std::fprintf(stderr,
                     "darkwell: %d of %d sound files are missing (first: %s); those sounds will be "
                     "silent. Run scripts/make-sounds to create the sound pack.\n",
                     missing, clip::count, first.c_str());
    }
    if (damaged > 0) {
        std::fprintf(stderr,
                     "darkwell: %d of %d sound files are damaged, not WAV files, or WAV files the "
                     "game cannot decode (it plays 8- and 16-bit PCM and mu-law) (first: %s); those sounds "
                     "will be silent. Run scripts/make-sounds to create the sound pack again.\n",
                     damaged, clip::count, first_damaged.c_str());
    }
    return missing + damaged;
}

namespace {

// The settings menu's changes: in force at once, and written to the settings file as
// the keys' changes are (a file the game could not read whole is left alone).
bool apply_menu_settings(const menu::SettingValues& v, menu::Setting what) {
    master_volume_db = v.master_db;
    apply_master_volume();
    ambience_balance_db = v.ambience_db;
    compass_clicks_on = v.compass;
    beacon_on = v.beacon;
    // --captions keeps them printed for its run, whatever the file says (a reset too).
    options.captions = v.captions || captions_on_command_line;
    set_print_captions(options.captions);
    bool at_once = true;
    if (v.hrtf != options.hrtf) {
        at_once = request_audio_hrtf(v.hrtf);
        options.hrtf = v.hrtf;
    }
    set_speech_mode(static_cast<SpeechMode>(v.speech));
    save_chosen_settings(PlayerSettings{v.master_db, v.ambience_db, v.compass, v.captions, v.hrtf, v.beacon,
                                        v.speech, speech_rate_setting});
    return what != menu::Setting::hrtf || at_once;
}

// The main menu, until the player chooses what to play (the state is then set for it)
// or quits.
void main_menu() {
    open_sound_and_keyboard();
    Checkpoint saved;
    std::string problem;
    const SaveRead read = read_save_file(save_file(), saved, problem);
    // A save that could not be used: said first, in words and on standard error.
    const char* save_notice = read == SaveRead::unreadable       ? clip::menu_save_damaged
                              : read == SaveRead::not_kept_aside ? clip::menu_save_damaged_left
                              : read == SaveRead::cannot_open    ? clip::menu_save_left
                                                                 : nullptr;
    if (save_notice) std::fprintf(stderr, "darkwell: %s\n", problem.c_str());
    menu::SettingsPort settings{{master_volume_db, ambience_balance_db, compass_clicks_on, options.captions,
                                 options.hrtf, beacon_on, static_cast<int>(speech_mode())},
                                apply_menu_settings};
    const menu::Choice choice = menu::run_main_menu(
        read == SaveRead::ok, save_notice, &settings);
    if (choice == menu::Choice::quit) terminar(0);
    if (choice == menu::Choice::continue_game) resume_from = saved;
    if (choice == menu::Choice::new_game) remove_save_file(save_file());  // the player said yes
    const bool debug_view = draw;
    reset_state(choice == menu::Choice::chase_alone ? Programa::qtechapter : Programa::fullgame);
    draw = debug_view;
}

}  // namespace

bool menu_opens_first(const std::string& program_name, const Options& o) {
    if (o.no_menu) return false;
    if (o.menu) return true;
    // The installed game (darkwell, darkwell.exe), not the build tree's programs.
    const std::string stem = std::filesystem::path(program_name).stem().string();
    return stem == "darkwell";
}

int _mangled_main() {
    if (menu_first) main_menu();
    if (es_qtechapter()) qtechapter_main();
    return fullgame_main();
}

int run_program(Programa p, int argc, char** argv) {
    // Messages name the program as it was started: fullgame in the build tree, darkwell installed.
    std::string name = p == Programa::qtechapter ? "qtechapter" : "fullgame";
    if (argc > 0 && argv[0][0] != '\0') name = std::filesystem::path(argv[0]).filename().string();
    options = parse_options(argc, argv);
    if (!options.error.empty()) {
        std::fprintf(stderr, "%s: %s\nTry '%s --help'.\n", name.c_str(), options.error.c_str(),
                     name.c_str());
        return 2;
    }
    if (options.help) {
        std::cout << usage(name);
        return 0;
    }
    if (options.version) {
        std::cout << name << " (Darkwell) 1.0.0\n";
        return 0;
    }

    // The player's saved settings; the command line wins over them for this run.
    const PlayerSettings saved = load_player_settings(settings_path());
    if (!options.hrtf_given) options.hrtf = saved.hrtf;
    captions_on_command_line = options.captions;
    options.captions = options.captions || saved.captions;

    // The sound pack's folder, before any clip is loaded.
    sound_folder = choose_sound_folder(sound_search_for_this_process(options.sounds), holds_sound_pack);
    set_sound_folder(sound_folder.folder);

    // Before any thread exists, so that every thread inherits the blocked signals.
    block_exit_signals();
    start_signal_thread();

    reset_state(p);
    draw = options.debug_view;
    menu_first = menu_opens_first(name, options);
    set_save_file(save_path());
    int status = 0;
    run_as_game_thread([&] { status = _mangled_main(); });
    terminar(status);
}

}  // namespace darkwell
