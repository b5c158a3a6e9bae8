#include "audio/openal_api.h"

#include <AL/al.h>
#include <AL/alut.h>

#include <cfloat>
#include <cstdlib>
#include <mutex>
#include <string>

#include "platform/files.h"

namespace darkwell {
namespace {

// freealut keeps its last error in one global and is not made for two threads at
// once; the game's threads load their first clips concurrently, so its calls take
// turns here (the pool's lock is not held meanwhile).
std::mutex alut_mutex;

// The largest clip file read: the pack's longest is under 1 MiB.
constexpr std::size_t largest_clip_file = 64u << 20;

// The samples of a WAV file, read by freealut (nullptr when it cannot be read).
struct Samples {
    ALvoid* data = nullptr;
    ALenum format = 0;
    ALsizei size = 0;
    ALfloat frequency = 0;
};

// The file's bytes come through the platform layer (on Windows its wide calls: a
// pack in a folder such as "Juegos Ñ" opens whatever the system's code page), then
// freealut decodes them from memory.
Samples read_samples(const std::string& path) {
    std::string bytes, problem;
    Samples s;
    if (read_whole_file(path, largest_clip_file, bytes, problem) != FileRead::read) return s;
    std::lock_guard<std::mutex> lock(alut_mutex);
    // freealut first checks that no OpenAL error is pending, and fails when one is;
    // the error context is shared, so another thread's error can be pending. The
    // check has cleared it by then: a second attempt judges the file alone.
    for (int attempt = 0; attempt < 3 && !s.data; ++attempt) {
        s.data = alutLoadMemoryFromFileImage(bytes.data(), static_cast<ALsizei>(bytes.size()), &s.format,
                                             &s.size, &s.frequency);
        if (s.data) break;
        const ALenum why = alutGetError();
        if (why != ALUT_ERROR_AL_ERROR_ON_ENTRY && why != ALUT_ERROR_ALC_ERROR_ON_ENTRY) break;
    }
    return s;
}

}  // namespace

// Reading the file and filling the buffer are two steps, so that the outcome is
// judged by the buffer itself and not by alGetError, which any thread's call can set.
// A file that cannot be loaded simply plays as silence (buffer 0).
ALuint_t OpenAlApi::buffer_from_file(const std::string& path) {
    const Samples s = read_samples(path);
    if (!s.data) return 0;
    ALuint b = 0;
    alGenBuffers(1, &b);
    if (b == 0 || !alIsBuffer(b)) {
        std::free(s.data);
        return 0;
    }
    alBufferData(b, s.format, s.data, s.size, static_cast<ALsizei>(s.frequency));
    std::free(s.data);
    ALint stored = 0;
    alGetBufferi(b, AL_SIZE, &stored);
    if (s.size > 0 && stored <= 0) {  // the library refused the samples
        alDeleteBuffers(1, &b);
        return 0;
    }
    return b;
}

void OpenAlApi::delete_buffer(ALuint_t buffer) {
    ALuint b = buffer;
    alDeleteBuffers(1, &b);
}

ALuint_t OpenAlApi::gen_source() {
    // Judged by the name itself: alGetError may report another thread's error, which
    // would leak the source and leave its clip silent.
    ALuint s = 0;
    alGenSources(1, &s);
    return (s != 0 && alIsSource(s)) ? s : 0;
}

void OpenAlApi::delete_source(ALuint_t source) {
    ALuint s = source;
    alDeleteSources(1, &s);
}

void OpenAlApi::reset_source(ALuint_t source) {
    alSourceRewind(source);
    alSourcei(source, AL_BUFFER, 0);
    alSource3f(source, AL_POSITION, 0, 0, 0);
    alSource3f(source, AL_VELOCITY, 0, 0, 0);
    alSourcef(source, AL_PITCH, 1.0f);
    alSourcef(source, AL_GAIN, 1.0f);
    alSourcei(source, AL_LOOPING, AL_FALSE);
    alSourcei(source, AL_SOURCE_RELATIVE, AL_FALSE);
    alSourcef(source, AL_REFERENCE_DISTANCE, 1.0f);
    alSourcef(source, AL_ROLLOFF_FACTOR, 1.0f);
    alSourcef(source, AL_MAX_DISTANCE, FLT_MAX);
}

void OpenAlApi::source_fv(ALuint_t source, int param, const float* v) { alSourcefv(source, param, v); }
void OpenAlApi::source_f(ALuint_t source, int param, float v) { alSourcef(source, param, v); }
void OpenAlApi::source_i(ALuint_t source, int param, int v) { alSourcei(source, param, v); }
void OpenAlApi::play(ALuint_t source) { alSourcePlay(source); }
void OpenAlApi::stop(ALuint_t source) { alSourceStop(source); }
void OpenAlApi::pause(ALuint_t source) { alSourcePause(source); }

int OpenAlApi::state(ALuint_t source) {
    ALint st = 0;
    alGetSourcei(source, AL_SOURCE_STATE, &st);
    return st;
}

int OpenAlApi::remaining_ms(ALuint_t source) {
    ALint st = 0, looping = AL_FALSE, buffer = 0, offset = 0;
    alGetSourcei(source, AL_SOURCE_STATE, &st);
    alGetSourcei(source, AL_LOOPING, &looping);
    alGetSourcei(source, AL_BUFFER, &buffer);
    if (st != AL_PLAYING || looping != AL_FALSE || buffer == 0) return -1;
    ALint size = 0, bits = 0, channels = 0, frequency = 0;
    alGetBufferi(static_cast<ALuint>(buffer), AL_SIZE, &size);
    alGetBufferi(static_cast<ALuint>(buffer), AL_BITS, &bits);
    alGetBufferi(static_cast<ALuint>(buffer), AL_CHANNELS, &channels);
    alGetBufferi(static_cast<ALuint>(buffer), AL_FREQUENCY, &frequency);
    alGetSourcei(source, AL_SAMPLE_OFFSET, &offset);
    ALfloat pitch = 1.0f;
    alGetSourcef(source, AL_PITCH, &pitch);
    const int frame_bytes = channels * bits / 8;
    if (frame_bytes <= 0 || frequency <= 0 || pitch <= 0.0f) return -1;
    const long long frames_left = static_cast<long long>(size / frame_bytes) - offset;
    if (frames_left <= 0) return 0;
    return static_cast<int>(static_cast<double>(frames_left) * 1000.0 / frequency / pitch);
}

void OpenAlApi::listener_fv(int param, const float* v) { alListenerfv(param, v); }
void OpenAlApi::listener_f(int param, float v) { alListenerf(param, v); }
void OpenAlApi::distance_model(int model) { alDistanceModel(model); }

}  // namespace darkwell
