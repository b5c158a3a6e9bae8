// The terminal keyboard: bytes in, held keys out, with a hold that outlasts the
// terminal's auto-repeat delay and ends shortly after the last repeat.
#include <gtest/gtest.h>

#include "input/keys.h"
#include "input/terminal_keyboard.h"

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
    d.feed("\x1b[1;5A\x1b[15~x", 0);  // Ctrl+Up, F5, an unused letter
    EXPECT_FALSE(d.update(100));
    for (int k = 1; k < KEY_COUNT; ++k) EXPECT_FALSE(d.held(k)) << k;
    d.feed("\x03", 200);
    EXPECT_TRUE(d.update(201));
    EXPECT_FALSE(d.update(202)) << "reported once";
}

}  // namespace
}  // namespace darkwell
