// AlApi on the real OpenAL Soft context (and freealut for loading WAV files).
#pragma once

#include "audio/al_api.h"

namespace darkwell {

// Holds no state of its own: calls act on the current OpenAL context, so open_audio_device makes
// one current before passing its instance to set_al. A 0 from buffer_from_file or gen_source means
// failure.
class OpenAlApi final : public AlApi {
public:
    ALuint_t buffer_from_file(const std::string& path) override;
    void delete_buffer(ALuint_t buffer) override;
    ALuint_t gen_source() override;
    void delete_source(ALuint_t source) override;
    void reset_source(ALuint_t source) override;
    void source_fv(ALuint_t source, int param, const float* v) override;
    void source_f(ALuint_t source, int param, float v) override;
    void source_i(ALuint_t source, int param, int v) override;
    void play(ALuint_t source) override;
    void stop(ALuint_t source) override;
    void pause(ALuint_t source) override;
    int state(ALuint_t source) override;
    // Gives -1 unless a non-looping buffer is playing; 44100 frames left at 44100 Hz and pitch 2
    // give 500.
    int remaining_ms(ALuint_t source) override;
    void listener_fv(int param, const float* v) override;
    void listener_f(int param, float v) override;
    void distance_model(int model) override;
};

}  // namespace darkwell
