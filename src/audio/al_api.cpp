#include "audio/al_api.h"

#include <atomic>

namespace darkwell {
namespace {
SilentAl silent;
std::atomic<AlApi*> current{&silent};
}  // namespace

AlApi& al() { return *current.load(std::memory_order_relaxed); }

void set_al(AlApi* api) { current.store(api ? api : &silent, std::memory_order_relaxed); }

}  // namespace darkwell
