// The settings file's text: read, written new, and updated in place. No system
// calls here (the file itself is settings.cpp's), so the fuzzer takes this alone.
#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <sstream>

#include "settings/settings.h"

namespace darkwell {
namespace {

// Turns the text into a PlayerSettings and a PlayerSettings back into text. Reading and updating
// both pass each line through read_line and look its name up in the `fields` table, whose row
// decides how the value is parsed, compared and written. Reading stops at the first malformed line
// or bad value and hands over settings only when the whole stream was good. Updating replaces just
// the value's bytes and appends the settings it did not meet.
constexpr const char* blanks = " \t\r";

std::string trim(const std::string& s) {
    const auto a = s.find_first_not_of(blanks);
    if (a == std::string::npos) return "";
    const auto b = s.find_last_not_of(blanks);
    return s.substr(a, b - a + 1);
}

// One line of the file: nothing to read (blank, a comment), "name = value" with where
// the value's bytes lie, or neither.
struct Line {
    enum Kind { nothing, assignment, malformed } kind = nothing;
    std::string name;
    std::size_t value_begin = 0, value_end = 0;  // after the '=', before any '#'
    std::string value(const std::string& line) const {
        return line.substr(value_begin, value_end - value_begin);
    }
};

Line read_line(const std::string& line) {
    Line l;
    const auto first = line.find_first_not_of(blanks);
    if (first == std::string::npos || line[first] == '#' || line[first] == ';') return l;
    const auto eq = line.find('=', first);
    if (eq == std::string::npos) {
        l.kind = Line::malformed;
        return l;
    }
    l.kind = Line::assignment;
    l.name = trim(line.substr(first, eq - first));
    const auto hash = line.find('#', eq + 1);  // "master_volume = -6  # quieter"
    const std::size_t stop = hash == std::string::npos ? line.size() : hash;
    // In the example above, '=' is at 14 and '#' at 20, so b goes from 15 to 16 and e from 20 to
    // 18, leaving "-6". strchr also finds the terminator, hence the '\0' tests: a NUL byte stays
    // in the value. A '\r' before the newline falls outside the range, so an update keeps it.
    std::size_t b = eq + 1, e = stop;
    while (b < e && std::strchr(blanks, line[b]) && line[b] != '\0') ++b;
    while (e > b && std::strchr(blanks, line[e - 1]) && line[e - 1] != '\0') --e;
    l.value_begin = b;
    l.value_end = e;
    return l;
}

// A whole number of dB within [lo, hi]; false otherwise.
bool parse_db(const std::string& v, int lo, int hi, int& out) {
    // strtol reads nothing from an empty string and would give 0, and it stops at a NUL, hiding
    // whatever follows.
    if (v.empty() || v.find('\0') != std::string::npos) return false;
    char* end = nullptr;
    // strtol sets errno on overflow but never clears it, so an old error would refuse a good
    // number.
    errno = 0;
    const long n = std::strtol(v.c_str(), &end, 10);
    // "3.5" fails because end stops at the '.'. The range is checked as a long, so the cast below
    // cannot change the number.
    if (errno != 0 || *end != '\0' || n < lo || n > hi) return false;
    out = static_cast<int>(n);
    return true;
}

bool parse_switch(const std::string& v, bool& out) {
    for (const char* on : {"on", "true", "yes", "1"}) {
        if (v == on) {
            out = true;
            return true;
        }
    }
    for (const char* off : {"off", "false", "no", "0"}) {
        if (v == off) {
            out = false;
            return true;
        }
    }
    return false;
}

// Each setting: its name in the file, how its value is read and written.
struct Field {
    // One bit of the key masks: differing_keys and update_settings_text tell rows apart by it, so
    // no two may share one.
    SettingKey key;
    const char* name;
    // Exactly one of the two member pointers is set, and the code tests `db` first to know which.
    int PlayerSettings::*db;    // a whole number (dB unless `unit` says otherwise), or
    bool PlayerSettings::*on;   // a switch
    int lo, hi;
    // Indexed by the number itself, so it needs an entry for each of lo..hi, and lo cannot be
    // negative.
    const char* const* words = nullptr;  // a number written as these words, lo..hi
    const char* unit = "dB";
};

bool parse_word(const std::string& v, const Field& f, int& out) {
    for (int i = f.lo; i <= f.hi; ++i) {
        if (v == f.words[i]) {
            out = i;
            return true;
        }
    }
    return false;
}
// The row order is the order of the lines in a new file and of those an update appends. Switches
// leave lo and hi unused.
constexpr Field fields[] = {
    {key_master_volume, "master_volume", &PlayerSettings::master_db, nullptr, master_db_min, master_db_max},
    {key_ambience, "ambience", &PlayerSettings::ambience_db, nullptr, ambience_db_min, ambience_db_max},
    {key_compass_clicks, "compass_clicks", nullptr, &PlayerSettings::compass_clicks, 0, 0},
    {key_captions, "captions", nullptr, &PlayerSettings::captions, 0, 0},
    {key_hrtf, "hrtf", nullptr, &PlayerSettings::hrtf, 0, 0},
    {key_beacon, "beacon", nullptr, &PlayerSettings::beacon, 0, 0},
    {key_speech, "speech", &PlayerSettings::speech, nullptr, 0, 2, speech_setting_names},
    {key_speech_rate, "speech_rate", &PlayerSettings::speech_rate, nullptr, -100, 100, nullptr, ""},
    {key_voice_speed, "voice_speed", &PlayerSettings::voice_speed, nullptr, 0, 2, voice_speed_names},
    {key_menu_places, "menu_places", nullptr, &PlayerSettings::menu_places, 0, 0},
};

const Field* field_named(const std::string& name) {
    for (const Field& f : fields)
        if (name == f.name) return &f;
    return nullptr;
}

// Reads `value` into `s`; false when it is not a value of the field.
bool read_value(const Field& f, const std::string& value, PlayerSettings& s) {
    // Must come first: a field with words has `db` set too, and would otherwise be read as digits.
    if (f.words) return parse_word(value, f, s.*f.db);
    return f.db ? parse_db(value, f.lo, f.hi, s.*f.db) : parse_switch(value, s.*f.on);
}

std::string expected_values(const Field& f) {
    if (!f.db) return "on or off";
    if (f.words) {
        std::string w;
        for (int i = f.lo; i <= f.hi; ++i) w += std::string(i == f.lo ? "" : i == f.hi ? " or " : ", ") + f.words[i];
        return w;
    }
    if (!*f.unit) return "a whole number from " + std::to_string(f.lo) + " to " + std::to_string(f.hi);
    return "a whole number of dB from " + std::to_string(f.lo) + " to " + std::to_string(f.hi);
}

std::string written_value(const Field& f, const PlayerSettings& s) {
    // A number set outside lo..hi would index past the words, so the nearest one is written.
    if (f.words) return f.words[std::clamp(s.*f.db, f.lo, f.hi)];
    return f.db ? std::to_string(s.*f.db) : (s.*f.on ? "on" : "off");
}

}  // namespace

SettingsRead parse_settings(std::istream& in) {
    SettingsRead r;
    r.found = true;
    // Filled line by line and copied out only at the end, so a problem halfway never gives
    // half-changed settings. A name given twice keeps its last value.
    PlayerSettings s;
    std::string line;
    for (int number = 1; std::getline(in, line); ++number) {
        const Line l = read_line(line);
        if (l.kind == Line::nothing) continue;
        const std::string at = "line " + std::to_string(number) + ": ";
        if (l.kind == Line::malformed) {
            r.problem = at + "expected 'name = value', found '" + trim(line) + "'";
            r.problem_line = number;
            return r;
        }
        const Field* f = field_named(l.name);
        if (!f) {
            r.warnings.push_back(at + "unknown setting '" + l.name + "'");
            continue;
        }
        const std::string value = l.value(line);
        if (!read_value(*f, value, s)) {
            r.problem = at + f->name + " takes " + expected_values(*f) + ", not '" + value + "'";
            r.problem_line = number;
            return r;
        }
    }
    // getline ends the loop at a read error just as at the end of the file; without this a file
    // read in part would pass as whole.
    if (in.bad()) {
        r.problem = "it could not be read";
        return r;
    }
    r.settings = s;
    return r;
}

SettingsRead parse_settings_text(const std::string& text) {
    std::istringstream in(text);
    SettingsRead r = parse_settings(in);
    if (r.problem.empty()) r.text = text;
    return r;
}

unsigned differing_keys(const PlayerSettings& a, const PlayerSettings& b) {
    unsigned keys = 0;
    for (const Field& f : fields)
        if (f.db ? a.*f.db != b.*f.db : a.*f.on != b.*f.on) keys |= f.key;
    return keys;
}

std::string format_settings(const PlayerSettings& s) {
    // The ranges in this text are typed by hand: change them along with the limits in `fields`.
    // Each line starts with '#', so read_line skips it.
    std::string text =
        "# Darkwell's settings. The game writes the values you change in play and keeps\n"
        "# the rest of this file as it is.\n"
        "# master_volume: dB, -30 to 6. ambience: the surrounding sounds against the\n"
        "# voices, dB, -18 to 6. speech: who says the game's own words (menus, keys):\n"
        "# game, system (your own speech: speech-dispatcher on Linux; on Windows your\n"
        "# screen reader, or the Windows voice when none runs) or none (captions only).\n"
        "# speech_rate: -100 to 100 for system speech, 0 your own rate. voice_speed: the\n"
        "# game's own voice in menus and answers: normal, fast or faster. menu_places: each\n"
        "# menu entry's place said after it. The others: on or off.\n";
    for (const Field& f : fields) text += std::string(f.name) + " = " + written_value(f, s) + "\n";
    return text;
}

// `keys` picks the settings to write; other lines are copied as they are. A name that occurs twice
// is updated in both places, since parse_settings believes the last.
std::string update_settings_text(const std::string& text, const PlayerSettings& s, unsigned keys) {
    std::string out;
    out.reserve(text.size() + 64);
    unsigned present = 0;
    std::size_t pos = 0;
    while (pos < text.size()) {
        const auto newline = text.find('\n', pos);
        const std::size_t end = newline == std::string::npos ? text.size() : newline;
        std::string line = text.substr(pos, end - pos);
        const Line l = read_line(line);
        const Field* f = l.kind == Line::assignment ? field_named(l.name) : nullptr;
        if (f && (keys & f->key)) {
            present |= f->key;
            // Starts equal to `s` and takes in this one value, so a difference can only come from
            // this line. With master_db at -3, "master_volume = -6  # quieter" becomes
            // "master_volume = -3  # quieter".
            PlayerSettings there = s;
            // Left alone when it already says the same ("yes" for on, "-06" for -6).
            if (!read_value(*f, l.value(line), there) || (differing_keys(there, s) & f->key))
                line.replace(l.value_begin, l.value_end - l.value_begin, written_value(*f, s));
        }
        out += line;
        if (newline == std::string::npos) break;
        out += '\n';
        pos = newline + 1;
    }
    const unsigned missing = keys & ~present;
    // Otherwise an appended setting would run on from an unended last line, as in "captions =
    // onbeacon = off".
    if (missing && !out.empty() && out.back() != '\n') out += '\n';
    for (const Field& f : fields)
        if (missing & f.key) out += std::string(f.name) + " = " + written_value(f, s) + "\n";
    return out;
}

}  // namespace darkwell
