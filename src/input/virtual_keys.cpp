#include "input/virtual_keys.h"

namespace darkwell {

int scancode_for_virtual_key(unsigned vk, bool extended) {
    if (vk >= 'A' && vk <= 'Z') return 1 + static_cast<int>(vk - 'A');         // KEY_A..KEY_Z
    if (vk >= '0' && vk <= '9') return 27 + static_cast<int>(vk - '0');        // KEY_0..KEY_9
    if (vk >= 0x60 && vk <= 0x69) return 37 + static_cast<int>(vk - 0x60);     // KEY_0_PAD..
    if (vk >= 0x70 && vk <= 0x7B) return 47 + static_cast<int>(vk - 0x70);     // KEY_F1..KEY_F12
    switch (vk) {
        case 0x1B: return 59;                  // Escape
        case 0xC0: return 60;                  // ` ~
        case 0xBD: return 61;                  // - _
        case 0xBB: return 62;                  // = +
        case 0x08: return 63;                  // Backspace
        case 0x09: return 64;                  // Tab
        case 0xDB: return 65;                  // [
        case 0xDD: return 66;                  // ]
        case 0x0D: return extended ? 91 : 67;  // Enter: the number pad's, or the main one
        case 0xBA: return 68;                  // ;
        case 0xDE: return 69;                  // '
        case 0xDC: return 70;                  // backslash
        case 0xE2: return 71;                  // the extra key of European keyboards
        case 0xBC: return 72;                  // ,
        case 0xBE: return 73;                  // .
        case 0xBF: return 74;                  // /
        case 0x20: return 75;                  // Space
        case 0x2D: return 76;                  // Insert
        case 0x2E: return 77;                  // Delete
        case 0x24: return 78;                  // Home
        case 0x23: return 79;                  // End
        case 0x21: return 80;                  // Page Up
        case 0x22: return 81;                  // Page Down
        case 0x25: return 82;                  // Left
        case 0x27: return 83;                  // Right
        case 0x26: return 84;                  // Up
        case 0x28: return 85;                  // Down
        case 0x6F: return 86;                  // number pad /
        case 0x6A: return 87;                  // number pad *
        case 0x6D: return 88;                  // number pad -
        case 0x6B: return 89;                  // number pad +
        case 0x6E: return 90;                  // number pad .
        default: return 0;
    }
}

}  // namespace darkwell
