// The pause menu (see pause_menu.h). Controls thread, while the game is paused.
#include "menu/pause_menu.h"

#include "clip_table.h"
#include "core/clock.h"
#include "input/keys.h"

namespace darkwell::menu {
namespace {

// Long enough to cost nothing while the menu waits; a key wakes it at once.
constexpr int idle_wait_ms = 60000;
constexpr int speaking_poll_ms = 10;

}  // namespace

std::vector<Entry> pause_menu_entries(bool saves) {
    std::vector<Entry> e;
    e.push_back({Choice::resume, "Resume", clip::pause_resume});
    e.push_back({Choice::settings, "Settings", clip::menu_settings});
    e.push_back({Choice::how_to_play, "How to play", clip::menu_how_to_play});
    e.push_back({Choice::learn_sounds, "Learn the sounds", clip::menu_learn_sounds});
    if (saves)
        e.push_back({Choice::quit_to_menu, "Save and quit to the menu", clip::pause_save_and_quit});
    else
        e.push_back({Choice::quit_to_menu, "Quit to the menu", clip::pause_quit_to_menu});
    return e;
}

bool pause_menu_takes(int scancode) {
    // Not Home, End or the letters, as the main menu does: while paused they are the
    // player's own keys (the newest line, O, C, V...), which act as they did before.
    return scancode == KEY_UP || scancode == KEY_DOWN || scancode == KEY_ENTER || scancode == KEY_SPACE;
}

Choice run_pause_menu(PausePort& port) {
    Menu menu(pause_menu_entries(port.saves));
    MenuSpeaker speaker;
    auto awake = [&port](bool a) {
        if (port.awake) port.awake(a);
    };
    awake(true);
    speaker.say(menu.announce());
    for (;;) {
        const unsigned seen = change_count(Change::keys);
        int scancode = 0;
        while (pop_key_press(scancode)) {
            awake(true);
            if (scancode == KEY_F1) {
                const int closing = speaker.key_list(port.keys, port.awake);
                if (closing == KEY_P) return Choice::resume;
                awake(true);
                speaker.say(menu.announce());
                continue;
            }
            if (!pause_menu_takes(scancode)) {
                speaker.cut();
                if (port.other_key && !port.other_key(scancode)) return Choice::resume;
                continue;
            }
            const Reaction r = menu.press(scancode);
            speaker.say(r);
            switch (r.chosen) {
                case Choice::resume:
                case Choice::quit_to_menu:
                    speaker.cut();
                    return r.chosen;
                case Choice::settings:
                    if (port.settings) {
                        SettingsPort settings = port.settings();
                        speaker.settings(settings);
                    }
                    speaker.say(menu.announce());
                    break;
                case Choice::how_to_play:
                    speaker.how_to_play();
                    speaker.say(menu.announce());
                    break;
                case Choice::learn_sounds:
                    speaker.learn_sounds();
                    if (port.after_learn) port.after_learn();
                    speaker.say(menu.announce());
                    break;
                default: break;
            }
        }
        speaker.tick();
        // Polled to the end of the last clip: the device sleeps once it has ended.
        const bool speaking = speaker.speaking();
        if (!speaking) awake(false);
        wait_for_input(seen, speaking ? speaking_poll_ms : idle_wait_ms);
    }
}

}  // namespace darkwell::menu
