// Which keys the game's hook keeps from JAWS: the game's own keys go to its window
// alone; JAWS keeps its modifiers, Ctrl and Shift, and whole commands typed with its
// Insert or Caps Lock held.
#include <gtest/gtest.h>

#include <vector>

#include "input/jaws_keys.h"

namespace darkwell {
namespace {

struct Event {
    unsigned vk;
    bool down;
    bool kept;  // the game's window takes it, JAWS never sees it
};

TEST(JawsKeys, TheGamesKeysAreKeptAndJawsKeepsItsOwn) {
    struct Case {
        const char* what;
        std::vector<Event> events;
    };
    const Case cases[] = {
        {"the arrows, Enter, Escape, Space and letters go to the game",
         {{0x25, true, true}, {0x25, false, true}, {0x26, true, true}, {0x27, true, true},
          {0x28, true, true}, {0x0D, true, true}, {0x1B, true, true}, {0x20, true, true},
          {'H', true, true}, {'R', true, true}, {0x70, true, true}, {0x22, true, true}}},
        {"JAWS's modifiers, Num Lock, Ctrl and Shift in both forms go on to JAWS",
         {{0x2D, true, false}, {0x2D, false, false}, {0x14, true, false}, {0x14, false, false},
          {0x90, true, false}, {0x10, true, false}, {0xA0, true, false}, {0xA1, true, false},
          {0x11, true, false}, {0xA2, true, false}, {0xA3, false, false}}},
        {"a key typed with Insert held is JAWS's command; after Insert, the game's again",
         {{0x2D, true, false}, {0x26, true, false}, {0x26, false, false}, {0x2D, false, false},
          {0x26, true, true}, {0x26, false, true}}},
        {"the same with Caps Lock held",
         {{0x14, true, false}, {'T', true, false}, {0x14, false, false}, {'T', true, true}}},
        {"Insert held through another key's auto-repeat still holds",
         {{0x2D, true, false}, {0x2D, true, false}, {0x27, true, false}, {0x2D, false, false},
          {0x27, true, true}}},
        {"Ctrl does not make a command of the next key: Ctrl alone silences JAWS",
         {{0x11, true, false}, {0x11, false, false}, {0x25, true, true}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        JawsKeyFilter filter;
        for (std::size_t i = 0; i < c.events.size(); ++i) {
            const Event& e = c.events[i];
            EXPECT_EQ(filter.keeps(e.vk, e.down), e.kept) << "event " << i << ": key 0x" << std::hex << e.vk;
        }
    }
}

}  // namespace
}  // namespace darkwell
