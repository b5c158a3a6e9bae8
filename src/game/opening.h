// The opening scenes of a story started from the menu, where a newcomer begins: Escape
// goes back to the menu, an arrow answers "not now" (the story holds the hero), and
// Enter held skips the clip playing, not the ones after it. Without the menu the
// opening plays as designed (Enter held skips every clip it is held through).
// Main thread, as a game thread; Escape and the arrows are taken by the controls thread.
#pragma once

#include <functional>

#include "audio/clips.h"

namespace darkwell {

// Escape and the arrows as the opening takes them, from its first clip on.
void begin_opening_from_menu();

// One clip of the opening, waited for with `wait` (its skip key Enter): when Enter
// skipped it, Enter still held reads as released until it is pressed again, so the
// next clip plays.
void play_opening_clip(const char* file, LocalClip& clip, const WaitSettings& wait);

// The opening is over: the arrows answer as in play, and Escape does `escape` (the
// whole story's main loop watches Escape itself: nothing then).
void end_opening_from_menu(std::function<void()> escape = [] {});

}  // namespace darkwell
