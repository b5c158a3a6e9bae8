// The key-state array: the only input the game reads. Backends (the Allegro window,
// the terminal, or a test) fill it; every thread reads an entry as "held while
// non-zero". Indices are the Allegro 4 scancodes.
#pragma once

#include "core/relaxed.h"

namespace darkwell {

inline constexpr int KEY_D = 4;
inline constexpr int KEY_H = 8;
inline constexpr int KEY_ESC = 59;
inline constexpr int KEY_ENTER = 67;
inline constexpr int KEY_SPACE = 75;
inline constexpr int KEY_LEFT = 82;
inline constexpr int KEY_RIGHT = 83;
inline constexpr int KEY_UP = 84;
inline constexpr int KEY_DOWN = 85;
inline constexpr int KEY_COUNT = 128;

extern Relaxed<int> key[KEY_COUNT];

// Releases every key (tests, and a window that loses focus).
void release_all_keys();

}  // namespace darkwell
