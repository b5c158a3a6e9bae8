#include "input/keys.h"

#include <mutex>

#include "core/clock.h"

namespace darkwell {
namespace {

// A key's state beyond key[]. Both the backend (a key goes down or up) and the pause
// (mask_held_keys) write a key's entries, each from what it reads of the others: one
// lock makes each of those a single step, so a mask never lands on a key let go
// between its look and its write.
std::mutex state_mutex;
Relaxed<bool> reported_held[KEY_COUNT];  // as the backend last said, masked or not
Relaxed<bool> masked[KEY_COUNT];         // held through a pause: reads released
Relaxed<unsigned> presses_of[KEY_COUNT]; // presses so far

// Presses not yet taken, oldest first (a small ring: a player presses a few keys a second).
struct PressQueue {
    std::mutex mutex;
    int keys[64];
    int head = 0;
    int size = 0;
};
PressQueue& presses() {
    static PressQueue* q = new PressQueue;  // used by backend threads up to the end
    return *q;
}

void push_key_press(int scancode) {
    PressQueue& q = presses();
    std::lock_guard<std::mutex> lock(q.mutex);
    if (q.size == 64) return;  // nobody is taking them: drop, never block a backend
    q.keys[(q.head + q.size) % 64] = scancode;
    ++q.size;
}

}  // namespace

Relaxed<int> key[KEY_COUNT];

void release_all_keys() {
    {
        std::lock_guard<std::mutex> lock(state_mutex);
        for (int k = 0; k < KEY_COUNT; ++k) {
            key[k] = 0;
            reported_held[k] = false;
            masked[k] = false;
        }
    }
    PressQueue& q = presses();
    std::lock_guard<std::mutex> lock(q.mutex);
    q.size = 0;
}

void set_key_from_backend(int scancode, bool held) {
    if (scancode <= 0 || scancode >= KEY_COUNT) return;
    bool was_held;
    {
        std::lock_guard<std::mutex> lock(state_mutex);
        was_held = reported_held[scancode];
        reported_held[scancode] = held;
        if (!held) masked[scancode] = false;
        if (held && !was_held) ++presses_of[scancode];
        key[scancode] = held && !masked[scancode] ? -1 : 0;  // as Allegro reports a held key
    }
    if (held == was_held) return;
    if (held) push_key_press(scancode);
    notify_change(Change::keys);
}

bool pop_key_press(int& scancode) {
    PressQueue& q = presses();
    std::lock_guard<std::mutex> lock(q.mutex);
    if (q.size == 0) return false;
    scancode = q.keys[q.head];
    q.head = (q.head + 1) % 64;
    --q.size;
    return true;
}

bool key_press_waiting() {
    PressQueue& q = presses();
    std::lock_guard<std::mutex> lock(q.mutex);
    return q.size > 0;
}

namespace {

// Masks each key held now that `to_mask` names, under the lock that a key's report takes.
template <class Pred>
void mask_held_keys_where(Pred to_mask) {
    std::lock_guard<std::mutex> lock(state_mutex);
    for (int k = 0; k < KEY_COUNT; ++k) {
        if (!reported_held[k] || !to_mask(k)) continue;
        masked[k] = true;
        key[k] = 0;
    }
}

}  // namespace

void mask_held_keys() {
    mask_held_keys_where([](int) { return true; });
}

HeldKeys keys_held_now() {
    std::lock_guard<std::mutex> lock(state_mutex);
    HeldKeys held;
    for (int k = 0; k < KEY_COUNT; ++k)
        if (reported_held[k]) held.press[static_cast<std::size_t>(k)] = presses_of[k];
    return held;
}

void mask_keys_still_held(const HeldKeys& held_before) {
    // Held then and not pressed again since: the same press, held all through.
    mask_held_keys_where([&](int k) {
        const unsigned press = held_before.press[static_cast<std::size_t>(k)];
        return press != 0 && presses_of[k] == press;
    });
}

}  // namespace darkwell
