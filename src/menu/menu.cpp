/*
 * Turns key presses into Reaction values that tell a caller what to cut, say or act on; no sound
 * is started here. Menu keeps one piece of changing state, the index of the current entry, and
 * press() updates it before move_to() builds the words for the new position. The spoken place
 * comes from place_clip() and place_of_clip(), which together cover lists of 4 to 24 entries.
 */
#include "menu/menu.h"

#include <cctype>

#include "clip_table.h"
#include "input/keys.h"

namespace darkwell::menu {

// The list has five entries, or up to seven with both optional ones, so an entry's index shifts
// between calls; callers act on its Choice instead.
std::vector<Entry> main_menu_entries(bool save_exists, bool with_settings) {
    std::vector<Entry> e;
    if (save_exists) e.push_back({Choice::continue_game, "Continue", clip::menu_continue});
    e.push_back({Choice::new_game, "New game", clip::menu_new_game});
    e.push_back({Choice::chase_alone, "Chase alone", clip::menu_chase_alone});
    e.push_back({Choice::learn_sounds, "Learn the sounds", clip::menu_learn_sounds});
    if (with_settings) e.push_back({Choice::settings, "Settings", clip::menu_settings});
    e.push_back({Choice::how_to_play, "How to play", clip::menu_how_to_play});
    e.push_back({Choice::quit, "Quit", clip::menu_quit});
    return e;
}

const char* place_clip(int k, int n) {
    static const char* const four[] = {clip::menu_place_1_of_4, clip::menu_place_2_of_4,
                                       clip::menu_place_3_of_4, clip::menu_place_4_of_4};
    static const char* const five[] = {clip::menu_place_1_of_5, clip::menu_place_2_of_5,
                                       clip::menu_place_3_of_5, clip::menu_place_4_of_5,
                                       clip::menu_place_5_of_5};
    static const char* const six[] = {clip::menu_place_1_of_6, clip::menu_place_2_of_6,
                                      clip::menu_place_3_of_6, clip::menu_place_4_of_6,
                                      clip::menu_place_5_of_6, clip::menu_place_6_of_6};
    static const char* const seven[] = {clip::menu_place_1_of_7, clip::menu_place_2_of_7,
                                        clip::menu_place_3_of_7, clip::menu_place_4_of_7,
                                        clip::menu_place_5_of_7, clip::menu_place_6_of_7,
                                        clip::menu_place_7_of_7};
    static const char* const eight[] = {clip::menu_place_1_of_8, clip::menu_place_2_of_8,
                                        clip::menu_place_3_of_8, clip::menu_place_4_of_8,
                                        clip::menu_place_5_of_8, clip::menu_place_6_of_8,
                                        clip::menu_place_7_of_8, clip::menu_place_8_of_8};
    // Row n - 4 holds exactly n clips, so the check that k <= n also keeps the column in range.
    // For k = 3, n = 7 this reads by_size[3][2], the clip for 3 of 7.
    static const char* const* const by_size[] = {four, five, six, seven, eight};
    static const char* const numbers[longest_place] = {clip::menu_number_1, clip::menu_number_2, clip::menu_number_3, clip::menu_number_4, clip::menu_number_5, clip::menu_number_6, clip::menu_number_7, clip::menu_number_8, clip::menu_number_9, clip::menu_number_10, clip::menu_number_11, clip::menu_number_12, clip::menu_number_13, clip::menu_number_14, clip::menu_number_15, clip::menu_number_16, clip::menu_number_17, clip::menu_number_18, clip::menu_number_19, clip::menu_number_20, clip::menu_number_21, clip::menu_number_22, clip::menu_number_23, clip::menu_number_24};
    if (n < 4 || n > longest_place || k < 1 || k > n) return nullptr;
    if (n > 8) return numbers[k - 1];
    return by_size[n - 4][k - 1];
}

const char* place_of_clip(int n) {
    // Entry 0 stands for a list of 9, so n = 15 reads of[6]. Raising longest_place without adding
    // clips here and in numbers would leave null pointers at the end of both tables.
    static const char* const of[longest_place - 8] = {clip::menu_of_9, clip::menu_of_10, clip::menu_of_11, clip::menu_of_12, clip::menu_of_13, clip::menu_of_14, clip::menu_of_15, clip::menu_of_16, clip::menu_of_17, clip::menu_of_18, clip::menu_of_19, clip::menu_of_20, clip::menu_of_21, clip::menu_of_22, clip::menu_of_23, clip::menu_of_24};
    if (n <= 8 || n > longest_place) return nullptr;
    return of[n - 9];
}

// The list must not be empty: announce() reads the current entry without a check.
Menu::Menu(std::vector<Entry> entries) : entries_(std::move(entries)) {}

// Despite its name this moves nothing: callers set current_ first, and index must be valid. In a
// list too short or too long for a place, both place fields stay null and the entry is said alone.
Reaction Menu::move_to(int index) const {
    Reaction r;
    r.cut = true;
    r.entry = entries_[static_cast<std::size_t>(index)].clip;
    r.place = place_clip(index + 1, size());
    r.place_of = place_of_clip(size());
    return r;
}

Reaction Menu::announce() const { return move_to(current_); }

Reaction Menu::press(int scancode) {
    Reaction edge;
    edge.cut = true;
    edge.edge = true;
    switch (scancode) {
        case KEY_UP:
            if (current_ == 0) return edge;
            return move_to(--current_);
        case KEY_DOWN:
            if (current_ == size() - 1) return edge;
            return move_to(++current_);
        case KEY_HOME:
            current_ = 0;
            return move_to(current_);
        case KEY_END:
            current_ = size() - 1;
            return move_to(current_);
        case KEY_ENTER:
        case KEY_SPACE: {
            Reaction r;
            r.cut = true;
            r.chosen = entries_[static_cast<std::size_t>(current_)].choice;
            return r;
        }
        // Reported as quit whatever the list holds, with current_ unchanged; a submenu that treats
        // Escape as going back has to catch it before calling press().
        case KEY_ESC: {
            Reaction r;
            r.cut = true;
            r.chosen = Choice::quit;
            return r;
        }
        default: break;
    }
    // The subtraction relies on the letter scancodes running in alphabetical order without gaps.
    if (scancode >= KEY_A && scancode <= KEY_Z) {
        const char letter = static_cast<char>('a' + (scancode - KEY_A));
        // Starts after the current entry and reaches it last, so repeating a letter cycles through
        // its matches. With all seven main entries, C on Continue goes to Chase alone, and C again
        // wraps round to Continue.
        for (int step = 1; step <= size(); ++step) {
            const int i = (current_ + step) % size();
            // The cast to unsigned char matters because tolower is undefined for negative values
            // other than EOF.
            const char first = static_cast<char>(
                std::tolower(static_cast<unsigned char>(entries_[static_cast<std::size_t>(i)].name[0])));
            if (first == letter) {
                current_ = i;
                return move_to(i);
            }
        }
        return edge;  // no entry begins with it
    }
    Reaction r;
    r.cut = true;  // any other key only silences the menu
    return r;
}

}  // namespace darkwell::menu
