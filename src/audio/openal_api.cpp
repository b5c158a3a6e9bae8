#include "audio/openal_api.h"

#include <AL/al.h>
#include <AL/alut.h>

#include <cfloat>

namespace darkwell {

ALuint_t OpenAlApi::buffer_from_file(const std::string& path) {
    ALuint b = alutCreateBufferFromFile(path.c_str());
    alutGetError();  // a file that cannot be loaded simply plays as silence
    alGetError();
    return b;
}

void OpenAlApi::delete_buffer(ALuint_t buffer) {
    ALuint b = buffer;
    alDeleteBuffers(1, &b);
}

ALuint_t OpenAlApi::gen_source() {
    alGetError();
    ALuint s = 0;
    alGenSources(1, &s);
    if (alGetError() != AL_NO_ERROR) return 0;
    return s;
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

void OpenAlApi::listener_fv(int param, const float* v) { alListenerfv(param, v); }
void OpenAlApi::listener_f(int param, float v) { alListenerf(param, v); }
void OpenAlApi::distance_model(int model) { alDistanceModel(model); }

}  // namespace darkwell
