// The settings file in a temporary folder: what is read from each kind of line, what
// is written and read back, what the player is told when the file is damaged or its
// folder cannot be made, that a damaged file is never replaced, that a save keeps
// the player's own lines, and when the saver writes (on the fake clock).
#include <gtest/gtest.h>
#ifndef _WIN32
#include <sys/resource.h>
#include <sys/stat.h>
#endif

#include <csignal>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <fstream>
#include <sstream>
#include <string>

#include "core/clock.h"
#include "core/options.h"
#include "fake_clock.h"
#include "settings/settings.h"
#include "temp_folder.h"

namespace darkwell {
namespace {

namespace fs = std::filesystem;

// Checks the settings code at two levels: plain TEST cases work on text, paths and options in
// memory, while the TEST_F cases use this fixture and a real settings.ini. load_player_settings
// takes a path and fills global settings such as master_volume_db. A test then sets those globals
// directly, as a key press in play would, and calls save_player_settings, which takes no path and
// goes by the last load. So the load has to come before the save, and what it found decides
// whether the save may write. The globals outlive the fixture object, which is why TearDown loads
// again before it deletes the folder.
class SettingsFile : public ::testing::Test {
protected:
    // Only the temporary folder is made here. config/darkwell below it is left out on purpose, so
    // a test can see it missing or have the code create it. The fatal assertion keeps the test
    // body from running with an empty dir_, where path_ would start at the root of the disk.
    void SetUp() override {
        dir_ = test::make_temp_folder("darkwell-settings");
        ASSERT_FALSE(dir_.empty());
        path_ = dir_ + "/config/darkwell/settings.ini";
    }
    void TearDown() override {
        load_player_settings("");
        fs::remove_all(dir_);
    }

    // Replaces the whole file. The stream is a temporary that closes at the end of the statement,
    // so the text is on disk before the next call reads it.
    void write_file(const std::string& text) {
        fs::create_directories(fs::path(path_).parent_path());
        std::ofstream(path_) << text;
    }
    // A missing file and an empty one both give an empty string, so a comparison with real text is
    // needed to show that the file is there.
    static std::string read_text(const std::string& path) {
        std::ifstream f(path);
        std::stringstream s;
        s << f.rdbuf();
        return s.str();
    }

    std::string dir_, path_;
};

SettingsRead parse(const std::string& text) {
    std::istringstream in(text);
    return parse_settings(in);
}

TEST(SettingsParse, EachSettingItsValuesAndTheLinesItSkips) {
    const SettingsRead r = parse(
        "# a comment\n"
        "\n"
        "; another\n"
        "  master_volume = -12  \n"
        "ambience=3   # the surrounding sounds a little louder\n"
        "compass_clicks = off\n"
        "captions = yes\n"
        "hrtf = false\n"
        "speech = none\n"
        "speech_rate = -100\n");
    EXPECT_TRUE(r.problem.empty()) << r.problem;
    EXPECT_TRUE(r.warnings.empty());
    // In order: master volume, ambience, compass clicks, captions, HRTF, one value this text does
    // not set (true by default), speech and speech rate. So off gives false, yes gives true, and
    // none gives 2. Fields after these keep their defaults.
    EXPECT_EQ(r.settings, (PlayerSettings{-12, 3, false, true, false, true, 2, -100}));
    EXPECT_EQ(parse("speech = system\nspeech_rate = 100\n").settings, (PlayerSettings{0, 0, true, false, true, true, 1, 100}));
    EXPECT_EQ(parse("").settings, PlayerSettings{}) << "nothing set: the defaults";
    // Only ambience is compared, yet the -30 is tested too: a master volume out of range would
    // drop the whole file, and ambience would come back as 0 instead of -18.
    EXPECT_EQ(parse("master_volume = -30\nambience = -18\n").settings.ambience_db, -18) << "the floors";
    // The interface voice's speed, by name, and whether menus say places.
    const struct {
        const char* text;
        int speed;
        bool places;
    } voice[] = {{"voice_speed = normal\n", 0, true}, {"voice_speed = fast\nmenu_places = off\n", 1, false},
                 {"voice_speed = faster\nmenu_places = on\n", 2, true}};
    for (const auto& v : voice) {
        const SettingsRead rv = parse(v.text);
        EXPECT_TRUE(rv.problem.empty()) << rv.problem;
        EXPECT_EQ(rv.settings.voice_speed, v.speed) << v.text;
        EXPECT_EQ(rv.settings.menu_places, v.places) << v.text;
        // The round trip ties the writer to the parser: a name that format_settings writes and the
        // parser does not know would fail here.
        EXPECT_EQ(parse(format_settings(rv.settings)).settings, rv.settings) << "written as read";
    }
    EXPECT_EQ(parse("voice_speed = fastest\n").problem,
              "line 1: voice_speed takes normal, fast or faster, not 'fastest'");
}

TEST(SettingsParse, ADamagedLineIgnoresTheWholeFileAndNamesTheLine) {
    struct Case {
        const char* text;
        const char* problem;
    };
    const Case cases[] = {
        {"master_volume = -6\nambience = 0\nmaster_volume = loud\n",
         "line 3: master_volume takes a whole number of dB from -30 to 6, not 'loud'"},
        {"master_volume = -33\n", "line 1: master_volume takes a whole number of dB from -30 to 6, not '-33'"},
        {"master_volume = 7\n", "line 1: master_volume takes a whole number of dB from -30 to 6, not '7'"},
        {"master_volume = -6.5\n", "line 1: master_volume takes a whole number of dB from -30 to 6, not '-6.5'"},
        {"ambience = -21\n", "line 1: ambience takes a whole number of dB from -18 to 6, not '-21'"},
        {"ambience =\n", "line 1: ambience takes a whole number of dB from -18 to 6, not ''"},
        {"# ok\ncompass_clicks = maybe\n", "line 2: compass_clicks takes on or off, not 'maybe'"},
        {"hrtf on\n", "line 1: expected 'name = value', found 'hrtf on'"},
        {"speech = System\n", "line 1: speech takes game, system or none, not 'System'"},
        {"speech = 1\n", "line 1: speech takes game, system or none, not '1'"},
        {"speech_rate = 101\n", "line 1: speech_rate takes a whole number from -100 to 100, not '101'"},
        {"speech_rate = fast\n", "line 1: speech_rate takes a whole number from -100 to 100, not 'fast'"},
    };
    for (const Case& c : cases) {
        const SettingsRead r = parse(c.text);
        EXPECT_EQ(r.problem, c.problem) << c.text;
        EXPECT_EQ(r.settings, PlayerSettings{}) << c.text;
    }
}

TEST(SettingsParse, AnUnknownNameIsSkippedWithAWarningAndTheRestRead) {
    const SettingsRead r = parse("colour = blue\nmaster_volume = -9\n");
    EXPECT_TRUE(r.problem.empty());
    EXPECT_EQ(r.warnings, std::vector<std::string>{"line 1: unknown setting 'colour'"});
    EXPECT_EQ(r.settings.master_db, -9);
}

#ifdef _WIN32
TEST(SettingsPath, AppDataOnWindows) {
    const char* old = std::getenv("APPDATA");
    // Copied at once, since the pointer from getenv may not outlast the _putenv_s calls below. A
    // variable that was not set is saved as empty, and putting the empty value back at the end
    // removes it again.
    const std::string saved = old ? old : "";
    _putenv_s("APPDATA", "C:\\Users\\p\\AppData\\Roaming");
    EXPECT_EQ(settings_path(), "C:\\Users\\p\\AppData\\Roaming\\Darkwell\\settings.ini");
    _putenv_s("APPDATA", "");  // removes it
    EXPECT_EQ(settings_path(), "");
    _putenv_s("APPDATA", saved.c_str());
}
#else
TEST(SettingsPath, XdgConfigHomeThenHome) {
    const char* old_xdg = std::getenv("XDG_CONFIG_HOME");
    const char* old_home = std::getenv("HOME");
    // Copies, because setenv and unsetenv may invalidate the pointers getenv gave. The old
    // pointers are used further down only to tell whether a variable was set.
    const std::string saved_xdg = old_xdg ? old_xdg : "", saved_home = old_home ? old_home : "";
    setenv("XDG_CONFIG_HOME", "/x/conf", 1);
    setenv("HOME", "/home/p", 1);
    EXPECT_EQ(settings_path(), "/x/conf/darkwell/settings.ini");
    setenv("XDG_CONFIG_HOME", "relative/conf", 1);
    EXPECT_EQ(settings_path(), "/home/p/.config/darkwell/settings.ini") << "a relative one is ignored";
    unsetenv("XDG_CONFIG_HOME");
    EXPECT_EQ(settings_path(), "/home/p/.config/darkwell/settings.ini");
    unsetenv("HOME");
    EXPECT_EQ(settings_path(), "");
    // Both variables are unset by now, so one that did not exist before needs no restoring. One
    // that did gets its saved value back, for the tests that follow in the same process.
    if (old_xdg) setenv("XDG_CONFIG_HOME", saved_xdg.c_str(), 1);
    if (old_home) setenv("HOME", saved_home.c_str(), 1);
}
#endif

TEST_F(SettingsFile, WrittenIntoANewFolderAndReadBackWithNothingLeftBeside) {
    const PlayerSettings s{-15, -6, false, true, false};
    std::string error;
    // The parent folders do not exist yet, so this call has to create them as well as the file.
    ASSERT_TRUE(write_settings_file(path_, s, error)) << error;
    const SettingsRead r = read_settings_file(path_);
    EXPECT_TRUE(r.found);
    EXPECT_TRUE(r.problem.empty()) << r.problem;
    EXPECT_EQ(r.settings, s);
    // Replaced whole: a second write leaves one file and no temporary one.
    ASSERT_TRUE(write_settings_file(path_, PlayerSettings{}, error));
    EXPECT_EQ(read_settings_file(path_).settings, PlayerSettings{});
    int files = 0;
    for (const auto& e : fs::directory_iterator(fs::path(path_).parent_path())) {
        EXPECT_EQ(e.path().filename(), "settings.ini");
        ++files;
    }
    EXPECT_EQ(files, 1);
#ifndef _WIN32
    struct stat st;
    ASSERT_EQ(::stat(fs::path(path_).parent_path().c_str(), &st), 0);
    // The mask drops the file type bits that st_mode also holds and leaves the permissions: the
    // owner may do everything, group and others nothing.
    EXPECT_EQ(st.st_mode & 0777, 0700u) << "a private folder";
#endif
}

TEST_F(SettingsFile, AMissingFileGivesTheDefaultsSilently) {
    // A missing file is not a problem: found is false and problem stays empty, which tells it
    // apart from a damaged file, where problem says what is wrong.
    const SettingsRead r = read_settings_file(path_);
    EXPECT_FALSE(r.found);
    EXPECT_TRUE(r.problem.empty());
    testing::internal::CaptureStderr();
    EXPECT_EQ(load_player_settings(path_), PlayerSettings{});
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

TEST_F(SettingsFile, ADamagedFileIsReportedOnceAndTheDefaultsRule) {
    write_file("master_volume = -6\nambience = -3\ncompass_clicks = sometimes\nfoo = 1\n");
    testing::internal::CaptureStderr();
    EXPECT_EQ(load_player_settings(path_), PlayerSettings{});
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "darkwell: ignoring settings file " + path_ +
                  ": line 3: compass_clicks takes on or off, not 'sometimes'\n");
    EXPECT_EQ(master_volume_db, 0);
    EXPECT_EQ(ambience_balance_db, 0);
    EXPECT_TRUE(compass_clicks_on);

    // With the unknown name alone the file still counts: the -6 is used, and the message says that
    // the line is ignored, not the file.
    write_file("foo = 1\nmaster_volume = -6\n");
    testing::internal::CaptureStderr();
    EXPECT_EQ(load_player_settings(path_).master_db, -6);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "darkwell: settings file " + path_ + ": line 1: unknown setting 'foo' (ignored)\n");

    fs::remove(path_);
    fs::create_directory(path_);
    testing::internal::CaptureStderr();
    EXPECT_EQ(load_player_settings(path_), PlayerSettings{});
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "darkwell: ignoring settings file " + path_ + ": it is a folder\n");
}

#ifndef _WIN32
TEST_F(SettingsFile, AFileThatIsNotARegularFileOrTooLargeIsRefusedUnread) {
    // Opening a pipe for reading normally blocks until a writer comes, and /dev/zero never ends,
    // so a reader that does not check the kind of file first would hang here. The device is
    // reached through a symbolic link, so it is the link's target that has to be judged.
    struct Case {
        const char* what;
        std::function<void(const std::string&)> make;
        const char* why;
    } cases[] = {
        {"a pipe with no writer (never waited on)", [](const std::string& p) { ::mkfifo(p.c_str(), 0644); },
         "not a regular file"},
        {"a device", [](const std::string& p) { fs::create_symlink("/dev/zero", p); }, "not a regular file"},
        {"larger than the limit",
         [](const std::string& p) {
             // 2 << 20 is 2,097,152 bytes, twice the limit of 1024 KiB. The valid first line shows
             // that nothing is taken from the start of such a file: the defaults are expected, not
             // -6.
             std::ofstream(p) << "master_volume = -6\n" << std::string(2 << 20, '#') << "\n";
         },
         "larger than 1024 KiB"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The folder is emptied because mkfifo and create_symlink both fail on a name that is
        // taken. It is then made again, since neither of them creates parent folders.
        fs::remove_all(fs::path(path_).parent_path());
        fs::create_directories(fs::path(path_).parent_path());
        c.make(path_);
        const SettingsRead r = read_settings_file(path_);
        // found stays true although nothing was read: something is at the path, so this is a
        // refusal and not a missing file.
        EXPECT_TRUE(r.found);
        EXPECT_NE(r.problem.find(c.why), std::string::npos) << r.problem;
        EXPECT_TRUE(r.text.empty()) << "nothing kept of it";
        EXPECT_EQ(r.settings, PlayerSettings{});
    }
}
#endif

TEST_F(SettingsFile, AFileTheGameCouldNotReadWholeIsNeverWrittenAndThatIsSaidOnce) {
    struct Case {
        const char* name;
        std::function<void()> make;
        std::string said;  // after "darkwell: settings not saved: "
    };
    const std::string tail = " (changes last for this run only)\n";
    const Case cases[] = {
        {"a damaged line",
         [this] { write_file("captions = on\nhrtf = off\nmaster_volume = -40\n"); },
         "fix line 3 of " + path_ + tail},
        {"a line that is not name = value",
         [this] { write_file("# mine\n\ncaptions on\n"); }, "fix line 3 of " + path_ + tail},
        {"a folder in its place",
         [this] { fs::create_directories(path_); }, path_ + ": it is a folder" + tail},
        {"too large to be a settings file",
         [this] { write_file(std::string(2 << 20, '#')); },
         path_ + ": it is larger than 1024 KiB" + tail},
    };
    for (const Case& c : cases) {
        // Clears the previous case, whose path_ may be a folder. The message is expected anew in
        // each case, so the load below must also make the once-only report ready to be given
        // again.
        fs::remove_all(dir_ + "/config");
        c.make();
        const std::string before = fs::is_directory(path_) ? "" : read_text(path_);
        // The load's own report is caught and dropped so that it does not mix with the save's.
        // This capture has to end before the next one starts, as GoogleTest allows one capture of
        // stderr at a time.
        testing::internal::CaptureStderr();
        load_player_settings(path_);
        testing::internal::GetCapturedStderr();  // the start's own report, tested above

        testing::internal::CaptureStderr();
        master_volume_db = -3;
        save_player_settings();
        // Other settings change before the second save, so there is something new to write and the
        // silence is not just because nothing changed. The exact comparison below then allows a
        // single line for both saves.
        ambience_balance_db = 3;
        compass_clicks_on = false;
        save_player_settings();
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "darkwell: settings not saved: " + c.said) << c.name;
        if (!fs::is_directory(path_)) {
            EXPECT_EQ(read_text(path_), before) << c.name << ": byte for byte";
        }
        // The one entry is path_ itself, which in the third case is the folder made in the file's
        // place.
        EXPECT_EQ(std::distance(fs::directory_iterator(fs::path(path_).parent_path()), fs::directory_iterator{}), 1)
            << c.name << ": no temporary file left";
        EXPECT_EQ(master_volume_db, -3) << c.name << ": the change holds for this run";

        // Mended during the run: still not written, the run's values came from the defaults.
        if (!fs::is_directory(path_)) {
            // The file is now valid and a setting has changed, yet the save must leave it alone:
            // the refusal follows from the load, not from what the file holds at the time of the
            // save. Writing would mix values based on the defaults into lines the run never took
            // up.
            write_file("captions = on\n");
            master_volume_db = -6;
            save_player_settings();
            EXPECT_EQ(read_text(path_), "captions = on\n") << c.name;
        }
    }
}

TEST_F(SettingsFile, ASaveRewritesOnlyTheValuesThatChangedAndKeepsThePlayersLines) {
    // Each oddity has a counterpart in the expected text: the CR, the missing spaces around '='
    // and the comment after the value stay, the commented-out hrtf is not taken for a setting, and
    // 'yes' is not turned into 'on'. The last line has no newline, so one must be added before
    // compass_clicks is appended, or the two would run together.
    const std::string mine =
        "# my settings\r\n"
        "\n"
        "  master_volume=-6   # quieter at night\n"
        "colour = blue\n"
        "; hrtf = off\n"
        "captions = yes\n"
        "ambience = 0";  // no newline at the end
    write_file(mine);
    testing::internal::CaptureStderr();
    load_player_settings(path_);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("unknown setting 'colour'"), std::string::npos);
    // The counter runs on through the whole process, so the test compares differences from this
    // point.
    const int writes = settings_writes();
    master_volume_db = -9;
    compass_clicks_on = false;
    save_player_settings();
    EXPECT_EQ(read_text(path_),
              "# my settings\r\n"
              "\n"
              "  master_volume=-9   # quieter at night\n"
              "colour = blue\n"
              "; hrtf = off\n"
              "captions = yes\n"
              "ambience = 0\n"
              "compass_clicks = off\n");
    EXPECT_EQ(settings_writes() - writes, 1);

    // Back to what the file says: rewritten again; then nothing changed: not written.
    master_volume_db = -6;
    // -6 is what was loaded, but the file now says -9, so the save has to compare with what was
    // last written and not with the load. That makes two writes, and the save after it, with
    // nothing changed, must leave the count at 2.
    save_player_settings();
    EXPECT_NE(read_text(path_).find("  master_volume=-6   # quieter at night\n"), std::string::npos);
    save_player_settings();
    EXPECT_EQ(settings_writes() - writes, 2);

    // A line the player added during the run stays too.
    write_file(read_text(path_) + "# added while playing\n");
    ambience_balance_db = -3;
    save_player_settings();
    const std::string text = read_text(path_);
    EXPECT_NE(text.find("ambience = -3\ncompass_clicks = off\n# added while playing\n"), std::string::npos) << text;
}

// The settings menu writes captions and HRTF too, in place like the keys' changes,
// and never into a file the game could not read whole.
TEST_F(SettingsFile, TheMenusChoiceIsWrittenInPlaceCaptionsAndHrtfIncluded) {
    write_file("# mine\nhrtf = on   # binaural\n");
    load_player_settings(path_);
    // Against the loaded values, master volume goes from 0 to -6, captions from off to on and HRTF
    // from on to off. Ambience and compass clicks are unchanged and get no line. hrtf is rewritten
    // where it stands, and the two missing names are appended with master_volume first.
    save_chosen_settings(PlayerSettings{-6, 0, true, true, false});
    EXPECT_EQ(read_text(path_), "# mine\nhrtf = off   # binaural\nmaster_volume = -6\ncaptions = on\n");

    write_file("# mine\nhrtf = maybe\n");
    // One capture spans the load and the save, so it holds the reports of both, and the save's
    // message is searched for instead of compared whole.
    testing::internal::CaptureStderr();
    load_player_settings(path_);
    save_chosen_settings(PlayerSettings{-6, 0, true, true, false});
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_EQ(read_text(path_), "# mine\nhrtf = maybe\n");
    EXPECT_NE(said.find("settings not saved: fix line 2 of " + path_), std::string::npos) << said;
}

TEST(SettingsText, OnlyTheNamedKeysAreWrittenAndAValueThatMeansTheSameIsLeftAlone) {
    const PlayerSettings s{-3, 6, true, false, true, true, 1, 25};
    struct Case {
        const char* text;
        unsigned keys;
        const char* expected;
    };
    // keys is a set of bits naming the settings to write. '-03' already means -3 and stays as
    // typed, while a name that occurs twice is changed on both lines. In the fifth case hrtf
    // differs from the settings but is not named, so it stays off. Missing names are appended in
    // the settings' own order, ambience before captions, whatever the order in keys. With no keys
    // the text comes back as it was, without even a newline added.
    const Case cases[] = {
        {"compass_clicks = yes\n", key_compass_clicks, "compass_clicks = yes\n"},
        {"master_volume = -03\n", key_master_volume, "master_volume = -03\n"},
        {"master_volume = 0\nmaster_volume = 2 #x\n", key_master_volume,
         "master_volume = -3\nmaster_volume = -3 #x\n"},
        {"hrtf=off#no\n", key_hrtf, "hrtf=on#no\n"},
        {"hrtf = off\n", key_master_volume, "hrtf = off\nmaster_volume = -3\n"},
        {"", key_captions | key_ambience, "ambience = 6\ncaptions = off\n"},
        {"# only this", 0, "# only this"},
        {"speech = game # mine\n", key_speech | key_speech_rate, "speech = system # mine\nspeech_rate = 25\n"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(update_settings_text(c.text, s, c.keys), c.expected) << c.text;
        // With all keys named, the result must read back as exactly these settings, whatever the
        // text held before.
        EXPECT_EQ(parse_settings_text(update_settings_text(c.text, s, all_setting_keys)).settings, s) << c.text;
    }
}

TEST_F(SettingsFile, TheSaverWritesOnceAfterAQuietSpellOfTheClock) {
    write_file("# mine\nmaster_volume = 0\n");
    load_player_settings(path_);
    const int writes = settings_writes();
    test::FakeClock clock;
    set_game_clock(&clock);
    std::vector<std::pair<std::int64_t, std::string>> seen;
    auto look = [&](std::int64_t t) {
        // The callback runs later, inside run_settings_saver, when look has returned, so t is
        // captured by value; a reference to it would dangle. The same holds for db in press.
        clock.at(t, [&, t] { seen.emplace_back(t, read_text(path_)); });
    };
    auto press = [&](std::int64_t t, int db) {
        clock.at(t, [db] {
            master_volume_db = db;
            settings_changed();
        });
    };
    // Five quick presses, then another spell of play.
    for (int i = 0; i < 5; ++i) press(100 + 150 * i, -3 * (i + 1));
    look(1650);  // 1 s after the last press, less a little
    look(1750);
    press(3000, -12);
    look(4100);
    // Everything is queued before the saver starts, because it runs on this thread and the call
    // ends only through the exception the clock throws at this time.
    clock.stop_at(10'000);
    EXPECT_THROW(run_settings_saver(), test::ClockStopped);
    // The clock is a local object, so the global pointer to it has to be cleared before the test
    // returns.
    set_game_clock(nullptr);

    // Fatal, because the lines below index three entries.
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_EQ(seen[0].second, "# mine\nmaster_volume = 0\n") << "not while the keys are still moving";
    EXPECT_EQ(seen[1].second, "# mine\nmaster_volume = -15\n");
    EXPECT_EQ(seen[2].second, "# mine\nmaster_volume = -12\n");
    EXPECT_EQ(settings_writes() - writes, 2) << "one write for the five presses, one for the last";
}

TEST_F(SettingsFile, AChangeIsSavedWithTheFilesOwnCaptionsAndHrtf) {
    // Both values are the opposite of the defaults, so a save that wrote default captions or HRTF
    // would show up in the comparison.
    write_file("captions = on\nhrtf = off\n");
    load_player_settings(path_);
    master_volume_db = -9;
    ambience_balance_db = 3;
    compass_clicks_on = false;
    save_player_settings();
    EXPECT_EQ(read_settings_file(path_).settings, (PlayerSettings{-9, 3, false, true, false}));
}

// Captions as the player chose them (V's captions only turns them on) are written;
// --voice-speed is this run's, until the player picks a speed in play.
TEST_F(SettingsFile, ChosenCaptionsAndSpeedAreWrittenTheCommandLinesSpeedIsNot) {
    write_file("captions = off\nvoice_speed = normal\nmenu_places = on\n");
    load_player_settings(path_);
    // The run's speed is 2 while the file says normal, which is 0. The save below is set off by
    // the volume, and the speed must not slip into the file with it.
    set_voice_speed_for_this_run(2);
    master_volume_db = -3;
    save_player_settings();
    PlayerSettings want;
    want.master_db = -3;
    EXPECT_EQ(read_settings_file(path_).settings, want) << "the command line's speed is not written";
    captions_setting = true;
    speech_setting = 2;
    menu_places_on = false;
    // Choosing a speed in play replaces the one given for this run: 1 is expected in the file,
    // neither 2 nor the old 0.
    voice_speed_setting = 1;
    save_player_settings();
    want.captions = true;
    want.speech = 2;
    want.menu_places = false;
    want.voice_speed = 1;
    EXPECT_EQ(read_settings_file(path_).settings, want);
    load_player_settings("");
}

TEST_F(SettingsFile, AFolderThatCannotBeMadeIsReportedOnceAndNothingStops) {
    // A regular file now holds the name config, so the folders below it cannot be created.
    std::ofstream(dir_ + "/config") << "a file where the folder should be";
    std::string error;
    EXPECT_FALSE(write_settings_file(path_, PlayerSettings{}, error));
    EXPECT_NE(error.find("cannot create folder " + dir_ + "/config"), std::string::npos) << error;

    // Loaded before the capture starts, so that only what the two saves print is counted.
    load_player_settings(path_);
    testing::internal::CaptureStderr();
    master_volume_db = -3;
    save_player_settings();
    master_volume_db = -6;
    save_player_settings();
    const std::string said = testing::internal::GetCapturedStderr();
    // rfind with position 0 matches at the very start or not at all. The next check wants the
    // first newline to be the last character, which makes it one line for two failed saves.
    EXPECT_EQ(said.rfind("darkwell: cannot create folder " + dir_ + "/config", 0), 0u) << said;
    EXPECT_EQ(said.find('\n'), said.size() - 1) << "one line: " << said;
    EXPECT_EQ(master_volume_db, -6) << "the setting holds for this run";
}

#ifndef _WIN32  // a file size limit is a POSIX resource limit
TEST_F(SettingsFile, AWriteCutShortLeavesTheOldFileWhole) {
    write_file("master_volume = -6\n");
    // A disk that fills after 16 bytes: the new text is cut short as it is written.
    struct rlimit old_limit;
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old_limit), 0);
    // Going over the limit raises SIGXFSZ, which ends the process by default. Ignored, it lets the
    // write fail with an error instead, so this has to come before the limit is lowered.
    const auto old_handler = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = old_limit;
    // Only the soft limit goes down, so it can be raised again afterwards. 'master_volume = -3'
    // alone is 18 characters, so the new text cannot fit in 16 bytes.
    small.rlim_cur = 16;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    std::string error;
    const bool written = write_settings_file(path_, PlayerSettings{-3, 0, true, false, true}, error);
    // The limit holds for the whole process, so it is lifted before the checks, whose output may
    // itself go to a file.
    setrlimit(RLIMIT_FSIZE, &old_limit);
    std::signal(SIGXFSZ, old_handler);
    EXPECT_FALSE(written);
    EXPECT_NE(error.find("cannot write " + path_), std::string::npos) << error;
    EXPECT_EQ(read_text(path_), "master_volume = -6\n");
    EXPECT_EQ(std::distance(fs::directory_iterator(fs::path(path_).parent_path()), fs::directory_iterator{}), 1)
        << "the temporary file is gone";
}

#endif

TEST(SettingsOptions, HrtfOnTheCommandLineIsMarkedToWinOverTheFile) {
    // Puts a program name in front, as argv[0] is not an option. No null pointer ends the array,
    // so parse_options has to go by the count.
    auto parse_args = [](std::vector<const char*> args) {
        args.insert(args.begin(), "fullgame");
        return parse_options(static_cast<int>(args.size()), const_cast<char**>(args.data()));
    };
    // hrtf_given tells a choice made on the command line from the default; the value of hrtf alone
    // could not, as --hrtf may ask for what is already set.
    EXPECT_FALSE(parse_args({}).hrtf_given);
    const Options on = parse_args({"--hrtf"}), off = parse_args({"--no-hrtf"});
    EXPECT_TRUE(on.hrtf && on.hrtf_given);
    EXPECT_TRUE(!off.hrtf && off.hrtf_given);
    EXPECT_TRUE(parse_args({"--no-hrtf", "--hrtf"}).hrtf) << "the last one";
}

}  // namespace
}  // namespace darkwell
