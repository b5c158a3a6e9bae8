// The sound-library calls the game makes, behind one small interface, so that the
// same clip code runs on OpenAL Soft in the programs, on a silent stand-in when no
// device opened, and on a recording fake in the tests.
#pragma once

#include <string>

#include "core/state.h"

namespace darkwell {

// Values of the OpenAL enums the game uses (from AL/al.h), so that game code and
// tests need not include the library's headers.
namespace alc {
inline constexpr int INITIAL = 0x1011;
inline constexpr int PLAYING = 0x1012;
inline constexpr int PAUSED = 0x1013;
inline constexpr int STOPPED = 0x1014;
inline constexpr int SOURCE_RELATIVE = 0x202;
inline constexpr int PITCH = 0x1003;
inline constexpr int POSITION = 0x1004;
inline constexpr int VELOCITY = 0x1006;
inline constexpr int LOOPING = 0x1007;
inline constexpr int BUFFER = 0x1009;
inline constexpr int GAIN = 0x100A;
inline constexpr int ORIENTATION = 0x100F;
inline constexpr int REFERENCE_DISTANCE = 0x1020;
inline constexpr int ROLLOFF_FACTOR = 0x1021;
inline constexpr int MAX_DISTANCE = 0x1023;
inline constexpr int INVERSE_DISTANCE_CLAMPED = 0xD002;
}  // namespace alc

class AlApi {
public:
    virtual ~AlApi() = default;

    // Loads a WAV file into a new buffer; 0 when it cannot be loaded.
    virtual ALuint_t buffer_from_file(const std::string& path) = 0;
    virtual void delete_buffer(ALuint_t buffer) = 0;
    // A new source; 0 when none can be made.
    virtual ALuint_t gen_source() = 0;
    virtual void delete_source(ALuint_t source) = 0;
    // Puts a recycled source back to the library's defaults, stopped and without a buffer.
    virtual void reset_source(ALuint_t source) = 0;

    virtual void source_fv(ALuint_t source, int param, const float* v) = 0;  // POSITION, VELOCITY
    virtual void source_f(ALuint_t source, int param, float v) = 0;          // PITCH, GAIN
    virtual void source_i(ALuint_t source, int param, int v) = 0;            // BUFFER, LOOPING, distances
    virtual void play(ALuint_t source) = 0;  // also resumes a paused source where it was
    virtual void stop(ALuint_t source) = 0;
    virtual void pause(ALuint_t source) = 0;
    // The source's state (alc::PLAYING, ...); 0 for a name the library does not know.
    virtual int state(ALuint_t source) = 0;
    // How long a playing clip that does not loop has still to sound, in ms at its
    // pitch; -1 when that is not known (looping, stopped, or no buffer).
    virtual int remaining_ms(ALuint_t source) {
        (void)source;
        return -1;
    }

    virtual void listener_fv(int param, const float* v) = 0;  // POSITION, VELOCITY, ORIENTATION
    virtual void listener_f(int param, float v) = 0;          // GAIN
    virtual void distance_model(int model) = 0;
};

// The api in use: OpenAL once the device is open, a silent stand-in before that.
AlApi& al();
// Installs `api` (nullptr: the silent stand-in). Not while game threads run: the
// process ends (require_no_other_game_threads).
void set_al(AlApi* api);

// The silent stand-in: every call does nothing, every query answers 0.
class SilentAl final : public AlApi {
public:
    ALuint_t buffer_from_file(const std::string&) override { return 0; }
    void delete_buffer(ALuint_t) override {}
    ALuint_t gen_source() override { return 0; }
    void delete_source(ALuint_t) override {}
    void reset_source(ALuint_t) override {}
    void source_fv(ALuint_t, int, const float*) override {}
    void source_f(ALuint_t, int, float) override {}
    void source_i(ALuint_t, int, int) override {}
    void play(ALuint_t) override {}
    void stop(ALuint_t) override {}
    void pause(ALuint_t) override {}
    int state(ALuint_t) override { return 0; }
    void listener_fv(int, const float*) override {}
    void listener_f(int, float) override {}
    void distance_model(int) override {}
};

}  // namespace darkwell
