// The Win32 key window's map from virtual keys to the key-state array: every key the
// game reads lands on the index the story and the controls read.
#include <gtest/gtest.h>

#include "input/keys.h"
#include "input/virtual_keys.h"

namespace darkwell {
namespace {

TEST(VirtualKeys, TheGamesKeysLandWhereTheGameReadsThem) {
    struct Case {
        unsigned vk;
        // Tells apart keys that share a virtual key: 0x0D is the main Enter without it and index
        // 91, the number pad's Enter, with it.
        bool extended;
        // 0 stands for no index, as for Shift and the unknown 0xFF in the table.
        int scancode;
        const char* what;
    };
    const Case cases[] = {
        {0x25, true, KEY_LEFT, "Left"},         {0x27, true, KEY_RIGHT, "Right"},
        {0x26, true, KEY_UP, "Up"},             {0x28, true, KEY_DOWN, "Down"},
        {0x0D, false, KEY_ENTER, "Enter"},      {0x1B, false, KEY_ESC, "Escape"},
        {0x20, false, KEY_SPACE, "Space"},      {'H', false, KEY_H, "H"},
        {'D', false, KEY_D, "D"},               {'P', false, KEY_P, "P"},
        {'R', false, KEY_R, "R"},               {'O', false, KEY_O, "O"},
        {'C', false, KEY_C, "C"},               {0x70, false, KEY_F1, "F1"},
        {0xBD, false, KEY_MINUS, "Minus"},      {0xBB, false, KEY_EQUALS, "Equals"},
        {0x6D, false, KEY_MINUS_PAD, "pad -"},  {0x6B, false, KEY_PLUS_PAD, "pad +"},
        {0x21, true, KEY_PGUP, "Page Up"},      {0x22, true, KEY_PGDN, "Page Down"},
        {0x0D, true, 91, "the number pad's Enter is not the main one"},
        {0x10, false, 0, "Shift has no index"}, {0xFF, false, 0, "an unknown key"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(scancode_for_virtual_key(c.vk, c.extended), c.scancode) << c.what;
}

// Letters take indices 1 to 26 and digits 27 to 36 without a gap, so the expected index is an
// offset from the first of each run: 'C' gives 1 + 2 = 3, '9' gives 27 + 9 = 36. The loops can
// count through the virtual keys because Win32 gives letters and digits the codes of their ASCII
// characters.
TEST(VirtualKeys, LettersAndDigitsKeepTheirOrder) {
    for (unsigned vk = 'A'; vk <= 'Z'; ++vk)
        EXPECT_EQ(scancode_for_virtual_key(vk, false), 1 + static_cast<int>(vk - 'A'));
    for (unsigned vk = '0'; vk <= '9'; ++vk)
        EXPECT_EQ(scancode_for_virtual_key(vk, false), 27 + static_cast<int>(vk - '0'));
}

}  // namespace
}  // namespace darkwell
