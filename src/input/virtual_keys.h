// Windows' virtual-key codes as the key-state array's indices (the Allegro 4 scancodes
// of keys.h), for the Win32 key window. Plain numbers, so it builds and is tested on
// every system.
#pragma once

namespace darkwell {

// The index in key[] for virtual key `vk`; `extended` is the key message's extended
// bit (the Enter of the number pad). 0 for a key the game has no index for.
int scancode_for_virtual_key(unsigned vk, bool extended);

}  // namespace darkwell
