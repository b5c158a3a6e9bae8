#include "core/exit.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <vector>

namespace darkwell {
namespace {

std::mutex cleanup_mutex;
std::vector<std::function<void()>> cleanup_steps;
bool cleaned_up = false;
std::function<void(int)> exit_hook;

}  // namespace

void on_exit_cleanup(std::function<void()> step) {
    std::lock_guard<std::mutex> lock(cleanup_mutex);
    cleanup_steps.push_back(std::move(step));
}

void run_exit_cleanup() {
    std::lock_guard<std::mutex> lock(cleanup_mutex);
    if (cleaned_up) return;
    cleaned_up = true;
    for (auto it = cleanup_steps.rbegin(); it != cleanup_steps.rend(); ++it) (*it)();
    cleanup_steps.clear();
}

void set_exit_hook(std::function<void(int)> hook) { exit_hook = std::move(hook); }

void terminar(int status) {
    if (exit_hook) {
        exit_hook(status);
        std::abort();  // a hook must not return
    }
    run_exit_cleanup();
    std::fflush(stdout);
    std::fflush(stderr);
    // The other threads are still running; skipping static destructors keeps them
    // from meeting torn-down globals. Everything that matters was released above.
    _exit(status);
}

}  // namespace darkwell
