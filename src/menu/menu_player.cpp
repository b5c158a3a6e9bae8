#include "menu/menu_player.h"

#include "audio/al_api.h"
#include "audio/clips.h"
#include "clip_table.h"
#include "core/clock.h"
#include "input/keys.h"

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

// What the menu is saying: an entry, then after a pause its place.
class Voice {
public:
    void say(const Reaction& r) {
        if (r.cut) cut();
        if (r.edge) startClip(clip::menu_edge, at_head(voice_gain), effect_);
        if (r.entry) {
            startClip(r.entry, at_head(voice_gain), line_);
            place_ = r.place;
            place_due_ms_ = -1;
        }
    }
    void say_line(const char* file) {
        cut();
        startClip(file, at_head(voice_gain), line_);
    }
    void cut() {
        if (line_.source != 0) al().stop(line_.source);
        place_ = nullptr;
    }
    bool speaking() const { return line_.source != 0 && al().state(line_.source) == alc::PLAYING; }
    // Starts the place once the entry has ended and the pause has passed.
    void tick() {
        if (!place_) return;
        const std::int64_t now = game_clock().now_ms();
        if (place_due_ms_ < 0) {
            if (speaking()) return;
            place_due_ms_ = now + place_pause_ms;
        }
        if (now < place_due_ms_) return;
        startClip(place_, at_head(voice_gain), line_);
        place_ = nullptr;
    }
    // Whether tick has something to do soon (the menu polls instead of sleeping).
    bool waiting() const { return place_ != nullptr; }

private:
    LocalClip line_;
    LocalClip effect_;
    const char* place_ = nullptr;
    std::int64_t place_due_ms_ = -1;
};

void drop_queued_presses() {
    int scancode = 0;
    while (pop_key_press(scancode)) {
    }
}

// Plays `file` to its end or until a key is pressed (that press only cuts it).
void play_until_a_press(Voice& voice, const char* file) {
    voice.say_line(file);
    for (;;) {
        const unsigned seen = input_generation();
        if (key_press_waiting()) {
            drop_queued_presses();
            voice.cut();
            return;
        }
        if (!voice.speaking()) return;
        wait_for_input(seen, speaking_poll_ms);
    }
}

// Asks, and waits for the answer: true for Enter or Space, false for any other key.
bool confirmed(Voice& voice, const char* question) {
    voice.say_line(question);
    for (;;) {
        const unsigned seen = input_generation();
        int scancode = 0;
        if (pop_key_press(scancode)) {
            voice.cut();
            return scancode == KEY_ENTER || scancode == KEY_SPACE;
        }
        wait_for_input(seen, idle_wait_ms);
    }
}

}  // namespace

Choice run_main_menu(bool save_exists, bool report_damaged_save) {
    Menu menu(main_menu_entries(save_exists));
    LocalClip ambience;
    startClip(clip::agua_loop, at_head(ambience_level, /*looping=*/true), ambience);
    Voice voice;
    // A key pressed as the window opened counts: a player who knows the menu is quick.
    if (report_damaged_save) play_until_a_press(voice, clip::menu_save_damaged);
    voice.say(menu.announce());
    for (;;) {
        const unsigned seen = input_generation();
        int scancode = 0;
        while (pop_key_press(scancode)) {
            const Reaction r = menu.press(scancode);
            voice.say(r);
            switch (r.chosen) {
                case Choice::none: break;
                case Choice::how_to_play:
                    play_until_a_press(voice, clip::menu_how_to_play_guide);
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
                    mask_held_keys();
                    drop_queued_presses();
                    return r.chosen;
                case Choice::learn_sounds:
                case Choice::settings:
                    voice.say(menu.announce());
                    break;
            }
        }
        voice.tick();
        wait_for_input(seen, voice.waiting() ? speaking_poll_ms : idle_wait_ms);
    }
}

}  // namespace darkwell::menu
