// The exit's own races and bounds, each in a child process (a death test) since the
// exit ends the process: a thread that asks for the exit while another thread is
// already ending the game, a clean-up step that hangs, and a second exit signal.
#include <signal.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>

#include "core/exit.h"
#include "core/game_threads.h"
#include "platform/last_resort.h"
#include "input/signals.h"

namespace darkwell {
namespace {

using namespace std::chrono_literals;

// Whether thread `tid` of this process sleeps (in a wait of its own, not running).
bool sleeping(pid_t tid) {
    std::ifstream stat("/proc/self/task/" + std::to_string(tid) + "/stat");
    std::string line;
    std::getline(stat, line);
    const auto close = line.rfind(')');
    return close != std::string::npos && close + 2 < line.size() && line[close + 2] == 'S';
}

// A last-resort step that shows on stderr that it ran.
void say_last_resort() {
    const char line[] = "last resort\n";
    [[maybe_unused]] const ssize_t written = ::write(STDERR_FILENO, line, sizeof line - 1);
}

// The main loop sees Escape just as another thread (Ctrl+C's, the chase's last
// terminar) is ending the game: the main thread's own terminar, after its game body
// has returned, waits for that end instead of throwing where nothing catches.
TEST(ExitDeathTest, TheMainThreadEndingAsAnotherThreadEndsTheGameWaitsForThatEnd) {
    GTEST_FLAG_SET(death_test_style, "fast");
    EXPECT_EXIT(
        {
            set_exit_hook(nullptr);
            set_exit_time_limit(60s);
            static const pid_t main_thread = ::getpid();  // the child's only thread so far
            static std::atomic<bool> cleaning{false};
            on_exit_cleanup(ExitPhase::sound, [] {
                cleaning = true;
                // Until the main thread has reached its own exit and waits there.
                for (int i = 0; i < 1000 && !sleeping(main_thread); ++i) std::this_thread::sleep_for(10ms);
            });
            run_as_game_thread([] {});  // the main loop saw Escape and returned
            std::thread([] { terminar(7); }).detach();
            while (!cleaning) std::this_thread::yield();
            terminar(0);
        },
        testing::ExitedWithCode(7), "");
}

// A clean-up step that never ends (a sound server that never answers the device's
// close): once the exit's time is up the last-resort steps run (the terminal given
// back) and the process ends with the exit's status.
TEST(ExitDeathTest, AnExitWhoseCleanUpHangsEndsAtItsTimeLimit) {
    GTEST_FLAG_SET(death_test_style, "fast");
    EXPECT_EXIT(
        {
            set_exit_hook(nullptr);
            set_exit_time_limit(300ms);
            on_last_resort(say_last_resort);
            on_exit_cleanup(ExitPhase::sound, [] {
                for (;;) ::pause();
            });
            terminar(3);
        },
        testing::ExitedWithCode(3), "did not finish closing within 0.3 s; ending it now.*last resort");
}

// Says on stderr that a clean-up step ran, as `name`.
void say(const char* name) {
    const std::string line = std::string(name) + "\n";
    [[maybe_unused]] const ssize_t written = ::write(STDERR_FILENO, line.data(), line.size());
}

// The phases run in their stated order whatever order start-up registered them in
// (the sound device opens before the story begins, the keys before the settings
// saver starts); within a phase the latest registered runs first.
TEST(ExitDeathTest, TheCleanUpRunsPhaseByPhaseNotInTheOrderOfRegistration) {
    GTEST_FLAG_SET(death_test_style, "fast");
    EXPECT_EXIT(
        {
            set_exit_hook(nullptr);
            set_exit_time_limit(60s);
            on_exit_cleanup(ExitPhase::sound, [] { say("sound"); });
            on_exit_cleanup(ExitPhase::keyboard, [] { say("keyboard"); });
            on_exit_cleanup(ExitPhase::save_story, [] { say("story saved"); });
            on_exit_cleanup(ExitPhase::save_settings, [] { say("settings saved"); });
            on_exit_cleanup(ExitPhase::save_story, [] { say("story saved, registered later"); });
            terminar(0);
        },
        testing::ExitedWithCode(0),
        "story saved, registered later\nstory saved\nsettings saved\nkeyboard\nsound\n");
}

// The game started without the menu registers its save before the sound device's
// close; the device then never finishes closing (a stalled sound server): the save
// has been written before the exit is cut short at its time limit.
TEST(ExitDeathTest, TheSaveIsWrittenBeforeACleanUpThatHangs) {
    GTEST_FLAG_SET(death_test_style, "fast");
    EXPECT_EXIT(
        {
            set_exit_hook(nullptr);
            set_exit_time_limit(300ms);
            on_exit_cleanup(ExitPhase::save_story, [] { say("story saved"); });
            on_exit_cleanup(ExitPhase::sound, [] {
                for (;;) ::pause();
            });
            on_exit_cleanup(ExitPhase::save_settings, [] { say("settings saved"); });
            terminar(0);
        },
        testing::ExitedWithCode(0), "story saved\nsettings saved\n.*did not finish closing within 0.3 s");
}

// The same hang ended by the player: a second exit signal ends it at once, by that
// signal, with the last-resort steps run.
TEST(ExitDeathTest, ASecondExitSignalEndsAHangingExitAtOnce) {
    GTEST_FLAG_SET(death_test_style, "fast");
    EXPECT_EXIT(
        {
            set_exit_hook(nullptr);
            set_exit_time_limit(600s);  // only the signal can end it
            on_last_resort(say_last_resort);
            static std::atomic<bool> hanging{false};
            on_exit_cleanup(ExitPhase::sound, [] {
                hanging = true;
                for (;;) ::pause();
            });
            block_exit_signals();
            start_signal_thread();
            ::kill(::getpid(), SIGTERM);
            while (!hanging) std::this_thread::yield();
            ::kill(::getpid(), SIGINT);
            for (;;) ::pause();
        },
        testing::KilledBySignal(SIGINT), "stopped by a signal.*stopped at once by Ctrl\\+C.*last resort");
}

}  // namespace
}  // namespace darkwell
