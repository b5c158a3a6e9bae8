#include "platform/last_resort.h"

#include <pthread.h>
#include <signal.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <exception>
#include <mutex>

namespace darkwell {
namespace {

// The registered steps: written under a lock, read by a handler without one.
constexpr int kMaxSteps = 8;
std::atomic<void (*)()> steps[kMaxSteps];
std::atomic<int> step_count{0};
std::mutex register_mutex;
static_assert(std::atomic<void (*)()>::is_always_lock_free, "read from a signal handler");

std::terminate_handler previous_terminate = nullptr;

// A crash: the steps, then the signal's default action (death, perhaps a core dump),
// as if this handler had never been there.
extern "C" void on_crash_signal(int sig) {
    const int saved_errno = errno;
    run_last_resort_steps();
    struct sigaction default_action {};
    default_action.sa_handler = SIG_DFL;
    sigaction(sig, &default_action, nullptr);
    // Blocked while this handler runs: delivered as it returns. A fault that the
    // returning instruction raises again ends the same way.
    raise(sig);
    errno = saved_errno;
}

// An exception nobody caught: the steps, then the usual report ("terminate called
// after throwing ...") and abort.
void on_terminate() {
    run_last_resort_steps();
    if (previous_terminate) previous_terminate();
    std::abort();
}

void install_crash_handlers() {
    struct sigaction action {};
    action.sa_handler = on_crash_signal;
    action.sa_flags = SA_ONSTACK;  // a stack overflow leaves no room on the thread's own
    sigemptyset(&action.sa_mask);
    // Default action: a core dump. Taken even from a handler already there (a
    // sanitizer's): the player's terminal comes first.
    for (int sig : {SIGABRT, SIGBUS, SIGFPE, SIGILL, SIGSEGV, SIGSYS, SIGTRAP, SIGXCPU, SIGXFSZ})
        sigaction(sig, &action, nullptr);
    // Default action: the end of the process. Taken only where nobody handles it yet,
    // so a library's own use of one of them stays its own.
    const auto if_unhandled = [&](int sig) {
        struct sigaction old {};
        if (sigaction(sig, nullptr, &old) == 0 && !(old.sa_flags & SA_SIGINFO) && old.sa_handler == SIG_DFL)
            sigaction(sig, &action, nullptr);
    };
    for (int sig : {SIGALRM, SIGUSR1, SIGUSR2, SIGPROF, SIGVTALRM, SIGIO})
        if_unhandled(sig);
#ifdef SIGPWR
    if_unhandled(SIGPWR);
#endif
#ifdef SIGSTKFLT
    if_unhandled(SIGSTKFLT);
#endif
    for (int sig = SIGRTMIN; sig <= SIGRTMAX; ++sig) if_unhandled(sig);
    previous_terminate = std::set_terminate(on_terminate);
}

}  // namespace

void on_last_resort(void (*step)()) {
    std::lock_guard<std::mutex> lock(register_mutex);
    const int n = step_count.load(std::memory_order_relaxed);
    for (int i = 0; i < n; ++i)
        if (steps[i].load(std::memory_order_relaxed) == step) return;
    if (n == kMaxSteps) std::abort();  // a fault of ours: more steps than ever planned
    steps[n].store(step, std::memory_order_relaxed);
    step_count.store(n + 1, std::memory_order_release);
    if (n == 0) install_crash_handlers();
}

void run_last_resort_steps() {
    const int n = step_count.load(std::memory_order_acquire);
    for (int i = n - 1; i >= 0; --i) steps[i].load(std::memory_order_relaxed)();
}

namespace {

// Room for the handler and a little more; our own handler needs very little, a
// sanitizer's (when it reports) much more.
std::size_t signal_stack_size() {
    const long minimum = sysconf(_SC_SIGSTKSZ);
    return std::max<std::size_t>(64 * 1024, minimum > 0 ? static_cast<std::size_t>(minimum) * 4 : 0);
}

// The stack the thread had before (a sanitizer's, or none), given back at the end.
thread_local stack_t previous_stack{};

}  // namespace

SignalStack::SignalStack() {
    const std::size_t size = signal_stack_size();
    void* memory = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (memory == MAP_FAILED) return;  // no alternate stack: the handler still runs on the thread's
    stack_t stack{};
    stack.ss_sp = memory;
    stack.ss_size = size;
    if (sigaltstack(&stack, &previous_stack) != 0) {
        munmap(memory, size);
        return;
    }
    memory_ = static_cast<char*>(memory);
}

SignalStack::~SignalStack() {
    if (!memory_) return;
    stack_t ours{};
    sigaltstack(nullptr, &ours);
    if (ours.ss_sp != memory_) return;  // someone else's by now: leave both alone
    if (previous_stack.ss_flags & SS_DISABLE) {
        stack_t off{};
        off.ss_flags = SS_DISABLE;
        sigaltstack(&off, nullptr);
    } else {
        sigaltstack(&previous_stack, nullptr);
    }
    munmap(memory_, ours.ss_size);
}

}  // namespace darkwell
