// The spoken word for a player who missed it or cannot hear it:
//
//   captions   every clip with a caption in the manifest (a spoken line, or an effect
//              that tells the story) publishes it as the clip starts: in the game
//              window in large letters, and with --captions as plain lines on
//              standard output (for a screen reader or a braille display)
//   R          says the newest line of the history again, in its voice: the story's
//              last line, or the answer to one of the player's keys (O, G, a switch)
//   F1         speaks the keys
//   Comma, Period, Home   step back and forward through the last lines said (story
//              and interface alike) and say the newest again; each is repeated in its
//              voice: a story line as its clip, an interface line as speech now says
//   V          switches who says the interface's words to the next that can speak now:
//              game, system (tried at once; skipped once after it could not be
//              reached), none (captions only: printing turns on, said in the game's
//              voice first). V works in the menus too (menu/menu_player.h).
//
// The interface's lines (the answers to these keys, the pause's words, O's sentence)
// go through speech/router.h: the game's clips, the player's own speech, or the
// caption alone. Captions are shown and printed by speech/captions.h alone.
//
// The captions listen to every clip through the audio layer's clip observer, on the
// thread that started the clip; they only copy a few strings there. R and F1 run on
// the controls thread and never wait for their clip: the story never waits for them
// and they never move it on.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "audio/clips.h"
#include "speech/router.h"

namespace darkwell {

// Whether R may replay the clip, by its kind in the manifest: a spoken line of the
// story (speech: a companion line or hint; a scene; a chase prompt). Not an effect
// or loop, and not an answer to the player's own keys (the key help, the pause and
// orientation words), wherever its file lies.
bool is_repeatable_line(const std::string& file);

// Adds the clip observer (captions and the last line) and binds R, F1, the history
// keys and V. Whether captions are printed too is speech/captions.h's one flag.
void install_speech_keys();

// The clip observer: shows the caption (speech/captions.h), remembers the last line.
// A clip started while an UncaptionedClips lives on its thread gets no caption and is
// no line for R: O says its sentence in fragments and captions it whole itself.
void on_clip_started(const std::string& file, const ClipSettings& settings, ALuint_t source);

// The line R replays: its file ("" before any) and the gain it was started with.
struct SpokenLine {
    std::string file;
    float gain = 0.5f;
};
SpokenLine last_spoken_line();

// Whether a line of the companion (a clip of kind speech: her lines and hints, not a
// replay) is being spoken now; paused counts as spoken.
bool companion_speaking();
// How long her line has still to sound, in ms; -1 when she is not speaking or when it
// is not known (paused).
int companion_line_remaining_ms();

// R: the newest line of the history (speech/history.h) again, as Home says it: a line
// of the story from the listener's head at the gain it had, an answer to the player's
// keys as the speech setting says it. A repeat or key help still playing is stopped
// first: one answer to the player at a time. A new line of the story stops a repeat
// still playing (not the key help): the newest words are the ones to hear.
void repeat_last_line();
// F1: the key help from the listener's head; F1 while it plays starts it again.
void speak_key_help();

// An interface line said by `clips` with caption `caption`: kept in the history
// (unless `keep` is false: a line repeated from it), then routed by the speech
// setting. True when the caller plays the clips itself (the game's voice); else the
// words went to the player's speech or the caption alone. When system speech could
// not be reached, the player first hears so, once.
bool route_answer(const std::vector<const char*>& clips, const std::string& caption,
                  float gain = 0.5f, bool keep = true);

// Comma, Period, Home: the history's older, newer and newest line, said again.
void history_back_key();
void history_forward_key();
void history_newest_key();
// V: the next speech setting that can speak now (see above), said in its own way.
void switch_speech();
// V in the menus, where no saver runs yet: the same, the file written once it holds.
void switch_speech_and_save();
// Puts `m` in force as the player's choice (V, the settings menu's Speech) and tells the
// player: "Game voice."; for system speech its name said through it (or, when it cannot
// be reached, the game's voice stays, captions only turning to it, and says so); for
// captions only, captions printed and kept on, said in the game's voice. `settled` runs
// once the choice is in force (on the speech worker for system speech): the caller saves.
void choose_speech(SpeechMode m, const std::function<void()>& settled);

// A start whose settings leave no voice and no printed captions (speech = none with
// captions off, and no --captions): the game's voice speaks for this run. True when so.
bool mend_mute_start(bool captions_printed);
// Says why, once, after a mended start (heard out, or cut by a key). Nothing otherwise.
void tell_mended_mute_start();

// The file of an interface clip (kind answer) at the voice speed in force: the pack's
// "fast/..." or "faster/..." copy; "" at normal speed or for any other clip.
std::string interface_clip_at_speed(const std::string& file);

// Tests: removes the observer, forgets the last line and the answer's source, and
// resets the router (no link to the player's speech, captions not printed).
void reset_speech();

}  // namespace darkwell
