#include "audio/clips.h"

#include <algorithm>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <vector>

#include "audio/sound_folder.h"
#include "core/clock.h"

namespace darkwell {

// The one way into a NamedSource: its name and clip count, for the functions below
// that hold the pool's lock while they use them.
struct NamedSourceAccess {
    static Relaxed<ALuint_t>& name(NamedSource& n) { return n.name_; }
    static ALuint_t name(const NamedSource& n) { return n.name_; }
    static Relaxed<unsigned>& started(NamedSource& n) { return n.started_; }
};

namespace {

// Everything the audio layer owns, guarded by one lock. Game code never touches it:
// it sees only the names handed out.
struct Resources {
    std::mutex mutex;
    std::unordered_map<std::string, ALuint_t> buffers;  // path -> buffer (0: could not load)
    std::vector<ALuint_t> all_sources;                  // every source generated
    std::vector<ALuint_t> released;                     // handed back, maybe still playing
    std::vector<ALuint_t> paused;                       // paused by pause_all_sources
};

Relaxed<ClipFileAtSpeed> file_at_speed{nullptr};

// The buffer a clip of `file` plays: its copy at the voice speed when there is one.
ALuint_t buffer_to_play(const std::string& file) {
    if (const ClipFileAtSpeed choose = file_at_speed) {
        const std::string other = choose(file);
        if (!other.empty())
            if (const ALuint_t b = cached_buffer(other)) return b;
    }
    return cached_buffer(file);
}

Resources& res() {
    static Resources* r = new Resources;  // never destroyed: threads may still use it at exit
    return *r;
}

// The clip observers, under a lock of their own: a clip start copies the list and
// tells each one with no lock held, so an observer may start clips of its own.
struct Observer {
    ClipObserverId id;
    ClipObserver tell;  // never changed once added: called with no lock held
    int telling = 0;    // clip starts telling it now (under the lock)
};
struct Observers {
    std::mutex mutex;
    std::condition_variable told;  // a clip start has finished telling its copy
    std::vector<std::shared_ptr<Observer>> list;
    ClipObserverId next_id = 1;
};

Observers& observers() {
    static Observers* o = new Observers;  // never destroyed, as Resources
    return *o;
}

void tell_observers(const std::string& file, const ClipSettings& settings, ALuint_t source) {
    Observers& o = observers();
    std::vector<std::shared_ptr<Observer>> copy;
    {
        std::lock_guard<std::mutex> lock(o.mutex);
        if (o.list.empty()) return;
        copy = o.list;
        for (auto& each : copy) ++each->telling;
    }
    struct Done {  // also when an observer throws (a stop unwinding the thread)
        Observers& o;
        std::vector<std::shared_ptr<Observer>>& copy;
        ~Done() {
            {
                std::lock_guard<std::mutex> lock(o.mutex);
                for (auto& each : copy) --each->telling;
            }
            o.told.notify_all();
        }
    } done{o, copy};
    for (auto& each : copy) each->tell(file, settings, source);
}

void apply_settings(ALuint_t s, ALuint_t b, const ClipSettings& c) {
    AlApi& a = al();
    float v[3];
    if (c.position) {
        c.position->copy_to(v);
        a.source_fv(s, alc::POSITION, v);
    } else {
        // A clip with no place of its own sounds at the listener's head, wherever
        // the hero stands or faces, not from the scene's origin.
        const float head[3] = {0.0f, 0.0f, 0.0f};
        a.source_i(s, alc::SOURCE_RELATIVE, 1);
        a.source_fv(s, alc::POSITION, head);
    }
    if (c.velocity) {
        c.velocity->copy_to(v);
        a.source_fv(s, alc::VELOCITY, v);
    }
    a.source_f(s, alc::PITCH, 1.0f);
    a.source_f(s, alc::GAIN, c.gain);
    a.source_i(s, alc::BUFFER, static_cast<int>(b));
    a.source_i(s, alc::LOOPING, c.looping ? 1 : 0);
    auto distances = [&] {
        if (!c.distances) return;
        a.source_i(s, alc::REFERENCE_DISTANCE, c.distances->ref);
        a.source_i(s, alc::ROLLOFF_FACTOR, c.distances->roll);
        a.source_i(s, alc::MAX_DISTANCE, c.distances->max);
    };
    if (c.play && c.play_before_distances) {
        a.play(s);
        distances();
        return;
    }
    distances();
    if (c.play) a.play(s);
}

}  // namespace

LocalClip::~LocalClip() {
    if (ALuint_t s = source.load()) release_source(s);
}

void set_clip_file_at_speed(ClipFileAtSpeed choose) { file_at_speed = choose; }

ALuint_t cached_buffer(const std::string& file) {
    Resources& r = res();
    {
        std::lock_guard<std::mutex> lock(r.mutex);
        auto it = r.buffers.find(file);
        if (it != r.buffers.end()) return it->second;
    }
    // The file is read outside the lock, so that the first play of a clip does not
    // hold up every other thread's clip start for as long as the disk takes.
    AlApi& a = al();
    const ALuint_t loaded = a.buffer_from_file(sound_file(file));  // the pack's folder, chosen at start-up
    std::lock_guard<std::mutex> lock(r.mutex);
    auto [it, inserted] = r.buffers.emplace(file, loaded);
    if (!inserted && loaded != 0) {
        // Another thread loaded the same file meanwhile: one buffer is kept.
        if (it->second == 0) {
            it->second = loaded;
        } else if (it->second != loaded) {
            a.delete_buffer(loaded);
        }
    }
    return it->second;
}

namespace {

ALuint_t acquire_locked(Resources& r) {
    AlApi& a = al();
    for (auto it = r.released.begin(); it != r.released.end(); ++it) {
        const int st = a.state(*it);
        if (st != alc::PLAYING && st != alc::PAUSED) {  // a paused clip is still in use
            ALuint_t s = *it;
            r.released.erase(it);
            a.reset_source(s);
            return s;
        }
    }
    ALuint_t s = a.gen_source();
    if (s != 0) r.all_sources.push_back(s);
    return s;
}

void release_locked(Resources& r, ALuint_t source) {
    if (std::find(r.released.begin(), r.released.end(), source) == r.released.end())
        r.released.push_back(source);
}

// Runs `op` on the source `global` names, under the pool's lock (nothing for none).
template <class Op>
void on_named_source(const NamedSource& global, Op op) {
    Resources& r = res();
    std::lock_guard<std::mutex> lock(r.mutex);
    if (const ALuint_t s = NamedSourceAccess::name(global)) op(al(), s);
}

// Takes a source from the pool, sets it up and starts it, and names it in `source`
// and `buffer`, all under the pool's lock: until it plays, a source that a newer clip
// on the same pair released would look free to the pool. The source named before
// goes back to the pool and plays on to its end. Tells the observers, with no lock.
void start_on(const std::string& file, const ClipSettings& settings, Relaxed<ALuint_t>& source,
              Relaxed<ALuint_t>& buffer, Relaxed<unsigned>* started) {
    const ALuint_t b = buffer_to_play(file);
    ALuint_t s;
    {
        Resources& r = res();
        std::lock_guard<std::mutex> lock(r.mutex);
        s = acquire_locked(r);
        apply_settings(s, b, settings);
        const ALuint_t old = source.load();
        buffer = b;
        source = s;
        if (started) ++*started;
        if (old != 0 && old != s) release_locked(r, old);
    }
    tell_observers(file, settings, s);
}

// What a wait asks about and stops: a source of its own, or the one a global names.
struct OwnSource {
    ALuint_t source;
    int state(AlApi& a) const { return a.state(source); }
    int remaining_ms(AlApi& a) const { return a.remaining_ms(source); }
    void stop(AlApi& a) const { a.stop(source); }
};
struct GlobalsSource {
    const NamedSource& global;
    int state(AlApi&) const { return named_source_state(global); }
    int remaining_ms(AlApi&) const {
        int ms = 0;
        on_named_source(global, [&](AlApi& a, ALuint_t s) { ms = a.remaining_ms(s); });
        return ms;
    }
    void stop(AlApi&) const { stop_named_source(global); }
};

template <class Source>
int wait_while_playing(const Source& source, const WaitSettings& w) {
    AlApi& a = al();
    int state = 0;
    bool first = true;
    // How long this poll sleeps: poll_ms, or with sleep_to_end, after the first poll,
    // the time the clip has left if that is longer.
    const auto sleep_for = [&] {
        int ms = w.poll_ms;
        if (w.sleep_to_end && !first && state == alc::PLAYING) ms = std::max(ms, source.remaining_ms(a));
        first = false;
        return ms;
    };
    do {
        if (w.order == PollOrder::sleep_first) {
            dormir(sleep_for());
            if (w.per_poll) w.per_poll();  // before the query and after the sleep alike
            state = source.state(a);
        } else {
            if (w.per_poll && w.action_at == ActionAt::before_query) w.per_poll();
            state = source.state(a);
            dormir(sleep_for());
            if (w.per_poll && w.action_at == ActionAt::after_sleep) w.per_poll();
        }
        if (w.skip_key >= 0 && key[w.skip_key] != 0) source.stop(a);
    } while (state == alc::PLAYING || state == alc::PAUSED);
    return state;
}

}  // namespace

ALuint_t acquire_source() {
    Resources& r = res();
    std::lock_guard<std::mutex> lock(r.mutex);
    return acquire_locked(r);
}

void release_source(ALuint_t source) {
    if (source == 0) return;
    Resources& r = res();
    std::lock_guard<std::mutex> lock(r.mutex);
    release_locked(r, source);
}

void startClip(const std::string& file, const ClipSettings& settings, NamedSource& source,
               Relaxed<ALuint_t>& buffer) {
    start_on(file, settings, NamedSourceAccess::name(source), buffer, &NamedSourceAccess::started(source));
    notify_change(Change::scene);  // a new clip on a named source: placed and balanced at the next pass
}

void startClip(const std::string& file, const ClipSettings& settings, LocalClip& clip) {
    start_on(file, settings, clip.source, clip.buffer, nullptr);
}

void place_source(ALuint_t source, const vec3& position) {
    if (source == 0) return;
    float v[3];
    position.copy_to(v);
    al().source_fv(source, alc::POSITION, v);
}

void place_named_source(const NamedSource& global, const vec3& position) {
    float v[3];
    position.copy_to(v);
    on_named_source(global, [&](AlApi& a, ALuint_t s) { a.source_fv(s, alc::POSITION, v); });
}

void set_named_source_gain(const NamedSource& global, float gain) {
    on_named_source(global, [&](AlApi& a, ALuint_t s) { a.source_f(s, alc::GAIN, gain); });
}

void stop_named_source(const NamedSource& global) {
    on_named_source(global, [](AlApi& a, ALuint_t s) { a.stop(s); });
}

void release_named_source(NamedSource& global) {
    Resources& r = res();
    std::lock_guard<std::mutex> lock(r.mutex);
    Relaxed<ALuint_t>& name = NamedSourceAccess::name(global);
    if (const ALuint_t s = name.load()) {
        al().stop(s);
        release_locked(r, s);
    }
    name = 0;
}

int named_source_state(const NamedSource& global) {
    int st = 0;
    on_named_source(global, [&](AlApi& a, ALuint_t s) { st = a.state(s); });
    return st;
}

int waitWhilePlaying(ALuint_t source, const WaitSettings& w) { return wait_while_playing(OwnSource{source}, w); }

int waitWhilePlaying(const NamedSource& global, const WaitSettings& w) {
    return wait_while_playing(GlobalsSource{global}, w);
}

void playAndWait(const std::string& file, LocalClip& clip, ClipSettings settings,
                 const WaitSettings& wait) {
    settings.looping = false;
    startClip(file, settings, clip);
    waitWhilePlaying(clip.source, wait);
}

void playAndWait(const std::string& file, NamedSource& source, Relaxed<ALuint_t>& buffer,
                 ClipSettings settings, const WaitSettings& wait) {
    settings.looping = false;
    startClip(file, settings, source, buffer);
    waitWhilePlaying(source, wait);
}

void startAmbientLoop(const std::string& file, const vec3& position, const vec3& velocity,
                      float gain, Distances d, NamedSource& source, Relaxed<ALuint_t>& buffer,
                      bool play_before_distances) {
    ClipSettings c = placed(position, velocity, gain, d, /*looping=*/true);
    c.play_before_distances = play_before_distances;
    startClip(file, c, source, buffer);
}

ClipObserverId add_clip_observer(ClipObserver observer) {
    Observers& o = observers();
    std::lock_guard<std::mutex> lock(o.mutex);
    const ClipObserverId id = o.next_id++;
    o.list.push_back(std::make_shared<Observer>(Observer{id, std::move(observer)}));
    return id;
}

void remove_clip_observer(ClipObserverId id) {
    Observers& o = observers();
    std::unique_lock<std::mutex> lock(o.mutex);
    auto it = std::find_if(o.list.begin(), o.list.end(), [&](const auto& each) { return each->id == id; });
    if (it == o.list.end()) return;
    const std::shared_ptr<Observer> gone = *it;
    o.list.erase(it);
    o.told.wait(lock, [&] { return gone->telling == 0; });
}

void pause_all_sources() {
    Resources& r = res();
    AlApi& a = al();
    std::lock_guard<std::mutex> lock(r.mutex);
    for (ALuint_t s : r.all_sources) {
        if (a.state(s) != alc::PLAYING) continue;
        a.pause(s);
        r.paused.push_back(s);
    }
}

void resume_all_sources() {
    Resources& r = res();
    AlApi& a = al();
    std::lock_guard<std::mutex> lock(r.mutex);
    for (ALuint_t s : r.paused)
        if (a.state(s) == alc::PAUSED) a.play(s);
    r.paused.clear();
}

AudioStats audio_stats() {
    Resources& r = res();
    std::lock_guard<std::mutex> lock(r.mutex);
    return {r.all_sources.size(), r.released.size(), r.buffers.size()};
}

void stop_every_clip() {
    Resources& r = res();
    AlApi& a = al();
    std::lock_guard<std::mutex> lock(r.mutex);
    for (ALuint_t s : r.all_sources) a.stop(s);
    r.paused.clear();
}

void release_all_audio() {
    Resources& r = res();
    AlApi& a = al();
    std::lock_guard<std::mutex> lock(r.mutex);
    for (ALuint_t s : r.all_sources) {
        a.stop(s);
        a.delete_source(s);
    }
    r.all_sources.clear();
    r.released.clear();
    r.paused.clear();
    for (auto& [path, b] : r.buffers)
        if (b != 0) a.delete_buffer(b);
    r.buffers.clear();
}

}  // namespace darkwell
