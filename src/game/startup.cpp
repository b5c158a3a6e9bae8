#include "game/startup.h"

#include <sys/stat.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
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
#include "settings/settings.h"
#include "story/eventos.h"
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

// Sound library and keyboard, in that order; a game without keys cannot be played.
void start_sound_and_keys() {
    open_audio_device(DeviceOptions{options.hrtf});
    // The debug view says what the sound library renders with.
    if (options.debug_view)
        std::cout << "sound rendering: " << (audio_hrtf_enabled() ? "HRTF (binaural)" : "plain stereo panning")
                  << std::endl;
    apply_master_volume();
    on_exit_cleanup(close_audio_device);
    report_missing_clips();
    if (!start_keyboard(options.keyboard)) terminar(1);
    // Captions from the first clip on; R and F1 bound before the controls thread runs.
    install_speech_keys(options.captions);
    install_pause_keys();
    // Escape quits the chase chapter from its first clip on (the whole story's main
    // loop watches Escape itself): the same ordered exit, status 0.
    if (es_qtechapter()) bind_player_key(KEY_ESC, [] { terminar(0); });
    install_volume_keys();
    install_orientation_keys(options.captions);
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

int fullgame_main() {
    iniciar_mapa();
    setExplorationStage();
    set_cell_event(&accion_casilla);
    if (draw) drawMap();
    start_thread("dw-listener", thread_AUDIO);
    start_thread("dw-hints", thread_AVISOS);
    start_sound_and_keys();

    {
        LocalClip intro, intro_bug, v2;
        playAndWait(clip::intro, intro);
        playAndWait(clip::intro, intro_bug);  // the intro plays twice, each skippable
        playAndWait(clip::escena_1, v2, {}, enter_skips(100, PollOrder::sleep_first));
    }

    start_thread("dw-keys", thread_TECLADO);
    set_listener_from_hero();

    startClip(clip::pasos_inicio, placed(oyente_posicion, oyente_velocidad, 0.5f), sourceStep, bufferStep);

    startAmbientLoop(clip::serpientes_loop, serpiente_loop_posicion, serpiente_loop_velocidad,
                     sourceSerpiente_loop_vol * ambience_gain(), {4, 6, 250}, sourceSerpiente_loop,
                     bufferSerpiente_loop, /*play_before_distances=*/true);
    startAmbientLoop(clip::escarabajos_loop, escarabajo_loop_posicion, escarabajo_loop_velocidad,
                     sourceEscarabajo_loop_vol * ambience_gain(), {6, 6, 250}, sourceEscarabajo_loop,
                     bufferEscarabajo_loop);
    startAmbientLoop(clip::agua_loop, agua_loop_posicion, agua_loop_velocidad,
                     sourceAgua_loop_vol * ambience_gain(), {3, 8, 250}, sourceAgua_loop,
                     bufferAgua_loop);

    sourceImpacto = acquire_source();
    copy_companion_start();

    while (key[KEY_ESC] == 0) {
        dormir(delay_padre);
        main_loop_pass();
    }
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

void main_loop_pass() {
    // The wall bump is not placed: it sounds at the listener's head wherever he stands.
    // Named by globals that the keyboard thread's clips change: placed under the pool's lock.
    place_named_source(sourceStep, oyente_posicion);
    place_named_source(sourceSerpiente_loop, serpiente_loop_posicion);
    atenuar_atras();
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

int _mangled_main() {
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
    options.captions = options.captions || saved.captions;

    // The sound pack's folder, before any clip is loaded.
    sound_folder = choose_sound_folder(sound_search_for_this_process(options.sounds), holds_sound_pack);
    set_sound_folder(sound_folder.folder);

    // Before any thread exists, so that every thread inherits the blocked signals.
    block_exit_signals();
    start_signal_thread();

    reset_state(p);
    draw = options.debug_view;
    int status = 0;
    run_as_game_thread([&] { status = _mangled_main(); });
    terminar(status);
}

}  // namespace darkwell
