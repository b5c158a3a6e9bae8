// Windows: no signals to catch here; the steps are kept and run when the exit is cut
// short (its time limit, a second Ctrl+C), and a thread's stack needs no other.
#include "platform/last_resort.h"

#include <atomic>
#include <cstdlib>
#include <mutex>

namespace darkwell {
namespace {

constexpr int kMaxSteps = 8;
std::atomic<void (*)()> steps[kMaxSteps];
std::atomic<int> step_count{0};
std::mutex register_mutex;

}  // namespace

void on_last_resort(void (*step)()) {
    std::lock_guard<std::mutex> lock(register_mutex);
    const int n = step_count.load(std::memory_order_relaxed);
    for (int i = 0; i < n; ++i)
        if (steps[i].load(std::memory_order_relaxed) == step) return;
    if (n == kMaxSteps) std::abort();
    steps[n].store(step, std::memory_order_relaxed);
    step_count.store(n + 1, std::memory_order_release);
}

void run_last_resort_steps() {
    const int n = step_count.load(std::memory_order_acquire);
    for (int i = n - 1; i >= 0; --i) steps[i].load(std::memory_order_relaxed)();
}

SignalStack::SignalStack() = default;
SignalStack::~SignalStack() = default;

}  // namespace darkwell
