// The main menu as a table: key sequences in, what is said and chosen out.
#include <gtest/gtest.h>

#include <set>

#include <string>
#include <vector>

#include "clip_table.h"
#include "core/loops.h"
#include "core/state.h"
#include "core/options.h"
#include "game/menu_settings.h"
#include "game/program.h"
#include "input/keys.h"
#include "menu/learn.h"
#include "menu/menu.h"
#include "menu/settings_menu.h"
#include "settings/settings.h"
#include "speech/router.h"

namespace darkwell::menu {
namespace {

// What a player hears from one reaction, as short words: "edge", the entry's clip
// id and its place ("New game 2/7"), "cut" alone, or the choice.
std::string heard(const Reaction& r, const Menu& m) {
    // The parts are filled in from the weakest to the strongest: an entry replaces the edge, and a
    // choice replaces both. "cut" is left for a reaction that did nothing but stop the speech.
    std::string s;
    if (r.edge) s = "edge";
    if (r.entry) {
        for (int i = 0; i < m.size(); ++i)
            if (m.entry(i).clip == r.entry) s = m.entry(i).name;
        for (int k = 1; k <= m.size(); ++k)
            if (r.place == place_clip(k, m.size())) s += " " + std::to_string(k) + "/" + std::to_string(m.size());
    }
    if (r.chosen != Choice::none) s = "chose " + std::to_string(static_cast<int>(r.chosen));
    if (s.empty() && r.cut) s = "cut";
    return s;
}

std::vector<std::string> play(bool save, const std::vector<int>& keys) {
    Menu m(main_menu_entries(save));
    // The first element is what the menu says on opening, so the result is one longer than keys
    // and the expected lists begin with the opening entry.
    std::vector<std::string> out{heard(m.announce(), m)};
    for (int k : keys) {
        const Reaction r = m.press(k);
        EXPECT_TRUE(r.cut) << "every key cuts what is being said";
        out.push_back(heard(r, m));
    }
    return out;
}

// Same form as the choice in heard(), so the two strings can be compared.
std::string chose(Choice c) { return "chose " + std::to_string(static_cast<int>(c)); }

struct Case {
    const char* what;
    bool save;
    std::vector<int> keys;
    std::vector<std::string> said;
};

TEST(MainMenu, KeySequencesAndWhatIsSaidAndChosen) {
    // Without a save there are five entries, with one six, Continue first. A letter searches
    // onward from the present entry: with a save, C on Continue finds Chase alone at 3, and the
    // next C runs past Quit and round to Continue at 1. End on the last entry says it again, while
    // Down there is the edge. KEY_A plus an offset relies on the letter codes being consecutive.
    const Case cases[] = {
        {"Enter at once plays a new game", false, {KEY_ENTER}, {"New game 1/5", chose(Choice::new_game)}},
        {"a save puts Continue first, and Enter continues", true, {KEY_ENTER},
         {"Continue 1/6", chose(Choice::continue_game)}},
        {"Down walks the entries in order, then the edge", false,
         {KEY_DOWN, KEY_DOWN, KEY_DOWN, KEY_DOWN, KEY_DOWN},
         {"New game 1/5", "Chase alone 2/5", "Learn the sounds 3/5", "How to play 4/5", "Quit 5/5", "edge"}},
        {"Up at the top is the edge, no wrap", true, {KEY_UP, KEY_DOWN, KEY_UP, KEY_UP},
         {"Continue 1/6", "edge", "New game 2/6", "Continue 1/6", "edge"}},
        {"End and Home jump", true, {KEY_END, KEY_END, KEY_HOME},
         {"Continue 1/6", "Quit 6/6", "Quit 6/6", "Continue 1/6"}},
        {"Space chooses as Enter does", false, {KEY_DOWN, KEY_SPACE},
         {"New game 1/5", "Chase alone 2/5", chose(Choice::chase_alone)}},
        {"Escape quits from anywhere", false, {KEY_DOWN, KEY_DOWN, KEY_ESC},
         {"New game 1/5", "Chase alone 2/5", "Learn the sounds 3/5", chose(Choice::quit)}},
        {"a letter jumps to its entry", false, {KEY_H, KEY_A + ('q' - 'a'), KEY_ENTER},
         {"New game 1/5", "How to play 4/5", "Quit 5/5", chose(Choice::quit)}},
        {"a letter goes round from the top", true, {KEY_END, KEY_C},
         {"Continue 1/6", "Quit 6/6", "Continue 1/6"}},
        {"C reaches the chase after Continue, and goes round; a new game is N", true,
         {KEY_C, KEY_C, KEY_C, KEY_A + ('n' - 'a')},
         {"Continue 1/6", "Chase alone 3/6", "Continue 1/6", "Chase alone 3/6", "New game 2/6"}},
        {"with no save C goes straight to the chase", false, {KEY_C}, {"New game 1/5", "Chase alone 2/5"}},
        {"a letter no entry begins with is the edge", false, {KEY_A + ('x' - 'a'), KEY_DOWN},
         {"New game 1/5", "edge", "Chase alone 2/5"}},
        {"other keys only cut the speech", false, {KEY_LEFT, KEY_F1, KEY_ENTER},
         {"New game 1/5", "cut", "cut", chose(Choice::new_game)}},
        {"How to play is chosen where it stands", false, {KEY_END, KEY_UP, KEY_ENTER},
         {"New game 1/5", "Quit 5/5", "How to play 4/5", chose(Choice::how_to_play)}},
    };
    for (const Case& c : cases) EXPECT_EQ(play(c.save, c.keys), c.said) << c.what;
}

TEST(MainMenu, SettingsIsOfferedWhenTheGameHandsItsSettingsIn) {
    // The second argument adds the Settings entry, so a menu with a save grows from six entries to
    // seven.
    Menu m(main_menu_entries(true, true));
    EXPECT_EQ(heard(m.announce(), m), "Continue 1/7");
    EXPECT_EQ(heard(m.press(KEY_A + ('s' - 'a')), m), "Settings 5/7");
    EXPECT_EQ(heard(m.press(KEY_ENTER), m), chose(Choice::settings));
}

// The settings by ear: what each key says (entry, value, place; or the value alone
// on a change) and changes.
std::string heard(const SettingsReaction& r) {
    std::string s;
    auto name = [](const char* c) -> std::string {
        // The two arrays are read side by side by index, and the loop goes by the length of all: a
        // clip added here needs its word at the same position in words.
        const char* const all[] = {clip::settings_volume, clip::settings_ambience, clip::settings_compass,
                                   clip::settings_captions, clip::settings_binaural, clip::settings_beacon, clip::settings_reset,
                                   clip::settings_speech, clip::speech_game, clip::speech_system,
                                   clip::speech_none, clip::setting_on, clip::setting_off, clip::db_m30, clip::db_m3,
                                   clip::db_p0, clip::db_p3, clip::db_p6, clip::db_m18, clip::db_m15,
                                   clip::settings_voice_speed, clip::voice_normal, clip::voice_fast,
                                   clip::voice_faster, clip::settings_places};
        const char* const words[] = {"Volume", "Surrounding", "Compass", "Captions", "Binaural", "Beacon", "Reset",
                                     "Speech", "game", "system", "none", "on", "off", "-30", "-3", "0", "+3", "+6",
                                     "-18", "-15", "Speed", "normal", "fast", "faster", "Places"};
        // By the words: the same literal may sit at two addresses in two files.
        for (std::size_t i = 0; i < std::size(all); ++i)
            if (std::string(c) == all[i]) return words[i];
        return "?";
    };
    if (r.said.edge) s = "edge";
    if (r.said.entry) s = name(r.said.entry);
    // The space goes in only after an entry: "Volume +3" on arriving at it, "+6" alone after a
    // change.
    if (r.value) s += (s.empty() ? "" : " ") + name(r.value);
    // Ten settings are more than the eight that one clip can cover, so both the number and its "of
    // 10" clip have to match.
    for (int k = 1; k <= 10; ++k)
        if (r.said.entry && r.said.place == place_clip(k, 10) && r.said.place_of == place_of_clip(10))
            s += " " + std::to_string(k) + "/10";
    if (r.back) s = "back";
    if (r.changed == Setting::reset) s = "reset?";
    return s;
}

TEST(SettingsMenu, KeysSayAndChangeEachSetting) {
    SettingValues start;
    start.master_db = 3;
    start.ambience_db = -15;
    SettingsMenu m(start);
    std::vector<std::string> said{heard(m.announce())};
    // Left and Right change the setting, Up and Down move between settings. Left on Reset gives
    // the empty string: nothing is said and nothing changes.
    for (int k : {KEY_RIGHT, KEY_RIGHT, KEY_LEFT, KEY_DOWN, KEY_LEFT, KEY_LEFT, KEY_DOWN, KEY_LEFT, KEY_DOWN,
                  KEY_RIGHT, KEY_DOWN, KEY_LEFT, KEY_RIGHT, KEY_RIGHT, KEY_RIGHT, KEY_DOWN, KEY_RIGHT, KEY_RIGHT,
                  KEY_RIGHT, KEY_DOWN, KEY_LEFT, KEY_DOWN, KEY_LEFT, KEY_DOWN, KEY_LEFT, KEY_DOWN, KEY_LEFT,
                  KEY_ENTER, KEY_DOWN, KEY_HOME, KEY_UP, KEY_ESC})
        said.push_back(heard(m.press(k)));
    const std::vector<std::string> want{
        "Volume +3 1/10", "+6", "edge", "+3",                   // no further than +6 dB
        "Surrounding -15 2/10", "-18", "edge",                  // no lower than -18 dB
        "Compass on 3/10", "off", "Captions off 4/10", "on",
        "Speech game 5/10", "edge", "system", "none", "edge",   // game, system, captions only
        "Speed normal 6/10", "fast", "faster", "edge",          // the interface voice's speeds
        "Places on 7/10", "off",
        "Binaural on 8/10", "off", "Beacon on 9/10", "off",
        "Reset 10/10", "", "reset?", "edge", "Volume +3 1/10", "edge", "back"};
    EXPECT_EQ(said, want);
    // Fields not set here must still have their defaults. Speech 2 is the third choice, none, and
    // voice_speed 2 is faster, both counted from 0. What was switched off stays off after Enter on
    // Reset, so the menu only reports the reset and the caller has to carry it out.
    SettingValues end;
    end.master_db = 3;
    end.ambience_db = -18;
    end.compass = false;
    end.captions = true;
    end.hrtf = false;
    end.beacon = false;
    end.speech = 2;
    end.voice_speed = 2;
    end.places = false;
    EXPECT_EQ(m.values(), end);
}

TEST(SettingsMenu, EveryLevelHasItsWords) {
    // Every whole dB the settings file accepts has words of its own, the steps' and the others'.
    std::set<std::string> clips;
    for (int db = master_db_min; db <= master_db_max; ++db) {
        // Must hold before the next line: a std::string can't be built from a null pointer.
        ASSERT_NE(decibel_clip(db), nullptr) << db;
        // Two levels sharing one clip would leave the set smaller than the range, which the count
        // after the loop shows.
        clips.insert(decibel_clip(db));
        const std::string caption = caption_of(decibel_clip(db));
        // to_string gives the minus sign but no plus: 3 becomes "+3 dB", 0 "0 dB" and -6 "-6 dB".
        EXPECT_EQ(caption, (db > 0 ? "+" : "") + std::to_string(db) + " dB") << "the words of another level";
    }
    EXPECT_EQ(clips.size(), static_cast<std::size_t>(master_db_max - master_db_min + 1));
    EXPECT_EQ(decibel_clip(-31), nullptr);
    EXPECT_EQ(decibel_clip(7), nullptr);
    EXPECT_EQ(std::string(decibel_clip(-6)), clip::db_m6);
}

// Steps are the multiples of 3. A press goes to the nearest step in its direction and not 3 dB on:
// -4 rises to -3, not to -1, and falls to -6. A level already on a step moves the full 3, so -6
// goes to -3 or -9.
TEST(SettingsMenu, ALevelOffTheStepsIsSaidAndAPressGoesToTheNextStep) {
    struct Case {
        int master_db, ambience_db;
        int key;
        int master_after, ambience_after;
        const char* said;  // the value said after the press
    } cases[] = {
        {-4, 0, KEY_RIGHT, -3, 0, clip::db_m3}, {-4, 0, KEY_LEFT, -6, 0, clip::db_m6},
        {5, 0, KEY_RIGHT, 6, 0, clip::db_p6},   {5, 0, KEY_LEFT, 3, 0, clip::db_p3},
        {-29, 0, KEY_LEFT, -30, 0, clip::db_m30}, {-6, 0, KEY_RIGHT, -3, 0, clip::db_m3},
        {-6, 0, KEY_LEFT, -9, 0, clip::db_m9},
    };
    for (const Case& c : cases) {
        SettingValues start;
        start.master_db = c.master_db;
        start.ambience_db = c.ambience_db;
        SettingsMenu m(start);
        const SettingsReaction first = m.announce();
        ASSERT_NE(first.value, nullptr) << c.master_db << " dB is said when the entry is";
        EXPECT_EQ(std::string(first.value), decibel_clip(c.master_db));
        const SettingsReaction r = m.press(c.key);
        EXPECT_EQ(m.values().master_db, c.master_after) << c.master_db;
        ASSERT_NE(r.value, nullptr) << c.master_db;
        EXPECT_EQ(std::string(r.value), c.said) << c.master_db;
        EXPECT_EQ(r.changed, Setting::volume);
    }
    // The ambience too, by its own limits: -17 goes down to -18 and no further.
    SettingValues start;
    start.ambience_db = -17;
    SettingsMenu m(start);
    m.press(KEY_DOWN);
    // announce() says the entry the menu stands on, not the first one, so after Down it gives the
    // ambience; -17 is said as it is, not rounded to a step.
    EXPECT_EQ(std::string(m.announce().value), clip::db_m17);
    EXPECT_EQ(std::string(m.press(KEY_LEFT).value), clip::db_m18);
    // -18 is the ambience's lowest level, though the volume goes on to -30; the press is the edge
    // and the value stays.
    EXPECT_TRUE(m.press(KEY_LEFT).said.edge);
    EXPECT_EQ(m.values().ambience_db, -18);
}

TEST(LearnTheSounds, EveryListedSoundIsAGameClipAndEveryLoopIsListed) {
    const auto& list = learn_sounds();
    ASSERT_GE(list.size(), 13u);
    for (const LearnSound& s : list) {
        SCOPED_TRACE(s.id);
        // A sound, not another sound's description.
        EXPECT_EQ(std::string(s.sound).find("/menu/learn "), std::string::npos);
        EXPECT_NE(std::string(s.name).find(". "), std::string::npos) << "a name, then its meaning";
        bool in_manifest = false;
        // Compared as text, since s.sound and the manifest's path may be separate copies of the
        // same literal.
        for (const char* path : clip::all) in_manifest = in_manifest || path == std::string(s.sound);
        EXPECT_TRUE(in_manifest);
    }
    // The other direction: the manifest's parallel arrays are searched for loops, and each must
    // turn up in the list, so a new loop clip fails here until it gets a lesson entry.
    for (int i = 0; i < clip::count; ++i) {
        if (std::string(clip::kinds[i]) != "loop") continue;
        bool listed = false;
        for (const LearnSound& s : list) listed = listed || s.sound == std::string(clip::all[i]);
        EXPECT_TRUE(listed) << clip::ids[i] << " is a loop the game plays but not in Learn the sounds";
    }
    // These have to be listed whatever their kind in the manifest, so they are named one by one.
    for (const char* id : {"pasos", "choque_pared_1", "compass_click", "volume_tick", "menu_edge"}) {
        bool listed = false;
        for (const LearnSound& s : list) listed = listed || std::string(s.id) == id;
        EXPECT_TRUE(listed) << id;
    }
}

TEST(LearnTheSounds, EveryLoopPlaysAtItsGameGainWithItsRearCue) {
    int loops = 0;
    for (const AmbienceLoop& l : ambience_loops) {
        SCOPED_TRACE(l.id);
        // Three states: -1 for an id the manifest lacks, 0 for a clip of another kind, 1 for a
        // loop. The check for 1 catches both mistakes.
        int kind = -1;
        for (int i = 0; i < clip::count; ++i)
            if (std::string(clip::ids[i]) == l.id) kind = std::string(clip::kinds[i]) == "loop" ? 1 : 0;
        EXPECT_EQ(kind, 1) << "the table's clip is a loop of the manifest";
        for (const LearnSound& s : learn_sounds()) {
            if (std::string(s.id) != l.id) continue;
            // Counts the matches, since a loop missing from the lesson would pass through the
            // inner loop without a single check. The total must equal the table's size.
            ++loops;
            // The lesson uses the first value of the loop's gain array; a rear cue is expected
            // just where rear_cue_from is set.
            EXPECT_EQ(s.gain, l.gain[0]);
            EXPECT_EQ(s.rear_cue, l.rear_cue_from != nullptr);
        }
    }
    EXPECT_EQ(loops, static_cast<int>(std::size(ambience_loops)));
}

// The hero's own sounds (a step, a bump, a tick, a knock) are as loud in the lesson as
// at his head in the game; the stage's sounds fade with distance as they do there.
TEST(LearnTheSounds, TheHerosOwnSoundsAreHeardAsLoudAsInTheGame) {
    std::set<std::string> at_hero;
    for (const LearnSound& s : learn_sounds())
        if (s.at_hero) at_hero.insert(s.id);
    for (const char* id : {"pasos", "choque_pared_1", "compass_click", "volume_tick", "menu_edge", "not_now"})
        EXPECT_EQ(at_hero.count(id), 1u) << id << " sounds at the hero";
    for (const char* id : {"serpientes_loop", "agua_loop", "beacon", "linea_escarabajos"})
        EXPECT_EQ(at_hero.count(id), 0u) << id << " sounds on the stage";
}

TEST(LearnTheSounds, TheSoundGoesRoundTheHeadFrontRightBehindLeft) {
    // One turn takes 6000 ms at radius 6, so a quarter is 1500 ms: front (0, -6), right (6, 0),
    // behind (0, 6), left (-6, 0), and 6000 is the front again.
    struct Row {
        int t;
        float x, z, rear;
    } rows[] = {{0, 0, -6, 1}, {1500, 6, 0, 1}, {3000, 0, 6, rear_cue_gain}, {4500, -6, 0, 1}, {6000, 0, -6, 1}};
    for (const Row& r : rows) {
        const AroundTheHead at = around_the_head(r.t, 6000, 6.0f);
        EXPECT_NEAR(at.x, r.x, 1e-4) << r.t;
        EXPECT_NEAR(at.z, r.z, 1e-4) << r.t;
        // Compared exactly, while the position has a tolerance: at the sides z may miss 0 by a
        // rounding error, and the rear gain mustn't set in there.
        EXPECT_EQ(at.rear_factor, r.rear) << r.t;
    }
}

TEST(MainMenu, EveryEntryHasItsClipAndEveryPlaceItsWords) {
    for (bool save : {false, true}) {
        const std::vector<Entry> entries = main_menu_entries(save);
        for (int k = 1; k <= static_cast<int>(entries.size()); ++k)
            ASSERT_NE(place_clip(k, static_cast<int>(entries.size())), nullptr) << k;
        for (const Entry& e : entries) EXPECT_NE(std::string(e.clip).find("/menu/"), std::string::npos);
    }
    EXPECT_EQ(std::string(place_clip(3, 7)), clip::menu_place_3_of_7);
    EXPECT_EQ(place_clip(8, 7), nullptr);
    EXPECT_EQ(place_clip(0, 6), nullptr);
}

// Every place a list can have is said in words that read "k of n", however long the
// list: one clip up to eight entries, the number then "of n" beyond (Learn the sounds
// has fifteen).
TEST(MainMenu, EveryPlaceOfEveryListLengthIsSaid) {
    for (int n = 4; n <= longest_place; ++n) {
        std::vector<Entry> entries(static_cast<std::size_t>(n), Entry{Choice::none, "x", clip::menu_quit});
        Menu m(entries);
        for (int k = 1; k <= n; ++k) {
            // The menu opens on place 1, so announce() gives the first place and each Down the
            // next; a press for k = 1 would already move to 2.
            const Reaction r = k == 1 ? m.announce() : m.press(KEY_DOWN);
            ASSERT_NE(r.place, nullptr) << k << " of " << n;
            // Up to eight entries the clip alone reads "3 of 7"; beyond that the number clip and
            // the "of n" clip are joined by a space, as in "9 of 15".
            std::string words = caption_of(r.place);
            if (r.place_of) words += std::string(" ") + caption_of(r.place_of);
            EXPECT_EQ(words, std::to_string(k) + " of " + std::to_string(n));
            EXPECT_EQ(r.place_of != nullptr, n > 8) << k << " of " << n << ": one clip up to eight";
        }
    }
    // Past the longest list there are no clips, and at eight entries no second clip is needed yet.
    EXPECT_EQ(place_clip(1, longest_place + 1), nullptr);
    EXPECT_EQ(place_of_clip(8), nullptr);
}

TEST(MainMenu, TheInstalledGameOpensItAndTheBuildTreesProgramsDoNot) {
    Options none, menu, no_menu;
    menu.menu = true;
    no_menu.no_menu = true;
    // The flags outweigh the name: menu opens it for fullgame, no_menu keeps it shut for darkwell.
    // With neither, the whole name counts apart from .exe, so darkwell-chase isn't taken for
    // darkwell.
    struct Row {
        const char* name;
        const Options& o;
        bool opens;
    } rows[] = {
        {"darkwell", none, true},        {"darkwell.exe", none, true},
        {"darkwell", no_menu, false},    {"fullgame", none, false},
        {"qtechapter", none, false},     {"darkwell-chase", none, false},
        {"fullgame", menu, true},        {"darkwell-chase", menu, true},
    };
    for (const Row& r : rows) EXPECT_EQ(menu_opens_first(r.name, r.o), r.opens) << r.name;
}

// The settings file after one change in the settings menu, which opened on values
// the command line set for this run (--captions, --no-hrtf over a file with captions
// off and HRTF on): only the changed setting is taken from the menu.
TEST(SettingsMenu, OnlyTheSettingThePlayerChangedIsWritten) {
    PlayerSettings file;
    file.captions = false;
    file.hrtf = true;
    file.master_db = 0;
    // Not among the values the settings menu shows, so it tells whether a write keeps what the
    // menu doesn't know; 40 must survive even the reset row.
    file.speech_rate = 40;
    // Volume, captions and HRTF differ from the file, so copying one of them over along with
    // another change makes a row fail.
    const SettingValues shown{-3, -6, false, /*captions=*/true, /*hrtf=*/false, false, 2, /*voice_speed=*/1,
                              /*places=*/false};
    // Each written value is a copy of the file's with one field taken from shown, built by a
    // lambda called on the spot; the reset row takes all the shown fields.
    struct Row {
        Setting changed;
        PlayerSettings written;
    } rows[] = {
        {Setting::volume, [&] { auto s = file; s.master_db = -3; return s; }()},
        {Setting::ambience, [&] { auto s = file; s.ambience_db = -6; return s; }()},
        {Setting::compass, [&] { auto s = file; s.compass_clicks = false; return s; }()},
        {Setting::captions, [&] { auto s = file; s.captions = true; return s; }()},
        {Setting::hrtf, [&] { auto s = file; s.hrtf = false; return s; }()},
        {Setting::beacon, [&] { auto s = file; s.beacon = false; return s; }()},
        {Setting::speech, [&] { auto s = file; s.speech = 2; return s; }()},
        {Setting::voice_speed, [&] { auto s = file; s.voice_speed = 1; return s; }()},
        {Setting::places, [&] { auto s = file; s.menu_places = false; return s; }()},
        // Reset to defaults: the player chose every value shown.
        {Setting::reset, PlayerSettings{-3, -6, false, true, false, false, 2, 40, 1, false}},
    };
    for (const Row& r : rows)
        EXPECT_EQ(settings_after_menu_change(file, shown, r.changed), r.written) << static_cast<int>(r.changed);
}

}  // namespace
}  // namespace darkwell::menu
