#include "audio/device.h"

#include <AL/al.h>
#include <AL/alc.h>
#include <AL/alext.h>
#include <AL/alut.h>

#include <pthread.h>

#include <cstdio>
#include <cstring>
#include <mutex>

#include "audio/clips.h"
#include "audio/openal_api.h"

namespace darkwell {
namespace {

std::mutex device_mutex;
ALCdevice* device = nullptr;
ALCcontext* context = nullptr;
bool alut_ready = false;
OpenAlApi openal_api;

// ALC_SOFT_output_mode (OpenAL Soft 1.23 on): named here, as older headers lack them.
constexpr ALCint kOutputModeSoft = 0x19AC;
constexpr ALCint kStereoBasicSoft = 0x19AE;

}  // namespace

bool open_audio_device(const DeviceOptions& options) {
    std::lock_guard<std::mutex> lock(device_mutex);
    if (device) return true;
    device = alcOpenDevice(nullptr);
    if (!device) {
        std::fprintf(stderr, "darkwell: no audio device could be opened; playing silently.\n");
        return false;
    }
    ALCint attrs[] = {0, 0, 0, 0, 0};
    int n = 0;
    if (alcIsExtensionPresent(device, "ALC_SOFT_HRTF")) {
        attrs[n++] = ALC_HRTF_SOFT;
        attrs[n++] = options.hrtf ? ALC_TRUE : ALC_FALSE;
    }
    // Without HRTF, plain stereo panning: newer OpenAL Soft (1.23 on) would otherwise
    // choose UHJ, which tells a sound behind from one in front by phase, not by level.
    if (!options.hrtf && alcIsExtensionPresent(device, "ALC_SOFT_output_mode")) {
        attrs[n++] = kOutputModeSoft;
        attrs[n++] = kStereoBasicSoft;
    }
    context = alcCreateContext(device, attrs);
    if (!context || !alcMakeContextCurrent(context)) {
        std::fprintf(stderr, "darkwell: the audio device would not start; playing silently.\n");
        if (context) alcDestroyContext(context);
        alcCloseDevice(device);
        context = nullptr;
        device = nullptr;
        return false;
    }
    // freealut only loads files here; the device and context are ours.
    alut_ready = alutInitWithoutContext(nullptr, nullptr) == AL_TRUE;
    static bool loader_failure_told = false;  // under device_mutex
    if (!alut_ready && !loader_failure_told) {
        loader_failure_told = true;
        std::fprintf(stderr,
                     "darkwell: the sound file loader (freealut) would not start (%s); every sound "
                     "will be silent.\n",
                     alutGetErrorString(alutGetError()));
    }
    alDistanceModel(AL_INVERSE_DISTANCE_CLAMPED);
    set_al(&openal_api);
    return true;
}

bool audio_hrtf_enabled() {
    std::lock_guard<std::mutex> lock(device_mutex);
    if (!device || !alcIsExtensionPresent(device, "ALC_SOFT_HRTF")) return false;
    ALCint on = 0;
    alcGetIntegerv(device, ALC_HRTF_SOFT, 1, &on);
    return on == ALC_TRUE;
}

bool request_audio_hrtf(bool on) {
    std::lock_guard<std::mutex> lock(device_mutex);
    if (!device || !alcIsExtensionPresent(device, "ALC_SOFT_HRTF")) return false;
    auto reset = reinterpret_cast<LPALCRESETDEVICESOFT>(alcGetProcAddress(device, "alcResetDeviceSOFT"));
    if (!reset) return false;
    const ALCint attrs[] = {ALC_HRTF_SOFT, on ? ALC_TRUE : ALC_FALSE, 0};
    return reset(device, attrs) == ALC_TRUE;
}

namespace {

// One of the pause extension's two calls, looked up on the open device.
bool call_pause_extension(const char* name) {
    std::lock_guard<std::mutex> lock(device_mutex);
    if (!device || !alcIsExtensionPresent(device, "ALC_SOFT_pause_device")) return false;
    auto fn = reinterpret_cast<LPALCDEVICEPAUSESOFT>(alcGetProcAddress(device, name));
    if (!fn) return false;
    fn(device);
    return true;
}

}  // namespace

bool pause_audio_device() { return call_pause_extension("alcDevicePauseSOFT"); }

bool resume_audio_device() {
    // The library starts its mixing thread again from the calling thread, which names
    // it after us: lend it the process's own name meanwhile, as at start-up, so that
    // `top -H` never shows the mixer as one of the game's threads.
    char ours[16] = {};
    pthread_getname_np(pthread_self(), ours, sizeof ours);
    char process[16] = {};
    if (std::FILE* f = std::fopen("/proc/self/comm", "r")) {
        if (std::fgets(process, sizeof process, f)) process[std::strcspn(process, "\n")] = '\0';
        std::fclose(f);
    }
    if (process[0]) pthread_setname_np(pthread_self(), process);
    const bool resumed = call_pause_extension("alcDeviceResumeSOFT");
    pthread_setname_np(pthread_self(), ours);
    return resumed;
}

void close_audio_device() {
    release_all_audio();  // sources, then buffers
    std::lock_guard<std::mutex> lock(device_mutex);
    set_al(nullptr);
    if (alut_ready) {
        alutExit();
        alut_ready = false;
    }
    if (context) {
        alcMakeContextCurrent(nullptr);
        alcDestroyContext(context);
        context = nullptr;
    }
    if (device) {
        alcCloseDevice(device);
        device = nullptr;
    }
}

}  // namespace darkwell
