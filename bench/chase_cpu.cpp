// How much processor the chase burns while the player thinks. The chase's waiting
// loop runs on the real clock with no key held and no sound device (the silent
// stand-in), and the process's CPU time over the span is printed, with how often
// a key is tested. Then the same for passes run back to back without the 1 ms
// pause, as the chase was first written, for comparison.
//
// Usage: chase_cpu [seconds per run, default 10]
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>

#include "chase/qte.h"
#include "core/clock.h"
#include "core/state.h"
#include "input/keys.h"

using namespace darkwell;

namespace {

using steady = std::chrono::steady_clock;

double seconds(steady::duration d) { return std::chrono::duration<double>(d).count(); }

double process_cpu_s() {
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

struct DeadlineReached {};

// The real clock, which ends the endless waiting loop at a deadline and notes the
// gaps between the returns of successive sleeps: the gaps between two key tests.
class DeadlineClock final : public Clock {
public:
    explicit DeadlineClock(steady::time_point deadline) : deadline_(deadline), last_(steady::now()) {}

    void sleep_ms(int ms) override {
        std::this_thread::sleep_for(std::chrono::milliseconds(ms));
        const auto now = steady::now();
        longest_gap = std::max(longest_gap, now - last_);
        last_ = now;
        ++passes;
        if (now >= deadline_) throw DeadlineReached{};
    }
    std::int64_t now_ms() override {
        using namespace std::chrono;
        return duration_cast<milliseconds>(steady::now().time_since_epoch()).count();
    }

    long passes = 0;
    steady::duration longest_gap{};

private:
    steady::time_point deadline_, last_;
};

void report(const char* what, double wall_s, double cpu_s, long passes, double longest_gap_ms) {
    std::printf("%-44s wall %6.2f s  cpu %7.3f s  = %5.1f%% of a core  passes %11ld  "
                "mean key-test gap %8.4f ms",
                what, wall_s, cpu_s, 100.0 * cpu_s / wall_s, passes, 1000.0 * wall_s / passes);
    if (longest_gap_ms >= 0) std::printf("  longest %.3f ms", longest_gap_ms);
    std::printf("\n");
}

// Other work on the machine takes its share from the busy loop, which then reads
// below a full core: the load average says how far to trust that figure.
void print_machine_load() {
    std::ifstream f("/proc/loadavg");
    std::string one, five;
    f >> one >> five;
    std::printf("machine: %ld processors online, load average %s (1 min) %s (5 min)\n",
                sysconf(_SC_NPROCESSORS_ONLN), one.c_str(), five.c_str());
}

}  // namespace

int main(int argc, char** argv) {
    const double span_s = argc > 1 ? std::atof(argv[1]) : 10.0;
    const auto span = std::chrono::duration_cast<steady::duration>(std::chrono::duration<double>(span_s));
    reset_state(Programa::qtechapter);
    release_all_keys();  // nobody presses anything: the chase waits at its first key

    {
        const auto t0 = steady::now();
        DeadlineClock clock(t0 + span);
        set_game_clock(&clock);
        const double c0 = process_cpu_s();
        try {
            wait_for_chase_keys();
        } catch (const DeadlineReached&) {
        }
        const double c1 = process_cpu_s();
        const auto t1 = steady::now();
        set_game_clock(nullptr);
        report("chase waiting for a key (1 ms idle pause)", seconds(t1 - t0), c1 - c0, clock.passes,
               1000.0 * seconds(clock.longest_gap));
    }
    {
        const auto t0 = steady::now();
        const auto deadline = t0 + span;
        const double c0 = process_cpu_s();
        long passes = 0;
        while (steady::now() < deadline) {
            flujoQte();
            ++passes;
        }
        const double c1 = process_cpu_s();
        report("old design: passes back to back", seconds(steady::now() - t0), c1 - c0, passes, -1);
    }
    print_machine_load();
    return flujo == 0 ? 0 : 1;  // no key was held, so no step may have fired
}
