// The key-state array: the only input the game reads. Backends (the Allegro window,
// the terminal, or a test) fill it; every thread reads an entry as "held while
// non-zero". Indices are the Allegro 4 scancodes.
#pragma once

#include <array>

#include "core/relaxed.h"

namespace darkwell {

inline constexpr int KEY_A = 1;  // KEY_A..KEY_Z: the letters in order (menus)
inline constexpr int KEY_B = 2;
inline constexpr int KEY_C = 3;
inline constexpr int KEY_D = 4;
inline constexpr int KEY_G = 7;
inline constexpr int KEY_H = 8;
inline constexpr int KEY_O = 15;
inline constexpr int KEY_P = 16;
inline constexpr int KEY_R = 18;
inline constexpr int KEY_V = 22;
inline constexpr int KEY_Z = 26;
inline constexpr int KEY_F1 = 47;
inline constexpr int KEY_ESC = 59;
inline constexpr int KEY_MINUS = 61;
inline constexpr int KEY_EQUALS = 62;
inline constexpr int KEY_ENTER = 67;
inline constexpr int KEY_COMMA = 72;
inline constexpr int KEY_STOP = 73;  // full stop (Period)
inline constexpr int KEY_SPACE = 75;
inline constexpr int KEY_HOME = 78;
inline constexpr int KEY_END = 79;
inline constexpr int KEY_PGUP = 80;
inline constexpr int KEY_PGDN = 81;
inline constexpr int KEY_LEFT = 82;
inline constexpr int KEY_RIGHT = 83;
inline constexpr int KEY_UP = 84;
inline constexpr int KEY_DOWN = 85;
inline constexpr int KEY_MINUS_PAD = 88;
inline constexpr int KEY_PLUS_PAD = 89;
inline constexpr int KEY_COUNT = 128;

extern Relaxed<int> key[KEY_COUNT];

// Releases every key (tests, and a window that loses focus).
void release_all_keys();

// Writes one key's state as a backend reports it (scancode index of key[]). A key
// going down is also queued as one press (for the player's keys beyond the story),
// and any change wakes a thread waiting for input (notify_change(Change::keys)).
void set_key_from_backend(int scancode, bool held);

// Takes the oldest queued press; false when none is waiting.
bool pop_key_press(int& scancode);
// Whether a press is waiting to be taken.
bool key_press_waiting();

// Every key held now reads as released until the player lets it go and presses it
// again (after a pause, a key held through it must not act).
void mask_held_keys();
// The same for only the keys of `held_before` held ever since: a key let go and pressed
// again meanwhile (during the resume's word, say) acts as pressed, even when its release
// came late. `held_before` comes from keys_held_now().
struct HeldKeys {
    std::array<unsigned, KEY_COUNT> press{};  // a held key's press number; 0: not held
};
HeldKeys keys_held_now();
void mask_keys_still_held(const HeldKeys& held_before);

}  // namespace darkwell
