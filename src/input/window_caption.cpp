// How a caption is laid out in the game window, shared by the windows of every system.
#include "input/window_caption.h"

#include <utility>

namespace darkwell {

std::vector<std::string> caption_lines(const std::string& text, int columns, int max_lines) {
    // The font's own characters for the typographic ones the captions use.
    static const std::pair<const char*, const char*> plain[] = {
        {"\u2026", "..."}, {"\u201c", "\""}, {"\u201d", "\""}, {"\u2018", "'"}, {"\u2019", "'"}};
    std::string s = text;
    for (const auto& [from, to] : plain) {
        const std::string f = from;
        for (std::size_t at = s.find(f); at != std::string::npos; at = s.find(f, at + 1))
            s.replace(at, f.size(), to);
    }
    // Widths count characters, not bytes: a UTF-8 continuation byte adds none.
    const auto width = [](const std::string& w) {
        int n = 0;
        for (unsigned char c : w) n += (c & 0xC0) != 0x80;
        return n;
    };
    std::vector<std::string> lines;
    bool cut = false;
    const auto add = [&](const std::string& line) {
        if (static_cast<int>(lines.size()) == max_lines) cut = true;
        else lines.push_back(line);
    };
    std::size_t turn_start = 0;
    while (turn_start <= s.size() && !cut) {
        std::size_t turn_end = s.find('\n', turn_start);
        if (turn_end == std::string::npos) turn_end = s.size();
        std::string line;
        std::size_t i = turn_start;
        while (i < turn_end && !cut) {
            std::size_t j = s.find(' ', i);
            if (j == std::string::npos || j > turn_end) j = turn_end;
            std::string word = s.substr(i, j - i);
            i = j + 1;
            if (word.empty()) continue;
            const int room = line.empty() ? columns : columns - width(line) - 1;
            if (width(word) <= room) {
                line += (line.empty() ? "" : " ") + word;
                continue;
            }
            if (!line.empty()) add(line);
            line.clear();
            while (width(word) > columns && !cut) {  // a word longer than a line is cut
                std::size_t at = 0;
                for (int n = 0; at < word.size() && n < columns; ++at)
                    if ((static_cast<unsigned char>(word[at]) & 0xC0) != 0x80) ++n;
                while (at < word.size() && (static_cast<unsigned char>(word[at]) & 0xC0) == 0x80) ++at;
                add(word.substr(0, at));
                word.erase(0, at);
            }
            line = word;
        }
        if (!line.empty()) add(line);
        turn_start = turn_end + 1;
    }
    if (cut && !lines.empty()) {
        std::string& last = lines.back();
        // Bytes go from the end until the dots fit; it stops on a character's first byte.
        while (!last.empty() && (width(last) > columns - 3 || last.back() == ' ')) last.pop_back();
        last += "...";
    }
    return lines;
}

}  // namespace darkwell
