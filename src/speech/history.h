// The history of every line said, story and interface alike: the last history_size
// lines, each with its speaker (in its caption) and what repeats it, and a place in
// them that the history keys (Comma, Period, Home) move.
//
// Threads: any thread; one lock of its own, held only to copy a line in or out (a
// story thread that remembers its line never waits on anything else).
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace darkwell {

inline constexpr int history_size = 100;

struct HistoryLine {
    bool story = false;              // a story line: repeated as its clip, always
    std::string caption;             // "Speaker: words"
    std::vector<std::string> clips;  // what says it in the game's voice
    float gain = 0.5f;
};

// The last history_size lines, oldest first, and a place in them that the history
// keys move: every new line puts it at the newest.
class LineHistory {
public:
    void add(HistoryLine line);
    // One line older (nullopt when empty; stays at the oldest).
    std::optional<HistoryLine> back();
    // One line newer (stays at the newest).
    std::optional<HistoryLine> forward();
    // The newest, and the place moves there.
    std::optional<HistoryLine> newest();
    int size() const { return static_cast<int>(lines_.size()); }
    void clear();

private:
    std::vector<HistoryLine> lines_;  // a ring once full: `start_` is the oldest
    int start_ = 0;
    int place_ = -1;  // 0 = oldest ... size()-1 = newest
    std::optional<HistoryLine> at(int i) const;
};

// The game's history.
void remember_line(HistoryLine line);
std::optional<HistoryLine> history_back();
std::optional<HistoryLine> history_forward();
std::optional<HistoryLine> history_newest();
// Tests: empty.
void clear_history();

}  // namespace darkwell
