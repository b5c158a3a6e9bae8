// How much processor the chase burns while the player thinks, and how soon it takes
// a key. The chase's waiting loop runs on the real clock with no sound device (the
// silent stand-in) while another thread taps a wrong key (Up) every 100 ms, as a
// player fumbling for the right one would; the waiting thread's own CPU time over the
// span is printed, with its passes and the time from each key change to the pass
// that looked at it. Then the two designs it replaces, on the same span: a pass
// every millisecond, and passes back to back.
//
// Usage: chase_cpu [seconds per run, default 10]
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "chase/qte.h"
#include "core/clock.h"
#include "core/state.h"
#include "input/keys.h"

using namespace darkwell;

namespace {

using steady = std::chrono::steady_clock;

double seconds(steady::duration d) { return std::chrono::duration<double>(d).count(); }

double thread_cpu_s() {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

// The real clock, counting the sleeps that return (one per pass that fired nothing)
// and noting, for each key change the tapping thread made, how long the chase took
// to come back from its sleep.
class CountingClock final : public Clock {
public:
    explicit CountingClock(Clock& real) : real_(real) {}

    void sleep_ms(int ms) override {
        real_.sleep_ms(ms);
        returned();
    }
    void sleep_or_change_ms(int ms, Change what, unsigned since) override {
        real_.sleep_or_change_ms(ms, what, since);
        returned();
    }
    std::int64_t now_ms() override { return real_.now_ms(); }
    void wake() override { real_.wake(); }
    void changed() override { real_.changed(); }
    int paused_poll_ms() const override { return real_.paused_poll_ms(); }

    // Called by the tapping thread just before it changes a key.
    void key_changing() { changed_at_.store(steady::now().time_since_epoch().count()); }

    long passes = 0;
    std::vector<double> wake_ms;  // key change to the end of the sleep it ended

private:
    void returned() {
        ++passes;
        const auto at = changed_at_.exchange(0);
        if (at != 0) wake_ms.push_back(1000.0 * seconds(steady::now().time_since_epoch() -
                                                        steady::duration(at)));
    }

    Clock& real_;
    std::atomic<steady::rep> changed_at_{0};
};

void report(const char* what, double wall_s, double cpu_s, long passes) {
    std::printf("%-40s wall %6.2f s  cpu %8.4f s = %7.3f %% of a core  passes %10ld (%.0f a second)\n",
                what, wall_s, cpu_s, 100.0 * cpu_s / wall_s, passes, passes / wall_s);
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
    release_all_keys();  // the chase waits at its first key (Space), which nobody presses

    {
        CountingClock clock(game_clock());
        set_game_clock(&clock);
        const auto t0 = steady::now();
        std::thread tapper([&] {
            for (auto next = t0 + std::chrono::milliseconds(100); next < t0 + span;
                 next += std::chrono::milliseconds(100)) {
                std::this_thread::sleep_until(next);
                clock.key_changing();
                set_key_from_backend(KEY_UP, true);
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
                clock.key_changing();
                set_key_from_backend(KEY_UP, false);
            }
            std::this_thread::sleep_until(t0 + span);
            request_game_stop();  // ends the waiting loop at its sleep
        });
        const double c0 = thread_cpu_s();
        try {
            wait_for_chase_keys();
        } catch (const ThreadStopped&) {
        }
        const double c1 = thread_cpu_s();
        const auto t1 = steady::now();
        tapper.join();
        clear_game_stop();
        set_game_clock(nullptr);
        report("chase waiting for a key (sleeps to a key)", seconds(t1 - t0), c1 - c0, clock.passes);
        std::vector<double>& w = clock.wake_ms;
        if (!w.empty()) {
            std::sort(w.begin(), w.end());
            double sum = 0;
            for (double x : w) sum += x;
            std::printf("  %zu key changes (Up tapped every 100 ms): taken %.3f ms after the change on "
                        "average, median %.3f ms, worst %.3f ms\n",
                        w.size(), sum / w.size(), w[w.size() / 2], w.back());
        }
    }
    {
        const auto t0 = steady::now();
        const double c0 = thread_cpu_s();
        long passes = 0;
        while (steady::now() < t0 + span) {
            flujoQte();
            dormir(1);
            ++passes;
        }
        report("replaced: a pass every millisecond", seconds(steady::now() - t0), thread_cpu_s() - c0,
               passes);
    }
    {
        const auto t0 = steady::now();
        const double c0 = thread_cpu_s();
        long passes = 0;
        while (steady::now() < t0 + span) {
            flujoQte();
            ++passes;
        }
        report("replaced: passes back to back", seconds(steady::now() - t0), thread_cpu_s() - c0,
               passes);
    }
    print_machine_load();
    return flujo == 0 ? 0 : 1;  // only a wrong key was pressed, so no step may have fired
}
