#include "menu/menu_player.h"

#include <deque>
#include <utility>

#include "audio/al_api.h"
#include "audio/clips.h"
#include "clip_table.h"
#include "controls/speech.h"
#include "core/clock.h"
#include "input/keys.h"
#include "input/window_caption.h"
#include "menu/learn.h"
#include "settings/settings.h"
#include "speech/router.h"

namespace darkwell::menu {
namespace {

// The ambience under the menu: the running water, low, all round the head.
constexpr float ambience_level = 0.12f;
constexpr float voice_gain = 0.5f;
// Long enough to cost nothing while the menu waits; a key wakes it at once.
constexpr int idle_wait_ms = 60000;
constexpr int speaking_poll_ms = 10;

ClipSettings at_head(float gain, bool looping = false) {
    ClipSettings c;
    c.gain = gain;
    c.looping = looping;
    return c;
}

// What the menu is saying: clips in turn, each after the one before has ended and
// its own pause has passed (an entry, its value, then its place). With speech = system
// or none the words go there at once instead, as one line (menu knocks and ticks stay
// sounds). The window shows the entry with its place, not the place alone.
class Voice {
public:
    void say(const Reaction& r, const char* value = nullptr) {
        if (r.cut) cut();
        if (r.edge) effect(clip::menu_edge);
        if (!r.entry && !value) return;
        std::vector<const char*> words;
        std::string caption;
        const auto add = [&](const char* file, const char* joint) {
            words.push_back(file);
            const char* c = caption_of(file);
            if (!*c) return;
            if (!caption.empty()) caption += joint;
            caption += c;
        };
        if (r.entry) add(r.entry, "\n");
        if (value) add(value, "\n");
        const bool place = r.entry && r.place && menu_places_on;  // the player may leave places out
        if (place) add(r.place, "\n");
        if (place && r.place_of) add(r.place_of, " ");  // "3 of 15", one line
        if (said_elsewhere(caption, words)) return;
        if (r.entry) queue(r.entry, 0);
        if (value) queue(value, 0);
        if (!place) return;
        // The place is captioned whole ("3 of 15"), and the window keeps what it follows.
        std::string place_caption = caption_of(r.place);
        if (r.place_of) place_caption += std::string(" ") + caption_of(r.place_of);
        queue_.push_back({r.place, place_pause_ms, true, place_caption, caption});
        if (r.place_of) queue_.push_back({r.place_of, 0, true, "", ""});
    }
    // Whether `line` went by the player's speech or the captions alone; each clip's
    // caption is a line of its own, as when the clips play. When system speech cannot
    // be reached, the clips follow the word that says so.
    bool said_elsewhere(const std::vector<const char*>& line) {
        std::string caption;
        for (const char* file : line) {
            const char* c = caption_of(file);
            if (!*c) continue;
            if (!caption.empty()) caption += '\n';
            caption += c;
        }
        return said_elsewhere(caption, line);
    }
    bool said_elsewhere(const std::string& caption, const std::vector<const char*>& line) {
        if (speech_mode() == SpeechMode::game) return false;
        const Routing r = route_interface_line(caption, {line.begin(), line.end()}, voice_gain);
        if (r.tell_unavailable) queue(clip::speech_unavailable, 0);
        return !r.play_clips;
    }
    void say_line(const char* file) {
        cut();
        if (!said_elsewhere({file})) queue(file, 0);
        tick();
    }
    // A clip of the story's (the title): always the clip, whatever the speech setting.
    void play_clip(const char* file) {
        cut();
        queue(file, 0);
        tick();
    }
    void effect(const char* file) { startClip(file, at_head(voice_gain), effect_); }
    void queue(const char* file, int pause_ms) { queue_.push_back({file, pause_ms, false, "", ""}); }
    void cut() {
        if (line_.source != 0) al().stop(line_.source);
        queue_.clear();
        due_ms_ = -1;
    }
    bool speaking() const {
        return !queue_.empty() || (line_.source != 0 && al().state(line_.source) == alc::PLAYING);
    }
    // Starts the next clip once the one before has ended and its pause has passed.
    void tick() {
        if (queue_.empty()) return;
        if (line_.source != 0 && al().state(line_.source) == alc::PLAYING) return;
        const std::int64_t now = game_clock().now_ms();
        if (due_ms_ < 0) due_ms_ = now + queue_.front().pause_ms;
        if (now < due_ms_) return;
        const Queued next = queue_.front();
        queue_.pop_front();
        due_ms_ = -1;
        if (!next.own_caption) {
            startClip(next.file, at_head(voice_gain), line_);
            return;
        }
        {
            const UncaptionedClips captioned_here;
            startClip(next.file, at_head(voice_gain), line_);
        }
        if (!next.caption.empty()) show_caption(next.caption);
        if (!next.window.empty()) show_window_caption(next.window);
    }
    bool waiting() const { return !queue_.empty(); }

private:
    struct Queued {
        const char* file;
        int pause_ms;
        bool own_caption;     // captioned here, not as the clip starts
        std::string caption;  // then shown and printed ("" for none)
        std::string window;   // then the window shows this instead
    };
    LocalClip line_;
    LocalClip effect_;
    std::deque<Queued> queue_;
    std::int64_t due_ms_ = -1;
};

void drop_queued_presses() {
    int scancode = 0;
    while (pop_key_press(scancode)) {
    }
}

// Waits for a key press and drops it: a long text said by the player's speech (whose
// end the game does not hear) is over for the player when a key says so.
void wait_for_a_press() {
    for (;;) {
        const unsigned seen = change_count(Change::keys);
        if (key_press_waiting()) {
            drop_queued_presses();
            return;
        }
        wait_for_input(seen, idle_wait_ms);
    }
}

// Plays `file` to its end or until a key is pressed (that press only cuts it).
// Returns false when a press cut it. A clip of the story's (`as_clip`: the title) is
// always heard as the clip; the menu's words go where the speech setting says.
bool play_until_a_press(Voice& voice, const char* file, bool as_clip = false) {
    if (as_clip) {
        voice.play_clip(file);
    } else if (voice.said_elsewhere({file})) {
        wait_for_a_press();
        return false;
    } else {
        voice.say_line(file);
    }
    for (;;) {
        const unsigned seen = change_count(Change::keys);
        if (key_press_waiting()) {
            drop_queued_presses();
            voice.cut();
            return false;
        }
        voice.tick();
        if (!voice.speaking()) return true;
        wait_for_input(seen, speaking_poll_ms);
    }
}

// The guide, in parts short enough for the window's caption: one press cuts all of it.
void play_the_guide(Voice& voice) {
    voice.cut();
    if (voice.said_elsewhere({clip::menu_how_to_play_guide, clip::menu_how_to_play_guide_2,
                              clip::menu_how_to_play_guide_3})) {
        wait_for_a_press();
        return;
    }
    for (const char* part : {clip::menu_how_to_play_guide, clip::menu_how_to_play_guide_2,
                             clip::menu_how_to_play_guide_3})
        if (!play_until_a_press(voice, part)) return;
}

// Asks, and waits for the answer: true for Enter or Space, false for any other key.
bool confirmed(Voice& voice, const char* question) {
    voice.say_line(question);
    for (;;) {
        const unsigned seen = change_count(Change::keys);
        int scancode = 0;
        if (pop_key_press(scancode)) {
            voice.cut();
            return scancode == KEY_ENTER || scancode == KEY_SPACE;
        }
        voice.tick();
        wait_for_input(seen, voice.waiting() ? speaking_poll_ms : idle_wait_ms);
    }
}

// F1's list, said by `voice`, until a key closes it; returns that key when it is to act
// (0: Escape or F1). In a menu the key is dropped: the menu says its entry again.
int run_key_list(Voice& voice, KeyPhase phase, const std::function<void(bool)>& awake = {}) {
    KeyList list(phase);
    if (awake) awake(true);
    voice.say(list.announce());
    for (;;) {
        const unsigned seen = change_count(Change::keys);
        int scancode = 0;
        while (pop_key_press(scancode)) {
            if (awake) awake(true);
            const KeyListReaction r = list.press(scancode);
            voice.say(r.said);
            if (r.closed) {
                voice.cut();
                return r.pass_on;
            }
        }
        voice.tick();
        // With `awake`, polled to the end of the last clip: the device sleeps once it has ended.
        const bool poll = awake ? voice.speaking() : voice.waiting();
        if (awake && !poll) awake(false);
        wait_for_input(seen, poll ? speaking_poll_ms : idle_wait_ms);
    }
}

void set_ambience_gain(const LocalClip& ambience) {
    if (ambience.source != 0) al().source_f(ambience.source, alc::GAIN, ambience_level * ambience_gain());
}

// The speech and captions the menu shows, as in force now: V, or a try of system
// speech that did not hold, may have changed them since.
void follow_speech(SettingsMenu& m) {
    SettingValues now = m.values();
    now.speech = static_cast<int>(speech_mode());
    now.captions = caption_printing();
    if (!(now == m.values())) m.set_values(now);
}

// The settings by ear, until Escape.
void run_settings(Voice& voice, SettingsPort& port, const LocalClip& ambience) {
    SettingsMenu m(port.values);
    const SettingsReaction first = m.announce();
    voice.say(first.said, first.value);
    for (;;) {
        const unsigned seen = change_count(Change::keys);
        int scancode = 0;
        while (pop_key_press(scancode)) {
            follow_speech(m);
            if (scancode == KEY_F1) {  // the menus' keys, then the setting again
                run_key_list(voice, KeyPhase::menu);
                const SettingsReaction again = m.announce();
                voice.say(again.said, again.value);
                continue;
            }
            if (scancode == KEY_V) {
                voice.cut();
                switch_speech_and_save();
                continue;
            }
            SettingsReaction r = m.press(scancode);
            if (r.back) {
                voice.cut();
                port.values = m.values();
                return;
            }
            if (r.changed == Setting::reset) {
                if (!confirmed(voice, clip::settings_confirm_reset)) {
                    const SettingsReaction again = m.announce();
                    voice.say(again.said, again.value);
                    continue;
                }
                m.set_values(SettingValues{});
                port.apply(m.values(), Setting::reset);
                set_ambience_gain(ambience);
                voice.say_line(clip::settings_were_reset);
                continue;
            }
            // A new speech setting is told by the choice itself, in its own voice.
            voice.say(r.said, r.changed == Setting::speech ? nullptr : r.value);
            if (r.changed == Setting::none) continue;
            const bool now = port.apply(m.values(), r.changed);
            // Each change heard at once: a tick at the new volume, the ambience at its new level.
            if (r.changed == Setting::volume) voice.effect(clip::volume_tick);
            if (r.changed == Setting::ambience) set_ambience_gain(ambience);
            if (!now) voice.queue(clip::settings_binaural_next_start, 0);
        }
        voice.tick();
        wait_for_input(seen, voice.waiting() ? speaking_poll_ms : idle_wait_ms);
    }
}

// Learn the sounds: one sound, named and explained as the list reaches it, then on
// Enter placed a few steps in front and moved once round the head (front, right,
// behind, left, front), with the menu's water silent meanwhile. A key stops it; then,
// or at its end, the list says the sound's entry again.
constexpr int turn_ms = 6000;
constexpr float steps_away = 6.0f;     // three steps of the stage
constexpr int one_shot_again_ms = 800; // a one-shot sound is heard again this often
constexpr int move_every_ms = 20;

bool stopped_by_a_press(Voice& voice) {
    if (!key_press_waiting()) return false;
    drop_queued_presses();
    voice.cut();
    return true;
}

// How far the sound carries: a sound the game plays at the hero is as loud at the
// turn's distance as at his head; one on the stage fades with distance as it does there.
Distances demo_distances(const LearnSound& s) {
    return s.at_hero ? Distances{static_cast<int>(steps_away), 1, 100} : Distances{2, 1, 100};
}

void demonstrate(Voice& voice, const LearnSound& s, const LocalClip& ambience) {
    voice.cut();
    // The listener at the origin, facing -z, as the hero stands at the start.
    const float origin[3] = {0, 0, 0};
    const float facing[6] = {0, 0, -1, 0, 1, 0};
    al().listener_fv(alc::POSITION, origin);
    al().listener_fv(alc::ORIENTATION, facing);
    // The sound alone: the water under the menu would mask where it is.
    if (ambience.source != 0) al().source_f(ambience.source, alc::GAIN, 0.0f);
    static const vec3 still;
    vec3 where;
    const float gain = s.gain * (s.loop ? ambience_gain() : 1.0f);
    const AroundTheHead first = around_the_head(0, turn_ms, steps_away);
    where[0] = first.x;
    where[2] = first.z;
    LocalClip sound;
    startClip(s.sound, placed(where, still, gain, demo_distances(s), s.loop), sound);
    const std::int64_t t0 = game_clock().now_ms();
    std::int64_t last_start = t0;
    for (;;) {
        const unsigned seen = change_count(Change::keys);
        if (stopped_by_a_press(voice)) break;
        const std::int64_t now = game_clock().now_ms();
        if (now - t0 >= turn_ms) break;
        const AroundTheHead at = around_the_head(static_cast<int>(now - t0), turn_ms, steps_away);
        where[0] = at.x;
        where[2] = at.z;
        if (!s.loop && now - last_start >= one_shot_again_ms) {
            last_start = now;
            startClip(s.sound, placed(where, still, gain, demo_distances(s)), sound);
        }
        place_source(sound.source, where);
        if (s.rear_cue) al().source_f(sound.source, alc::GAIN, gain * at.rear_factor);
        wait_for_input(seen, move_every_ms);
    }
    if (sound.source != 0) al().stop(sound.source);
    set_ambience_gain(ambience);
}

// The list of sounds, until Escape.
void run_learn(Voice& voice, const LocalClip& ambience) {
    const std::vector<LearnSound>& sounds = learn_sounds();
    std::vector<Entry> entries;
    for (const LearnSound& s : sounds) entries.push_back({Choice::none, s.name, s.describe});
    Menu m(entries);
    voice.say(m.announce());
    for (;;) {
        const unsigned seen = change_count(Change::keys);
        int scancode = 0;
        while (pop_key_press(scancode)) {
            if (scancode == KEY_ESC) {
                voice.cut();
                return;
            }
            if (scancode == KEY_F1) {  // the menus' keys, then the sound again
                run_key_list(voice, KeyPhase::menu);
                voice.say(m.announce());
                continue;
            }
            if (scancode == KEY_V) {  // the speech, as in every menu (not a jump to "Volume tick")
                voice.cut();
                switch_speech_and_save();
                continue;
            }
            if (scancode == KEY_ENTER || scancode == KEY_SPACE) {
                // Its words were said as the list reached it: the sound at once.
                demonstrate(voice, sounds[static_cast<std::size_t>(m.current())], ambience);
                voice.say(m.announce());
                continue;
            }
            voice.say(m.press(scancode));
        }
        voice.tick();
        wait_for_input(seen, voice.waiting() ? speaking_poll_ms : idle_wait_ms);
    }
}

}  // namespace

Choice run_main_menu(bool save_exists, const char* save_notice, SettingsPort* settings, const char* title) {
    Menu menu(main_menu_entries(save_exists, settings != nullptr));
    // The window's header says the keys that work here.
    show_window_keys(menu_window_keys);
    LocalClip ambience;
    startClip(clip::agua_loop, at_head(ambience_level * ambience_gain(), /*looping=*/true), ambience);
    Voice voice;
    // A key pressed as the window opened counts: a player who knows the menu is quick.
    // It cuts the title (or the notice) short, and the menu goes on to its entry.
    if (title) play_until_a_press(voice, title, /*as_clip=*/true);
    if (save_notice) play_until_a_press(voice, save_notice);
    voice.say(menu.announce());
    for (;;) {
        const unsigned seen = change_count(Change::keys);
        int scancode = 0;
        while (pop_key_press(scancode)) {
            if (scancode == KEY_F1) {  // the menus' keys, then the entry again
                run_key_list(voice, KeyPhase::menu);
                voice.say(menu.announce());
                continue;
            }
            if (scancode == KEY_V) {  // the speech, as in play: no entry begins with V
                voice.cut();
                switch_speech_and_save();
                continue;
            }
            const Reaction r = menu.press(scancode);
            voice.say(r);
            switch (r.chosen) {
                case Choice::none: break;
                case Choice::how_to_play:
                    play_the_guide(voice);
                    voice.say(menu.announce());
                    break;
                case Choice::settings:
                    if (settings) run_settings(voice, *settings, ambience);
                    voice.say(menu.announce());
                    break;
                case Choice::learn_sounds:
                    run_learn(voice, ambience);
                    voice.say(menu.announce());
                    break;
                case Choice::new_game:
                    if (save_exists && !confirmed(voice, clip::menu_confirm_new_game)) {
                        voice.say(menu.announce());
                        break;
                    }
                    [[fallthrough]];
                default:
                    voice.cut();
                    al().stop(ambience.source);
                    show_window_keys(play_window_keys);
                    mask_held_keys();
                    drop_queued_presses();
                    return r.chosen;
            }
        }
        voice.tick();
        wait_for_input(seen, voice.waiting() ? speaking_poll_ms : idle_wait_ms);
    }
}

// ---- The menus' voice for menus run elsewhere ----------------------------------

struct MenuSpeaker::Impl {
    Voice voice;
    LocalClip no_ambience;  // the menus' water plays only before play
};

MenuSpeaker::MenuSpeaker() : impl_(std::make_unique<Impl>()) {}
MenuSpeaker::~MenuSpeaker() { impl_->voice.cut(); }

void MenuSpeaker::say(const Reaction& r) { impl_->voice.say(r); }
void MenuSpeaker::cut() { impl_->voice.cut(); }
void MenuSpeaker::tick() { impl_->voice.tick(); }
bool MenuSpeaker::speaking() const { return impl_->voice.speaking(); }
bool MenuSpeaker::waiting() const { return impl_->voice.waiting(); }
void MenuSpeaker::settings(SettingsPort& port) { run_settings(impl_->voice, port, impl_->no_ambience); }
void MenuSpeaker::how_to_play() { play_the_guide(impl_->voice); }
void MenuSpeaker::learn_sounds() { run_learn(impl_->voice, impl_->no_ambience); }
int MenuSpeaker::key_list(KeyPhase phase, const std::function<void(bool)>& awake) {
    return run_key_list(impl_->voice, phase, awake);
}

}  // namespace darkwell::menu
