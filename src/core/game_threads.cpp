#include "core/game_threads.h"

#include <pthread.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "core/clock.h"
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
thread_local bool game_thread = false;
std::list<std::shared_ptr<GameThread>>& registry() {
    static auto* r = new std::list<std::shared_ptr<GameThread>>;  // outlives every thread
    return *r;
}

// Runs a thread's body: a stop request ends it quietly; anything else thrown ends
// the program as an uncaught exception would.
void run_body(const std::function<void()>& body) {
    try {
        body();
    } catch (const ThreadStopped&) {
    }
}

}  // namespace

bool on_game_thread() { return game_thread; }

void name_this_thread(const char* name) {
    char shortened[16];
    std::strncpy(shortened, name, sizeof shortened - 1);
    shortened[sizeof shortened - 1] = '\0';
    pthread_setname_np(pthread_self(), shortened);
}

void start_game_thread(const char* name, std::function<void()> body) {
    auto entry = std::make_shared<GameThread>();
    entry->name = name;
    std::lock_guard<std::mutex> lock(registry_mutex);
    entry->thread = std::thread([entry, body = std::move(body)] {
        name_this_thread(entry->name.c_str());
        game_thread = true;
        run_body(body);
        entry->finished.store(true, std::memory_order_relaxed);
    });
    entry->id = entry->thread.get_id();
    registry().push_back(std::move(entry));
}

void run_as_game_thread(const std::function<void()>& body) {
    auto entry = std::make_shared<GameThread>();
    entry->name = "main";
    entry->id = std::this_thread::get_id();
    {
        std::lock_guard<std::mutex> lock(registry_mutex);
        registry().push_back(entry);
    }
    game_thread = true;
    try {
        body();
    } catch (const ThreadStopped&) {
        // Another thread is ending the game: it will end the process.
        entry->finished.store(true, std::memory_order_relaxed);
        wait_for_process_end();
    }
    entry->finished.store(true, std::memory_order_relaxed);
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
        while (!t->finished.load(std::memory_order_relaxed) &&
               std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        if (t->finished.load(std::memory_order_relaxed)) {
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

void reset_game_threads() {
    std::lock_guard<std::mutex> lock(registry_mutex);
    for (auto& t : registry())
        if (t->thread.joinable()) t->thread.join();
    registry().clear();
    clear_game_stop();
}

}  // namespace darkwell
