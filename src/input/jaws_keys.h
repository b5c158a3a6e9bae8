// Which keys the game keeps from JAWS while its window has focus on Windows (the
// low-level keyboard hook of input/win32/jaws_hook.cpp asks this for every key). Plain
// virtual-key numbers, so it builds and is tested on every system. The hook's thread
// alone calls it.
#pragma once

namespace darkwell {

// JAWS reads every key through a low-level hook of its own and may take the arrows
// and letters the game needs. The game's hook, called before JAWS's, sends the keys
// it keeps straight on to the game's window. JAWS keeps what it needs to stay usable:
// its own modifiers (Insert, Caps Lock), Num Lock, Ctrl (which silences speech) and
// Shift, and every key pressed while its Insert or Caps Lock is held (a JAWS command
// such as Insert+Up).
class JawsKeyFilter {
public:
    // A key event (`vk`: its virtual key; `down`: pressed, else released): true when
    // the game's window takes it and JAWS never sees it.
    bool keeps(unsigned vk, bool down);

private:
    bool insert_held_ = false;
    bool caps_lock_held_ = false;
};

}  // namespace darkwell
