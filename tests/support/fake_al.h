// A recording stand-in for the sound library. It remembers every call, in order,
// and models each source's state on the game clock: a started clip plays for the
// length the test gave its file, a looping one until stopped, and a file with no
// length cannot be loaded (buffer 0: the source is at once not playing). Once
// closed (the device is gone) any call fails the test.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "audio/al_api.h"
#include "core/named_source.h"

namespace darkwell {

// Tests only: the source a global names now, to ask the fake library about it.
struct NamedSourceInspector {
    static ALuint_t name(const NamedSource& n) { return n.name_; }
};

}  // namespace darkwell

namespace darkwell::test {

inline ALuint_t named(const NamedSource& n) { return NamedSourceInspector::name(n); }

struct AlCall {
    std::string op;          // "buffer", "gen", "delete", "reset", "fv", "f", "i", "play", "stop", "pause", "state", "remaining", "listener", "listener_f", "model"
    ALuint_t source = 0;     // or buffer, for "buffer" and "delete_buffer"
    int param = 0;
    std::vector<float> values;
    std::string path;        // "buffer": the file
    std::int64_t t = 0;      // game clock time of the call
};

// A clip as it was when play() started it.
struct Play {
    std::string path;        // "" when the source had no buffer
    ALuint_t source = 0;
    std::int64_t t = 0;
    float gain = 1.0f, pitch = 1.0f;
    bool looping = false;
    bool relative = false;   // SOURCE_RELATIVE: placed at the listener's head
    std::optional<std::vector<float>> position, velocity;  // unset: never given
    std::optional<std::vector<int>> distances;              // ref, roll, max, if set
};

class FakeAl final : public AlApi {
public:
    // Files with a known length (ms) load; others fail unless default_length_ms >= 0.
    void set_length(const std::string& path, std::int64_t ms) { lengths_[path] = ms; }
    std::int64_t default_length_ms = -1;
    // Runs at the start of every file load, outside the fake's lock (set it before
    // any thread calls in): a test can hold one load there while other threads go on.
    std::function<void(const std::string& path)> on_load;
    // Runs at the start of every call that changes a source, with the call's name as
    // calls() gives it ("reset", "fv", "f", "i", "play", "stop", "pause"), outside the
    // fake's lock (set it before any thread calls in): a test can hold a thread there
    // to widen a window between two of its steps.
    std::function<void(const char* op, ALuint_t source)> on_source_call;
    // False: calls() stays empty (long runs on the real clock); plays are still kept.
    bool keep_calls = true;

    // The device has closed: from here on every call fails the test (naming the call)
    // and is listed by calls_after_close().
    void close();
    std::vector<std::string> calls_after_close() const;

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
    int remaining_ms(ALuint_t source) override;
    void listener_fv(int param, const float* v) override;
    void listener_f(int param, float v) override;
    void distance_model(int model) override;

    // What has happened so far (copies, safe while other threads call in).
    std::vector<AlCall> calls() const;
    std::vector<Play> plays() const;
    std::vector<std::string> played_paths() const;  // plays() paths, in order
    std::vector<ALuint_t> stopped() const;         // sources given to stop(), in order
    // The path a source's current buffer was loaded from ("" if none).
    std::string path_of(ALuint_t source) const;
    // Current gain of a source, and its last position (if set).
    float gain_of(ALuint_t source) const;
    std::optional<std::vector<float>> position_of(ALuint_t source) const;
    std::vector<float> listener(int param) const;
    float listener_gain() const;
    std::size_t live_sources() const;
    std::size_t buffer_loads() const;
    void clear_record();

private:
    struct Source {
        ALuint_t buffer = 0;
        bool looping = false, deleted = false, relative = false;
        float gain = 1.0f, pitch = 1.0f;
        std::optional<std::vector<float>> position, velocity;
        std::optional<int> ref, roll, max;
        int st = alc::INITIAL;
        std::int64_t started = 0;
        std::int64_t paused_at = 0;  // while PAUSED: the game time it was paused at
    };
    int state_locked(Source& s);
    std::int64_t length_locked(const Source& s) const;
    void record(AlCall c);

    mutable std::mutex mutex_;
    bool closed_ = false;
    std::vector<std::string> after_close_;
    std::map<std::string, std::int64_t> lengths_;
    std::map<ALuint_t, std::string> buffers_;
    std::map<ALuint_t, Source> sources_;
    std::map<int, std::vector<float>> listener_;
    float listener_gain_ = 1.0f;
    std::vector<AlCall> calls_;
    std::vector<Play> plays_;
    std::vector<ALuint_t> stopped_;
    ALuint_t next_buffer_ = 1000, next_source_ = 1;
};

}  // namespace darkwell::test
