#include "settings/settings.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <sstream>

#include "core/clock.h"
#include "core/exit.h"
#include "core/game_threads.h"

namespace darkwell {

Relaxed<int> master_volume_db{0};
Relaxed<int> ambience_balance_db{0};
Relaxed<bool> compass_clicks_on{true};

namespace {

// The file as this run found it and last wrote it, and where it is.
struct Stored {
    std::mutex mutex;
    std::string path;
    PlayerSettings file;     // what the file holds as of the last read or write
    std::string blocked;     // why the file must not be written in this run ("" if it may)
    bool failure_reported = false;
    int writes = 0;
};
Stored& stored() {
    static auto* s = new Stored;  // the saver may still save at the very end
    return *s;
}

constexpr std::size_t largest_file = 1 << 20;

// ---- The system calls (one small function each, for other systems to replace) ----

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

enum class FileRead { read, missing, failed };

// The whole of a regular file of at most largest_file bytes; on failure, why.
FileRead read_whole_file(const std::string& path, std::string& text, std::string& problem) {
    struct stat st;
    if (::stat(path.c_str(), &st) != 0) {
        if (errno == ENOENT || errno == ENOTDIR) return FileRead::missing;
        problem = std::strerror(errno);
        return FileRead::failed;
    }
    if (S_ISDIR(st.st_mode)) {
        problem = "it is a folder";
        return FileRead::failed;
    }
    if (!S_ISREG(st.st_mode)) {
        problem = "it is not a regular file";
        return FileRead::failed;
    }
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        problem = std::string("it could not be opened: ") + std::strerror(errno);
        return FileRead::failed;
    }
    text.clear();
    char buffer[4096];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            problem = std::string("it could not be read: ") + std::strerror(errno);
            break;
        }
        if (n == 0) break;
        text.append(buffer, static_cast<std::size_t>(n));
        if (text.size() > largest_file) {
            problem = "it is larger than " + std::to_string(largest_file >> 10) + " KiB";
            break;
        }
    }
    ::close(fd);
    return problem.empty() ? FileRead::read : FileRead::failed;
}

// Writes `text` to a temporary file beside `path`, flushes it to disk and renames it
// over `path`, so the file is never found half-written.
bool replace_file(const std::string& path, const std::string& text, std::string& error) {
    const std::string tmp = path + ".tmp." + std::to_string(::getpid());
    const int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) {
        error = "cannot write " + tmp + ": " + std::strerror(errno);
        return false;
    }
    std::size_t done = 0;
    int write_errno = 0;
    while (done < text.size()) {
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            write_errno = n < 0 ? errno : ENOSPC;
            break;
        }
        done += static_cast<std::size_t>(n);
    }
    if (write_errno == 0 && ::fsync(fd) != 0) write_errno = errno;
    if (::close(fd) != 0 && write_errno == 0) write_errno = errno;
    if (write_errno == 0 && ::rename(tmp.c_str(), path.c_str()) != 0) write_errno = errno;
    if (write_errno != 0) {
        error = "cannot write " + path + ": " + std::strerror(write_errno);
        ::unlink(tmp.c_str());
        return false;
    }
    return true;
}

void report_once(Stored& st, const std::string& message) {
    if (st.failure_reported) return;
    st.failure_reported = true;
    std::fprintf(stderr, "darkwell: %s\n", message.c_str());
}

// What the player is told when a file that could not be read whole is not written.
std::string not_saved(const std::string& path, const SettingsRead& r) {
    const std::string why = r.problem_line > 0 ? "fix line " + std::to_string(r.problem_line) + " of " + path
                                               : path + ": " + r.problem;
    return "settings not saved: " + why + " (changes last for this run only)";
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

SettingsRead read_settings_file(const std::string& path) {
    std::string text, problem;
    switch (read_whole_file(path, text, problem)) {
        case FileRead::missing: return SettingsRead{};  // no file yet: the defaults
        case FileRead::failed: {
            SettingsRead r;
            r.found = true;
            r.problem = problem;
            return r;
        }
        case FileRead::read: break;
    }
    return parse_settings_text(text);
}

bool write_settings_text(const std::string& path, const std::string& text, std::string& error) {
    const auto slash = path.find_last_of('/');
    if (slash != std::string::npos && !make_folders(path.substr(0, slash), error)) return false;
    return replace_file(path, text, error);
}

bool write_settings_file(const std::string& path, const PlayerSettings& s, std::string& error) {
    return write_settings_text(path, format_settings(s), error);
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
    st.file = r.settings;
    // A file the game could not read whole is the player's to mend, never ours to replace.
    st.blocked = r.problem.empty() ? "" : not_saved(path, r);
    st.failure_reported = false;
    return r.settings;
}

void settings_changed() { notify_change(Change::settings); }

namespace {

// Writes `now` into the file where it differs from what the file held: the work of
// every save, under the store's lock.
void save_locked(Stored& st, const PlayerSettings& now) {
    if (st.path.empty()) return;
    const unsigned keys = differing_keys(st.file, now);
    if (keys == 0) return;
    if (!st.blocked.empty()) {
        report_once(st, st.blocked);
        return;
    }
    // The file as it is now (the player may have edited it since the start): only the
    // values changed in play are written into it.
    const SettingsRead r = read_settings_file(st.path);
    if (!r.problem.empty()) {
        report_once(st, not_saved(st.path, r));
        return;
    }
    const std::string text = r.found ? update_settings_text(r.text, now, keys) : format_settings(now);
    std::string error;
    if (text != r.text && !write_settings_text(st.path, text, error)) {
        report_once(st, error + "; settings changed now last for this run only.");
        return;
    }
    if (text != r.text) ++st.writes;
    st.file = now;
}

}  // namespace

void save_player_settings() {
    Stored& st = stored();
    std::lock_guard<std::mutex> lock(st.mutex);
    PlayerSettings now = st.file;
    now.master_db = master_volume_db;
    now.ambience_db = ambience_balance_db;
    now.compass_clicks = compass_clicks_on;
    save_locked(st, now);
}

void save_chosen_settings(const PlayerSettings& s) {
    Stored& st = stored();
    std::lock_guard<std::mutex> lock(st.mutex);
    save_locked(st, s);
}

void run_settings_saver() {
    // Idle, it sleeps until a change; the long wait only bounds each sleep.
    constexpr int idle_ms = 60'000;
    unsigned seen = change_count(Change::settings);
    bool pending = false;
    std::int64_t last_change = 0;
    for (;;) {
        throw_if_stopping();
        // The clock's own time, whether paused or not: a change made during a pause
        // is saved during it. (A pause or a stop wakes the sleep; it looks again.)
        Clock& clock = game_clock();
        if (!pending) {
            clock.sleep_or_change_ms(idle_ms, Change::settings, seen);
        } else {
            const std::int64_t left = settings_quiet_ms - (clock.now_ms() - last_change);
            if (left <= 0) {
                pending = false;
                save_player_settings();
                continue;
            }
            clock.sleep_or_change_ms(static_cast<int>(left), Change::settings, seen);
        }
        throw_if_stopping();
        const unsigned count = change_count(Change::settings);
        if (count != seen) {
            seen = count;
            pending = true;
            last_change = clock.now_ms();
        }
    }
}

void start_settings_saver() {
    on_exit_cleanup(save_player_settings);
    start_game_thread("dw-settings", run_settings_saver);
}

int settings_writes() {
    Stored& st = stored();
    std::lock_guard<std::mutex> lock(st.mutex);
    return st.writes;
}

}  // namespace darkwell
