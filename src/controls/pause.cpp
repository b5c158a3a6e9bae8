#include "controls/pause.h"

#include <set>
#include <string_view>
#include <mutex>

#include "audio/al_api.h"
#include "audio/clips.h"
#include "audio/device.h"
#include "clip_table.h"
#include "controls/controls.h"
#include "controls/key_list.h"
#include "controls/speech.h"
#include "core/clock.h"
#include "core/exit.h"
#include "input/keys.h"

namespace darkwell {
namespace {

// The pause's state. Only the controls thread pauses and resumes; others may read.
struct PauseState {
    Relaxed<bool> paused{false};          // between pause_game and resume_game
    Relaxed<bool> device_paused{false};   // the device stopped mixing (not in every build)
    std::mutex mutex;                     // guards `usable` and `menu`
    std::set<int> usable;                 // keys that act while paused
    std::function<void()> menu;           // the pause menu; empty: the plain pause
};
PauseState& state() {
    static auto* s = new PauseState;  // the controls thread may use it up to the end
    return *s;
}

// Whether the calling thread is the one that paused the game (the controls thread):
// only it wakes and sleeps the device, always in turn with its own pause and resume,
// so the device's state never strays from whether the game is paused.
thread_local bool holds_the_pause = false;

DeviceControl real_device{pause_audio_device, resume_audio_device};
Relaxed<bool (*)()> device_pause{real_device.pause};
Relaxed<bool (*)()> device_resume{real_device.resume};

// Polls a clip of ours until it ends, in real time: the game's clock may be standing
// still, and the clip is the only one playing. A stop still ends the wait. With
// `cut_by_a_press`, a key pressed meanwhile stops the clip (false): the controls
// thread is free again at once for that key (P above all).
constexpr int answer_poll_ms = 10;
bool wait_in_real_time(ALuint_t source, bool cut_by_a_press = false) {
    for (;;) {
        throw_if_stopping();
        if (al().state(source) != alc::PLAYING) return true;
        if (cut_by_a_press && key_press_waiting()) {
            al().stop(source);
            return false;
        }
        game_clock().sleep_ms(answer_poll_ms);
    }
}

bool play_and_wait_in_real_time(const char* clip, float gain, bool cut_by_a_press = false) {
    LocalClip answer;
    ClipSettings at_head;
    at_head.gain = gain;
    startClip(clip, at_head, answer);
    return wait_in_real_time(answer.source, cut_by_a_press);
}

// While paused: the device mixes only for the answer given inside. Only the thread
// that paused touches the device; on any other, `fn` runs as it is.
template <class Fn>
void with_device_awake(Fn&& fn) {
    PauseState& s = state();
    const bool asleep = holds_the_pause && s.device_paused;
    if (asleep) device_resume.load()();
    fn();
    if (asleep) device_pause.load()();
}

}  // namespace

void set_device_control(const DeviceControl& control) {
    device_pause = control.pause ? control.pause : real_device.pause;
    device_resume = control.resume ? control.resume : real_device.resume;
}

void install_pause_keys() {
    bind_player_key(KEY_P, pause_key);
    // F1 lists the keys in play: bound here, after the spoken help's binding, which it
    // replaces, as play begins.
    install_key_list();
}

void act_while_paused(int scancode) {
    PauseState& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    s.usable.insert(scancode);
}

bool game_paused() { return state().paused; }

void set_pause_menu(std::function<void()> menu) {
    PauseState& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    s.menu = std::move(menu);
}

void say_paused() {
    // The pause's own words are no line to step back to: kept out of the history.
    if (route_answer({clip::paused}, caption_of(clip::paused), answer_gain, /*keep=*/false))
        with_device_awake([] { play_and_wait_in_real_time(clip::paused, answer_gain); });
}

void pause_game() { pause_game_as(/*words=*/true, /*device_sleeps=*/true); }

void pause_game_as(bool words, bool device_sleeps) {
    PauseState& s = state();
    if (s.paused) return;
    s.paused = true;
    holds_the_pause = true;
    // The clock first: a story thread asleep stays asleep, and one awake stops at its
    // next sleep; then the clips, each to resume where it was.
    set_clock_paused(true);
    pause_all_sources();
    if (words) say_paused();
    pause_all_sources();  // a clip a story thread started before it fell asleep
    if (device_sleeps) s.device_paused = device_pause.load()();
}

void wake_paused_device() {
    PauseState& s = state();
    if (!holds_the_pause || !s.device_paused) return;
    device_resume.load()();
    s.device_paused = false;
}

void sleep_paused_device() {
    PauseState& s = state();
    if (!holds_the_pause || !s.paused || s.device_paused) return;
    s.device_paused = device_pause.load()();
}

void resume_game() {
    PauseState& s = state();
    if (!s.paused) return;
    if (s.device_paused) device_resume.load()();
    s.device_paused = false;
    holds_the_pause = false;
    // The keys held through the pause do nothing until let go; one pressed while
    // "resumed" is said (Escape, an arrow) acts once play goes on.
    const auto held_through_pause = keys_held_now();
    // Heard out before anything moves on.
    if (route_answer({clip::resumed}, caption_of(clip::resumed), answer_gain, /*keep=*/false))
        play_and_wait_in_real_time(clip::resumed, answer_gain);
    mask_keys_still_held(held_through_pause);
    resume_all_sources();
    set_clock_paused(false);
    s.paused = false;
}

void leave_pause_for_menu() {
    PauseState& s = state();
    if (!s.paused) return;
    if (s.device_paused) device_resume.load()();
    s.device_paused = false;
    holds_the_pause = false;
    set_clock_paused(false);
    s.paused = false;
}

bool take_key_while_paused(int scancode) {
    PauseState& s = state();
    if (scancode == KEY_P) return false;
    if (scancode == KEY_ESC) terminar(0);
    bool usable;
    {
        std::lock_guard<std::mutex> lock(s.mutex);
        usable = s.usable.count(scancode) != 0;
    }
    if (usable) handle_player_key(scancode);
    return true;
}

namespace {

std::function<void()> pause_menu() {
    PauseState& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    return s.menu;
}

}  // namespace

void stay_paused() {
    if (const std::function<void()> menu = pause_menu()) {
        menu();
        resume_game();
        return;
    }
    sleep_paused_device();
    // Long enough to cost nothing; a key or a stop ends the wait sooner.
    constexpr int idle_wait_ms = 60000;
    for (;;) {
        const unsigned seen = change_count(Change::keys);
        int scancode = 0;
        while (pop_key_press(scancode)) {
            if (!take_key_while_paused(scancode)) {
                resume_game();
                return;
            }
        }
        wait_for_input(seen, idle_wait_ms);
    }
}

void pause_key() {
    // With a menu the device sleeps once the menu's first entry has been said.
    pause_game_as(/*words=*/true, /*device_sleeps=*/!pause_menu());
    stay_paused();
}

void play_answer(const char* clip, float gain) {
    // Words go where the speech setting says; a tick or a click is always a sound.
    if (std::string_view(kind_of(clip)) == "answer" && !route_answer({clip}, caption_of(clip), gain)) return;
    // Only the thread that paused wakes the device for an answer; another's (a compass
    // click of a turn caught by the pause) plays once the device runs again.
    if (holds_the_pause && state().device_paused) {
        with_device_awake([&] { play_and_wait_in_real_time(clip, gain); });
        return;
    }
    LocalClip answer;  // released at once: it plays to its end from the pool
    ClipSettings at_head;
    at_head.gain = gain;
    startClip(clip, at_head, answer);
}

void play_answers_in_turn(const char* const* clips, int count, float gain) {
    with_device_awake([&] {
        for (int i = 0; i < count; ++i)
            if (!play_and_wait_in_real_time(clips[i], gain, /*cut_by_a_press=*/true)) return;
    });
}

void reset_pause() {
    PauseState& s = state();
    holds_the_pause = false;
    s.paused = false;
    s.device_paused = false;
    std::lock_guard<std::mutex> lock(s.mutex);
    s.usable.clear();
    s.menu = nullptr;
}

}  // namespace darkwell
