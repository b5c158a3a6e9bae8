// The worker that speaks to the player's own speech off the game's threads (see
// system_speech.h for the threads).
#include "speech/system_speech.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>
#include <utility>

#include "audio/al_api.h"
#include "audio/clips.h"
#include "clip_table.h"
#include "core/clock.h"
#include "core/game_threads.h"
#include "core/relaxed.h"
#include "settings/settings.h"
#include "speech/captions.h"

namespace darkwell {
namespace {

// How often a line said in the game's voice in place of the player's speech looks
// whether its clip has ended (a newer line wakes it at once).
constexpr int fallback_poll_ms = 20;

Relaxed<Clock*> clock_override{nullptr};

Clock& worker_clock() {
    Clock* c = clock_override;
    return c ? *c : game_clock();
}

// Wakes the worker's wait (it waits for Change::speech).
void wake_worker() {
    notify_change(Change::speech);  // the game's clock
    if (Clock* c = clock_override) c->changed();
}

// One link to the player's speech and the thread that makes its calls. When a call
// does not answer in time the worker lets go of it, and the thread (still inside the
// library) alone keeps it alive.
struct Link {
    std::mutex mutex;                  // guards all below but `voice`
    std::condition_variable work;      // the calling thread waits here for its next call
    std::function<bool(Link&)> call;   // the call to make next; empty: none
    bool closing = false;              // close the voice and end, once no call is left
    int result = -1;                   // the last call's answer: -1 none yet, 0 failed, 1 done
    bool let_go = false;               // the worker no longer waits for it: wake nobody
    std::unique_ptr<SystemVoice> voice;  // the calling thread's alone
};

void serve(std::shared_ptr<Link> link) {
    name_this_thread("dw-speech-call");
    for (;;) {
        std::function<bool(Link&)> call;
        {
            std::unique_lock<std::mutex> lock(link->mutex);
            link->work.wait(lock, [&] { return link->call || link->closing; });
            if (!link->call) break;
            call = std::exchange(link->call, nullptr);
        }
        const bool ok = call(*link);  // may never return: the worker's bound covers it
        std::lock_guard<std::mutex> lock(link->mutex);
        link->result = ok ? 1 : 0;
        // Under the link's lock: a worker that lets go of the link (a test ending its
        // clock with it) does so before or after this, never during.
        if (!link->let_go) wake_worker();
    }
    link->voice.reset();  // closes the connection
}

// Lets go of `link`: its thread closes the voice once its call (if any) is done,
// cancelling first what it still says when `cancel` (the player left system speech).
void let_go_of(Link& link, bool cancel = false) {
    {
        std::lock_guard<std::mutex> lock(link.mutex);
        link.let_go = true;
        link.closing = true;
        if (cancel && !link.call) link.call = [](Link& l) { return l.voice && l.voice->cancel(); };
    }
    link.work.notify_one();
}

struct Worker {
    // Guards everything below; never held across a library call, a clip or a wait.
    std::mutex mutex;
    std::condition_variable settled;  // tests: the worker is idle, waits for an answer, or has ended
    bool running = false;             // a worker thread runs (or is starting)
    bool quit = false;                // tests: the worker ends
    bool busy = false;                // a line in hand
    bool in_call = false;             // waiting for the library's answer
    unsigned choice = 0;              // moves on at each new choice: a link from before is closed
    bool unreachable = false;         // since the last choice
    bool told = false;                // the player heard so since the last choice
    std::optional<SpeechLine> unsent;
    std::optional<SpeechLine> trial;               // the player's choice of system speech, to try
    std::function<void(bool)> trial_reached;       // told how the trial went
    bool trying = false;                           // a trial in hand
    int holding = 0;                  // senders still doing what comes first: unsent waits
    SystemVoiceOpener opener;
    std::atomic<unsigned> cuts{0};           // newer interface lines so far
    std::atomic<bool> saying_fallback{false};  // the worker says a line in the game's voice
};

Worker& worker() {
    static auto* w = new Worker;  // game threads may still send lines at exit
    return *w;
}

bool ending(Worker& w) {
    std::lock_guard<std::mutex> lock(w.mutex);
    return w.quit || game_stop_requested();
}

enum class CallResult { answered, failed, stopped };

// Hands `call` to the link's thread and waits for its answer, `bound_ms` at most.
CallResult make_call(Worker& w, Link& link, std::function<bool(Link&)> call, int bound_ms) {
    {
        std::lock_guard<std::mutex> lock(link.mutex);
        link.call = std::move(call);
        link.result = -1;
    }
    link.work.notify_one();
    Clock& clock = worker_clock();
    const std::int64_t start = clock.now_ms();
    {
        std::lock_guard<std::mutex> lock(w.mutex);
        w.in_call = true;
        w.settled.notify_all();
    }
    CallResult result = CallResult::failed;
    for (;;) {
        const unsigned seen = change_count(Change::speech);
        {
            std::lock_guard<std::mutex> lock(link.mutex);
            if (link.result >= 0) {
                result = link.result ? CallResult::answered : CallResult::failed;
                break;
            }
        }
        if (ending(w)) {
            result = CallResult::stopped;
            break;
        }
        const std::int64_t waited = clock.now_ms() - start;
        if (waited >= bound_ms) break;  // no answer in time: unreachable
        clock.sleep_or_change_ms(static_cast<int>(bound_ms - waited), Change::speech, seen);
    }
    std::lock_guard<std::mutex> lock(w.mutex);
    w.in_call = false;
    return result;
}

// A new link with its own calling thread, or nullptr when no thread can be had.
std::shared_ptr<Link> new_link() {
    auto link = std::make_shared<Link>();
    try {
        std::thread(serve, link).detach();
    } catch (const std::system_error&) {
        return nullptr;
    }
    return link;
}

// Says `line` in the game's voice at the listener's head, after the notice when
// `tell`; each clip once the one before has ended. A newer interface line (or the end)
// stops it. The line's caption was shown when it was sent; the notice shows its own.
void say_in_game_voice(Worker& w, bool tell, const SpeechLine& line, unsigned cuts) {
    std::vector<std::pair<std::string, bool>> clips;  // file, captioned
    if (tell) clips.emplace_back(clip::speech_unavailable, true);
    for (const std::string& c : line.clips) clips.emplace_back(c, false);
    w.saying_fallback = true;
    for (const auto& [file, captioned] : clips) {
        if (w.cuts.load() != cuts || ending(w)) break;
        LocalClip clip;  // released at its end, or stopped
        ClipSettings at_head;
        at_head.gain = line.gain;
        {
            std::optional<UncaptionedClips> quiet;
            if (!captioned) quiet.emplace();
            startClip(file, at_head, clip);
        }
        bool cut = false;
        for (;;) {
            const unsigned seen = change_count(Change::speech);
            if (w.cuts.load() != cuts || ending(w)) {
                cut = true;
                break;
            }
            const int state = clip.source == 0 ? 0 : al().state(clip.source);
            // Paused with the game: it is still to be heard out.
            if (state != alc::PLAYING && state != alc::PAUSED) break;
            worker_clock().sleep_or_change_ms(fallback_poll_ms, Change::speech, seen);
        }
        if (cut) {
            if (clip.source != 0) al().stop(clip.source);
            break;
        }
    }
    w.saying_fallback = false;
}

void run_worker() {
    Worker& w = worker();
    std::shared_ptr<Link> link;
    unsigned link_choice = 0;
    for (;;) {
        const unsigned seen = change_count(Change::speech);
        std::optional<SpeechLine> line;
        unsigned choice = 0;
        SystemVoiceOpener opener;
        std::function<void(bool)> reached;  // set for a trial
        {
            std::lock_guard<std::mutex> lock(w.mutex);
            const bool end = w.quit || game_stop_requested();
            if (link && (end || link_choice != w.choice)) {
                let_go_of(*link, /*cancel=*/!end);  // a new choice (or none): closed off this thread
                link.reset();
            }
            if (end) {
                w.running = false;
                w.busy = false;
                w.settled.notify_all();
                return;
            }
            if (w.trial) {
                line = std::exchange(w.trial, std::nullopt);
                reached = std::exchange(w.trial_reached, nullptr);
                choice = w.choice;
                opener = w.opener;
                w.busy = true;
                w.trying = true;
            } else if (w.unsent && !w.unreachable && w.holding == 0) {
                line = std::exchange(w.unsent, std::nullopt);
                choice = w.choice;
                opener = w.opener;
                w.busy = true;
            } else {
                w.busy = false;
                w.settled.notify_all();
            }
        }
        if (!line) {
            worker_clock().sleep_or_change_ms(still_wait_ms, Change::speech, seen);
            continue;
        }
        CallResult result = CallResult::answered;
        if (!link) {
            link = new_link();
            link_choice = choice;
            const int rate = speech_rate_setting;
            result = !link ? CallResult::failed
                           : make_call(w, *link,
                                       [opener, rate](Link& l) {
                                           l.voice = opener ? opener(rate) : open_system_voice(rate);
                                           return l.voice != nullptr;
                                       },
                                       system_speech_open_bound_ms);
        }
        // The newest words are the ones to hear: what is still said stops first.
        if (result == CallResult::answered)
            result = make_call(w, *link, [](Link& l) { return l.voice->cancel(); }, system_speech_call_bound_ms);
        if (result == CallResult::answered) {
            const std::string text = line->text;
            result = make_call(w, *link, [text](Link& l) { return l.voice->say(text); },
                               system_speech_call_bound_ms);
        }
        if (reached) {
            // A trial: the player hears at once whether the choice holds.
            if (result == CallResult::failed) {
                if (link) let_go_of(*link);
                link.reset();
            }
            unsigned cuts = 0;
            bool current = false;
            {
                std::lock_guard<std::mutex> lock(w.mutex);
                w.trying = false;
                current = w.choice == choice && result != CallResult::stopped;
                if (current && result == CallResult::failed) w.told = true;
                cuts = w.cuts.load();
            }
            if (!current) continue;
            reached(result == CallResult::answered);
            if (result == CallResult::failed) say_in_game_voice(w, /*tell=*/true, SpeechLine{"", {}, line->gain}, cuts);
            continue;
        }
        if (result != CallResult::failed) continue;
        // Unreachable: the link is let go of (its thread may be stuck in the library).
        if (link) let_go_of(*link);
        link.reset();
        bool tell = false;
        std::optional<SpeechLine> say;
        unsigned cuts = 0;
        {
            std::lock_guard<std::mutex> lock(w.mutex);
            if (w.choice != choice) continue;  // the player has chosen again meanwhile
            w.unreachable = true;
            tell = !std::exchange(w.told, true);
            // A newer line waiting replaces this one, as it would have cut it short.
            say = w.unsent ? std::exchange(w.unsent, std::nullopt) : std::move(line);
            cuts = w.cuts.load();
        }
        say_in_game_voice(w, tell, *say, cuts);
    }
}

}  // namespace

SystemSpeechAnswer send_to_system_speech(SpeechLine line, const std::function<void()>& first) {
    Worker& w = worker();
    SystemSpeechAnswer answer;
    bool start = false;
    {
        std::lock_guard<std::mutex> lock(w.mutex);
        if (w.unreachable) {
            answer.tell_unavailable = !std::exchange(w.told, true);
            return answer;
        }
        w.unsent = std::move(line);  // the newest replaces one not yet sent
        answer.sent = true;
        start = !std::exchange(w.running, true);
        if (first) ++w.holding;
    }
    if (first) {
        first();
        std::lock_guard<std::mutex> lock(w.mutex);
        --w.holding;
    }
    if (start && !start_game_thread("dw-speech", run_worker)) {
        // The game is ending: nothing more is said.
        std::lock_guard<std::mutex> lock(w.mutex);
        w.running = false;
        w.settled.notify_all();
    }
    wake_worker();
    return answer;
}

void try_system_speech(SpeechLine line, std::function<void(bool reached)> reached) {
    Worker& w = worker();
    bool start = false;
    {
        std::lock_guard<std::mutex> lock(w.mutex);
        ++w.choice;  // a new link: the trial opens it
        w.unreachable = false;
        w.told = false;
        w.unsent.reset();
        w.trial = std::move(line);
        w.trial_reached = std::move(reached);
        start = !std::exchange(w.running, true);
    }
    if (start && !start_game_thread("dw-speech", run_worker)) {
        std::lock_guard<std::mutex> lock(w.mutex);
        w.running = false;
        w.trial.reset();
        w.trial_reached = nullptr;
        w.settled.notify_all();
    }
    wake_worker();
}

bool system_speech_trial_pending() {
    Worker& w = worker();
    std::lock_guard<std::mutex> lock(w.mutex);
    return w.trial.has_value() || w.trying;
}

void restart_system_speech(bool player_switched) {
    Worker& w = worker();
    {
        std::lock_guard<std::mutex> lock(w.mutex);
        ++w.choice;
        w.trial.reset();
        w.trial_reached = nullptr;
        w.unreachable = false;
        if (player_switched) w.told = false;
    }
    wake_worker();
}

void leave_system_speech() {
    Worker& w = worker();
    {
        std::lock_guard<std::mutex> lock(w.mutex);
        ++w.choice;
        w.unsent.reset();
        w.trial.reset();
        w.trial_reached = nullptr;
    }
    wake_worker();
}

void cut_speech_fallback() {
    Worker& w = worker();
    w.cuts.fetch_add(1);
    if (w.saying_fallback) wake_worker();
}

void set_system_voice_opener(SystemVoiceOpener opener) {
    Worker& w = worker();
    std::lock_guard<std::mutex> lock(w.mutex);
    w.opener = std::move(opener);
}

void set_system_speech_clock(Clock* clock) { clock_override = clock; }

void wait_until_system_speech_idle() {
    Worker& w = worker();
    std::unique_lock<std::mutex> lock(w.mutex);
    w.settled.wait(lock, [&] {
        return !w.running || (!w.busy && !w.trial && !(w.unsent && !w.unreachable && w.holding == 0));
    });
}

void wait_until_system_speech_waits_for_answer() {
    Worker& w = worker();
    std::unique_lock<std::mutex> lock(w.mutex);
    w.settled.wait(lock, [&] { return w.in_call || !w.running; });
}

void stop_system_speech() {
    Worker& w = worker();
    {
        std::lock_guard<std::mutex> lock(w.mutex);
        w.quit = true;
    }
    wake_worker();
    {
        std::unique_lock<std::mutex> lock(w.mutex);
        w.settled.wait(lock, [&] { return !w.running; });
        w.quit = false;
        ++w.choice;
        w.unreachable = false;
        w.told = false;
        w.unsent.reset();
        w.trial.reset();
        w.trial_reached = nullptr;
        w.trying = false;
        w.holding = 0;
    }
}

}  // namespace darkwell
