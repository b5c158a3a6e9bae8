// Keys through an Allegro 4 window. Allegro only hears the keyboard through a
// shown X11 window, so the game opens one, with a few lines of text (what it is, the
// keys that work where the player is) and the latest caption in large letters for low-vision players.
// Its low-level callback writes our key array directly; the window losing focus
// releases every key (Allegro reports the releases).
#include <allegro.h>
#include <X11/Xlib.h>  // after allegro.h, as Allegro's own X code includes it

#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "core/exit.h"
#include "input/keys.h"
#include "input/posix/allegro_keyboard.h"
#include "input/window_caption.h"

namespace {

bool allegro_running = false;

void on_key(int scancode) {
    darkwell::set_key_from_backend(scancode & 0x7f, (scancode & 0x80) == 0);
}
END_OF_FUNCTION(on_key)

// Closing the window ends the game as Ctrl+C does, through the signal thread.
void on_close_button() { kill(getpid(), SIGTERM); }
END_OF_FUNCTION(on_close_button)

// ---- The display going away (the X server ended, the connection broke) ----------
// Xlib calls this on the thread whose X call found the connection gone (Allegro's
// input thread, holding Allegro's X lock), and exits the process itself if it
// returns: static destructors under live threads, the sound device never closed. So
// it does not return: the game ends from here as on a hang-up. The clean-up must not
// touch X then (allegro_exit would wait for this very thread).
std::atomic<bool> display_gone{false};

int on_display_lost(Display*) {
    if (display_gone.exchange(true) || darkwell::game_ending()) {
        // Another thread is ending the game (nothing may unwind through Xlib, so this
        // one waits). That thread may be waiting for this one (allegro_exit stops
        // Allegro's input thread): the wait has an end.
        std::this_thread::sleep_for(std::chrono::seconds(5));
        _exit(128 + SIGHUP);
    }
    std::fputs("\ndarkwell: lost the display.\n", stderr);
    darkwell::end_by_signal(SIGHUP);
}

// ---- The window's text: what it is, its keys, and the latest caption ----------
// Allegro 4 drawing is not thread-safe: every drawing call holds draw_mutex (the
// start-up text on the main thread, captions on whichever thread starts a clip).
std::mutex draw_mutex;

using darkwell::caption_columns;
using darkwell::caption_rows;
constexpr int margin = 12;
constexpr int caption_top = 62;   // under the three lines of text
constexpr int caption_scale = 3;  // Allegro's 8-pixel font drawn three times its size
constexpr int caption_pitch = 9;  // one caption line at the font's own size, 1 pixel apart
constexpr int window_width = 2 * margin + caption_columns * 8 * caption_scale;
constexpr int window_height = caption_top + caption_rows * caption_pitch * caption_scale + 4;
static_assert(window_width <= 800 && window_height <= 600, "the window fits an 800x600 screen");

// The header's third line: the keys that work where the player is.
std::string keys_line = darkwell::play_window_keys;  // under draw_mutex
constexpr int keys_top = 44;

void draw_keys_locked() {
    rectfill(screen, 0, keys_top - 2, window_width - 1, caption_top - 4, makecol(0, 0, 0));
    textout_ex(screen, font, keys_line.c_str(), margin, keys_top, makecol(200, 200, 200), -1);
}

void draw_caption_locked(const std::string& text) {
    const int black = makecol(0, 0, 0);
    rectfill(screen, 0, caption_top, window_width - 1, window_height - 1, black);
    const std::vector<std::string> lines = darkwell::caption_lines(text, caption_columns, caption_rows);
    if (lines.empty()) return;
    // Drawn small, then stretched: Allegro 4 has no scaled text.
    BITMAP* small = create_bitmap(caption_columns * 8, static_cast<int>(lines.size()) * caption_pitch);
    if (!small) return;
    clear_to_color(small, black);
    for (std::size_t i = 0; i < lines.size(); ++i)
        textout_ex(small, font, lines[i].c_str(), 0, static_cast<int>(i) * caption_pitch,
                   makecol(255, 255, 255), -1);
    stretch_blit(small, screen, 0, 0, small->w, small->h, margin, caption_top,
                 small->w * caption_scale, small->h * caption_scale);
    destroy_bitmap(small);
}

}  // namespace

namespace darkwell {

bool start_allegro_keyboard(std::string& why) {
    XSetIOErrorHandler(on_display_lost);
    if (allegro_init() != 0) {
        why = allegro_error;
        return false;
    }
    std::lock_guard<std::mutex> lock(draw_mutex);
    set_color_depth(desktop_color_depth() > 0 ? desktop_color_depth() : 32);
    if (set_gfx_mode(GFX_AUTODETECT_WINDOWED, window_width, window_height, 0, 0) != 0) {
        set_color_depth(8);
        if (set_gfx_mode(GFX_AUTODETECT_WINDOWED, window_width, window_height, 0, 0) != 0) {
            why = allegro_error;
            allegro_exit();
            return false;
        }
    }
    set_window_title("Darkwell");
    set_display_switch_mode(SWITCH_BACKGROUND);  // keep playing while another window has focus
    set_close_button_callback(on_close_button);
    clear_to_color(screen, makecol(0, 0, 0));
    textout_ex(screen, font, "Darkwell - an adventure for the ears", margin, 12, makecol(255, 255, 255), -1);
    textout_ex(screen, font, "Keep this window focused: it takes the keys.", margin, 28,
               makecol(200, 200, 200), -1);
    draw_keys_locked();
    if (install_keyboard() != 0) {
        why = allegro_error;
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
    // Nothing of X may be touched once the display is gone, nor a lock taken that a
    // thread stuck in X may hold.
    if (display_gone.load()) return;
    std::lock_guard<std::mutex> lock(draw_mutex);  // no caption is being drawn
    if (!allegro_running) return;
    allegro_running = false;
    keyboard_lowlevel_callback = nullptr;
    // allegro_exit waits for Allegro's input thread, which never comes back when the
    // display has gone away in the meantime (it waits in on_display_lost). So it runs
    // on a thread of its own, for a while: the clean-up goes on after it either way.
    auto closed = std::make_shared<std::promise<void>>();
    std::future<void> done = closed->get_future();
    std::thread([closed] {
        allegro_exit();
        closed->set_value();
    }).detach();
    done.wait_for(std::chrono::seconds(1));
}

void show_window_caption(const std::string& text) {
    if (display_gone.load()) return;  // drawing would wait forever for Allegro's X lock
    std::lock_guard<std::mutex> lock(draw_mutex);
    if (allegro_running) draw_caption_locked(text);
}

void show_window_keys(const std::string& line) {
    if (display_gone.load()) return;
    std::lock_guard<std::mutex> lock(draw_mutex);
    keys_line = line;
    if (allegro_running) draw_keys_locked();
}

}  // namespace darkwell
