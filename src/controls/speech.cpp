#include "controls/speech.h"

#include <cstring>
#include <mutex>
#include <string_view>
#include <utility>

#include "audio/al_api.h"
#include "clip_table.h"
#include "core/clock.h"
#include "controls/controls.h"
#include "controls/pause.h"
#include "input/keys.h"
#include "settings/settings.h"
#include "speech/system_speech.h"

namespace darkwell {
namespace {

struct Speech {
    std::mutex mutex;          // guards `last`
    SpokenLine last;           // what R replays
    // The answer to R or F1 now playing (one at a time); recycled as a pair names a newer clip.
    NamedSource answer_source;
    Relaxed<ALuint_t> answer_buffer;
    // Guards which answer plays: a new line of the story cuts a repeat (the line it
    // replays is old news), never the key help.
    std::mutex answer_mutex;
    bool answer_is_repeat = false;
    // The source of the companion's line (a clip of kind speech) started last; 0 once
    // another clip has taken the source. Changed by the clip observer only.
    Relaxed<ALuint_t> line_source{0};
    std::mutex observer_mutex;  // guards `observer`
    ClipObserverId observer = 0;  // 0: not installed
    // System speech could not be reached at the last try: the next V goes past it once.
    Relaxed<bool> skip_system_once{false};
    // The settings named captions only with captions off: the game's voice speaks, and says why.
    Relaxed<bool> mended_mute_start{false};
};

Speech& speech() {
    static auto* s = new Speech;  // story threads may still start clips at exit
    return *s;
}

// Set while R or F1 starts its clip: a replay is not a new line of the story.
thread_local bool answering = false;

// Takes the observer off the list, if it is there.
void remove_observer() {
    Speech& s = speech();
    std::lock_guard<std::mutex> lock(s.observer_mutex);
    remove_clip_observer(std::exchange(s.observer, 0));
}

// Starts `file` at the listener's head for the player, in place of any answer still playing.
void answer(const std::string& file, float gain, bool repeat) {
    Speech& s = speech();
    std::lock_guard<std::mutex> lock(s.answer_mutex);
    stop_named_source(s.answer_source);
    ClipSettings c;  // no position: at the listener's head
    c.gain = gain;
    s.answer_is_repeat = repeat;
    answering = true;
    startClip(file, c, s.answer_source, s.answer_buffer);
    answering = false;
}

// A new line of the story has begun: a repeat still playing gives way to it.
void cut_repeat() {
    Speech& s = speech();
    std::lock_guard<std::mutex> lock(s.answer_mutex);
    if (s.answer_is_repeat) stop_named_source(s.answer_source);
    s.answer_is_repeat = false;
}

}  // namespace

bool is_repeatable_line(const std::string& file) {
    // By the manifest's kind: an answer to the player's own keys is spoken too, but
    // is no line of the story.
    const std::string_view kind = kind_of(file);
    return kind == "speech" || kind == "scene" || kind == "prompt";
}

void on_clip_started(const std::string& file, const ClipSettings& settings, ALuint_t source) {
    Speech& sp = speech();
    if (std::strcmp(kind_of(file), "speech") == 0 && !answering) {
        sp.line_source = source;
        notify_change(Change::scene);  // the main loop dips the loops under her line
    } else if (sp.line_source == source) {
        sp.line_source = 0;  // the source plays another clip now
    }
    if (clips_uncaptioned()) return;
    const char* caption = caption_of(file);
    if (*caption) show_caption(caption);
    if (answering || !is_repeatable_line(file)) return;
    cut_repeat();
    remember_line(HistoryLine{true, caption, {file}, settings.gain});
    Speech& s = speech();
    std::lock_guard<std::mutex> lock(s.mutex);
    s.last.file = file;
    s.last.gain = settings.gain;
}

bool companion_speaking() {
    const ALuint_t source = speech().line_source;
    if (source == 0) return false;
    const int state = al().state(source);
    return state == alc::PLAYING || state == alc::PAUSED;
}

int companion_line_remaining_ms() {
    const ALuint_t source = speech().line_source;
    return source == 0 ? -1 : al().remaining_ms(source);
}

SpokenLine last_spoken_line() {
    Speech& s = speech();
    std::lock_guard<std::mutex> lock(s.mutex);
    return s.last;
}

void speak_key_help() {
    if (!route_answer({clip::key_help}, caption_of(clip::key_help), answer_gain)) {
        // Said by other means: a key help still playing as a clip stops too.
        Speech& s = speech();
        std::lock_guard<std::mutex> lock(s.answer_mutex);
        stop_named_source(s.answer_source);
        return;
    }
    answer(clip::key_help, answer_gain, /*repeat=*/false);
}

bool route_answer(const std::vector<const char*>& clips, const std::string& caption, float gain, bool keep) {
    if (keep) remember_line(HistoryLine{false, caption, {clips.begin(), clips.end()}, gain});
    const Routing r = route_interface_line(caption, {clips.begin(), clips.end()}, gain);
    if (r.tell_unavailable) play_answers_in_turn(&clip::speech_unavailable, 1);
    return r.play_clips;
}

namespace {

// A line of the history, said again in its voice. Nothing when the history is empty.
void say_again(const std::optional<HistoryLine>& line) {
    if (!line || line->clips.empty()) return;
    if (line->story) {
        const char* file = line->clips.front().c_str();
        // While paused the device sleeps: the pause's own answer wakes it for the line.
        if (game_paused()) {
            answering = true;
            play_answers_in_turn(&file, 1, line->gain);
            answering = false;
        } else {
            answer(line->clips.front(), line->gain, /*repeat=*/true);
        }
        return;
    }
    std::vector<const char*> clips;
    for (const std::string& c : line->clips) clips.push_back(c.c_str());
    {
        // One answer at a time: a repeat or the key help still playing stops.
        Speech& s = speech();
        std::lock_guard<std::mutex> lock(s.answer_mutex);
        stop_named_source(s.answer_source);
        s.answer_is_repeat = false;
    }
    if (!route_answer(clips, line->caption, line->gain, /*keep=*/false)) return;
    show_caption(line->caption);
    const UncaptionedClips fragments;  // captioned whole, above
    play_answers_in_turn(clips.data(), static_cast<int>(clips.size()), line->gain);
}

}  // namespace

void repeat_last_line() {
    // The newest line of the history, the story's or an answer to the player's keys.
    say_again(history_newest());
}

void history_back_key() { say_again(history_back()); }
void history_forward_key() { say_again(history_forward()); }
void history_newest_key() { say_again(history_newest()); }

namespace {

// `file` in the game's voice, whatever the speech setting, captioned and kept in the history.
void say_in_game_voice(const char* file) {
    remember_line(HistoryLine{false, caption_of(file), {file}, answer_gain});
    if (game_paused()) {
        play_answers_in_turn(&file, 1, answer_gain);  // the pause's thread wakes the device for it
        return;
    }
    answer(file, answer_gain, /*repeat=*/false);
}

}  // namespace

void choose_speech(SpeechMode m, const std::function<void()>& settled) {
    Speech& s = speech();
    if (m == SpeechMode::system) {
        // Tried at once: it holds only when the player's speech takes its name.
        const SpeechMode before = speech_mode();
        const std::string caption = caption_of(clip::speech_system);
        try_system_speech(SpeechLine{spoken_text(caption), {clip::speech_system}, answer_gain},
                          [before, caption, settled](bool reached) {
                              Speech& sp = speech();
                              if (reached) {
                                  speech_setting = static_cast<int>(SpeechMode::system);
                                  sp.skip_system_once = false;
                                  show_caption(caption);
                                  remember_line(HistoryLine{false, caption, {clip::speech_system}, answer_gain});
                              } else {
                                  sp.skip_system_once = true;
                                  // Captions only was no voice: the game's voice it is.
                                  if (before == SpeechMode::none) set_speech_mode(SpeechMode::game);
                              }
                              if (settled) settled();
                          });
        return;
    }
    s.skip_system_once = false;
    if (system_speech_trial_pending()) leave_system_speech();  // a try still out: dropped
    if (m == SpeechMode::none) {
        // Captions only: printed from now on, and kept so, or the next start is silent.
        set_caption_printing(true);
        captions_setting = true;
        set_speech_mode(m);
        if (settled) settled();
        say_in_game_voice(clip::speech_none_chosen);  // the last words the game's voice says
        return;
    }
    set_speech_mode(m);
    if (settled) settled();
    play_answer(clip::speech_game);
}

namespace {

void switch_speech_then(const std::function<void()>& settled) {
    // The next that can speak now: game, system (tried at once), captions only, and round.
    SpeechMode now = speech_mode();
    if (system_speech_trial_pending()) now = SpeechMode::system;
    SpeechMode next = static_cast<SpeechMode>((static_cast<int>(now) + 1) % speech_mode_count);
    if (next == SpeechMode::system && speech().skip_system_once) next = SpeechMode::none;
    choose_speech(next, settled);
}

}  // namespace

void switch_speech() { switch_speech_then(settings_changed); }

void switch_speech_and_save() { switch_speech_then(save_player_settings); }

bool mend_mute_start(bool captions_printed) {
    if (speech_mode() != SpeechMode::none || captions_printed) return false;
    speech_setting = static_cast<int>(SpeechMode::game);
    speech().mended_mute_start = true;
    return true;
}

void tell_mended_mute_start() {
    if (!speech().mended_mute_start.exchange(false)) return;
    remember_line(HistoryLine{false, caption_of(clip::speech_mute_start), {clip::speech_mute_start}, answer_gain});
    const char* file = clip::speech_mute_start;
    play_answers_in_turn(&file, 1, answer_gain);  // heard out, or cut by a key
}

std::string interface_clip_at_speed(const std::string& file) {
    const int speed = voice_speed_setting;
    constexpr std::string_view pack = "./sounds/";
    if (speed <= 0 || speed >= voice_speed_count || file.rfind(pack, 0) != 0) return {};
    if (std::strcmp(kind_of(file), "answer") != 0) return {};
    return std::string(pack) + voice_speed_names[speed] + "/" + file.substr(pack.size());
}

void install_speech_keys() {
    remove_observer();  // installed once, however often this runs
    {
        Speech& s = speech();
        std::lock_guard<std::mutex> lock(s.observer_mutex);
        s.observer = add_clip_observer(on_clip_started);
    }
    bind_player_key(KEY_R, repeat_last_line);
    bind_player_key(KEY_F1, speak_key_help);
    bind_player_key(KEY_COMMA, history_back_key);
    bind_player_key(KEY_STOP, history_forward_key);
    bind_player_key(KEY_HOME, history_newest_key);
    bind_player_key(KEY_V, switch_speech);
    set_clip_file_at_speed(interface_clip_at_speed);
    for (int k : {KEY_COMMA, KEY_STOP, KEY_HOME, KEY_V}) act_while_paused(k);
}

void reset_speech() {
    remove_observer();
    reset_speech_router();
    Speech& s = speech();
    s.skip_system_once = false;
    s.mended_mute_start = false;
    s.answer_source.forget();
    s.answer_buffer = 0;
    s.line_source = 0;
    {
        std::lock_guard<std::mutex> lock(s.answer_mutex);
        s.answer_is_repeat = false;
    }
    std::lock_guard<std::mutex> lock(s.mutex);
    s.last = SpokenLine{};
}

}  // namespace darkwell
