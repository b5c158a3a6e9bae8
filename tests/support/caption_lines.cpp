// Prints, one a line, the lines the game window draws for the caption read from
// standard input: the game's own wrapping, for the end-to-end tests that compare
// them with a screenshot of the window.
#include <iostream>
#include <iterator>
#include <string>

#include "input/window_caption.h"

int main() {
    const std::string text{std::istreambuf_iterator<char>(std::cin), std::istreambuf_iterator<char>()};
    for (const std::string& line : darkwell::caption_lines(text, darkwell::caption_columns, darkwell::caption_rows))
        std::cout << line << '\n';
    return 0;
}
