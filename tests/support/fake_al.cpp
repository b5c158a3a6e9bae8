/*
 * Simulates the sound library for tests: no sound is made, but sources, buffers and playback
 * states behave over time as read from the game clock. Calls from the game go through record,
 * which logs them under the one mutex, while play also keeps a snapshot of what was started.
 * Nothing ends a clip by itself: its end is worked out from its start time and length whenever its
 * state is asked for. Tests steer the fake through its hooks, clip lengths and close, then read
 * copies of the logs. Methods ending in _locked, and record, expect the caller to hold the mutex.
 */
#include "fake_al.h"

#include <gtest/gtest.h>

#include "core/clock.h"

namespace darkwell::test {

void FakeAl::record(AlCall c) {
    c.t = game_clock().now_ms();
    if (closed_) {
        // Built before the move below, which empties the call.
        const std::string what = c.op + " " + std::to_string(c.source);
        after_close_.push_back(what);
        ADD_FAILURE() << "sound library call after the device closed: " << what;
    }
    // With keep_calls off the log stays empty, but calls after close are still caught above.
    if (keep_calls) calls_.push_back(std::move(c));
}

// From here on record turns each call into a test failure; the call's own effect on sources and
// buffers still takes place.
void FakeAl::close() {
    std::lock_guard<std::mutex> lock(mutex_);
    closed_ = true;
}

std::vector<std::string> FakeAl::calls_after_close() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return after_close_;
}

ALuint_t FakeAl::buffer_from_file(const std::string& path) {
    // The hook runs before the lock, here and in the source calls: the mutex is not recursive, so
    // a hook that called the fake under it would deadlock.
    if (on_load) on_load(path);
    std::lock_guard<std::mutex> lock(mutex_);
    record({"buffer", 0, 0, {}, path});
    auto it = lengths_.find(path);
    // A negative default length makes files without a set length fail to load, with 0 as the
    // buffer; otherwise an unknown path loads too. The failed attempt stays in the log with source
    // 0.
    if (it == lengths_.end() && default_length_ms < 0) return 0;
    ALuint_t b = next_buffer_++;
    buffers_[b] = path;
    // The call was logged before its buffer had a number; the lock held since then guarantees that
    // the last entry is still this one.
    if (keep_calls) calls_.back().source = b;
    return b;
}

void FakeAl::delete_buffer(ALuint_t buffer) {
    std::lock_guard<std::mutex> lock(mutex_);
    record({"delete_buffer", buffer});
    // A source may still hold the number; its path then reads as empty and its length as the
    // default.
    buffers_.erase(buffer);
}

ALuint_t FakeAl::gen_source() {
    std::lock_guard<std::mutex> lock(mutex_);
    ALuint_t s = next_source_++;
    sources_[s] = Source{};
    record({"gen", s});
    return s;
}

void FakeAl::delete_source(ALuint_t source) {
    std::lock_guard<std::mutex> lock(mutex_);
    record({"delete", source});
    auto it = sources_.find(source);
    // Marked, not erased, so that tests can still ask for the source's last gain, position and
    // path.
    if (it != sources_.end()) it->second.deleted = true;
}

void FakeAl::reset_source(ALuint_t source) {
    if (on_source_call) on_source_call("reset", source);
    std::lock_guard<std::mutex> lock(mutex_);
    record({"reset", source});
    auto it = sources_.find(source);
    // A deleted source is left alone: a fresh Source would clear its mark and count it as live
    // again.
    if (it != sources_.end() && !it->second.deleted) it->second = Source{};
}

void FakeAl::source_fv(ALuint_t source, int param, const float* v) {
    if (on_source_call) on_source_call("fv", source);
    std::lock_guard<std::mutex> lock(mutex_);
    std::vector<float> vals(v, v + 3);
    record({"fv", source, param, vals});
    auto it = sources_.find(source);
    if (it == sources_.end() || it->second.deleted) return;
    if (param == alc::POSITION) it->second.position = vals;
    if (param == alc::VELOCITY) it->second.velocity = vals;
}

void FakeAl::source_f(ALuint_t source, int param, float v) {
    if (on_source_call) on_source_call("f", source);
    std::lock_guard<std::mutex> lock(mutex_);
    record({"f", source, param, {v}});
    auto it = sources_.find(source);
    if (it == sources_.end() || it->second.deleted) return;
    if (param == alc::GAIN) it->second.gain = v;
    if (param == alc::PITCH) it->second.pitch = v;
}

void FakeAl::source_i(ALuint_t source, int param, int v) {
    if (on_source_call) on_source_call("i", source);
    std::lock_guard<std::mutex> lock(mutex_);
    record({"i", source, param, {static_cast<float>(v)}});
    auto it = sources_.find(source);
    if (it == sources_.end() || it->second.deleted) return;
    Source& s = it->second;
    switch (param) {
        case alc::BUFFER: s.buffer = static_cast<ALuint_t>(v); break;
        case alc::LOOPING: s.looping = v != 0; break;
        case alc::SOURCE_RELATIVE: s.relative = v != 0; break;
        case alc::REFERENCE_DISTANCE: s.ref = v; break;
        case alc::ROLLOFF_FACTOR: s.roll = v; break;
        case alc::MAX_DISTANCE: s.max = v; break;
        default: break;
    }
}

void FakeAl::play(ALuint_t source) {
    if (on_source_call) on_source_call("play", source);
    std::lock_guard<std::mutex> lock(mutex_);
    record({"play", source});
    auto it = sources_.find(source);
    if (it == sources_.end() || it->second.deleted) return;
    Source& s = it->second;
    if (s.st == alc::PAUSED) {  // resumes where it was: the paused time does not count
        // Started at 1000, paused at 1400 and resumed at 2000, the start moves to 1600, so 400 ms
        // still count as played. A resume adds no entry to plays_.
        s.started += game_clock().now_ms() - s.paused_at;
        s.st = alc::PLAYING;
        return;
    }
    // Values are copied as they stand now; later changes to the source do not alter the entry.
    // Playing a source that is already playing starts it over and adds another entry.
    Play p;
    p.source = source;
    p.t = game_clock().now_ms();
    auto b = buffers_.find(s.buffer);
    p.path = (s.buffer != 0 && b != buffers_.end()) ? b->second : "";
    p.gain = s.gain;
    p.pitch = s.pitch;
    p.looping = s.looping;
    p.relative = s.relative;
    p.position = s.position;
    p.velocity = s.velocity;
    // Distances are noted only when all three were set; a value set to 0 counts as set.
    if (s.ref && s.roll && s.max) p.distances = std::vector<int>{*s.ref, *s.roll, *s.max};
    plays_.push_back(p);
    // Nothing to play: straight to stopped, as OpenAL Soft does.
    s.st = p.path.empty() ? alc::STOPPED : alc::PLAYING;
    s.started = p.t;
}

void FakeAl::stop(ALuint_t source) {
    if (on_source_call) on_source_call("stop", source);
    std::lock_guard<std::mutex> lock(mutex_);
    record({"stop", source});
    // Noted even for an unknown, deleted or already stopped source.
    stopped_.push_back(source);
    auto it = sources_.find(source);
    if (it != sources_.end() && !it->second.deleted && it->second.st != alc::INITIAL)
        it->second.st = alc::STOPPED;
    else if (it != sources_.end() && !it->second.deleted)
        it->second.st = alc::STOPPED;
}

void FakeAl::pause(ALuint_t source) {
    if (on_source_call) on_source_call("pause", source);
    std::lock_guard<std::mutex> lock(mutex_);
    record({"pause", source});
    auto it = sources_.find(source);
    if (it == sources_.end() || it->second.deleted) return;
    Source& s = it->second;
    // Asking through state_locked first stops a clip that has run out, so a late pause cannot
    // freeze it and let a later play resume it.
    if (state_locked(s) != alc::PLAYING) return;
    s.st = alc::PAUSED;
    s.paused_at = game_clock().now_ms();
}

std::int64_t FakeAl::length_locked(const Source& s) const {
    auto b = buffers_.find(s.buffer);
    if (b != buffers_.end()) {
        auto l = lengths_.find(b->second);
        if (l != lengths_.end()) return l->second;
    }
    // Reached for a path without a set length and for a missing buffer.
    return default_length_ms;
}

int FakeAl::state_locked(Source& s) {
    if (s.deleted) return 0;
    // Started at 1000 with a length of 500, a clip plays at 1499 and is stopped at 1500. A looping
    // clip never runs out, and the pitch does not change the length.
    if (s.st == alc::PLAYING && !s.looping && game_clock().now_ms() >= s.started + length_locked(s))
        s.st = alc::STOPPED;
    return s.st;
}

int FakeAl::remaining_ms(ALuint_t source) {
    std::lock_guard<std::mutex> lock(mutex_);
    record({"remaining", source});
    auto it = sources_.find(source);
    // state_locked comes before the looping test and settles whether the clip has already ended;
    // -1 means there is no end to wait for.
    if (it == sources_.end() || state_locked(it->second) != alc::PLAYING || it->second.looping) return -1;
    return static_cast<int>(it->second.started + length_locked(it->second) - game_clock().now_ms());
}

int FakeAl::state(ALuint_t source) {
    std::lock_guard<std::mutex> lock(mutex_);
    record({"state", source});
    auto it = sources_.find(source);
    if (it == sources_.end()) return 0;
    return state_locked(it->second);
}

void FakeAl::listener_fv(int param, const float* v) {
    std::lock_guard<std::mutex> lock(mutex_);
    // An orientation is two vectors, at and up; other parameters are read as three floats, so the
    // caller's array must hold that many.
    const int n = param == alc::ORIENTATION ? 6 : 3;
    listener_[param] = std::vector<float>(v, v + n);
    record({"listener", 0, param, listener_[param]});
}

void FakeAl::listener_f(int param, float v) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (param == alc::GAIN) listener_gain_ = v;
    record({"listener_f", 0, param, {v}});
}

float FakeAl::listener_gain() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return listener_gain_;
}

void FakeAl::distance_model(int model) {
    std::lock_guard<std::mutex> lock(mutex_);
    record({"model", 0, model});
}

std::vector<AlCall> FakeAl::calls() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return calls_;
}

std::vector<Play> FakeAl::plays() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return plays_;
}

std::vector<std::string> FakeAl::played_paths() const {
    std::lock_guard<std::mutex> lock(mutex_);
    std::vector<std::string> out;
    for (const Play& p : plays_) out.push_back(p.path);
    return out;
}

std::vector<ALuint_t> FakeAl::stopped() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return stopped_;
}

std::string FakeAl::path_of(ALuint_t source) const {
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = sources_.find(source);
    if (it == sources_.end()) return "";
    auto b = buffers_.find(it->second.buffer);
    return b == buffers_.end() ? "" : b->second;
}

float FakeAl::gain_of(ALuint_t source) const {
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = sources_.find(source);
    return it == sources_.end() ? 0.0f : it->second.gain;
}

std::optional<std::vector<float>> FakeAl::position_of(ALuint_t source) const {
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = sources_.find(source);
    if (it == sources_.end()) return std::nullopt;
    return it->second.position;
}

std::vector<float> FakeAl::listener(int param) const {
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = listener_.find(param);
    // Empty when the parameter was never handed over.
    return it == listener_.end() ? std::vector<float>{} : it->second;
}

std::size_t FakeAl::live_sources() const {
    std::lock_guard<std::mutex> lock(mutex_);
    std::size_t n = 0;
    for (auto& [id, s] : sources_)
        if (!s.deleted) ++n;
    return n;
}

std::size_t FakeAl::buffer_loads() const {
    std::lock_guard<std::mutex> lock(mutex_);
    std::size_t n = 0;
    // Counted from the log: failed loads are included, while loads made with keep_calls off or
    // before clear_record are not.
    for (auto& c : calls_)
        if (c.op == "buffer") ++n;
    return n;
}

// Clears the logs only. Sources, buffers, listener values and the calls noted after close stay,
// and numbering goes on.
void FakeAl::clear_record() {
    std::lock_guard<std::mutex> lock(mutex_);
    calls_.clear();
    plays_.clear();
    stopped_.clear();
}

}  // namespace darkwell::test
