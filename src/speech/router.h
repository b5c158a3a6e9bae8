// Where the interface's words go, and the history of every line said.
//
//   speech = game     the narrator's clips, as the story's voices (the default)
//   speech = system   the words as text to the player's own speech (speech-dispatcher),
//                     the caption as always; when it cannot be reached the game's voice
//                     speaks instead, and says so once
//   speech = none     the caption alone (a screen reader reads it from the window or,
//                     with --captions, from standard output)
//
// Interface lines are the answers to the player's own keys and the menus' words: O's
// sentence, the key help, the pause, the compass and speech switches. The story's
// voices (the companion, the scenes, the chase's calls) are always clips.
//
// Each interface line said as text cancels the one still being said. The history
// keeps the last history_size lines, story and interface alike, each with its
// speaker (in its caption) and what repeats it.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/system_voice.h"

namespace darkwell {

enum class SpeechMode : int { game = 0, system = 1, none = 2 };
inline constexpr int speech_mode_count = 3;
// "game", "system", "none": the settings file's words.
const char* speech_mode_name(SpeechMode m);

// The setting in force (settings/settings.h holds the numbers); any thread.
SpeechMode speech_mode();
// Puts `m` in force. A switch to system speech tries to reach it again at the next line.
void set_speech_mode(SpeechMode m);
// The rate system speech asks for (-100 to 100, 0: the player's own); reconnects.
void set_speech_rate(int rate);

// The words of a caption, for a voice: "Narrator: Facing north." -> "Facing north.",
// "[Paused]" -> "Paused", speaker turns joined by a space.
std::string spoken_text(const std::string& caption);

// How one interface line is to be said.
struct Routing {
    bool play_clips = false;  // the caller plays the line's clips (the game's voice)
    // System speech could not be reached, and this is the first line since: the
    // caller says so (clip::speech_unavailable) before the line.
    bool tell_unavailable = false;
};

// Decides for a line with caption `caption` (its clips are the caller's) and, unless
// the line is said as clips, shows the caption and sends the words on.
Routing route_interface_line(const std::string& caption);

// Captions printed on standard output too (--captions); the window shows them always.
void set_caption_printing(bool on);
bool caption_printing();
// The window's caption, and with --captions the same line on standard output.
void show_caption(const std::string& caption);

// A clip's caption and kind from the manifest, looked up by its file path: "" when
// it has none (or is not in the manifest).
const char* caption_of(const std::string& file);
const char* kind_of(const std::string& file);

// ---- History --------------------------------------------------------------------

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

// The game's history (any thread; one lock).
void remember_line(HistoryLine line);
std::optional<HistoryLine> history_back();
std::optional<HistoryLine> history_forward();
std::optional<HistoryLine> history_newest();

// ---- Tests ----------------------------------------------------------------------

using SystemVoiceOpener = std::function<std::unique_ptr<SystemVoice>(int rate)>;
// Where system speech comes from (nullptr: the real one).
void set_system_voice_opener(SystemVoiceOpener opener);
// Back to game speech, no voice, nothing told, captions not printed, history empty.
void reset_speech_router();

}  // namespace darkwell
