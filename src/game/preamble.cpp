// The steps both programs take before their story: the sound device and the keyboard
// (once, before the menu or the story), then the preamble of play (the listener and
// hint threads, the player's keys, the settings saver). Main thread, as a game thread.
#include <iostream>

#include "audio/device.h"
#include "audio/pack_check.h"
#include "controls/controls.h"
#include "controls/orientation.h"
#include "controls/pause.h"
#include "controls/speech.h"
#include "controls/volume.h"
#include "core/exit.h"
#include "core/game_threads.h"
#include "game/game_start.h"
#include "guide/guide.h"
#include "input/keyboard_backend.h"
#include "input/keys.h"
#include "map/mapa.h"
#include "settings/settings.h"
#include "threads/avisos.h"
#include "threads/oyente.h"
#include "threads/teclado.h"

namespace darkwell {

void start_thread(const char* name, void (*body)()) { start_game_thread(name, body); }

void open_sound_and_keyboard(const GameStart& start) {
    const Options& o = start.options;
    open_audio_device(DeviceOptions{o.hrtf});
    // The debug view says what the sound library renders with.
    if (o.debug_view)
        std::cout << "sound rendering: " << (audio_hrtf_enabled() ? "HRTF (binaural)" : "plain stereo panning")
                  << std::endl;
    apply_master_volume();
    on_exit_cleanup(ExitPhase::sound, close_audio_device);
    report_missing_clips(start.sound_folder);
    if (!start_keyboard(o.keyboard)) terminar(1);
    // Captions from the first clip on (the menu's words too); R and F1 bound before the
    // controls thread runs.
    set_caption_printing(o.captions);
    install_speech_keys();
    // Captions only with no captions printed would be silence: the game's voice, and why.
    if (mend_mute_start(o.captions)) tell_mended_mute_start();
}

void begin_play(const GameStart& /*start*/) {
    if (draw) drawMap();
    start_thread("dw-listener", thread_AUDIO);
    start_thread("dw-hints", thread_AVISOS);  // returns at once in the chase chapter
    install_pause_keys();
    // Escape quits the chase chapter from its first clip on (the whole story's main
    // loop watches Escape itself): the same ordered exit, status 0.
    if (es_qtechapter()) bind_player_key(KEY_ESC, [] { terminar(0); });
    install_volume_keys();
    install_orientation_keys();
    install_guide_keys();
    set_turn_hook(compass_on_turn);
    // The player's own keys work from here on, in every phase.
    start_game_thread("dw-controls", thread_controls);
    // Saves changed settings after a quiet spell, and at exit.
    start_settings_saver();
}

}  // namespace darkwell
