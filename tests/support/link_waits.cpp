// Counts the link's looks at the stop request, made by watched threads (link_waits.h).
#include "link_waits.h"

#include <atomic>
#include <chrono>
#include <thread>

namespace darkwell::test {
namespace {
std::atomic<int> looks{0};
thread_local bool watched = false;
}  // namespace

void watch_this_thread() { watched = true; }

int link_looks() { return looks.load(); }

bool wait_for_link_looks(int since, int n) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (looks.load() - since < n) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

}  // namespace darkwell::test

// darkwell::throw_if_stopping() as the link's code calls it (the linker's --wrap sends
// those calls here, and __real_ to the game's own).
extern "C" void __real__ZN8darkwell17throw_if_stoppingEv();
extern "C" void __wrap__ZN8darkwell17throw_if_stoppingEv() {
    if (darkwell::test::watched) darkwell::test::looks.fetch_add(1);
    __real__ZN8darkwell17throw_if_stoppingEv();
}
