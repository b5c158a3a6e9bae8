// Saved games: each checkpoint the story writes reads back equal to the state it was
// taken from, and restoring it into a fresh game stands exactly there again; a save
// this version cannot read is refused with a reason and kept aside.
#include <gtest/gtest.h>
#ifndef _WIN32
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <sstream>

#include "clip_table.h"
#include "controls/speech.h"
#include "game/checkpoint.h"
#include "save/save.h"
#include "speech/router.h"
#include "story_fixture.h"

namespace darkwell::test {
namespace {

namespace fs = std::filesystem;

// The folder's name joins the process id and the running test's name, so two tests or two runs at
// once do not share one. current_test_info() is null outside a running test, so a TempDir may be
// made in a test's body but not as a global.
struct TempDir {
    TempDir() {
        path = fs::temp_directory_path() / ("darkwell-save-" + std::to_string(::getpid()) + "-" +
                                            ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // A run that died before its destructor may have left a folder of this name; clearing it
        // first means the counts of directory entries below start from nothing.
        fs::remove_all(path);
        fs::create_directories(path);
    }
    ~TempDir() { fs::remove_all(path); }
    fs::path path;
};

// Gives "" for a missing file as well as for an empty one, so a test that must tell them apart
// checks fs::exists too.
std::string read_all(const fs::path& p) {
    std::ifstream f(p);
    std::ostringstream s;
    s << f.rdbuf();
    return s.str();
}

// `hero` is where he is put and `cell` the indices into mapa of the event that is run. They differ
// for a bump: he stands at {6, 2} while the event of {6, 1} runs.
struct Visit {
    const char* name;
    std::array<int, 2> hero;
    std::array<int, 2> cell;
    std::vector<std::string> loops;  // what plays once the event is over
};

// The visits are one playthrough, not separate cases. After a visit that saved, the next event
// runs on the game just restored from the file, so something lost in a restore can also show in a
// later visit.
TEST_F(StoryTest, EveryCheckpointOfTheStoryComesBackAsItWasSaved) {
    TempDir dir;
    // The inner "darkwell" folder does not exist yet; the first save has to make it.
    const std::string path = (dir.path / "darkwell" / "save.ini").string();
    set_save_file(path);
    const std::vector<std::string> start = {"serpientes_loop", "escarabajos_loop", "agua_loop"};
    const std::vector<std::string> beetles_gone = {"serpientes_loop", "agua_loop"};
    // Works on a copy, so beetles_gone stays as it is for the later rows. The added loop goes
    // last, and the order counts, since the lists are compared as vectors.
    const auto with = [&](std::string loop) {
        auto l = beetles_gone;
        l.push_back(loop);
        return l;
    };
    // The order of the rows matters: each event builds on what the earlier ones changed, as the
    // same cell {6, 1} does when visited first without the torch and later with it.
    const Visit story[] = {
        {"a bump against the nest", {6, 2}, {6, 1}, start},
        {"the torch-making row, first crossing", {4, 5}, {4, 5}, start},
        {"the emerald beetle", {1, 10}, {1, 10}, beetles_gone},
        {"the nest once the talisman has fallen", {8, 4}, {8, 3}, beetles_gone},
        {"the torch making", {4, 6}, {4, 6}, with("antorcha_ardiendo_loop")},
        {"the torch hand-over", {13, 8}, {13, 8}, with("antorcha_cargada_loop")},
        {"the nest's edge with the torch", {6, 2}, {6, 1}, with("antorcha_cargada_loop")},
        {"driving the snakes back", {7, 1}, {7, 1}, with("talisman_brillo_loop")},
        {"taking the talisman", {8, 1}, {8, 1}, beetles_gone},
        {"the lever and the door", {13, 5}, {13, 5}, beetles_gone},
        {"the wrong way", {15, 1}, {15, 1}, beetles_gone},
    };
    // Counts the visits that wrote a new save, and also sets the heading of the next one.
    int saves = 0;
    for (const Visit& v : story) {
        SCOPED_TRACE(v.name);
        hero_at(v.hero[0], v.hero[1]);
        // Each new save gets a heading of its own (90, 97, 104 and so on), so one left over from
        // an earlier save would not match. The last visit, after nine saves, has 153, well inside
        // the range the parser takes.
        angulo = 90 + 7 * saves;
        // With no file yet this is "", which no readable save can equal, so the first visit always
        // counts as a new save.
        const std::string before = fs::exists(path) ? read_all(path) : "";
        event_then_save(mapa[v.cell[0]][v.cell[1]].copia());
        ASSERT_TRUE(fs::exists(path));
        // No half-written neighbour may remain once the save is in place.
        EXPECT_FALSE(fs::exists(path + ".tmp"));
        Checkpoint read;
        std::string problem;
        ASSERT_EQ(read_save_file(path, read, problem), SaveRead::ok) << problem;
        // Taken before the reset below, while the game still stands where the event left it.
        const Checkpoint now = capture_checkpoint();
        EXPECT_EQ(read.loops, v.loops);
        // The loops the save names are the ones the story has playing.
        EXPECT_EQ(playing(named(sourceAntorcha)), checkpoint_plays(read, "antorcha_ardiendo_loop"));
        EXPECT_EQ(playing(named(sourceBinaural)), checkpoint_plays(read, "antorcha_cargada_loop"));
        EXPECT_EQ(playing(named(sourceBrillo)), checkpoint_plays(read, "talisman_brillo_loop"));
        EXPECT_EQ(playing(named(sourceEscarabajo_loop)), checkpoint_plays(read, "escarabajos_loop"));
        // The same text means the event's save was skipped. At the nest's edge with the torch, six
        // saves are done and he now faces 132, but the file still holds the 125 of the torch
        // hand-over.
        if (read_all(path) == before) {
            // Nothing in the story changed: the save from before stands (only the
            // hero has moved since).
            Checkpoint story_only = now;
            // The three fields of the hero's place are taken from the file, so the comparison
            // covers all the others and would show a change of the story that went unsaved.
            story_only.hero_x = read.hero_x;
            story_only.hero_z = read.hero_z;
            story_only.angulo = read.angulo;
            EXPECT_EQ(read, story_only);
            continue;
        }
        ++saves;
        EXPECT_EQ(read, now);

        // A new game restored from the save stands where this one stands, the same
        // loops playing.
        const StorySnapshot state = snapshot();
        // Position and heading are kept apart because the reset below overwrites them.
        const float x = oyente_posicion[0], z = oyente_posicion[2];
        const int heading = angulo;
        reset_state(Programa::fullgame);
        iniciar_mapa();
        setExplorationStage();
        // Shows that the reset really moved the game away from the saved state; without it, a
        // restore that did nothing would pass the checks below.
        ASSERT_NE(snapshot(), state);
        // The state goes in first and the loops start after it, from the same checkpoint; the
        // checks of what is playing need both calls.
        restore_checkpoint(read);
        start_story_loops(&read);
        EXPECT_EQ(snapshot(), state);
        EXPECT_EQ(oyente_posicion[0], x);
        EXPECT_EQ(oyente_posicion[2], z);
        EXPECT_EQ(angulo, heading);
        // Closes the circle: file to game to checkpoint gives the file's content again, the list
        // of loops included.
        EXPECT_EQ(capture_checkpoint(), read);
        EXPECT_EQ(playing(named(sourceAntorcha)), checkpoint_plays(read, "antorcha_ardiendo_loop"));
        EXPECT_EQ(playing(named(sourceBinaural)), checkpoint_plays(read, "antorcha_cargada_loop"));
        EXPECT_EQ(playing(named(sourceBrillo)), checkpoint_plays(read, "talisman_brillo_loop"));
        EXPECT_EQ(playing(named(sourceEscarabajo_loop)), checkpoint_plays(read, "escarabajos_loop"));
    }
    // Every event but the wrong way (a line, no change) moved the story on and saved it;
    // the second edge of the nest changed nothing either.
    EXPECT_EQ(saves, 9);
    // Done while `dir` is still alive, so the path set is no longer one inside a folder about to
    // be deleted.
    set_save_file("");
}

// There is no key press here: save_on_quit() is called directly, first between events and then
// with `qte` set by hand. `c` is used for both reads, so the second pair of checks also shows that
// a good parse replaces what was there.
TEST_F(StoryTest, QuittingInsideAnEventKeepsTheSaveFromBeforeItAndAChaseIsSavedAsBegun) {
    TempDir dir;
    const std::string path = (dir.path / "save.ini").string();
    set_save_file(path);
    hero_at(6, 2);
    event_then_save(mapa[6][1].copia());
    const std::string after_first = read_all(path);
    save_on_quit();  // Escape between events: saved (here the same story)
    Checkpoint c;
    std::string problem;
    ASSERT_TRUE(parse_checkpoint(read_all(path), c, problem)) << problem;
    EXPECT_FALSE(c.qte);
    // The chase has begun: the save says so and holds no loop (the chase starts its own).
    qte = true;
    save_on_quit();
    ASSERT_TRUE(parse_checkpoint(read_all(path), c, problem)) << problem;
    EXPECT_TRUE(c.qte);
    EXPECT_TRUE(c.loops.empty());
    // Takes no path: it works on the one given to set_save_file above.
    remove_save_at_the_end();
    EXPECT_FALSE(fs::exists(path));
    set_save_file("");
}

// A valid checkpoint with many fields set to telling values: a negative number, a fraction, a zero
// volume, two loops. The hero's 17, 27 is the middle of column 8, row 13 (8 * 2 + 1 and 13 * 2 +
// 1). The damage tests search the formatted text for "angulo = 271", "hero_x = 17", "carried_torch
// = 17 0 27" and others, so changing a value here means changing them as well.
Checkpoint a_checkpoint() {
    Checkpoint c;
    c.talisman = true;
    c.activarCompaniera = 2;
    c.cont_aviso_serp2 = 3;
    c.angulo = 271;
    c.hero_x = 17;
    c.hero_z = 27;
    c.serpiente_loop = {-30.0f, 0, 19};
    c.talisman_place = {3, 0, 17};
    c.carried_torch = {17, 0, 27};
    c.serpiente_loop_vol = 0.0f;
    c.loops = {"agua_loop", "talisman_brillo_loop"};
    c.cells[5] = {PARED, true, 1.0f};
    c.cells[100] = {ENTREGA_ANTORCHA, false, 2.5f};
    return c;
}

// Text alone, with no file. `back` starts as a default checkpoint, so a field the text dropped
// shows up wherever a_checkpoint() differs from the default.
TEST(SaveText, RoundTrip) {
    const Checkpoint c = a_checkpoint();
    Checkpoint back;
    std::string problem;
    ASSERT_TRUE(parse_checkpoint(format_checkpoint(c), back, problem)) << problem;
    EXPECT_EQ(back, c);
}

TEST(SaveText, DamagedAndOldSavesAreRefusedWithAReason) {
    const std::string good = format_checkpoint(a_checkpoint());
    // Changes the first match in a copy of the good text. If `from` is not there, find gives npos
    // and std::string::replace throws, so a case that no longer fits the format fails instead of
    // testing undamaged text.
    const auto replace = [&](const std::string& from, const std::string& to) {
        std::string s = good;
        s.replace(s.find(from), from.size(), to);
        return s;
    };
    // `reason` is a part of the message, mostly the quoted name of the field at fault, so a
    // refusal for some other reason does not pass. In the cut at "row_9" plus 12, "row_9 = " takes
    // 8 characters and 4 of its cells' text remain.
    struct Case {
        const char* what;
        std::string text;
        const char* reason;
    } cases[] = {
        {"empty", "", "no version"},
        {"another kind of file", "[Desktop Entry]\nName=x\n", "line 1"},
        {"a newer version", replace("version = 1", "version = 2"), "another version"},
        {"cut short at a line", good.substr(0, good.find("row_9")), "'row_9' is missing"},
        {"cut short in a line", good.substr(0, good.find("row_9") + 12), "'row_9' must hold"},
        {"a counter out of range", replace("angulo = 271", "angulo = 400"), "'angulo'"},
        {"a flag not 0 or 1", replace("talisman = 1", "talisman = yes"), "'talisman'"},
        {"a number that is not one", replace("hero_x = 17", "hero_x = 1e99"), "'hero_x'"},
        {"a place of two numbers", replace("carried_torch = 17 0 27", "carried_torch = 17 0"), "three numbers"},
        {"an unknown loop", replace("loops = agua_loop", "loops = music"), "'music'"},
        {"a row short of a cell", replace("row_0 = 0/0/", "row_0 = "), "'row_0'"},
        {"a cell of no type", replace("row_1 = ", "row_1 = 12/0/1 "), "'row_1'"},
        {"a name given twice", good + "angulo = 90\n", "twice"},
        {"an unknown name", good + "gold = 100\n", "unknown name 'gold'"},
        {"a line with no '='", good + "garbage\n", "not a 'name = value'"},
    };
    for (const Case& c : cases) {
        // `out` starts with a heading of 5, which is neither the 271 of the good text nor a value
        // in any case. A parser that filled `out` as it went would leave its mark, above all where
        // the fault is in a line added at the end.
        Checkpoint out = a_checkpoint();
        out.angulo = 5;
        std::string problem;
        EXPECT_FALSE(parse_checkpoint(c.text, out, problem)) << c.what;
        EXPECT_NE(problem.find(c.reason), std::string::npos) << c.what << ": " << problem;
        EXPECT_EQ(out.angulo, 5) << c.what << ": a refused save changes nothing";
    }
}

TEST(SaveFile, AnUnreadableSaveIsKeptAsideAndAnEarlierOneNeverOverwritten) {
    TempDir dir;
    const std::string path = (dir.path / "darkwell" / "save.ini").string();
    Checkpoint c;
    std::string problem, error;
    // Neither the file nor its folder exists: that is `none`, a first start, and not an error.
    EXPECT_EQ(read_save_file(path, c, problem), SaveRead::none);
    ASSERT_TRUE(write_save_file(path, a_checkpoint(), error)) << error;
    ASSERT_EQ(read_save_file(path, c, problem), SaveRead::ok) << problem;
    EXPECT_EQ(c, a_checkpoint());

    // The unnamed stream is closed at the end of the statement, so the text is on disk before the
    // next line reads it. The version is right; the second line, with no '=', is the damage.
    std::ofstream(path) << "version = 1\nhalf a save";
    EXPECT_EQ(read_save_file(path, c, problem), SaveRead::unreadable);
    EXPECT_FALSE(problem.empty());
    EXPECT_FALSE(fs::exists(path)) << "reported once: the menu offers a new game";
    EXPECT_EQ(read_all(path + ".bad"), "version = 1\nhalf a save");

    // The first damaged save was moved away, so this makes a new file at the same path. Its turn
    // aside finds .bad taken and goes to .bad.1.
    std::ofstream(path) << "damaged again";
    EXPECT_EQ(read_save_file(path, c, problem), SaveRead::unreadable);
    EXPECT_EQ(read_all(path + ".bad"), "version = 1\nhalf a save");
    EXPECT_EQ(read_all(path + ".bad.1"), "damaged again");

    // The save goes with the end of the story.
    ASSERT_TRUE(write_save_file(path, a_checkpoint(), error)) << error;
    remove_save_file(path);
    EXPECT_EQ(read_save_file(path, c, problem), SaveRead::none);
}

TEST(SaveFile, ASaveThatCannotBeWrittenSaysWhyAndLeavesNothingBehind) {
    TempDir dir;
    // A plain file holds the name the folder needs, so the folder cannot be made, whatever rights
    // the test runs with.
    std::ofstream(dir.path / "darkwell") << "a file where the folder should be";
    const std::string path = (dir.path / "darkwell" / "save.ini").string();
    std::string error;
    EXPECT_FALSE(write_save_file(path, a_checkpoint(), error));
    EXPECT_NE(error.find("darkwell"), std::string::npos) << error;
    // Counts the entries of the folder: the blocking file alone, with no temporary beside it.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path), fs::directory_iterator()), 1);
    EXPECT_EQ(read_all((dir.path / "darkwell").string()), "a file where the folder should be");
}

TEST(SaveText, AHeroWhereHeCannotStandIsDamage) {
    EXPECT_EQ(save_cell_size, oyente_rapidez) << "the save's cells are the stage's";
    // Each case moves the valid hero of a_checkpoint(). Cells are 2 wide and he stands in their
    // middles, at odd numbers: 17 is column 8 and 19 column 9, so 18 is on the line between them.
    struct Case {
        const char* what;
        float x, z;
        bool solid_under_him;  // the cell at (x, z) made solid but not a wall
        const char* reason;
    } cases[] = {
        {"far east of the stage", 95, 27, false, "off the stage"},
        {"west of the stage", -1, 27, false, "off the stage"},
        {"south of the stage", 17, 37, false, "off the stage"},
        {"between two cells", 18, 27, false, "off the stage"},
        {"in a wall", 11, 1, false, "cannot enter"},  // row 0, column 5: a_checkpoint's wall
        {"in a solid cell", 17, 27, true, "cannot enter"},
    };
    for (const Case& c : cases) {
        Checkpoint bad = a_checkpoint();
        bad.hero_x = c.x;
        bad.hero_z = c.z;
        // The cell under (17, 27): row (27 - 1) / 2 = 13, column (17 - 1) / 2 = 8, stored row by
        // row.
        if (c.solid_under_him) bad.cells[13 * save_columns + 8].touch = true;
        Checkpoint out;
        std::string problem;
        EXPECT_FALSE(parse_checkpoint(format_checkpoint(bad), out, problem)) << c.what;
        EXPECT_NE(problem.find(c.reason), std::string::npos) << c.what << ": " << problem;
        // The text is well formed here and only its meaning is wrong, yet the message must still
        // point to a line.
        EXPECT_NE(problem.find("line "), std::string::npos) << c.what << ": " << problem;
    }
    // Every cell of the stage he may enter is a place to stand.
    for (int row = 0; row < save_rows; ++row)
        for (int col = 0; col < save_columns; ++col) {
            Checkpoint here = a_checkpoint();
            here.hero_x = col * save_cell_size + 1;
            here.hero_z = row * save_cell_size + 1;
            const SavedCell& cell = here.cells[static_cast<std::size_t>(row * save_columns + col)];
            Checkpoint out;
            std::string problem;
            // The expected answer comes from the cell itself, so both outcomes are tested: row 0,
            // column 5, the wall, must be refused, and a cell that is neither wall nor solid
            // accepted.
            EXPECT_EQ(parse_checkpoint(format_checkpoint(here), out, problem), cell.tipo != PARED && !cell.touch)
                << row << "," << col << ": " << problem;
        }
}

TEST(SaveFile, EachDamagedSaveGoesToAFreeNameAndTheMessageNamesIt) {
    TempDir dir;
    const std::string path = (dir.path / "save.ini").string();
    // .bad to .bad.99 already kept: the next goes to .bad.100, none is overwritten.
    std::ofstream(path + ".bad") << "first";
    // Together with .bad this fills a hundred names, so the search has to go on into three digits.
    for (int n = 1; n <= 99; ++n) std::ofstream(path + ".bad." + std::to_string(n)) << "kept " << n;
    std::ofstream(path) << "damaged";
    Checkpoint c;
    std::string problem;
    EXPECT_EQ(read_save_file(path, c, problem), SaveRead::unreadable);
    EXPECT_EQ(read_all(path + ".bad.100"), "damaged");
    EXPECT_EQ(read_all(path + ".bad.99"), "kept 99");
    EXPECT_EQ(read_all(path + ".bad"), "first");
    // The last full stop ends the message's sentence and pins the whole name: .bad.10 or .bad.1000
    // would not match.
    EXPECT_NE(problem.find("kept aside as " + path + ".bad.100."), std::string::npos) << problem;
    EXPECT_NE(problem.find("could not be read"), std::string::npos) << problem;
    EXPECT_FALSE(fs::exists(path));
}

TEST(SaveFile, AFolderWithAnAccentedNameKeepsItsSave) {
    // As under C:\Users\José: the UTF-8 path reaches every call (the wide API on
    // Windows), so the save is found, moved aside and removed like any other.
    TempDir dir;
    // The bytes are written as escapes so that the path is UTF-8 whatever encoding the compiler
    // takes the source to be in.
    const std::string folder = dir.path.string() + "/Jos\xc3\xa9 \xe9\x9f\xb3\xe6\xa5\xbd";
    const std::string path = folder + "/darkwell/save.ini";
    std::string error, problem;
    ASSERT_TRUE(write_save_file(path, a_checkpoint(), error)) << error;
    Checkpoint c;
    EXPECT_EQ(read_save_file(path, c, problem), SaveRead::ok) << problem;
    EXPECT_EQ(c, a_checkpoint());
    remove_save_file(path);
    EXPECT_EQ(read_save_file(path, c, problem), SaveRead::none) << "removed";
    ASSERT_TRUE(write_save_file(path, a_checkpoint(), error)) << error;
    // u8path reads the string as UTF-8, where a plain narrow path on Windows would be read in the
    // system's code page and name another file. Appending leaves a whole save with one unknown
    // name after it.
    std::ofstream(fs::u8path(path), std::ios::app) << "gold = 100\n";
    EXPECT_EQ(read_save_file(path, c, problem), SaveRead::unreadable);
    EXPECT_NE(problem.find("kept aside as " + path + ".bad."), std::string::npos) << problem;
    EXPECT_EQ(read_save_file(path, c, problem), SaveRead::none);
    EXPECT_TRUE(fs::exists(fs::u8path(path + ".bad")));
}

TEST(SaveFile, ASaveTooLargeIsRefusedUnreadAndKeptAside) {
    TempDir dir;
    const std::string path = (dir.path / "save.ini").string();
    {
        // The inner block closes the stream, so the full length is on disk before the read.
        std::ofstream f(path);
        f << format_checkpoint(a_checkpoint());
        // A whole save plus largest_save more characters is over the limit however long the save
        // itself is.
        f << std::string(largest_save, '#');  // a save after all, but far too long to be ours
    }
    Checkpoint c;
    std::string problem;
    EXPECT_EQ(read_save_file(path, c, problem), SaveRead::unreadable);
    // The reason has to be the size; a complaint about a line would mean the text had been parsed.
    EXPECT_NE(problem.find("larger than 1024 KiB"), std::string::npos) << problem;
    EXPECT_NE(problem.find(path + ".bad."), std::string::npos) << problem;
}

#ifndef _WIN32
// While one lives, file permissions are checked as another user's: root (as in CI)
// reads every file, so it takes the unprivileged user's id; anyone else is checked
// as themselves, and the files are made unreadable to their owner.
class AsAnotherUser {
public:
    AsAnotherUser() {
        // The group goes first: once the user is no longer root, the process may not change its
        // group. Just the effective ids change, which is what lets the destructor go back to root.
        if (::geteuid() == 0) switched_ = ::setegid(65534) == 0 && ::seteuid(65534) == 0;
    }
    ~AsAnotherUser() {
        // Undone in the opposite order, since root's user id is needed to set the group back.
        // Where nothing was switched there is nothing to undo.
        if (switched_) {
            (void)!::seteuid(0);
            (void)!::setegid(0);
        }
    }

private:
    bool switched_ = false;
};

TEST(SaveFile, ASaveThatCannotBeOpenedIsLeftWhereItIsAndNeverWrittenOver) {
    // `make` puts the obstacle at the save's path and `why` is the cause the message must give.
    struct Case {
        const char* what;
        std::function<void(const std::string& path)> make;
        const char* why;
    } cases[] = {
        {"no permission to read it",
         [](const std::string& p) {
             std::ofstream(p) << format_checkpoint(a_checkpoint());
             ::chmod(p.c_str(), 0);
         },
         "Permission denied"},
        {"a folder", [](const std::string& p) { fs::create_directory(p); }, "it is a folder"},
        {"a pipe", [](const std::string& p) { ::mkfifo(p.c_str(), 0644); }, "not a regular file"},
        {"a device", [](const std::string& p) { fs::create_symlink("/dev/zero", p); }, "not a regular file"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        // Each turn has the same path, as process and test name stay the same; the destructor at
        // the end of a turn clears the way for the next obstacle.
        TempDir dir;
        const std::string path = (dir.path / "save.ini").string();
        k.make(path);
        Checkpoint c;
        std::string problem;
        {
            AsAnotherUser other;
            // Opening a pipe to read normally waits for a writer, and /dev/zero has no end, so a
            // reader that did not look at the kind of file first would hang here instead of
            // failing.
            EXPECT_EQ(read_save_file(path, c, problem), SaveRead::cannot_open);
        }
        EXPECT_NE(problem.find("cannot be opened: "), std::string::npos) << problem;
        EXPECT_NE(problem.find(k.why), std::string::npos) << problem;
        EXPECT_NE(problem.find("left where it is"), std::string::npos) << problem;
        // The content was not seen, so the message may not call the save damaged.
        EXPECT_EQ(problem.find("damaged"), std::string::npos) << problem;
        // symlink_status looks at the link itself; plain exists would follow it and find /dev/zero
        // even where that is not the question.
        EXPECT_TRUE(fs::exists(fs::symlink_status(path))) << "left where it is";
        EXPECT_EQ(std::distance(fs::directory_iterator(dir.path), fs::directory_iterator()), 1) << "no .bad";
        // Nor written over, nor removed, in this run.
        std::string error;
        // `other` is gone and the folder can be written to, so the system would let a rename
        // replace even a file of mode 0. The refusal has to come from write_save_file.
        EXPECT_FALSE(write_save_file(path, a_checkpoint(), error));
        EXPECT_NE(error.find(path), std::string::npos) << error;
        remove_save_file(path);
        EXPECT_TRUE(fs::exists(fs::symlink_status(path)));
        // Compared as std::string, since == on two char pointers compares addresses. The file's
        // owner needs the read right back before the content can be checked.
        if (std::string(k.what) == "no permission to read it") {
            ::chmod(path.c_str(), 0600);
            EXPECT_EQ(read_all(path), format_checkpoint(a_checkpoint())) << "the save as it was";
        }
    }
}

TEST(SaveFile, ADamagedSaveThatCannotBeMovedIsNotSaidToBeKeptAside) {
    TempDir dir;
    // A folder inside the TempDir, so that its rights can be taken away and given back without
    // touching the outer one.
    const fs::path folder = dir.path / "state";
    fs::create_directory(folder);
    const std::string path = (folder / "save.ini").string();
    std::ofstream(path) << "version = 1\nhalf a save";
    ::chmod(folder.c_str(), 0555);  // the file may be read, not moved
    Checkpoint c;
    std::string problem;
    {
        AsAnotherUser other;
        // Moving a file needs the right to write to its folder, not to the file. With 0555 the
        // save can be opened and found damaged, but the rename fails.
        EXPECT_EQ(read_save_file(path, c, problem), SaveRead::not_kept_aside);
    }
    ::chmod(folder.c_str(), 0755);
    EXPECT_EQ(problem.find("kept aside as"), std::string::npos) << problem;
    EXPECT_NE(problem.find("could not be kept aside (Permission denied)"), std::string::npos) << problem;
    EXPECT_NE(problem.find("left where it is"), std::string::npos) << problem;
    EXPECT_EQ(read_all(path), "version = 1\nhalf a save");
    EXPECT_FALSE(fs::exists(path + ".bad"));
    std::string error;
    // The folder has its write right back by now, so permissions no longer explain the refusal.
    EXPECT_FALSE(write_save_file(path, a_checkpoint(), error)) << "a damaged save left in place is not replaced";
    EXPECT_EQ(read_all(path), "version = 1\nhalf a save");
}
#endif

TEST_F(StoryTest, ASaveThatCannotBeWrittenIsSaidInTheGamesVoiceOnce) {
    TempDir dir;
    std::ofstream(dir.path / "darkwell") << "a file where the folder should be";
    set_save_file((dir.path / "darkwell" / "save.ini").string());
    // Counts over all that was played since the test began, so the 1 from the first half must
    // still be 1 at the end.
    const auto told = [&] {
        int n = 0;
        for (const std::string& p : fake_al.played_paths()) n += p == clip::save_failed;
        return n;
    };
    // Each save below follows a change of the story, as an event's does.
    const auto another_event = [] {
        // An unchanged story is not saved again, so without this step the second event would
        // attempt no write and "once" would prove nothing.
        cont_col = cont_col + 1;
        event_then_save(mapa[5][5].copia());  // open floor: no event of its own
    };
    hero_at(6, 2);
    testing::internal::CaptureStderr();
    event_then_save(mapa[6][1].copia());  // the first event: its save fails
    EXPECT_EQ(told(), 1);
    another_event();  // fails again: said once
    EXPECT_EQ(told(), 1);
    // Ends the capture, which must happen before stderr is captured again below: googletest allows
    // one capture of a stream at a time.
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("the game could not be saved"), std::string::npos) << err;

    // With the captions alone (speech = none), the words come as a caption, once.
    set_save_file((dir.path / "darkwell" / "save.ini").string());
    set_speech_mode(SpeechMode::none);
    set_caption_printing(true);
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    another_event();
    another_event();
    const std::string out = testing::internal::GetCapturedStdout();
    testing::internal::GetCapturedStderr();
    // Comes before the assertions: a failed ASSERT leaves the body at once, and the captions mode
    // would stay on for later tests.
    reset_speech_router();
    const std::string caption = caption_of(clip::save_failed);
    ASSERT_FALSE(caption.empty());
    // Two events failed, yet stdout holds the caption a single time and nothing else. The check
    // above rules out an empty caption, with which a bare newline would pass.
    EXPECT_EQ(out, caption + "\n");
    EXPECT_EQ(told(), 1) << "not also in the game's voice";
    set_save_file("");
}

#ifdef _WIN32
TEST(SaveFile, WhereItLives) {
    const char* old = std::getenv("APPDATA");
    // A copy, because the pointer from getenv may not survive the change below.
    const std::string saved = old ? old : "";
    _putenv_s("APPDATA", "C:\\Users\\p\\AppData\\Roaming");
    EXPECT_EQ(save_path(), "C:\\Users\\p\\AppData\\Roaming\\Darkwell\\save.ini");
    // On Windows an empty value removes the variable, so an APPDATA that was not set before ends
    // unset.
    _putenv_s("APPDATA", saved.c_str());
}
#else
// Three settings in turn: an absolute XDG_STATE_HOME is used, with none the path falls back to
// .local/state under HOME, and a relative one counts as none.
TEST(SaveFile, WhereItLives) {
    const char* state = std::getenv("XDG_STATE_HOME");
    const std::string saved_state = state ? state : "";
    ::setenv("XDG_STATE_HOME", "/tmp/st", 1);
    EXPECT_EQ(save_path(), "/tmp/st/darkwell/save.ini");
    ::unsetenv("XDG_STATE_HOME");
    ::setenv("HOME", "/home/p", 1);
    EXPECT_EQ(save_path(), "/home/p/.local/state/darkwell/save.ini");
    // The XDG rule, as for the settings: a relative one is ignored.
    ::setenv("XDG_STATE_HOME", "relative/state", 1);
    EXPECT_EQ(save_path(), "/home/p/.local/state/darkwell/save.ini");
    ::unsetenv("XDG_STATE_HOME");
    // `state` is tested for null but not read, as setenv may have made its text stale; the copy
    // gives the value back.
    if (state) ::setenv("XDG_STATE_HOME", saved_state.c_str(), 1);
}
#endif

}  // namespace
}  // namespace darkwell::test
