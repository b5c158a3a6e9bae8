// F1's list of keys: one short line a key (the key and what it does), stepped
// through with Up and Down, each line followed by its place as the menus say places.
// A state machine like menu.h's: a press in, what to say out; it plays nothing.
//
// Which keys the list names depends on where the player is: the menus' keys in a
// menu, the play keys in play, the chase's keys in the chase. Only keys that work there.
#pragma once

#include <vector>

#include "menu/menu.h"

namespace darkwell::menu {

enum class KeyPhase { menu, play, chase };

// The lines' clips for `phase`, in order: F1's own line first (how to step and close).
const std::vector<const char*>& key_lines(KeyPhase phase);

struct KeyListReaction {
    Reaction said;          // cut, edge, the line and its place
    bool closed = false;    // the list is closed
    int pass_on = 0;        // the key that closed it, for the caller to act on (0: none)
};

class KeyList {
public:
    explicit KeyList(KeyPhase phase);

    // The list opening: its first line.
    Reaction announce() const;
    // Up and Down step (the edge sound at either end); Escape and F1 close it; any other
    // key closes it and is handed back (`pass_on`) for the caller to act on or drop.
    KeyListReaction press(int scancode);

    int current() const { return current_; }
    int size() const { return static_cast<int>(lines_.size()); }

private:
    Reaction say(int index) const;

    const std::vector<const char*>& lines_;
    int current_ = 0;
};

}  // namespace darkwell::menu
