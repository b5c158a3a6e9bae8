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
