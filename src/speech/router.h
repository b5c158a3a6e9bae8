// Where the interface's words go:
//
//   speech = game     the narrator's clips, as the story's voices (the default)
//   speech = system   the words as text to the player's own speech (speech-dispatcher,
//                     through speech/system_speech.h, off the caller's thread), the
//                     caption as always; when it cannot be reached the game's voice
//                     speaks instead, and says so once each time the player chooses it
//   speech = none     the caption alone (a screen reader reads it from the window or,
//                     with --captions, from standard output)
//
// Interface lines are the answers to the player's own keys and the menus' words: O's
// sentence, the key help, the pause, the compass and speech switches. The story's
// voices (the companion, the scenes, the chase's calls) are always clips.
//
// Each interface line said as text cancels the one still being said. Routing never
// waits on the player's speech: any thread.
//
// The router's neighbours, each a job of its own: speech/captions.h (the window and
// standard output), speech/manifest.h (a clip's caption and kind), speech/history.h
// (the last lines said).
#pragma once

#include <string>
#include <vector>

#include "speech/captions.h"
#include "speech/history.h"
#include "speech/manifest.h"

namespace darkwell {

enum class SpeechMode : int { game = 0, system = 1, none = 2 };
inline constexpr int speech_mode_count = 3;
// "game", "system", "none": the settings file's words.
const char* speech_mode_name(SpeechMode m);

// The setting in force (settings/settings.h holds the numbers); any thread.
SpeechMode speech_mode();
// Puts `m` in force. Only a change is a switch: a switch to system speech tries to
// reach it again at the next line, and says again (once) if it cannot; setting the
// mode already in force changes nothing.
void set_speech_mode(SpeechMode m);
// The rate system speech asks for (-100 to 100, 0: the player's own); reconnects.
void set_speech_rate(int rate);

// The words of a caption, for a voice: "Narrator: Facing north." -> "Facing north.",
// "[Paused]" -> "Paused", speaker turns joined by a space.
std::string spoken_text(const std::string& caption);

// How one interface line is to be said.
struct Routing {
    bool play_clips = false;  // the caller plays the line's clips (the game's voice)
    // System speech could not be reached, and this is the first line since the player
    // chose it: the caller says so (clip::speech_unavailable) before the line.
    bool tell_unavailable = false;
};

// Decides for a line with caption `caption` and, unless the caller is to play its
// `clips`, shows the caption and sends the words on. Should system speech turn out
// unreachable before the words are said, the worker says `clips` (at `gain`) itself.
Routing route_interface_line(const std::string& caption, const std::vector<std::string>& clips,
                             float gain = 0.5f);

// Tests: back to game speech, no link, nothing told, captions not printed, history empty.
void reset_speech_router();

}  // namespace darkwell
