// The player's settings that last from one run to the next: master volume, ambience
// balance, compass clicks, captions and binaural (HRTF) sound.
//
// They live in $XDG_CONFIG_HOME/darkwell/settings.ini (~/.config/darkwell/settings.ini
// when XDG_CONFIG_HOME is not set), one "name = value" a line:
//
//     master_volume = -6      dB, -30 to 6
//     ambience = 0            dB, -18 to 6: the surrounding sounds against the voices
//     compass_clicks = on
//     captions = off
//     hrtf = on
//     beacon = on             a soft sound every few seconds where the story goes next
//     speech = game          game, system or none: who says the interface's words
//     speech_rate = 0        -100 to 100, system speech only; 0: the player's own rate
//     voice_speed = normal   normal, fast or faster: the game's own voice for the menus
//                            and the answers to the player's keys (pitch kept)
//     menu_places = on       a menu entry followed by its place ("two of seven")
//
// "#" starts a comment, on a line of its own or after a value.
// The file is read once at start; the command line wins over it for that run. When
// the player changes a setting, a saver thread writes it after a quiet spell (no
// change for settings_quiet_ms) and once more at exit, never on the thread that
// takes the keys. A save rewrites only the values that changed: the player's
// comments, blank lines and unknown names stay where they were, and a missing name
// is added at the end. It replaces the file whole or not at all (a temporary file,
// flushed to disk and renamed over the old one).
//
// Nothing here stops the game. A file that cannot be read whole (a damaged line, no
// permission to read it) is reported at start, the defaults are used, and the file
// is never written in that run: changes last for the run only, and the first save
// says so once ("settings not saved: fix line 3 of ..."). An unknown name is skipped
// with a warning; a folder that cannot be made is reported once.
#pragma once

#include <istream>
#include <string>
#include <vector>

#include "core/relaxed.h"
#include "core/state.h"

namespace darkwell {

struct PlayerSettings {
    int master_db = 0;            // master volume through the listener's gain
    int ambience_db = 0;          // factor on the ambient loops' base volumes
    bool compass_clicks = true;   // a click as a turn passes north, east, south or west
    bool captions = false;        // print what each clip says
    bool hrtf = true;             // binaural rendering
    bool beacon = true;           // the beacon at the next goal
    int speech = 0;               // the interface's words: 0 game, 1 system, 2 none
    int speech_rate = 0;          // system speech's rate; 0 leaves the player's own
    int voice_speed = 0;          // the interface clips: 0 normal, 1 fast, 2 faster
    bool menu_places = true;      // each menu entry's place said after it
    bool operator==(const PlayerSettings&) const = default;
};

inline constexpr int master_db_min = -30, master_db_max = 6;
inline constexpr int ambience_db_min = -18, ambience_db_max = 6;
// The words of `speech`, by its number.
inline constexpr const char* speech_setting_names[] = {"game", "system", "none"};
// The words of `voice_speed`, by its number; each also names the pack's folder of the
// interface clips at that speed ("fast/menu/quit.wav"), but for normal.
inline constexpr const char* voice_speed_names[] = {"normal", "fast", "faster"};
inline constexpr int voice_speed_count = 3;

// ---- The file ---------------------------------------------------------------

// Where the file lives; "" when neither XDG_CONFIG_HOME nor HOME says where.
std::string settings_path();

struct SettingsRead {
    PlayerSettings settings;            // the defaults when `problem` is set
    bool found = false;                 // the file exists
    std::string problem;                // why the whole file was ignored ("line 3: ...")
    int problem_line = 0;               // the line at fault, 0 when the file could not be read
    std::string text;                   // the file as read ("" when missing or unreadable)
    std::vector<std::string> warnings;  // names skipped ("line 4: unknown setting 'x'")
};
SettingsRead parse_settings(std::istream& in);
SettingsRead parse_settings_text(const std::string& text);
// A missing file is not a problem: the defaults, silently.
SettingsRead read_settings_file(const std::string& path);

// The settings by name, for saying which ones a save must write.
enum SettingKey : unsigned {
    key_master_volume = 1u << 0,
    key_ambience = 1u << 1,
    key_compass_clicks = 1u << 2,
    key_captions = 1u << 3,
    key_hrtf = 1u << 4,
    key_beacon = 1u << 5,
    key_speech = 1u << 6,
    key_speech_rate = 1u << 7,
    key_voice_speed = 1u << 8,
    key_menu_places = 1u << 9,
    all_setting_keys = (1u << 10) - 1,
};
// The keys whose values differ between `a` and `b`.
unsigned differing_keys(const PlayerSettings& a, const PlayerSettings& b);

// A new file's text for `s`, with a short explanation at the top.
std::string format_settings(const PlayerSettings& s);
// `text` (a file parse_settings read without a problem) with the settings in `keys`
// set to their values in `s`: a line whose value already means the same is left as
// it is, another keeps its spacing and comment around the new value, and a key with
// no line is added at the end. Every other byte is kept.
std::string update_settings_text(const std::string& text, const PlayerSettings& s, unsigned keys);

// Makes the folder if need be and replaces the file atomically with `text`. On
// failure returns false and says why in `error`; the old file, if any, is left whole.
bool write_settings_text(const std::string& path, const std::string& text, std::string& error);
// The same with format_settings(s).
bool write_settings_file(const std::string& path, const PlayerSettings& s, std::string& error);

// ---- The settings of this run -------------------------------------------------

// In force now; the controls thread changes them, any thread reads them.
extern Relaxed<int> master_volume_db;
extern Relaxed<int> ambience_balance_db;
extern Relaxed<bool> compass_clicks_on;
extern Relaxed<bool> beacon_on;
extern Relaxed<int> speech_setting;       // PlayerSettings::speech (speech/router.h reads it)
extern Relaxed<int> speech_rate_setting;  // PlayerSettings::speech_rate
extern Relaxed<int> voice_speed_setting;  // PlayerSettings::voice_speed
extern Relaxed<bool> menu_places_on;      // PlayerSettings::menu_places
// PlayerSettings::captions as the player chose it (the file's, V's or the menu's), not
// --captions, which prints them for its run only (speech/captions.h prints them).
extern Relaxed<bool> captions_setting;

// --voice-speed: `speed` in force for this run, the file's own kept unless the player
// changes it in play.
void set_voice_speed_for_this_run(int speed);

// 10^(dB/20).
float db_to_gain(int db);
// The factor the ambient loops' base volumes are multiplied by.
float ambience_gain();

// While the companion speaks, every loop dips by line_dip_db so that her words stand
// above them (the main loop sets the flag; the loops take it at their next pass).
inline constexpr int line_dip_db = -10;
extern SceneFlag loops_dipped;  // a change wakes the listener thread
// The loops' level now: the ambience balance, dipped while she speaks (dB, and gain).
int loops_db();
float loops_gain();

// How long the settings stay unchanged before the saver writes them.
inline constexpr int settings_quiet_ms = 1000;

// Reads the file at `path` at start ("" reads nothing), reports on stderr what was
// wrong with it, and puts its values in force. Returns what it read, for the
// command line to override.
PlayerSettings load_player_settings(const std::string& path);
// A setting in force has changed (the controls thread, at each key): wakes the
// saver and returns at once; nothing is written here.
void settings_changed();
// Writes the settings in force (volume, balance, clicks, speech, voice speed, places,
// captions as chosen) that differ from the file's now, the file's own HRTF kept (the
// command line changes it for one run only; --captions and --voice-speed likewise). Nothing is written when nothing changed, or when the file could not be
// read whole at start or now. A failure is reported on stderr the first time only.
void save_player_settings();
// The settings menu's choice: all of `s` written now, captions and HRTF included
// (the menu sets them for good), the same way as save_player_settings (only values
// that changed, the player's lines kept, never into a file the game could not read
// whole). The caller puts `s` in force.
void save_chosen_settings(const PlayerSettings& s);
// The saver's loop: sleeps through the game's clock until a setting changes, then
// until settings_quiet_ms pass with no further change, and saves. Ends with
// ThreadStopped on a stop.
void run_settings_saver();
// Starts the saver on its own game thread and registers a last save with the exit's
// clean-up (its phase runs before the keyboard and the sound device close).
void start_settings_saver();
// Tests: how many times the file has been written in this process.
int settings_writes();

}  // namespace darkwell
