#include "audio/al_api.h"

#include <atomic>

#include "core/game_threads.h"

namespace darkwell {
namespace {
SilentAl silent;
std::atomic<AlApi*> current{&silent};
}  // namespace

AlApi& al() { return *current.load(std::memory_order_relaxed); }

void set_al(AlApi* api) {
    // A thread amid its calls would mix two apis' sources and buffers.
    require_no_other_game_threads("set_al");
    current.store(api ? api : &silent, std::memory_order_relaxed);
}

}  // namespace darkwell
