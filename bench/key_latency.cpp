// The floor under the game's key-to-ear figures: how soon a key can be heard at all
// through the same window and sound device. The same Allegro window, the same device
// with HRTF, the same exploring loops as fullgame; on each key press, from the
// window's own key callback (Allegro's input thread), a short clip already loaded
// on a source at the listener starts at once, and Left or Right turns the listener
// one degree, as the game's first pass of a turn does. P stops the device's mixing
// once its clip has played, and the next P starts it again and plays the clip, as the
// game's pause does (the answer at once, the device woken first). bench/key_latency.py plays
// it beside fullgame and qtechapter and reads all three recordings.
//
// Usage: key_latency [--refresh HZ] [--probe]
//   --refresh HZ  ask the device for HZ mixer updates a second (ALC_REFRESH) as the
//                 context is reset; the game asks for nothing, so OpenAL Soft's
//                 defaults (its configuration's period_size and periods) decide
//   --probe       print the device's figures and end (no window, no loops)
// It prints the device's figures, then one line once its loops play, then one line
// per key press ("key SCANCODE at SECONDS", the steady clock at the callback).
// Threads: the main thread sleeps; Allegro's input thread runs the callback; a short
// thread per pause waits for the clip's end and stops the device.
#include <AL/al.h>
#include <AL/alc.h>
#include <AL/alext.h>
#include <AL/alut.h>
#include <allegro.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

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

ALuint answer_source = 0;
// Keys down now, so that a key's autorepeat is not taken for another press. Only
// Allegro's input thread writes them.
std::atomic<bool> down[128];
// Whether P has paused the device (or is about to, once its clip ends).
std::atomic<bool> paused{false};

// The listener turned by `degrees` about the vertical, heading growing to the left
// as the game's does.
void turn_listener(float degrees) {
    ALfloat o[6];
    alGetListenerfv(AL_ORIENTATION, o);
    const double heading = std::atan2(-o[2], o[0]) + degrees * M_PI / 180.0;
    o[0] = static_cast<ALfloat>(std::cos(heading));
    o[1] = 0.0f;
    o[2] = static_cast<ALfloat>(-std::sin(heading));
    alListenerfv(AL_ORIENTATION, o);
}

void on_key(int scancode) {
    const int code = scancode & 0x7f;
    const bool pressed = (scancode & 0x80) == 0;
    if (!pressed) {
        down[code] = false;
        return;
    }
    if (down[code].exchange(true)) return;  // held: a repeat
    // The answer first, then the note of it: nothing stands between the key and the mixer.
    if (code == ::KEY_LEFT) turn_listener(1.0f);
    if (code == ::KEY_RIGHT) turn_listener(-1.0f);
    const bool resuming = code == ::KEY_P && paused.exchange(false);
    if (resuming) resume_audio_device();
    alSourcePlay(answer_source);  // from the start, even while it still plays
    if (code == ::KEY_P && !resuming) {
        paused = true;
        std::thread([] {
            ALint state = AL_PLAYING;
            while (state == AL_PLAYING) {
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
                alGetSourcei(answer_source, AL_SOURCE_STATE, &state);
            }
            pause_audio_device();
        }).detach();
    }
    const double now = std::chrono::duration<double>(
                           std::chrono::steady_clock::now().time_since_epoch()).count();
    std::printf("key %d at %.6f\n", code, now);
    std::fflush(stdout);
}
END_OF_FUNCTION(on_key)

// The exploring stage's loops, started by the game's own call (the loop table's
// gains and distances).
void start_exploring_loops() { start_story_loops(nullptr); }

// What the device gives: its rate, its updates a second (ALC_REFRESH), the period in
// frames, and, where the library reports its latency (ALC_SOFT_device_clock), the
// periods it keeps queued, counted from that latency as OpenAL Soft reckons it
// (all but one period filled).
void print_device() {
    ALCdevice* device = alcGetContextsDevice(alcGetCurrentContext());
    if (!device) {
        std::printf("device: none\n");
        return;
    }
    ALCint frequency = 0, refresh = 0;
    alcGetIntegerv(device, ALC_FREQUENCY, 1, &frequency);
    alcGetIntegerv(device, ALC_REFRESH, 1, &refresh);
    const int period = refresh > 0 ? frequency / refresh : 0;
    std::printf("device: %s, %d Hz, refresh %d a second: a period of about %d frames (%.2f ms)",
                alcGetString(device, ALC_DEVICE_SPECIFIER), frequency, refresh, period,
                frequency > 0 ? 1000.0 * period / frequency : 0.0);
    using GetInteger64 = void(ALC_APIENTRY*)(ALCdevice*, ALCenum, ALCsizei, ALCint64SOFT*);
    auto get64 = alcIsExtensionPresent(device, "ALC_SOFT_device_clock")
                     ? reinterpret_cast<GetInteger64>(alcGetProcAddress(device, "alcGetInteger64vSOFT"))
                     : nullptr;
    if (get64 && period > 0) {
        ALCint64SOFT latency_ns = 0;
        get64(device, ALC_DEVICE_LATENCY_SOFT, 1, &latency_ns);
        const double queued = static_cast<double>(latency_ns) * frequency / 1e9 / period;
        std::printf(", latency %.2f ms, periods %ld", latency_ns / 1e6, std::lround(queued) + 1);
    } else {
        std::printf(", latency and periods not reported by this build");
    }
    std::printf("\n");
}

// Resets the device asking for `hz` updates a second, HRTF still on.
bool request_refresh(int hz) {
    ALCdevice* device = alcGetContextsDevice(alcGetCurrentContext());
    if (!device || !alcIsExtensionPresent(device, "ALC_SOFT_HRTF")) return false;
    auto reset = reinterpret_cast<LPALCRESETDEVICESOFT>(alcGetProcAddress(device, "alcResetDeviceSOFT"));
    if (!reset) return false;
    const ALCint attrs[] = {ALC_HRTF_SOFT, ALC_TRUE, ALC_REFRESH, hz, 0};
    return reset(device, attrs) == ALC_TRUE;
}

}  // namespace

int main(int argc, char** argv) {
    int refresh = 0;
    bool probe = false;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--refresh") == 0 && i + 1 < argc) {
            refresh = std::atoi(argv[++i]);
        } else if (std::strcmp(argv[i], "--probe") == 0) {
            probe = true;
        } else {
            std::fprintf(stderr, "usage: %s [--refresh HZ] [--probe]\n", argv[0]);
            return 2;
        }
    }
    reset_state(Programa::fullgame);
    iniciar_mapa();
    setExplorationStage();
    if (!open_audio_device(DeviceOptions{true})) return 1;
    if (refresh > 0 && !request_refresh(refresh))
        std::printf("the device could not be reset with a refresh of %d\n", refresh);
    print_device();
    std::fflush(stdout);
    if (probe) {
        close_audio_device();
        return 0;
    }

    // The answer: the footstep clip, loaded now, on a source at the listener's head.
    ALuint buffer = alutCreateBufferFromFile(clip::pasos);
    if (buffer == AL_NONE) {
        std::fprintf(stderr, "key_latency: %s would not load (run where sounds/ is)\n", clip::pasos);
        return 1;
    }
    alGenSources(1, &answer_source);
    alSourcei(answer_source, AL_BUFFER, static_cast<ALint>(buffer));
    alSourcei(answer_source, AL_SOURCE_RELATIVE, AL_TRUE);
    alSource3f(answer_source, AL_POSITION, 0.0f, 0.0f, 0.0f);

    if (std::string why; !start_allegro_keyboard(why)) {
        std::fprintf(stderr, "key_latency: no window (%s; is DISPLAY set?)\n", why.c_str());
        return 1;
    }
    // The window's own callback, in place of the game's.
    LOCK_FUNCTION(on_key);
    keyboard_lowlevel_callback = on_key;
    set_listener_from_hero();
    start_exploring_loops();
    int playing = 0, loops = 0;
    for (const NamedSource* s : {&sourceSerpiente_loop, &sourceEscarabajo_loop, &sourceAgua_loop}) {
        const int state = named_source_state(*s);
        if (state == 0) continue;
        ++loops;
        if (state == alc::PLAYING) ++playing;
    }
    std::printf("floor: loops playing (%d of %d), HRTF %s\n", playing, loops,
                audio_hrtf_enabled() ? "on" : "off");
    std::fflush(stdout);
    for (;;) pause();
}
