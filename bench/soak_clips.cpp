// Soak: starts 10,000 clips on a real OpenAL Soft device (the null backend unless
// ALSOFT_DRIVERS says otherwise) through the game's audio layer, the way a long
// play-through does: footsteps and bumps into their globals, lines in locals.
// Prints live sources, buffers and resident memory along the way, then how many
// sources the library gives when every clip takes a new one and none is freed.
#include <AL/al.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "audio/clips.h"
#include "bench_util.h"
#include "audio/device.h"
#include "core/clock.h"
#include "core/state.h"

using namespace darkwell;
using bench::resident_kib;
using bench::write_clip;

namespace {

void report(const char* when, int clips) {
    const AudioStats s = audio_stats();
    std::printf("%-8s clips %6d  live sources %3zu (idle %3zu)  buffers %2zu  resident %6ld KiB\n", when,
                clips, s.live_sources, s.idle_sources, s.buffers, resident_kib());
}

}  // namespace

int main() {
    setenv("ALSOFT_DRIVERS", "null", 0);
    char dir_template[] = "/tmp/darkwell-soak-XXXXXX";
    const std::string dir = mkdtemp(dir_template);
    const std::string step = dir + "/step.wav", bump = dir + "/bump.wav", line = dir + "/line.wav";
    write_clip(step, 40);
    write_clip(bump, 30);
    write_clip(line, 5);
    if (!open_audio_device({})) return 1;

    const int total = 10000;
    report("start", 0);
    long first_rss = 0;
    for (int i = 1; i <= total; ++i) {
        switch (i % 4) {
            case 0: startClip(step, {}, sourceStep, bufferStep); break;
            case 1: startClip(bump, {}, sourceImpacto, bufferImpacto); break;
            case 2: {
                LocalClip l;
                startClip(line, {}, l);  // not waited for: plays on after the scope
                break;
            }
            default: {
                LocalClip l;
                if (i % 20 != 3) {  // most lines are left to play; a few are waited for
                    startClip(line, {}, l);
                    break;
                }
                WaitSettings w;
                w.poll_ms = 1;
                playAndWait(line, l, {}, w);
            }
        }

        if (i == 1000) first_rss = resident_kib();
        if (i % 2500 == 0) report("running", i);
    }
    report("end", total);
    std::printf("resident growth from clip 1,000 to 10,000: %ld KiB\n", resident_kib() - first_rss);

    // The design this replaces: a new source for every clip, never released.
    std::vector<ALuint> leaked;
    for (int i = 0; i < 1000; ++i) {
        ALuint s = 0;
        alGetError();
        alGenSources(1, &s);
        if (alGetError() != AL_NO_ERROR) break;
        leaked.push_back(s);
    }
    std::printf("one new source per clip: the device gave %zu more sources, then refused "
                "(every later clip would be silent)\n", leaked.size());
    alDeleteSources(static_cast<ALsizei>(leaked.size()), leaked.data());
    close_audio_device();
    for (const char* n : {"/step.wav", "/bump.wav", "/line.wav"}) std::remove((dir + n).c_str());
    rmdir(dir.c_str());
    return 0;
}
