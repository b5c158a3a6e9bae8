// The latest caption in the game window, in large letters under the keys that work
// there, for a low-vision player. Nothing happens when the keys come from the terminal.
#pragma once

#include <string>
#include <vector>

namespace darkwell {

// The caption area: lines of Allegro's 8-pixel font drawn three times its size. The
// longest caption of the game (the opening scene) takes all 19 rows.
inline constexpr int caption_columns = 31;
inline constexpr int caption_rows = 19;

// Shows `text` ("\n" between speaker turns) in place of the previous caption. Any
// thread may call it: every drawing in the window holds one lock.
void show_window_caption(const std::string& text);

// The header's line of keys: only those that work where the player is. Play's keys
// until a menu opens.
inline constexpr const char* play_window_keys = "F1 lists the keys. R repeats the last line.";
inline constexpr const char* menu_window_keys = "Up and Down move. Enter chooses. Escape leaves. F1 lists the keys.";
// Shows `line` as the header's line of keys. Any thread, as show_window_caption.
void show_window_keys(const std::string& line);

// The lines the window draws for `text`: each speaker turn from a line of its own,
// wrapped at spaces to `columns` characters (a longer word is cut), at most
// `max_lines`; when the text does not fit the last line ends in "...". Quotes,
// apostrophes and the ellipsis the window's font lacks become plain ASCII.
std::vector<std::string> caption_lines(const std::string& text, int columns, int max_lines);

}  // namespace darkwell
