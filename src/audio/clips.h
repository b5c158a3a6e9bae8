// Clip shapes: how every sound of the game is played.
//
//   startClip         load (cached) + new source + settings + play; does not wait
//   waitWhilePlaying  poll the source until it has stopped, optionally stopping it
//                     while a skip key is held
//   playAndWait       the two together; defaults: no position, gain 0.5, poll 10 ms
//                     query first, Enter skips
//   startAmbientLoop  a looping, positioned clip with its three distance settings
//
// Resources: each file is loaded once into a buffer cache keyed by path (read from
// disk outside the pool's lock, so a first play holds up no other thread). A source
// comes from a pool; once released (its global named a newer clip, or its local
// went out of scope) it is recycled only after it has stopped, so a clip never
// gets cut short and a play-through stays far below the library's source limit.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>

#include "audio/al_api.h"
#include "core/loops.h"  // Distances
#include "core/named_source.h"
#include "core/state.h"
#include "input/keys.h"

namespace darkwell {

struct ClipSettings {
    const vec3* position = nullptr;  // not set: at the listener's head (listener-relative)
    const vec3* velocity = nullptr;
    float gain = 0.5f;
    bool looping = false;
    std::optional<Distances> distances;  // reference, roll-off, maximum: set together
    bool play = true;                // false: prepare the source but do not start it
    bool play_before_distances = false;  // the snakes' loop starts before its distances
};

// A clip placed at `position` with `velocity` (the library copies both as it starts).
inline ClipSettings placed(const vec3& position, const vec3& velocity, float gain = 0.5f,
                           std::optional<Distances> distances = std::nullopt, bool looping = false) {
    ClipSettings c;
    c.position = &position;
    c.velocity = &velocity;
    c.gain = gain;
    c.distances = distances;
    c.looping = looping;
    return c;
}

enum class PollOrder { query_first, sleep_first };
enum class ActionAt { before_query, after_sleep };

struct WaitSettings {
    int poll_ms = 10;
    PollOrder order = PollOrder::query_first;
    int skip_key = -1;                 // -1: nothing cuts the clip short
    std::function<void()> per_poll;    // done once in every poll, at `action_at`
    ActionAt action_at = ActionAt::after_sleep;
    // After the first poll, sleep until the clip should have ended rather than every
    // poll_ms (then poll_ms again until it has): a long clip costs a few wake-ups, not
    // one every poll_ms. Only for a clip that nothing else cuts short.
    bool sleep_to_end = false;
};

// The wait that playAndWait uses unless told otherwise: Enter skips.
inline WaitSettings enter_skips(int poll_ms = 10, PollOrder order = PollOrder::query_first) {
    WaitSettings w;
    w.poll_ms = poll_ms;
    w.order = order;
    w.skip_key = KEY_ENTER;
    return w;
}

// A source and buffer pair held by an operation for as long as it runs. When it goes
// out of scope (or names a newer clip) its source goes back to the pool, to be
// reused once it has stopped playing.
class LocalClip {
public:
    LocalClip() = default;
    LocalClip(const LocalClip&) = delete;
    LocalClip& operator=(const LocalClip&) = delete;
    ~LocalClip();

    Relaxed<ALuint_t> source;
    Relaxed<ALuint_t> buffer;
};

// Starts `file` with `settings`; the source and buffer names go into the pair given
// (a global of the game state and its buffer, or a LocalClip). The source the pair
// named before is released to the pool and plays on to its end. A global's source is
// taken, set up, started and named all under the pool's lock: no other thread sees
// it half set up, and no newer clip on the global can send it back to the pool
// before it plays.
void startClip(const std::string& file, const ClipSettings& settings, NamedSource& source,
               Relaxed<ALuint_t>& buffer);
void startClip(const std::string& file, const ClipSettings& settings, LocalClip& clip);

// Moves a source this thread owns (a LocalClip's) to where `position` now says
// (nothing for source 0, never generated).
void place_source(ALuint_t source, const vec3& position);

// ---- Sources named by a global ----------------------------------------------
// A global (sourceStep, sourceAgua_loop, ...) is read by threads other than the one
// that starts its clips, and the source it named a moment ago may already be back in
// the pool and playing someone else's clip. These read the global under the pool's
// lock, the lock under which startClip changes it, so they act on the clip the global
// names now, never on a recycled source. Nothing happens while it names no source.
void place_named_source(const NamedSource& global, const vec3& position);
void set_named_source_gain(const NamedSource& global, float gain);
void stop_named_source(const NamedSource& global);
// Stops its clip and hands its source back to the pool; it names none after.
void release_named_source(NamedSource& global);
// The state of the clip it names now (0 when it names none).
int named_source_state(const NamedSource& global);

// Returns once `source` is no longer playing (a paused clip is still playing); the
// state the last poll read. For a global, each poll asks about (and a skip key
// stops) the clip it names at that moment; a global that names none has ended.
int waitWhilePlaying(ALuint_t source, const WaitSettings& wait = {});
int waitWhilePlaying(const NamedSource& global, const WaitSettings& wait = {});

// startClip (looping off) followed by waitWhilePlaying.
void playAndWait(const std::string& file, LocalClip& clip, ClipSettings settings = {},
                 const WaitSettings& wait = enter_skips());
void playAndWait(const std::string& file, NamedSource& source, Relaxed<ALuint_t>& buffer,
                 ClipSettings settings = {}, const WaitSettings& wait = enter_skips());

// A looping clip at `position`, with gain `gain` and the three distance settings.
void startAmbientLoop(const std::string& file, const vec3& position, const vec3& velocity,
                      float gain, Distances d, NamedSource& source, Relaxed<ALuint_t>& buffer,
                      bool play_before_distances = false);

// ---- Resources ------------------------------------------------------------

// The buffer for `file`, loaded on first use (0 when it cannot be loaded).
ALuint_t cached_buffer(const std::string& file);
// Another file to play in place of a clip's own (the interface's words at the voice
// speed chosen): "" keeps the clip's. A file that cannot be loaded falls back to the
// clip's own. The clip keeps its own name for the observers (captions, history).
using ClipFileAtSpeed = std::string (*)(const std::string& file);
void set_clip_file_at_speed(ClipFileAtSpeed choose);
// A source ready for a new clip: a stopped, released one, or a new one.
ALuint_t acquire_source();
// Hands `source` back: it is reused once it is no longer playing.
void release_source(ALuint_t source);

struct AudioStats {
    std::size_t live_sources;   // sources generated and not deleted
    std::size_t idle_sources;   // released ones waiting for reuse
    std::size_t buffers;        // files in the cache (loaded or not)
};
AudioStats audio_stats();

// ---- Pause and observers -------------------------------------------------

// Pauses every playing source (not stopped: each resumes where it was).
void pause_all_sources();
// Resumes the sources pause_all_sources paused (those still paused).
void resume_all_sources();

// Told of every clip as it starts (after its settings, on the thread that started it):
// the file, its settings and its source. The captions and the repeat key listen here,
// and tests. The settings' position pointers are valid only during the call. An
// observer must not add or remove observers.
using ClipObserver = std::function<void(const std::string& file, const ClipSettings& settings,
                                        ALuint_t source)>;
using ClipObserverId = unsigned;
// Adds `observer` to those told, after the ones already there; its id, for removal.
ClipObserverId add_clip_observer(ClipObserver observer);
// Takes an observer off the list (nothing for an id not on it). Returns once no clip
// start is still telling it: what it captured may go out of scope then.
void remove_clip_observer(ClipObserverId id);

// Stops every clip, paused ones too: the story left for the menu, once no game thread
// runs. Each source stays with whoever holds it (a LocalClip, a global).
void stop_every_clip();

// Deletes every source, then every buffer (device shutdown, and tests between cases).
void release_all_audio();

}  // namespace darkwell
