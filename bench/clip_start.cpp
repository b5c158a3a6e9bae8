// Time to start a clip: the first start of each file of the sound pack (loaded
// from disk into a buffer) against a later start of the same file (the cached
// buffer), on OpenAL Soft's null backend. Run from the folder that holds sounds/.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "audio/clips.h"
#include "audio/device.h"
#include "clip_table.h"

using namespace darkwell;

namespace {

double start_ms(const char* path) {
    const auto t0 = std::chrono::steady_clock::now();
    LocalClip c;
    startClip(path, {}, c);
    const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
    al().stop(c.source);
    return ms;
}

void summary(const char* what, std::vector<double> v) {
    double total = 0, worst = 0;
    for (double x : v) {
        total += x;
        worst = x > worst ? x : worst;
    }
    std::printf("%-34s mean %8.3f ms   worst %8.3f ms   (%zu files)\n", what, total / v.size(), worst, v.size());
}

}  // namespace

int main() {
    setenv("ALSOFT_DRIVERS", "null", 0);
    if (!open_audio_device({})) return 1;
    std::vector<double> first, cached;
    for (const char* p : clip::all) first.push_back(start_ms(p));
    for (int round = 0; round < 5; ++round)
        for (const char* p : clip::all) cached.push_back(start_ms(p));
    summary("first start (load from disk)", first);
    summary("later start (cached buffer)", cached);
    close_audio_device();
    return 0;
}
