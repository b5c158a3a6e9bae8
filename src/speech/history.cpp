// The last lines said (see history.h); any thread, one lock.
#include "speech/history.h"

#include <mutex>
#include <utility>

namespace darkwell {
namespace {

// Keeps one process-wide LineHistory behind a mutex. The functions outside the class lock it and
// pass the call on, and the lookups return copies, so nothing refers into the ring once the lock
// is released. LineHistory itself does no locking; its place counts from the oldest line, and at()
// turns that into a slot.
struct History {
    std::mutex mutex;  // guards `lines`; held only to copy a line in or out
    LineHistory lines;
};

History& history() {
    static auto* h = new History;  // story threads may still say lines at exit
    return *h;
}

}  // namespace

// The empty check also keeps the modulo from dividing by zero. Once full with start_ at 3, place
// 99 is slot (3 + 99) % 100 = 2, the newest, just before the oldest.
std::optional<HistoryLine> LineHistory::at(int i) const {
    if (lines_.empty()) return std::nullopt;
    return lines_[(start_ + i) % lines_.size()];
}

void LineHistory::add(HistoryLine line) {
    if (static_cast<int>(lines_.size()) < history_size) {
        lines_.push_back(std::move(line));
    } else {
        lines_[start_] = std::move(line);
        start_ = (start_ + 1) % history_size;
    }
    place_ = size() - 1;
}

std::optional<HistoryLine> LineHistory::back() {
    if (place_ > 0) --place_;
    return at(place_);
}

std::optional<HistoryLine> LineHistory::forward() {
    // When empty, place_ and size() - 1 are both -1, so it stays put.
    if (place_ < size() - 1) ++place_;
    return at(place_);
}

std::optional<HistoryLine> LineHistory::newest() {
    place_ = size() - 1;
    return at(place_);
}

void LineHistory::clear() {
    lines_.clear();
    start_ = 0;
    place_ = -1;
}

void remember_line(HistoryLine line) {
    History& h = history();
    std::lock_guard<std::mutex> lock(h.mutex);
    h.lines.add(std::move(line));
}

std::optional<HistoryLine> history_back() {
    History& h = history();
    std::lock_guard<std::mutex> lock(h.mutex);
    return h.lines.back();
}

std::optional<HistoryLine> history_forward() {
    History& h = history();
    std::lock_guard<std::mutex> lock(h.mutex);
    return h.lines.forward();
}

std::optional<HistoryLine> history_newest() {
    History& h = history();
    std::lock_guard<std::mutex> lock(h.mutex);
    return h.lines.newest();
}

void clear_history() {
    History& h = history();
    std::lock_guard<std::mutex> lock(h.mutex);
    h.lines.clear();
}

}  // namespace darkwell
