// The game's keys kept from JAWS on Windows: a low-level keyboard hook of the key
// window's thread, on only while that window has focus and JAWS's keyboard hook loader
// (jhookldr.exe) runs. Every call here comes from the key window's thread, whose
// message loop the hook needs.
#pragma once

#include <windows.h>

namespace darkwell {

// Called when `window` gains focus and then about once a second while it has it:
// installs the hook when JAWS's loader runs, installing it again each time so that it
// stays the newest (low-level hooks are called newest first, and JAWS sets its own
// again when it restarts); takes it off when the loader has gone.
void keep_keys_from_jaws(HWND window);

// Takes the hook off (the window lost focus, or is closing): every key goes on down
// the hook chain again.
void give_keys_back_to_jaws();

}  // namespace darkwell
