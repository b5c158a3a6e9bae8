// The terminal keyboard: bytes in, held keys out, with a hold that outlasts the
// terminal's auto-repeat delay and ends shortly after the last repeat; and the
// player's terminal settings given back however the game ends.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <iterator>
#include <stdexcept>
#include <thread>

#include "core/exit.h"
#include "core/game_threads.h"
#include "core/options.h"
#include "input/keyboard_backend.h"
#include "input/keys.h"
#include "input/posix/terminal_keyboard.h"

namespace darkwell {
namespace {

using D = TerminalKeyDecoder;

struct BytesCase {
    const char* bytes;
    int key;
};

TEST(TerminalKeys, EachKeyTheGameReadsHasItsBytes) {
    const BytesCase cases[] = {
        {"\x1b[A", KEY_UP},  {"\x1b[B", KEY_DOWN}, {"\x1b[C", KEY_RIGHT}, {"\x1b[D", KEY_LEFT},
        {"\x1bOA", KEY_UP},  {"\r", KEY_ENTER},    {"\n", KEY_ENTER},     {" ", KEY_SPACE},
        {"d", KEY_D},        {"H", KEY_H},
        // The player's own keys; F1 as xterm, rxvt and the Linux console send it.
        {"r", KEY_R},        {"R", KEY_R},         {"p", KEY_P},          {"P", KEY_P},
        {"o", KEY_O},        {"C", KEY_C},         {"-", KEY_MINUS},      {"=", KEY_EQUALS},
        {"+", KEY_EQUALS},   {"\x1bOP", KEY_F1},   {"\x1b[11~", KEY_F1},  {"\x1b[[A", KEY_F1},
        {"\x1b[5~", KEY_PGUP}, {"\x1b[6~", KEY_PGDN},
        // The history and the speech switch.
        {",", KEY_COMMA},    {".", KEY_STOP},      {"v", KEY_V},          {"V", KEY_V},
        // The menus' keys: every letter jumps, Home and End as terminals send them.
        {"q", KEY_A + 16},   {"N", KEY_A + 13},    {"\x1b[H", KEY_HOME}, {"\x1bOF", KEY_END},
        {"\x1b[1~", KEY_HOME}, {"\x1b[4~", KEY_END},
    };
    for (const BytesCase& c : cases) {
        D d;
        d.feed(c.bytes, 0);
        d.update(1);
        EXPECT_NE(key[c.key], 0) << "bytes " << c.bytes + (c.bytes[0] == '\x1b');
        for (int k = 1; k < KEY_COUNT; ++k) {
            if (k != c.key) {
                EXPECT_EQ(key[k], 0) << k;
            }
        }
    }
    release_all_keys();
}

TEST(TerminalKeys, AKeyStaysHeldThroughItsRepeatsAndIsReleasedAfterTheLast) {
    D d;
    d.feed("\x1b[A", 0);
    EXPECT_FALSE(d.update(D::kFirstHoldMs - 1));
    EXPECT_TRUE(d.held(KEY_UP));
    // Repeats arrive every 40 ms from the repeat delay on.
    for (int t = 450; t <= 850; t += 40) {
        d.feed("\x1b[A", t);
        d.update(t + 1);
        EXPECT_TRUE(d.held(KEY_UP)) << t;
    }
    d.update(850 + D::kRepeatHoldMs - 1);
    EXPECT_TRUE(d.held(KEY_UP));
    d.update(850 + D::kRepeatHoldMs);
    EXPECT_FALSE(d.held(KEY_UP));
    EXPECT_EQ(key[KEY_UP], 0);
}

TEST(TerminalKeys, LoneEscapeIsEscapeOnceNoSequenceFollows) {
    D d;
    d.feed("\x1b", 0);
    d.update(D::kEscapeWaitMs - 1);
    EXPECT_FALSE(d.held(KEY_ESC));
    d.update(D::kEscapeWaitMs);
    EXPECT_TRUE(d.held(KEY_ESC));

    D e;  // ESC then an ordinary key: both
    e.feed("\x1b" "d", 0);
    e.update(1);
    EXPECT_TRUE(e.held(KEY_ESC));
    EXPECT_TRUE(e.held(KEY_D));

    D f;  // a sequence split across reads is still one arrow
    f.feed("\x1b[", 0);
    f.feed("D", 5);
    f.update(50);
    EXPECT_TRUE(f.held(KEY_LEFT));
    EXPECT_FALSE(f.held(KEY_ESC));
    release_all_keys();
}

// An arrow whose bytes come apart on a slow link (the reader wakes between them, at
// the ESC's deadline so far) is still the arrow, never an Escape that quits.
TEST(TerminalKeys, AnArrowSplitAfterItsEscapeIsStillTheArrow) {
    for (const std::int64_t gap : {80, 120, 150}) {
        D d;
        d.feed("\x1b", 0);
        d.update(gap);
        EXPECT_FALSE(d.held(KEY_ESC)) << gap << " ms";
        d.feed("[C", gap);
        d.update(gap + 1);
        EXPECT_TRUE(d.held(KEY_RIGHT)) << gap << " ms";
        d.update(gap + D::kEscapeWaitMs);
        EXPECT_FALSE(d.held(KEY_ESC)) << gap << " ms";
    }
    EXPECT_GE(D::kEscapeWaitMs, 150) << "as long as terminal programs wait";
    release_all_keys();
}

// The reader sleeps until the decoder's next deadline: the earliest of a lone ESC to
// settle and a hold to run out, and none once every key is let go.
TEST(TerminalKeys, TheNextDeadlineIsTheEarliestThingDue) {
    D d;
    EXPECT_EQ(d.next_deadline(), -1) << "nothing held, nothing pending";
    d.feed("d", 100);
    EXPECT_EQ(d.next_deadline(), 100 + D::kFirstHoldMs);
    d.feed("\x1b", 200);
    EXPECT_EQ(d.next_deadline(), 200 + D::kEscapeWaitMs);
    d.update(200 + D::kEscapeWaitMs);  // the lone ESC settles: Escape held
    EXPECT_EQ(d.next_deadline(), 100 + D::kFirstHoldMs);
    d.feed("d", 400);  // a repeat: held a little longer, from now
    EXPECT_EQ(d.next_deadline(), 400 + D::kRepeatHoldMs);
    d.update(2000);
    EXPECT_EQ(d.next_deadline(), -1) << "every key let go";
    release_all_keys();
}

// The player's keys act once per press: a key held through the terminal's repeats is
// one press; let go and pressed again, a second. So is a key in the window, which
// reports every change through the same call.
TEST(TerminalKeys, APressIsQueuedOnceThroughItsRepeats) {
    release_all_keys();
    int scancode = 0;
    D d;
    d.feed("r", 0);
    d.update(1);
    for (int t = 450; t <= 690; t += 40) {  // auto-repeats
        d.feed("r", t);
        d.update(t + 1);
    }
    ASSERT_TRUE(pop_key_press(scancode));
    EXPECT_EQ(scancode, KEY_R);
    EXPECT_FALSE(pop_key_press(scancode)) << "repeats are no new presses";
    d.update(690 + D::kRepeatHoldMs);  // released
    d.feed("\x1bOP", 1000);
    d.update(1001);
    ASSERT_TRUE(pop_key_press(scancode));
    EXPECT_EQ(scancode, KEY_F1);
    d.feed("r", 2000);
    d.update(2001);
    ASSERT_TRUE(pop_key_press(scancode));
    EXPECT_EQ(scancode, KEY_R);

    // The window backend: the same key reported down again before its release.
    d.update(5000);  // every terminal key released
    set_key_from_backend(KEY_F1, true);
    set_key_from_backend(KEY_F1, true);
    set_key_from_backend(KEY_F1, false);
    set_key_from_backend(KEY_F1, true);
    for (int expected : {KEY_F1, KEY_F1}) {
        ASSERT_TRUE(pop_key_press(scancode));
        EXPECT_EQ(scancode, expected);
    }
    EXPECT_FALSE(pop_key_press(scancode));
    release_all_keys();
}

TEST(TerminalKeys, OtherSequencesAndCtrlC) {
    D d;
    d.feed("\x1b[1;5A\x1b[15~`", 0);  // Ctrl+Up, F5, an unused sign
    EXPECT_FALSE(d.update(100));
    for (int k = 1; k < KEY_COUNT; ++k) EXPECT_FALSE(d.held(k)) << k;
    d.feed("\x03", 200);
    EXPECT_TRUE(d.update(201));
    EXPECT_FALSE(d.update(202)) << "reported once";
}

// A pseudo-terminal standing in for the player's: the game reads its slave side as
// standard input, the test keeps the master side open.
struct PlayerTerminal {
    PlayerTerminal() {
        master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
        EXPECT_GE(master, 0);
        EXPECT_EQ(::grantpt(master), 0);
        EXPECT_EQ(::unlockpt(master), 0);
        char name[128] = {};
        EXPECT_EQ(::ptsname_r(master, name, sizeof name), 0);
        slave = ::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
        EXPECT_GE(slave, 0);
    }
    ~PlayerTerminal() {
        ::close(slave);
        ::close(master);
    }
    termios settings() const {
        termios t{};
        EXPECT_EQ(::tcgetattr(slave, &t), 0);
        return t;
    }
    int master = -1;
    int slave = -1;
};

bool same_settings(const termios& a, const termios& b) {
    return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag &&
           a.c_lflag == b.c_lflag && std::equal(std::begin(a.c_cc), std::end(a.c_cc), std::begin(b.c_cc));
}

// Recurses until the calling thread's stack runs out.
volatile int never = -1;
__attribute__((noinline)) int deeper(int n) {
    volatile char frame[1024];
    frame[0] = static_cast<char>(n);
    if (n == never) return 0;
    return deeper(n + 1) + frame[0];
}

// Every way a crash can end the game gives the player's terminal back as it was:
// the keyboard has switched it to raw mode, then the process dies (in a child, so
// that the test survives it). A stack overflow leaves no room on the thread's own
// stack for the handler: it runs on the thread's alternate one.
TEST(TerminalKeysDeathTest, ACrashGivesTheTerminalBack) {
    struct Case {
        const char* what;
        int signal;           // what the process dies of
        const char* message;  // on its standard error
        void (*crash)();
    };
    const Case cases[] = {
        {"uncaught exception on a game thread", SIGABRT, "terminate called after throwing",
         [] { std::thread([] { throw std::runtime_error("lost"); }).join(); }},
        {"abort", SIGABRT, "", [] { std::abort(); }},
        {"SIGSEGV", SIGSEGV, "", [] { ::kill(::getpid(), SIGSEGV); }},
        {"SIGBUS", SIGBUS, "", [] { ::kill(::getpid(), SIGBUS); }},
        {"SIGFPE", SIGFPE, "", [] { ::kill(::getpid(), SIGFPE); }},
        {"SIGILL", SIGILL, "", [] { ::kill(::getpid(), SIGILL); }},
        {"SIGTRAP", SIGTRAP, "", [] { ::kill(::getpid(), SIGTRAP); }},
        {"SIGSYS", SIGSYS, "", [] { ::kill(::getpid(), SIGSYS); }},
        {"SIGXCPU", SIGXCPU, "", [] { ::kill(::getpid(), SIGXCPU); }},
        {"SIGXFSZ", SIGXFSZ, "", [] { ::kill(::getpid(), SIGXFSZ); }},
        {"SIGUSR1, whose default action ends the process", SIGUSR1, "", [] { ::kill(::getpid(), SIGUSR1); }},
        {"stack overflow on the main thread", SIGSEGV, "", [] { run_as_game_thread([] { deeper(0); }); }},
        {"stack overflow on a game thread", SIGSEGV, "",
         [] {
             start_game_thread("dw-deep", [] { deeper(0); });
             for (;;) ::pause();
         }},
    };
    GTEST_FLAG_SET(death_test_style, "fast");  // the child must share this terminal
    for (const Case& c : cases) {
        PlayerTerminal terminal;
        const termios before = terminal.settings();
        EXPECT_EXIT(
            {
                ::dup2(terminal.slave, STDIN_FILENO);
                if (!start_terminal_keyboard()) std::_Exit(2);
                termios raw{};
                ::tcgetattr(STDIN_FILENO, &raw);
                if (raw.c_lflag & (ICANON | ECHO)) std::_Exit(3);  // it never went raw
                c.crash();
                std::_Exit(4);
            },
            testing::KilledBySignal(c.signal), c.message)
            << c.what;
        EXPECT_TRUE(same_settings(terminal.settings(), before)) << c.what << ": the terminal was left raw";
    }
}

// Keys typed as the game gives the terminal back (Enter held through the closing
// scene) are dropped with the raw mode, never read by the shell after the game.
TEST(TerminalKeys, GivingTheTerminalBackDropsTheKeysStillQueued) {
    PlayerTerminal terminal;
    const termios before = terminal.settings();
    termios raw = before;
    ::cfmakeraw(&raw);
    ASSERT_EQ(::tcsetattr(terminal.slave, TCSANOW, &raw), 0);
    ASSERT_EQ(::write(terminal.master, "\r\r\rls\r", 6), 6);
    // The bytes reach the terminal's input queue (the line discipline takes them over).
    pollfd p{terminal.slave, POLLIN, 0};
    ASSERT_EQ(::poll(&p, 1, 5000), 1);
    restore_terminal(terminal.slave, before);
    EXPECT_TRUE(same_settings(terminal.settings(), before));
    const int flags = ::fcntl(terminal.slave, F_GETFL);
    ASSERT_EQ(::fcntl(terminal.slave, F_SETFL, flags | O_NONBLOCK), 0);
    char left[16];
    EXPECT_EQ(::read(terminal.slave, left, sizeof left), -1) << "a key reached the shell";
    EXPECT_EQ(errno, EAGAIN);
}

// Ctrl+C in the middle of start-up: the exit's clean-up has already run when the
// keyboard comes up and registers its own (the terminal's restore). That step runs
// at once, instead of never, and the terminal is not left raw.
TEST(TerminalKeysDeathTest, AKeyboardStartedAfterTheExitCleanUpGivesTheTerminalBackAtOnce) {
    GTEST_FLAG_SET(death_test_style, "fast");
    PlayerTerminal terminal;
    const termios before = terminal.settings();
    EXPECT_EXIT(
        {
            ::dup2(terminal.slave, STDIN_FILENO);
            run_exit_cleanup();  // the exit got there first
            if (!start_keyboard(KeyboardChoice::terminal)) std::_Exit(2);
            std::_Exit(0);  // as the exit's last step does
        },
        testing::ExitedWithCode(0), "");
    EXPECT_TRUE(same_settings(terminal.settings(), before)) << "the terminal was left raw";
}

}  // namespace
}  // namespace darkwell
