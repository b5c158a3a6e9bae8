#include "controls/controls.h"

#include <map>
#include <mutex>

#include "core/clock.h"
#include "input/keys.h"

namespace darkwell {
namespace {

std::mutex bindings_mutex;
std::map<int, std::function<void()>>& bindings() {
    static auto* b = new std::map<int, std::function<void()>>;  // used until the process ends
    return *b;
}

// Long enough to cost nothing; a key, a pause or a stop wakes the wait sooner.
constexpr int idle_wait_ms = 60000;

}  // namespace

void bind_player_key(int scancode, std::function<void()> action) {
    std::lock_guard<std::mutex> lock(bindings_mutex);
    bindings()[scancode] = std::move(action);
}

void clear_player_keys() {
    std::lock_guard<std::mutex> lock(bindings_mutex);
    bindings().clear();
}

bool handle_player_key(int scancode) {
    std::function<void()> action;
    {
        std::lock_guard<std::mutex> lock(bindings_mutex);
        auto it = bindings().find(scancode);
        if (it == bindings().end()) return false;
        action = it->second;
    }
    action();
    return true;
}

void thread_controls() {
    for (;;) {
        const unsigned seen = change_count(Change::keys);
        int scancode = 0;
        while (pop_key_press(scancode)) handle_player_key(scancode);
        wait_for_input(seen, idle_wait_ms);
    }
}

}  // namespace darkwell
