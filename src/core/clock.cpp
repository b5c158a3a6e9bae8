#include "core/clock.h"

#include <atomic>
#include <chrono>
#include <thread>

namespace darkwell {
namespace {

class RealClock final : public Clock {
public:
    void sleep_ms(int ms) override {
        if (ms > 0) std::this_thread::sleep_for(std::chrono::milliseconds(ms));
    }
    std::int64_t now_ms() override {
        using namespace std::chrono;
        return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
    }
};

RealClock real_clock;
std::atomic<Clock*> current{&real_clock};

}  // namespace

Clock& game_clock() { return *current.load(std::memory_order_relaxed); }

void set_game_clock(Clock* c) { current.store(c ? c : &real_clock, std::memory_order_relaxed); }

}  // namespace darkwell
