// The way back from a story to the main menu (see back_to_menu.h): the request from
// any game thread, the rest on the main thread once its story has unwound.
#include "game/back_to_menu.h"

#include <atomic>
#include <chrono>
#include <cstdio>

#include "audio/clips.h"
#include "controls/controls.h"
#include "controls/speech.h"
#include "core/clock.h"
#include "core/exit.h"
#include "core/game_threads.h"
#include "core/state.h"
#include "game/checkpoint.h"
#include "input/keys.h"
#include "threads/teclado.h"

namespace darkwell {
namespace {

// Set by the request, cleared by the main thread once the menu may run: it tells the
// main thread's catch that the stop was a way back, not the game's end.
std::atomic<bool> going_back{false};

// As the exit's: a thread stops at its next sleep, so this is far more than any needs.
constexpr std::chrono::milliseconds thread_stop_bound{2000};

}  // namespace

void request_back_to_menu() {
    if (game_ending()) return;
    going_back.store(true, std::memory_order_release);
    request_stop_of_every_game_thread();
}

bool back_to_menu_requested() { return going_back.load(std::memory_order_acquire); }

bool finish_back_to_menu() {
    if (!back_to_menu_requested() || game_ending()) return false;
    // This thread's sleeps return at once meanwhile: it is the one that waits.
    const int left = stop_game_threads(thread_stop_bound);
    if (game_ending()) return false;
    if (left > 0) {
        std::fputs("darkwell: the story could not be left for the menu; ending the game.\n", stderr);
        terminar(1);
    }
    // No other game thread runs: what they left behind is put back as at start-up.
    stop_every_clip();
    for (NamedSource* s : state_sources) release_named_source(*s);
    forget_the_story();
    set_turn_hook(nullptr);
    clear_player_keys();
    install_speech_keys();  // R, F1, the history keys and V, as before the first menu
    set_clock_paused(false);
    const bool debug_view = draw;
    reset_state(programa);
    draw = debug_view;
    // A key held as the story ended (Escape) does not act in the menu.
    mask_held_keys();
    int scancode = 0;
    while (pop_key_press(scancode)) {
    }
    clear_game_stop();
    going_back.store(false, std::memory_order_release);
    // An exit that began as the stop was cleared: this thread ends with the game.
    return !game_ending();
}

}  // namespace darkwell
