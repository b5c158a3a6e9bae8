// Which keys the game keeps from JAWS (see input/jaws_keys.h).
#include "input/jaws_keys.h"

namespace darkwell {
namespace {

// Decides for each key event whether the game keeps it, from a fixed list of keys and two
// remembered held states.
constexpr unsigned kShift = 0x10, kControl = 0x11, kCapsLock = 0x14, kInsert = 0x2D, kNumLock = 0x90;
constexpr unsigned kLeftShift = 0xA0, kRightShift = 0xA1, kLeftControl = 0xA2, kRightControl = 0xA3;

bool jaws_needs(unsigned vk) {
    switch (vk) {
        case kShift: case kLeftShift: case kRightShift:
        case kControl: case kLeftControl: case kRightControl:
        case kCapsLock: case kInsert: case kNumLock:
            return true;
    }
    return false;
}

}  // namespace

bool JawsKeyFilter::keeps(unsigned vk, bool down) {
    // Both flags are updated before the decision: Insert down makes a following Up (0x26) return
    // false, and Insert's release makes the next one true.
    if (vk == kInsert) insert_held_ = down;
    if (vk == kCapsLock) caps_lock_held_ = down;
    return !jaws_needs(vk) && !insert_held_ && !caps_lock_held_;
}

}  // namespace darkwell
