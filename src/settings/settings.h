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
//
// "#" starts a comment, on a line of its own or after a value.
// The file is read once at start; the command line wins over it for that run. The
// game writes it whenever the player changes a setting, whole or not at all (a
// temporary file renamed over the old one). Nothing here stops the game: a file that
// cannot be read is reported once and the defaults are used, an unknown name is
// skipped with a warning, and a folder that cannot be made is reported once.
#pragma once

#include <istream>
#include <string>
#include <vector>

#include "core/relaxed.h"

namespace darkwell {

struct PlayerSettings {
    int master_db = 0;            // master volume through the listener's gain
    int ambience_db = 0;          // factor on the ambient loops' base volumes
    bool compass_clicks = true;   // a click as a turn passes north, east, south or west
    bool captions = false;        // print what each clip says
    bool hrtf = true;             // binaural rendering
    bool operator==(const PlayerSettings&) const = default;
};

inline constexpr int master_db_min = -30, master_db_max = 6;
inline constexpr int ambience_db_min = -18, ambience_db_max = 6;

// ---- The file ---------------------------------------------------------------

// Where the file lives; "" when neither XDG_CONFIG_HOME nor HOME says where.
std::string settings_path();

struct SettingsRead {
    PlayerSettings settings;            // the defaults when `problem` is set
    bool found = false;                 // the file exists
    std::string problem;                // why the whole file was ignored ("line 3: ...")
    std::vector<std::string> warnings;  // names skipped ("line 4: unknown setting 'x'")
};
SettingsRead parse_settings(std::istream& in);
// A missing file is not a problem: the defaults, silently.
SettingsRead read_settings_file(const std::string& path);

// The file's text for `s`.
std::string format_settings(const PlayerSettings& s);
// Makes the folder if need be and replaces the file atomically. On failure returns
// false and says why in `error`; the old file, if any, is left whole.
bool write_settings_file(const std::string& path, const PlayerSettings& s, std::string& error);

// ---- The settings of this run -------------------------------------------------

// In force now; the controls thread changes them, any thread reads them.
extern Relaxed<int> master_volume_db;
extern Relaxed<int> ambience_balance_db;
extern Relaxed<bool> compass_clicks_on;

// 10^(dB/20).
float db_to_gain(int db);
// The factor the ambient loops' base volumes are multiplied by.
float ambience_gain();

// Reads the file at `path` at start ("" reads nothing), reports on stderr what was
// wrong with it, and puts its values in force. Returns what it read, for the
// command line to override.
PlayerSettings load_player_settings(const std::string& path);
// Writes the settings in force (volume, balance, clicks) to the file, with the
// captions and HRTF the file had (the command line changes those for one run only).
// A failure is reported on stderr the first time only.
void save_player_settings();

}  // namespace darkwell
