#include "settings/settings.h"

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
#include "platform/files.h"

namespace darkwell {

Relaxed<int> master_volume_db{0};
Relaxed<int> ambience_balance_db{0};
SceneFlag loops_dipped{false};
Relaxed<bool> compass_clicks_on{true};
Relaxed<bool> beacon_on{true};
Relaxed<int> speech_setting{0};
Relaxed<int> speech_rate_setting{0};
Relaxed<int> voice_speed_setting{0};
Relaxed<bool> menu_places_on{true};
Relaxed<bool> captions_setting{false};

namespace {

// The file as this run found it and last wrote it, and where it is.
struct Stored {
    std::mutex mutex;
    std::string path;
    PlayerSettings file;     // what the file holds as of the last read or write
    std::string blocked;     // why the file must not be written in this run ("" if it may)
    bool failure_reported = false;
    int writes = 0;
    int run_voice_speed = -1;  // --voice-speed's, -1 when not given

};
Stored& stored() {
    static auto* s = new Stored;  // the saver may still save at the very end
    return *s;
}

constexpr std::size_t largest_file = 1 << 20;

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

std::string settings_path() { return settings_file(); }

SettingsRead read_settings_file(const std::string& path) {
    std::string text, problem;
    switch (read_whole_file(path, largest_file, text, problem)) {
        case FileRead::missing: return SettingsRead{};  // no file yet: the defaults
        case FileRead::too_large:  // refused unread, as one the game cannot open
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
    if (!make_folders_above(path, error)) return false;
    return replace_file(path, text, error);
}

bool write_settings_file(const std::string& path, const PlayerSettings& s, std::string& error) {
    return write_settings_text(path, format_settings(s), error);
}

float db_to_gain(int db) { return std::pow(10.0f, static_cast<float>(db) / 20.0f); }

float ambience_gain() { return db_to_gain(ambience_balance_db); }

int loops_db() { return ambience_balance_db + (loops_dipped ? line_dip_db : 0); }
float loops_gain() { return db_to_gain(loops_db()); }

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
    beacon_on = r.settings.beacon;
    speech_setting = r.settings.speech;
    speech_rate_setting = r.settings.speech_rate;
    voice_speed_setting = r.settings.voice_speed;
    menu_places_on = r.settings.menu_places;
    captions_setting = r.settings.captions;
    Stored& st = stored();
    std::lock_guard<std::mutex> lock(st.mutex);
    st.run_voice_speed = -1;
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
    now.beacon = beacon_on;
    now.speech = speech_setting;
    now.speech_rate = speech_rate_setting;
    now.captions = captions_setting;
    now.menu_places = menu_places_on;
    // The command line's speed is this run's; a speed the player then chooses is kept.
    const int speed = voice_speed_setting;
    if (speed != st.run_voice_speed) now.voice_speed = speed;
    save_locked(st, now);
}

void set_voice_speed_for_this_run(int speed) {
    Stored& st = stored();
    std::lock_guard<std::mutex> lock(st.mutex);
    st.run_voice_speed = speed;
    voice_speed_setting = speed;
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
    // Once a run: a story started again from the menu starts the saver again.
    static const bool registered = (on_exit_cleanup(ExitPhase::save_settings, save_player_settings), true);
    (void)registered;
    start_game_thread("dw-settings", run_settings_saver);
}

int settings_writes() {
    Stored& st = stored();
    std::lock_guard<std::mutex> lock(st.mutex);
    return st.writes;
}

}  // namespace darkwell
