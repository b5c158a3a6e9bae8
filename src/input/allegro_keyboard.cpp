// Keys through a small Allegro 4 window. Allegro only hears the keyboard through a
// shown X11 window, so the game opens one with a line of text for sighted helpers.
// Its low-level callback writes our key array directly; the window losing focus
// releases every key (Allegro reports the releases).
#include <allegro.h>

#include <signal.h>
#include <unistd.h>

#include "input/keyboard_backend.h"
#include "input/keys.h"

namespace {

bool allegro_running = false;

void on_key(int scancode) {
    darkwell::set_key_from_backend(scancode & 0x7f, (scancode & 0x80) == 0);
}
END_OF_FUNCTION(on_key)

// Closing the window ends the game as Ctrl+C does, through the signal thread.
void on_close_button() { kill(getpid(), SIGTERM); }
END_OF_FUNCTION(on_close_button)

}  // namespace

namespace darkwell {

bool start_allegro_keyboard() {
    if (allegro_init() != 0) return false;
    set_color_depth(desktop_color_depth() > 0 ? desktop_color_depth() : 32);
    if (set_gfx_mode(GFX_AUTODETECT_WINDOWED, 480, 96, 0, 0) != 0) {
        set_color_depth(8);
        if (set_gfx_mode(GFX_AUTODETECT_WINDOWED, 480, 96, 0, 0) != 0) {
            allegro_exit();
            return false;
        }
    }
    set_window_title("Darkwell");
    set_display_switch_mode(SWITCH_BACKGROUND);  // keep playing while another window has focus
    set_close_button_callback(on_close_button);
    clear_to_color(screen, makecol(0, 0, 0));
    textout_ex(screen, font, "Darkwell - an adventure for the ears", 12, 24, makecol(255, 255, 255), -1);
    textout_ex(screen, font, "Keep this window focused: it takes the keys.", 12, 48,
               makecol(200, 200, 200), -1);
    if (install_keyboard() != 0) {
        allegro_exit();
        return false;
    }
    set_keyboard_rate(1, 100);
    LOCK_FUNCTION(on_key);
    keyboard_lowlevel_callback = on_key;
    allegro_running = true;
    return true;
}

void stop_allegro_keyboard() {
    if (!allegro_running) return;
    allegro_running = false;
    keyboard_lowlevel_callback = nullptr;
    allegro_exit();
}

}  // namespace darkwell
