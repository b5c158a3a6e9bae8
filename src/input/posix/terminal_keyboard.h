// Keys from a terminal in raw mode, for machines without a display. A terminal
// reports presses (and auto-repeats) but never releases, so a key counts as held
// from its byte until a little after the last repeat of it.
//
// The player gets the terminal's settings back however the game ends: the exit's
// clean-up, a crash or an exit cut short (platform/last_resort.h). A
// terminal that hangs up (the connection dropped) lets go of every key and ends the
// game as SIGHUP does.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

struct termios;

namespace darkwell {

// Puts standard input in raw mode and starts the thread that reads its keys.
// false: standard input is not a terminal.
bool start_terminal_keyboard();
// Stops the reader and gives the terminal its settings back (the exit's clean-up).
void stop_terminal_keyboard();

// Gives terminal `fd` the settings `saved` back and drops the input still queued on
// it, so that keys held through the game's end do not reach the shell.
// Async-signal-safe (a crash's handler calls it).
void restore_terminal(int fd, const termios& saved);

// Turns terminal input bytes into key presses. Pure and clock-free, so tests can
// feed it bytes and times directly.
class TerminalKeyDecoder {
public:
    // How long a key stays held after its first byte (covers the terminal's
    // auto-repeat delay) and after each repeat.
    static constexpr std::int64_t kFirstHoldMs = 500;
    static constexpr std::int64_t kRepeatHoldMs = 120;
    // A lone ESC (not followed by the rest of a sequence within this time) is Escape.
    // As long as terminal programs wait: an arrow's bytes may come apart on a slow
    // remote link, and its first byte alone would quit the game.
    static constexpr std::int64_t kEscapeWaitMs = 200;

    // Feeds bytes read at `now_ms`.
    void feed(std::string_view bytes, std::int64_t now_ms);
    // Settles a pending lone ESC and releases keys whose hold has run out; then
    // writes every key's state into key[]. Returns true when Ctrl+C was typed.
    bool update(std::int64_t now_ms);

    bool held(int scancode) const { return until_[scancode] > 0; }
    // When update() next has something to do with no new bytes (a lone ESC to
    // settle, a hold to run out); -1 when nothing is due, so the reader can sleep
    // until input comes.
    std::int64_t next_deadline() const;

private:
    void press(int scancode, std::int64_t now_ms);

    std::int64_t until_[128] = {};
    std::string pending_;           // an escape sequence not yet complete
    std::int64_t pending_since_ = 0;
    bool interrupt_ = false;
};

}  // namespace darkwell
