// Soak: 10,000 steps and 1,000 wall bumps in a row through the real step function,
// on OpenAL Soft's null backend, with the game clock running 200 times faster than
// real time (a step's ten 100 ms sub-steps take 5 ms; the footstep and bump clips
// are 5 ms long, so a clip ends about when the next starts, as in play). Prints live
// sources, buffers and resident memory at the start and at the end; then runs the
// design it replaces (a new source for every clip, never deleted) for as many clips
// on the same device and prints how many got a source and how many stayed silent.
#include <AL/al.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "audio/clips.h"
#include "bench_util.h"
#include "audio/device.h"
#include "clip_table.h"
#include "core/clock.h"
#include "core/state.h"
#include "map/mapa.h"
#include "map/movimiento.h"

using namespace darkwell;
using bench::resident_kib;
using bench::write_clip;

namespace {

class FastClock final : public Clock {
public:
    void sleep_ms(int ms) override {
        if (ms > 0) std::this_thread::sleep_for(std::chrono::microseconds(ms * 1000 / 200));
    }
    std::int64_t now_ms() override {
        using namespace std::chrono;
        return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count() * 200;
    }
};

void report(const char* when) {
    const AudioStats s = audio_stats();
    std::printf("%-22s live sources %3zu  buffers %2zu  resident %6ld KiB\n", when, s.live_sources, s.buffers,
                resident_kib());
}

int no_event(celda) { return 0; }

// The design the game's named sources replace, run for `clips` clips: each one a new
// source of its own, played and never deleted. Prints what it came to.
void run_the_replaced_design(int clips) {
    ALuint buffer = 0;
    alGenBuffers(1, &buffer);
    const std::vector<short> silence(220, 0);  // 5 ms at 44.1 kHz, as the soak's clips
    alBufferData(buffer, AL_FORMAT_MONO16, silence.data(), static_cast<ALsizei>(silence.size() * sizeof(short)),
                 44100);
    std::vector<ALuint> sources;
    int silent = 0, first_silent = 0;
    const long before = resident_kib();
    for (int i = 0; i < clips; ++i) {
        alGetError();
        ALuint s = 0;
        alGenSources(1, &s);
        if (alGetError() != AL_NO_ERROR) {  // no source to be had: this clip is never heard
            if (++silent == 1) first_silent = i + 1;
            continue;
        }
        sources.push_back(s);
        alSourcei(s, AL_BUFFER, static_cast<ALint>(buffer));
        alSourcePlay(s);
    }
    std::printf("the replaced design, a new source per clip never deleted: %zu sources made for %d clips, "
                "%d clips silent (no source left), the first silent one clip %d; resident %+ld KiB\n",
                sources.size(), clips, silent, first_silent,
                resident_kib() - before);
    // Given back only so that the device closes cleanly.
    for (ALuint s : sources) alSourceStop(s);
    alDeleteSources(static_cast<ALsizei>(sources.size()), sources.data());
    alDeleteBuffers(1, &buffer);
}

void face(float x, float z) {
    oyente_orientacion[0] = x;
    oyente_orientacion[2] = z;
}

}  // namespace

int main() {
    setenv("ALSOFT_DRIVERS", "null", 0);
    // The game loads its clips from ./sounds: work in a folder of short clips.
    char dir_template[] = "/tmp/darkwell-steps-XXXXXX";
    const std::string dir = mkdtemp(dir_template);
    if (chdir(dir.c_str()) != 0) return 1;
    std::system("mkdir -p sounds");
    for (const char* p : {clip::pasos, clip::choque_pared_1, clip::choque_pared_2, clip::choque_pared_3,
                          clip::choque_pared_4})
        write_clip(p, 5);

    FastClock fast;
    set_game_clock(&fast);
    reset_state(Programa::fullgame);
    iniciar_mapa();
    setExplorationStage();
    set_cell_event(no_event);
    if (!open_audio_device({})) return 1;
    report("start");

    const auto t0 = std::chrono::steady_clock::now();
    face(0, 1);  // facing +z: Up steps south, Down steps back north
    for (int i = 0; i < 10000; ++i) {
        up_down = (i % 2 == 0) ? 1 : -1;
        usar_teclado = 0.0f;
        mover();
    }
    report("after 10,000 steps");
    oyente_posicion.move_to(oyente_posicion[0], 3);  // row 1, facing the north wall
    face(0, -1);
    up_down = 1;
    for (int i = 0; i < 1000; ++i) {
        usar_teclado = 0.0f;
        mover();
    }
    report("after 1,000 bumps");
    const double secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    std::printf("11,000 moves in %.1f s of wall time (game time %.0f min)\n", secs, secs * 200 / 60);
    run_the_replaced_design(11000);
    close_audio_device();
    std::system(("rm -rf " + dir).c_str());
    return 0;
}
