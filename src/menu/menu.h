// The main menu as a state machine: a key press in, what to say and what was chosen
// out. It plays nothing and reads no keys itself (menu_player.h does both), so a
// test drives it with a table of key sequences.
//
//   Up, Down      move one entry; at either end the edge sound, no wrap
//   Home, End     the first or the last entry
//   a letter      the next entry whose name begins with it (round from the top)
//   Enter, Space  choose the entry
//   Escape        quit (the main menu asks nothing)
//
// Each move says the entry, then, after a short pause, its place ("three of seven";
// "three", "of fifteen" in a longer list).
// Every key first cuts short what is being said.
#pragma once

#include <string>
#include <vector>

namespace darkwell::menu {

enum class Choice { none, continue_game, new_game, chase_alone, learn_sounds, settings, how_to_play, quit };

struct Entry {
    Choice choice;
    const char* name;  // the entry's words, whose first letter a key jumps to
    const char* clip;  // the entry spoken
};

// The main menu's entries, in order: Continue first when a saved game exists; Settings
// when the game hands the menu its settings.
std::vector<Entry> main_menu_entries(bool save_exists, bool with_settings = false);

// What one key asks of the player's ears.
struct Reaction {
    bool cut = false;               // stop what is being said
    bool edge = false;              // the edge sound: nothing further that way
    const char* entry = nullptr;    // say this entry...
    const char* place = nullptr;    // ...then, after a short pause, its place
    const char* place_of = nullptr; // ...and in a longer list the place's second half ("of fifteen")
    Choice chosen = Choice::none;   // the player chose this
    bool operator==(const Reaction&) const = default;
};

// "k of n" as a clip, for 1 <= k <= n and 4 <= n <= 8 ("three of seven"); in a longer
// list of up to longest_place entries the number alone ("three"), followed by
// place_of_clip(n) ("of fifteen"). nullptr otherwise.
inline constexpr int longest_place = 24;
const char* place_clip(int k, int n);
// The second half of a place in a list of 9 to longest_place entries; nullptr otherwise.
const char* place_of_clip(int n);

class Menu {
public:
    explicit Menu(std::vector<Entry> entries);

    // The menu opening (or coming back from a submenu): says the current entry.
    Reaction announce() const;
    // One press of `scancode` (input/keys.h).
    Reaction press(int scancode);

    int current() const { return current_; }
    int size() const { return static_cast<int>(entries_.size()); }
    const Entry& entry(int i) const { return entries_[static_cast<std::size_t>(i)]; }

private:
    Reaction move_to(int index) const;

    std::vector<Entry> entries_;
    int current_ = 0;
};

}  // namespace darkwell::menu
