// The floor under the game's processor figures: what a phase of play costs with no
// game in it. The same sound device with HRTF, the same Allegro window and the same
// looping sources as the game starts for that phase, then nothing but a sleep: no
// game threads, no main loop. scripts/figures measures it beside the game in the same
// run, so what the game uses above it is the game's own doing.
//
// Usage: audio_floor explore|chase
//   explore  the snakes, beetles and water loops where fullgame places them
//   chase    the river loop as the chase starts it
// Run it where sounds/ is, under X (the window) and with the OpenAL configuration
// the game gets. It prints one line once its loops play (how many of them play, and
// whether HRTF is on) and runs until killed.
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "audio/clips.h"
#include "audio/device.h"
#include "clip_table.h"
#include "core/state.h"
#include "input/posix/allegro_keyboard.h"
#include "map/mapa.h"
#include "game/checkpoint.h"
#include "threads/oyente.h"

using namespace darkwell;

namespace {

// The exploring stage's loops, started by the game's own call (the loop table's
// gains and distances).
void start_exploring_loops() { start_story_loops(nullptr); }

// The river, as the chase starts it (at the origin of the scene).
void start_river() {
    ClipSettings river;
    river.looping = true;
    startClip(clip::jungla_rio_loop, river, sourceZ2, bufferZ2);
}

}  // namespace

int main(int argc, char** argv) {
    const bool chase = argc > 1 && std::strcmp(argv[1], "chase") == 0;
    if (argc != 2 || (!chase && std::strcmp(argv[1], "explore") != 0)) {
        std::fprintf(stderr, "usage: %s explore|chase\n", argv[0]);
        return 2;
    }
    reset_state(chase ? Programa::qtechapter : Programa::fullgame);
    iniciar_mapa();
    if (!chase) setExplorationStage();
    open_audio_device(DeviceOptions{true});
    if (std::string why; !start_allegro_keyboard(why)) {
        std::fprintf(stderr, "audio_floor: no window (%s; is DISPLAY set?)\n", why.c_str());
        return 1;
    }
    set_listener_from_hero();
    if (chase) {
        start_river();
    } else {
        start_exploring_loops();
    }
    // A loop whose file did not load would leave the floor too low: count them.
    int playing = 0, loops = 0;
    for (const NamedSource* s : {&sourceSerpiente_loop, &sourceEscarabajo_loop, &sourceAgua_loop, &sourceZ2}) {
        const int state = named_source_state(*s);
        if (state == 0) continue;
        ++loops;
        if (state == alc::PLAYING) ++playing;
    }
    std::printf("floor %s: loops playing (%d of %d), HRTF %s\n", chase ? "chase" : "explore",
                playing, loops, audio_hrtf_enabled() ? "on" : "off");
    std::fflush(stdout);
    for (;;) pause();
}
