// Soak: 10,000 steps and 1,000 wall bumps in a row through the real step function,
// on OpenAL Soft's null backend, with the game clock running 200 times faster than
// real time (a step's ten 100 ms sub-steps take 5 ms; the footstep and bump clips
// are 5 ms long, so a clip ends about when the next starts, as in play). Prints live
// sources, buffers and resident memory at the start and at the end, and what the
// design it replaces (a new source for every clip, never freed) would come to.
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>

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
    oyente_posicion[2] = 3;  // row 1, facing the north wall
    face(0, -1);
    up_down = 1;
    for (int i = 0; i < 1000; ++i) {
        usar_teclado = 0.0f;
        mover();
    }
    report("after 1,000 bumps");
    const double secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    std::printf("11,000 moves in %.1f s of wall time (game time %.0f min)\n", secs, secs * 200 / 60);
    std::printf("one new source per clip, never freed: 11,000 sources; OpenAL Soft gives 256 by default, "
                "so every clip from about the 250th step on would be silent\n");
    close_audio_device();
    std::system(("rm -rf " + dir).c_str());
    return 0;
}
