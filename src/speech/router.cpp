#include "speech/router.h"

#include <cstring>
#include <iostream>
#include <mutex>
#include <string_view>
#include <unordered_map>
#include <utility>

#include "clip_table.h"
#include "core/relaxed.h"
#include "input/window_caption.h"
#include "settings/settings.h"

namespace darkwell {
namespace {

// The manifest's rows by file path (clip::all, clip::captions and clip::kinds share
// one order). Built once, read by every thread.
const std::unordered_map<std::string_view, int>& manifest_rows() {
    static const auto* rows = [] {
        auto* m = new std::unordered_map<std::string_view, int>;
        for (int i = 0; i < clip::count; ++i) m->emplace(clip::all[i], i);
        return m;
    }();
    return *rows;
}

int row_of(const std::string& file) {
    const auto& rows = manifest_rows();
    auto it = rows.find(file);
    return it == rows.end() ? -1 : it->second;
}

struct Router {
    std::mutex mutex;                    // guards everything below but `print`
    std::unique_ptr<SystemVoice> voice;  // open while speech = system reaches it
    bool tried = false;                  // opening was tried since system speech was chosen
    bool told = false;                   // the player heard that it could not be reached
    SystemVoiceOpener opener;            // tests; empty: open_system_voice
    LineHistory history;
    Relaxed<bool> print{false};  // --captions
    std::mutex print_mutex;      // one caption's lines stay together on standard output
};

Router& router() {
    static auto* r = new Router;  // story threads may still say lines at exit
    return *r;
}

std::unique_ptr<SystemVoice> open_voice(Router& r) {
    return r.opener ? r.opener(speech_rate_setting) : open_system_voice(speech_rate_setting);
}

}  // namespace

const char* speech_mode_name(SpeechMode m) {
    switch (m) {
        case SpeechMode::system: return "system";
        case SpeechMode::none: return "none";
        default: return "game";
    }
}

SpeechMode speech_mode() {
    const int m = speech_setting;
    return m >= 0 && m < speech_mode_count ? static_cast<SpeechMode>(m) : SpeechMode::game;
}

void set_speech_mode(SpeechMode m) {
    Router& r = router();
    std::lock_guard<std::mutex> lock(r.mutex);
    speech_setting = static_cast<int>(m);
    if (r.voice) r.voice->cancel();
    if (m != SpeechMode::system) r.voice.reset();
    // The player chose it now: try again, and say again if it still cannot be reached.
    r.tried = r.voice != nullptr;
    r.told = false;
}

void set_speech_rate(int rate) {
    Router& r = router();
    std::lock_guard<std::mutex> lock(r.mutex);
    speech_rate_setting = rate;
    r.voice.reset();
    r.tried = false;
}

std::string spoken_text(const std::string& caption) {
    std::string out;
    std::size_t pos = 0;
    while (pos <= caption.size()) {
        const auto newline = caption.find('\n', pos);
        const std::size_t end = newline == std::string::npos ? caption.size() : newline;
        std::string turn = caption.substr(pos, end - pos);
        // "Speaker: words": a speaker's name is one word.
        const auto colon = turn.find(": ");
        if (colon != std::string::npos && turn.find(' ') > colon) turn = turn.substr(colon + 2);
        if (turn.size() >= 2 && turn.front() == '[' && turn.back() == ']') turn = turn.substr(1, turn.size() - 2);
        if (!turn.empty()) {
            // A menu's words ("New game", "1 of 6") get the stop a voice pauses at.
            if (!out.empty() && !std::strchr(".!?,;:", out.back())) out += '.';
            if (!out.empty()) out += ' ';
            out += turn;
        }
        if (newline == std::string::npos) break;
        pos = newline + 1;
    }
    return out;
}

Routing route_interface_line(const std::string& caption) {
    Router& r = router();
    Routing routing;
    const SpeechMode mode = speech_mode();
    {
        std::lock_guard<std::mutex> lock(r.mutex);
        if (mode == SpeechMode::system && !r.voice && !r.tried) {
            r.tried = true;
            r.voice = open_voice(r);
        }
        if (mode == SpeechMode::system && !r.voice) {
            routing.play_clips = true;
            routing.tell_unavailable = !std::exchange(r.told, true);
            return routing;
        }
        // The newest words are the ones to hear.
        if (r.voice) r.voice->cancel();
        if (mode == SpeechMode::game) {
            routing.play_clips = true;
            return routing;
        }
        if (mode == SpeechMode::system) r.voice->say(spoken_text(caption));
    }
    show_caption(caption);
    return routing;
}

void set_caption_printing(bool on) { router().print = on; }
bool caption_printing() { return router().print; }

void show_caption(const std::string& caption) {
    show_window_caption(caption);
    Router& r = router();
    if (!r.print) return;
    std::lock_guard<std::mutex> lock(r.print_mutex);
    std::cout << caption + "\n" << std::flush;  // one write: the line stays whole
}

const char* caption_of(const std::string& file) {
    const int row = row_of(file);
    return row < 0 ? "" : clip::captions[row];
}

const char* kind_of(const std::string& file) {
    const int row = row_of(file);
    return row < 0 ? "" : clip::kinds[row];
}

// ---- History --------------------------------------------------------------------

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
    Router& r = router();
    std::lock_guard<std::mutex> lock(r.mutex);
    r.history.add(std::move(line));
}

std::optional<HistoryLine> history_back() {
    Router& r = router();
    std::lock_guard<std::mutex> lock(r.mutex);
    return r.history.back();
}

std::optional<HistoryLine> history_forward() {
    Router& r = router();
    std::lock_guard<std::mutex> lock(r.mutex);
    return r.history.forward();
}

std::optional<HistoryLine> history_newest() {
    Router& r = router();
    std::lock_guard<std::mutex> lock(r.mutex);
    return r.history.newest();
}

void set_system_voice_opener(SystemVoiceOpener opener) {
    Router& r = router();
    std::lock_guard<std::mutex> lock(r.mutex);
    r.opener = std::move(opener);
}

void reset_speech_router() {
    Router& r = router();
    std::lock_guard<std::mutex> lock(r.mutex);
    speech_setting = static_cast<int>(SpeechMode::game);
    r.voice.reset();
    r.tried = false;
    r.told = false;
    r.history.clear();
    r.print = false;
}

}  // namespace darkwell
