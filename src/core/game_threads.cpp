#include "core/game_threads.h"

#include <pthread.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "core/clock.h"
#include "platform/last_resort.h"
#include "platform/process.h"

namespace darkwell {
namespace {

struct GameThread {
    std::string name;
    std::thread thread;                  // empty for the main thread
    std::thread::id id;
    std::atomic<bool> finished{false};
};

std::mutex registry_mutex;
thread_local bool in_game_body = false;  // inside run_body: ThreadStopped is caught
std::list<std::shared_ptr<GameThread>>& registry() {
    static auto* r = new std::list<std::shared_ptr<GameThread>>;  // outlives every thread
    return *r;
}

// Runs a thread's body: a stop request ends it quietly (false); anything else thrown
// ends the program as an uncaught exception would. Only inside it may the exit throw
// ThreadStopped at this thread.
bool run_body(const std::function<void()>& body) {
    struct InBody {
        InBody() { in_game_body = true; }
        ~InBody() { in_game_body = false; }
    } in_body;
    try {
        body();
    } catch (const ThreadStopped&) {
        return false;
    }
    return true;
}

}  // namespace

bool on_game_thread() { return in_game_body; }

void name_this_thread(const char* name) {
    char shortened[16];
    std::strncpy(shortened, name, sizeof shortened - 1);
    shortened[sizeof shortened - 1] = '\0';
    pthread_setname_np(pthread_self(), shortened);
}

bool start_game_thread(const char* name, std::function<void()> body) {
    auto entry = std::make_shared<GameThread>();
    entry->name = name;
    // Under the lock that stop_game_threads takes to list the threads: a thread is
    // either refused here or on that list, never started behind the exit's back.
    std::lock_guard<std::mutex> lock(registry_mutex);
    if (game_stop_requested()) return false;
    entry->thread = std::thread([entry, body = std::move(body)] {
        name_this_thread(entry->name.c_str());
        SignalStack crash_stack;  // a stack overflow still gives the terminal back
        run_body(body);
        entry->finished.store(true, std::memory_order_release);
    });
    entry->id = entry->thread.get_id();
    registry().push_back(std::move(entry));
    return true;
}

void run_as_game_thread(const std::function<void()>& body) {
    auto entry = std::make_shared<GameThread>();
    entry->name = "main";
    entry->id = std::this_thread::get_id();
    {
        std::lock_guard<std::mutex> lock(registry_mutex);
        registry().push_back(entry);
    }
    SignalStack crash_stack;  // a stack overflow still gives the terminal back
    if (!run_body(body)) {
        // Another thread is ending the game: it will end the process.
        entry->finished.store(true, std::memory_order_release);
        wait_for_process_end();
    }
    entry->finished.store(true, std::memory_order_release);
}

int stop_game_threads(std::chrono::milliseconds bound) {
    request_game_stop();
    const auto deadline = std::chrono::steady_clock::now() + bound;
    const auto self = std::this_thread::get_id();
    std::list<std::shared_ptr<GameThread>> threads;
    {
        std::lock_guard<std::mutex> lock(registry_mutex);
        threads = registry();
    }
    int left = 0;
    for (auto& t : threads) {
        if (t->id == self) {
            if (t->thread.joinable()) t->thread.detach();  // ends with the process
            continue;
        }
        // The wall clock, not the game's: this bounds a real wait at exit.
        while (!t->finished.load(std::memory_order_acquire) &&
               std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        if (t->finished.load(std::memory_order_acquire)) {
            if (t->thread.joinable()) t->thread.join();
        } else {
            std::fprintf(stderr, "darkwell: thread %s did not stop in time; leaving it behind.\n",
                         t->name.c_str());
            if (t->thread.joinable()) t->thread.detach();
            ++left;
        }
    }
    return left;
}

void require_no_other_game_threads(const char* what) {
    if (game_stop_requested()) return;
    const auto self = std::this_thread::get_id();
    std::lock_guard<std::mutex> lock(registry_mutex);
    for (const auto& t : registry()) {
        if (t->id == self || t->finished.load(std::memory_order_acquire)) continue;
        std::fprintf(stderr, "darkwell: %s while thread %s runs; it must come before the game threads start.\n",
                     what, t->name.c_str());
        std::abort();
    }
}

void reset_game_threads() {
    std::lock_guard<std::mutex> lock(registry_mutex);
    for (auto& t : registry())
        if (t->thread.joinable()) t->thread.join();
    registry().clear();
    clear_game_stop();
}

}  // namespace darkwell
