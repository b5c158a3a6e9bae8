#include "input/posix/terminal_keyboard.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <mutex>
#include <thread>

#include "core/game_threads.h"
#include "platform/last_resort.h"
#include "input/keys.h"

namespace darkwell {

void TerminalKeyDecoder::press(int scancode, std::int64_t now_ms) {
    const bool repeat = until_[scancode] > 0;
    until_[scancode] = now_ms + (repeat ? kRepeatHoldMs : kFirstHoldMs);
}

void TerminalKeyDecoder::feed(std::string_view bytes, std::int64_t now_ms) {
    for (char c : bytes) {
        if (!pending_.empty()) {
            pending_ += c;
            // ESC [ X or ESC O X: arrows in normal and application cursor modes.
            if (pending_.size() == 2 && (c == '[' || c == 'O')) continue;
            if (pending_.size() == 3) {
                switch (c) {
                    case 'A': press(KEY_UP, now_ms); break;
                    case 'B': press(KEY_DOWN, now_ms); break;
                    case 'C': press(KEY_RIGHT, now_ms); break;
                    case 'D': press(KEY_LEFT, now_ms); break;
                    case 'H': press(KEY_HOME, now_ms); break;
                    case 'F': press(KEY_END, now_ms); break;
                    case 'P':
                        if (pending_[1] == 'O') press(KEY_F1, now_ms);  // ESC O P (xterm)
                        break;
                    default:
                        // Other sequences (function keys...) end at a letter or '~'.
                        if (!((c >= 'A' && c <= 'Z') || c == '~' || (c >= 'a' && c <= 'z'))) continue;
                }
                pending_.clear();
                continue;
            }
            if (pending_.size() == 2) {
                // ESC followed by an ordinary byte: an Escape, then that byte.
                pending_.clear();
                press(KEY_ESC, now_ms);
                feed(std::string_view(&c, 1), now_ms);
                continue;
            }
            if ((c >= 'A' && c <= 'Z') || c == '~' || (c >= 'a' && c <= 'z') || pending_.size() > 8) {
                if (pending_ == "\x1b[5~") press(KEY_PGUP, now_ms);
                if (pending_ == "\x1b[6~") press(KEY_PGDN, now_ms);
                if (pending_ == "\x1b[1~" || pending_ == "\x1b[7~") press(KEY_HOME, now_ms);
                if (pending_ == "\x1b[4~" || pending_ == "\x1b[8~") press(KEY_END, now_ms);
                if (pending_ == "\x1b[11~" || pending_ == "\x1b[[A") press(KEY_F1, now_ms);  // rxvt, Linux console
                pending_.clear();
            }
            continue;
        }
        switch (c) {
            case '\x1b':
                pending_.assign(1, '\x1b');
                pending_since_ = now_ms;
                break;
            case '\r':
            case '\n': press(KEY_ENTER, now_ms); break;
            case ' ': press(KEY_SPACE, now_ms); break;
            case 'd':
            case 'D': press(KEY_D, now_ms); break;
            case 'h':
            case 'H': press(KEY_H, now_ms); break;
            // The player's own keys (repeat, pause, orientation, compass, volume).
            case 'r':
            case 'R': press(KEY_R, now_ms); break;
            case 'p':
            case 'P': press(KEY_P, now_ms); break;
            case 'o':
            case 'O': press(KEY_O, now_ms); break;
            case 'c':
            case 'C': press(KEY_C, now_ms); break;
            case '-': press(KEY_MINUS, now_ms); break;
            case ',': press(KEY_COMMA, now_ms); break;
            case '.': press(KEY_STOP, now_ms); break;
            case '=':
            case '+': press(KEY_EQUALS, now_ms); break;  // '+' is Shift and the same key
            case '\x03': interrupt_ = true; break;
            default:
                // Every other letter, for the menus' jumps.
                if (c >= 'a' && c <= 'z') press(KEY_A + (c - 'a'), now_ms);
                if (c >= 'A' && c <= 'Z') press(KEY_A + (c - 'A'), now_ms);
                break;
        }
    }
}

bool TerminalKeyDecoder::update(std::int64_t now_ms) {
    if (pending_.size() == 1 && now_ms - pending_since_ >= kEscapeWaitMs) {
        pending_.clear();
        press(KEY_ESC, now_ms);
    }
    for (int k = 1; k < 128; ++k) {
        if (until_[k] > 0 && now_ms >= until_[k]) until_[k] = 0;
        set_key_from_backend(k, until_[k] > 0);
    }
    const bool interrupted = interrupt_;
    interrupt_ = false;
    return interrupted;
}

std::int64_t TerminalKeyDecoder::next_deadline() const {
    std::int64_t next = pending_.size() == 1 ? pending_since_ + kEscapeWaitMs : -1;
    for (std::int64_t until : until_)
        if (until > 0 && (next < 0 || until < next)) next = until;
    return next;
}

void restore_terminal(int fd, const termios& saved) {
    tcsetattr(fd, TCSANOW, &saved);
    tcflush(fd, TCIFLUSH);
}

namespace {

std::atomic<bool> terminal_running{false};
std::atomic<bool> terminal_stop{false};
std::thread reader;
// The reader sleeps in poll() until input or its decoder's next deadline; a byte
// written here wakes it to stop.
int stop_pipe[2] = {-1, -1};

// The player's settings, to give back on every way out: the exit's clean-up, and a
// crash (a fatal signal or an uncaught exception), whose handler may only read them.
termios saved_termios;
std::atomic<bool> terminal_saved{false};
static_assert(std::atomic<bool>::is_always_lock_free, "read from a signal handler");

// Async-signal-safe: restore_terminal is, and nothing else is called.
void give_terminal_back() {
    if (terminal_saved.load(std::memory_order_acquire)) restore_terminal(STDIN_FILENO, saved_termios);
}

std::int64_t steady_ms() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

// Whether the terminal has gone (the player's connection dropped, the window
// closed): a hang-up or an error, or a read that finds the end of input. poll then
// reports input forever, and a loop that only reads would spin.
bool terminal_gone(const pollfd& p, char* buf, std::size_t size, ssize_t& n) {
    n = 0;
    if (p.revents & (POLLHUP | POLLERR | POLLNVAL)) return true;
    if (!(p.revents & POLLIN)) return false;
    n = read(STDIN_FILENO, buf, size);
    if (n > 0) return false;
    return n == 0 || (errno != EINTR && errno != EAGAIN);
}

void read_keys() {
    name_this_thread("dw-terminal");
    TerminalKeyDecoder decoder;
    char buf[64];
    while (!terminal_stop.load(std::memory_order_relaxed)) {
        pollfd fds[2] = {{STDIN_FILENO, POLLIN, 0}, {stop_pipe[0], POLLIN, 0}};
        const pollfd& p = fds[0];
        const std::int64_t due = decoder.next_deadline();
        const int timeout = due < 0 ? -1 : static_cast<int>(std::max<std::int64_t>(0, due - steady_ms()));
        const int ready = poll(fds, 2, timeout);
        if (fds[1].revents != 0) break;  // asked to stop
        const std::int64_t now = steady_ms();
        ssize_t n = 0;
        if (ready > 0 && terminal_gone(p, buf, sizeof buf, n)) {
            // Nobody can let go of a key any more: every key is let go now, and the
            // game ends as on a hang-up signal (which a terminal that is not the
            // game's controlling one never sends).
            for (int k = 1; k < KEY_COUNT; ++k) set_key_from_backend(k, false);
            kill(getpid(), SIGHUP);
            return;
        }
        if (n > 0) decoder.feed(std::string_view(buf, static_cast<size_t>(n)), now);
        // With ISIG off, Ctrl+C arrives as a byte: end the game as the signal would.
        if (decoder.update(now)) kill(getpid(), SIGINT);
    }
}

}  // namespace

bool start_terminal_keyboard() {
    if (!isatty(STDIN_FILENO) || tcgetattr(STDIN_FILENO, &saved_termios) != 0) return false;
    terminal_saved.store(true, std::memory_order_release);
    on_last_resort(give_terminal_back);  // a crash, an exit cut short
    termios raw = saved_termios;
    // No line editing, no echo, Ctrl+C read as a byte; output processing stays on so
    // the game's lines still end where they should.
    raw.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO | ISIG | IEXTEN);
    raw.c_iflag &= ~static_cast<tcflag_t>(IXON | ICRNL);
    raw.c_cc[VMIN] = 0;
    raw.c_cc[VTIME] = 0;
    if (tcsetattr(STDIN_FILENO, TCSANOW, &raw) != 0) return false;
    if (stop_pipe[0] < 0 && pipe2(stop_pipe, O_CLOEXEC | O_NONBLOCK) != 0) {
        tcsetattr(STDIN_FILENO, TCSANOW, &saved_termios);
        return false;
    }
    char stale[16];
    while (read(stop_pipe[0], stale, sizeof stale) > 0) {
    }  // a stop of an earlier reader
    terminal_running = true;
    terminal_stop = false;
    reader = std::thread(read_keys);
    return true;
}

void stop_terminal_keyboard() {
    if (!terminal_running.exchange(false)) return;
    terminal_stop = true;
    const char wake = 1;
    [[maybe_unused]] const ssize_t written = write(stop_pipe[1], &wake, 1);
    if (reader.joinable()) {
        if (reader.get_id() == std::this_thread::get_id())
            reader.detach();
        else
            reader.join();
    }
    give_terminal_back();
}

}  // namespace darkwell
