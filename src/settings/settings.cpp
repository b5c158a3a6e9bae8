#include "settings/settings.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <mutex>
#include <sstream>

namespace darkwell {

Relaxed<int> master_volume_db{0};
Relaxed<int> ambience_balance_db{0};
Relaxed<bool> compass_clicks_on{true};

namespace {

// The file as this run found it and last wrote it, and where it is.
struct Stored {
    std::mutex mutex;
    std::string path;
    PlayerSettings settings;
    bool failure_reported = false;
};
Stored& stored() {
    static auto* s = new Stored;  // the controls thread may save up to the end
    return *s;
}

std::string trim(const std::string& s) {
    const auto a = s.find_first_not_of(" \t\r");
    if (a == std::string::npos) return "";
    const auto b = s.find_last_not_of(" \t\r");
    return s.substr(a, b - a + 1);
}

// A whole number of dB within [lo, hi]; false otherwise.
bool parse_db(const std::string& v, int lo, int hi, int& out) {
    if (v.empty()) return false;
    char* end = nullptr;
    errno = 0;
    const long n = std::strtol(v.c_str(), &end, 10);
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

// mkdir -p for the folders above the file; private folders, as the XDG layout asks.
bool make_folders(const std::string& dir, std::string& error) {
    if (dir.empty()) return true;
    struct stat st;
    if (::stat(dir.c_str(), &st) == 0) {
        if (S_ISDIR(st.st_mode)) return true;
        error = "cannot create folder " + dir + ": " + std::strerror(ENOTDIR);
        return false;
    }
    const auto slash = dir.find_last_of('/');
    if (slash != std::string::npos && slash > 0 && !make_folders(dir.substr(0, slash), error))
        return false;
    if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) {
        error = "cannot create folder " + dir + ": " + std::strerror(errno);
        return false;
    }
    return true;
}

}  // namespace

std::string settings_path() {
    const char* xdg = std::getenv("XDG_CONFIG_HOME");
    // The XDG rule: a relative XDG_CONFIG_HOME is ignored.
    if (xdg && xdg[0] == '/') return std::string(xdg) + "/darkwell/settings.ini";
    const char* home = std::getenv("HOME");
    if (home && home[0] != '\0') return std::string(home) + "/.config/darkwell/settings.ini";
    return "";
}

SettingsRead parse_settings(std::istream& in) {
    SettingsRead r;
    r.found = true;
    PlayerSettings s;
    std::string line;
    for (int number = 1; std::getline(in, line); ++number) {
        const std::string text = trim(line);
        if (text.empty() || text[0] == '#' || text[0] == ';') continue;
        const std::string at = "line " + std::to_string(number) + ": ";
        const auto eq = text.find('=');
        if (eq == std::string::npos) {
            r.problem = at + "expected 'name = value', found '" + text + "'";
            return r;
        }
        const std::string name = trim(text.substr(0, eq));
        std::string value = text.substr(eq + 1);
        value = trim(value.substr(0, value.find('#')));  // "master_volume = -6  # quieter"
        bool ok = true;
        std::string expected;
        if (name == "master_volume") {
            ok = parse_db(value, master_db_min, master_db_max, s.master_db);
            expected = "a whole number of dB from -30 to 6";
        } else if (name == "ambience") {
            ok = parse_db(value, ambience_db_min, ambience_db_max, s.ambience_db);
            expected = "a whole number of dB from -18 to 6";
        } else if (name == "compass_clicks" || name == "captions" || name == "hrtf") {
            bool& field = name == "compass_clicks" ? s.compass_clicks
                          : name == "captions"     ? s.captions
                                                   : s.hrtf;
            ok = parse_switch(value, field);
            expected = "on or off";
        } else {
            r.warnings.push_back(at + "unknown setting '" + name + "'");
            continue;
        }
        if (!ok) {
            r.problem = at + name + " takes " + expected + ", not '" + value + "'";
            return r;
        }
    }
    if (in.bad()) {
        r.problem = "it could not be read";
        return r;
    }
    r.settings = s;
    return r;
}

SettingsRead read_settings_file(const std::string& path) {
    SettingsRead r;
    struct stat st;
    if (::stat(path.c_str(), &st) != 0) {
        if (errno == ENOENT || errno == ENOTDIR) return r;  // no file yet: the defaults
        r.found = true;
        r.problem = std::strerror(errno);
        return r;
    }
    std::ifstream f(path);
    if (S_ISDIR(st.st_mode) || !f) {
        r.found = true;
        r.problem = S_ISDIR(st.st_mode) ? "it is a folder" : "it could not be opened";
        return r;
    }
    return parse_settings(f);
}

std::string format_settings(const PlayerSettings& s) {
    auto sw = [](bool b) { return b ? "on" : "off"; };
    std::ostringstream o;
    o << "# Darkwell's settings. The game rewrites this file when you change a setting.\n"
         "# master_volume: dB, -30 to 6. ambience: the surrounding sounds against the\n"
         "# voices, dB, -18 to 6. The others: on or off.\n"
      << "master_volume = " << s.master_db << "\n"
      << "ambience = " << s.ambience_db << "\n"
      << "compass_clicks = " << sw(s.compass_clicks) << "\n"
      << "captions = " << sw(s.captions) << "\n"
      << "hrtf = " << sw(s.hrtf) << "\n";
    return o.str();
}

bool write_settings_file(const std::string& path, const PlayerSettings& s, std::string& error) {
    const auto slash = path.find_last_of('/');
    if (slash != std::string::npos && !make_folders(path.substr(0, slash), error)) return false;
    const std::string tmp = path + ".tmp." + std::to_string(::getpid());
    const int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) {
        error = "cannot write " + tmp + ": " + std::strerror(errno);
        return false;
    }
    const std::string text = format_settings(s);
    std::size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        done += static_cast<std::size_t>(n);
    }
    // Written and on disk before the rename, so the file is never found half-written.
    const bool whole = done == text.size() && ::fsync(fd) == 0;
    const int write_errno = errno;
    ::close(fd);
    if (!whole || ::rename(tmp.c_str(), path.c_str()) != 0) {
        error = "cannot write " + path + ": " + std::strerror(whole ? errno : write_errno);
        ::unlink(tmp.c_str());
        return false;
    }
    return true;
}

float db_to_gain(int db) { return std::pow(10.0f, static_cast<float>(db) / 20.0f); }

float ambience_gain() { return db_to_gain(ambience_balance_db); }

PlayerSettings load_player_settings(const std::string& path) {
    SettingsRead r;
    if (!path.empty()) r = read_settings_file(path);
    if (!r.problem.empty())
        std::fprintf(stderr, "darkwell: ignoring settings file %s: %s\n", path.c_str(), r.problem.c_str());
    for (const std::string& w : r.warnings)
        std::fprintf(stderr, "darkwell: settings file %s: %s (ignored)\n", path.c_str(), w.c_str());
    master_volume_db = r.settings.master_db;
    ambience_balance_db = r.settings.ambience_db;
    compass_clicks_on = r.settings.compass_clicks;
    Stored& st = stored();
    std::lock_guard<std::mutex> lock(st.mutex);
    st.path = path;
    st.settings = r.settings;
    st.failure_reported = false;
    return r.settings;
}

void save_player_settings() {
    Stored& st = stored();
    std::lock_guard<std::mutex> lock(st.mutex);
    if (st.path.empty()) return;
    st.settings.master_db = master_volume_db;
    st.settings.ambience_db = ambience_balance_db;
    st.settings.compass_clicks = compass_clicks_on;
    std::string error;
    if (write_settings_file(st.path, st.settings, error) || st.failure_reported) return;
    st.failure_reported = true;
    std::fprintf(stderr, "darkwell: %s; settings changed now last for this run only.\n", error.c_str());
}

}  // namespace darkwell
