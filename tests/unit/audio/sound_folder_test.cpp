// Where the sound pack is read from: the lookup order as a table, the mapping of
// manifest paths into the chosen folder, and what counts as holding the pack.
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <set>

#include "audio/sound_folder.h"
#include "clip_table.h"
#include "game_fixture.h"

namespace darkwell::test {
namespace {

// A player who gave --sounds and DARKWELL_SOUNDS, started the installed program
// (Debian's layout) from /home/p.
SoundSearch everywhere() {
    SoundSearch s;
    s.option = "/opt/pack";
    // The slash at the end is deliberate: the lookup keeps it in the folder, while the message for
    // the player drops it.
    s.environment = "/srv/pack/";
    s.cwd = "/home/p";
    s.exe = "/usr/games/darkwell";
    // Taken from the program's own folder: /usr/games and this path give
    // /usr/share/games/darkwell/sounds.
    s.exe_to_pack = "../share/games/darkwell/sounds";
    // Filled in although the program lies outside /src/build, so the rows also show that the build
    // tree's pack is then not looked at.
    s.build_dir = "/src/build";
    s.build_pack = "/src/sounds";
    return s;
}

// A folder the game worked out itself, as the system writes it (backslashes on Windows).
std::string native(const std::string& path) { return std::filesystem::path(path).make_preferred().string(); }

std::vector<std::string> folders(const std::vector<SoundPlace>& places) {
    std::vector<std::string> out;
    for (const SoundPlace& p : places) out.push_back(p.folder);
    return out;
}

// Each row pairs a search with the folders that hold a pack, and checks the choice, the places
// reported and the questions really asked.
TEST(SoundFolder, TheFirstPlaceHoldingThePackWins) {
    struct Case {
        const char* name;
        SoundSearch search;
        // Matched as exact text, so a folder must be spelled as the lookup passes it on:
        // "/srv/pack/" with its slash, the worked-out ones with the system's separators.
        std::set<std::string> holding;
        std::string chosen;                // "" when none holds it
        std::vector<std::string> looked;   // in order, up to the one found
    };
    // The rows built on this copy expect the lookup to begin at ./sounds.
    SoundSearch plain = everywhere();
    plain.option = plain.environment = "";
    SoundSearch from_build = plain;
    // Inside build_dir, so build_pack becomes the last place to look, after
    // /src/share/darkwell/sounds, which exe_to_pack gives from here.
    from_build.exe = "/src/build/fullgame";
    from_build.exe_to_pack = "../share/darkwell/sounds";
    SoundSearch from_bin = plain;
    from_bin.exe = "/usr/local/bin/darkwell";
    from_bin.exe_to_pack = "../share/darkwell/sounds";
    // exe_to_pack and build_pack are still set, but both count only in relation to where the
    // program is, so ./sounds alone is left.
    SoundSearch no_exe = plain;
    no_exe.exe = "";

    // Only paths the game works out go through native(); those the player gave, and ./sounds, are
    // expected as written.
    const std::string installed = native("/usr/share/games/darkwell/sounds");
    const std::string local = native("/usr/local/share/darkwell/sounds");
    const std::string built = native("/src/sounds");
    const std::string built_share = native("/src/share/darkwell/sounds");
    const std::vector<Case> cases = {
        {"--sounds first, though every place holds a pack", everywhere(),
         {"/opt/pack", "/srv/pack/", "./sounds", installed}, "/opt/pack", {"/opt/pack"}},
        {"DARKWELL_SOUNDS when --sounds holds none", everywhere(),
         {"/srv/pack/", "./sounds", installed}, "/srv/pack/", {"/opt/pack", "/srv/pack/"}},
        {"./sounds in the current folder before the installed pack", everywhere(),
         {"./sounds", installed}, "./sounds", {"/opt/pack", "/srv/pack/", "./sounds"}},
        {"the installed pack, Debian's layout", everywhere(), {installed}, installed,
         {"/opt/pack", "/srv/pack/", "./sounds", installed}},
        {"the installed pack, a bin/ layout", from_bin, {local}, local, {"./sounds", local}},
        {"the build tree's pack for a program in the build tree", from_build, {built},
         built, {"./sounds", built_share, built}},
        {"./sounds still before the build tree's pack", from_build, {"./sounds", built},
         "./sounds", {"./sounds"}},
        {"no build tree's pack for a program installed elsewhere", from_bin, {built}, "",
         {"./sounds", local}},
        {"nothing but ./sounds when the program's path is unknown", no_exe, {built}, "",
         {"./sounds"}},
        {"none holds it: every place looked in", everywhere(), {}, "",
         {"/opt/pack", "/srv/pack/", "./sounds", installed}},
    };
    for (const Case& c : cases) {
        // Adds the row's name to each failure below, since all rows share the same checks.
        SCOPED_TRACE(c.name);
        std::vector<std::string> asked;
        // Stands in for the check on disk and notes each question, so the order and the early stop
        // can be compared without real folders.
        const SoundFolderChoice got = choose_sound_folder(c.search, [&](const std::string& f) {
            asked.push_back(f);
            return c.holding.count(f) > 0;
        });
        EXPECT_EQ(got.found, !c.chosen.empty());
        // When no place holds a pack, folder still says ./sounds, so a caller has to read found to
        // tell the two cases apart.
        EXPECT_EQ(got.folder, c.chosen.empty() ? "./sounds" : c.chosen);
        EXPECT_EQ(folders(got.looked), c.looked);
        EXPECT_EQ(asked, c.looked) << "each place asked once, in order, none after the one found";
    }
}

// The text differs from the folders used: ./sounds is shown in full under the current folder, and
// a place the player named carries its origin in brackets.
TEST(SoundFolder, TheMessageNamesEveryFolderLookedIn) {
    const SoundFolderChoice none = choose_sound_folder(everywhere(), [](const std::string&) { return false; });
    EXPECT_EQ(describe_places(none.looked),
              native("/opt/pack") + " (--sounds), " + native("/srv/pack") + " (DARKWELL_SOUNDS), " +
                  native("/home/p/sounds") + " and " + native("/usr/share/games/darkwell/sounds"));
    // named is true for the two places the player gave and false for those the game tried by
    // itself.
    EXPECT_TRUE(none.looked[0].named && none.looked[1].named);
    EXPECT_FALSE(none.looked[2].named || none.looked[3].named);
}

TEST(SoundFolder, ManifestPathsMapIntoTheChosenFolder) {
    const std::string scene = "./sounds/Escenas/Escena 1 English.wav";
    EXPECT_EQ(sound_file_in("./sounds", scene), scene);
    // The leading ./sounds of a manifest path gives way to the chosen folder, and the subfolders
    // after it stay.
    EXPECT_EQ(sound_file_in("/usr/share/games/darkwell/sounds", scene),
              "/usr/share/games/darkwell/sounds/Escenas/Escena 1 English.wav");
    // A folder that already ends in a slash must not yield a double one.
    EXPECT_EQ(sound_file_in("/opt/pack/", scene), "/opt/pack/Escenas/Escena 1 English.wav");
    // A path that does not start with ./sounds is not the pack's and comes back unchanged.
    EXPECT_EQ(sound_file_in("/opt/pack", "/elsewhere/x.wav"), "/elsewhere/x.wav");
}

// The pack grows file by file in a temporary folder, with a check on each side of the limit.
TEST(SoundFolder, HoldingThePackMeansMoreThanHalfOfTheManifestsFilesAreThere) {
    // The process id keeps two runs at the same time out of each other's folder; ids come round
    // again, so leftovers are removed first.
    const std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("darkwell-pack-" + std::to_string(getpid()));
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    EXPECT_FALSE(holds_sound_pack(dir.string())) << "an empty folder";
    EXPECT_FALSE(holds_sound_pack((dir / "absent").string())) << "no folder at all";
    auto add = [&](int i) {
        const std::string file = sound_file_in(dir.string(), clip::all[i]);
        // Manifest paths have subfolders, and ofstream does not create them.
        std::filesystem::create_directories(std::filesystem::path(file).parent_path());
        // Four bytes are no playable WAV, but this check asks only whether the file is there.
        std::ofstream(file) << "RIFF";
    };
    add(0);
    EXPECT_FALSE(holds_sound_pack(dir.string())) << "one stray sound file is not a pack";
    // File 0 is there already, so the loop brings the total to half. With a count of 10 that is 5,
    // which is not enough, and a sixth tips it; with 11 it is 5 again, still under 5.5.
    const int half = clip::count / 2;
    for (int i = 1; i < half; ++i) add(i);
    EXPECT_FALSE(holds_sound_pack(dir.string())) << "half of the files";
    // A folder where a clip's file should be is not that file.
    const std::string next = sound_file_in(dir.string(), clip::all[half]);
    // If any entry of that name counted, this folder would be the one that tips the balance.
    std::filesystem::create_directories(next);
    EXPECT_FALSE(holds_sound_pack(dir.string()));
    // The empty folder has to go first, as a file cannot be opened for writing where a folder
    // stands.
    std::filesystem::remove(next);
    add(half);
    EXPECT_TRUE(holds_sound_pack(dir.string())) << "more than half: a pack with some files lost";
    // Stops one short of the last index, so exactly one clip stays absent.
    for (int i = half + 1; i < clip::count - 1; ++i) add(i);
    EXPECT_TRUE(holds_sound_pack(dir.string())) << "all but one";
    std::filesystem::remove_all(dir);
}

class ChosenFolder : public GameTest {
protected:
    // The chosen folder is shared by the whole program and outlives a test, so it is put back or
    // later tests would load from /opt/pack.
    void TearDown() override {
        set_sound_folder("./sounds");
        GameTest::TearDown();
    }
};

TEST_F(ChosenFolder, ClipsLoadFromTheChosenFolderAndKeepTheirManifestNames) {
    set_sound_folder("/opt/pack");
    // The length is given only to the path in the chosen folder, so a start that asked for the
    // manifest's path would find nothing to load.
    fake_al.set_length("/opt/pack/a.wav", 100);
    std::vector<std::string> observed;
    // Observers are given the manifest's name, not the path read, so code that compares it with
    // the clip table works with any folder.
    const ClipObserverId id =
        add_clip_observer([&](const std::string& file, const ClipSettings&, ALuint_t) { observed.push_back(file); });
    LocalClip clip;
    startClip("./sounds/a.wav", {}, clip);
    // The observer refers to a local vector, so it is removed before the ASSERT below, which could
    // leave the function early.
    remove_clip_observer(id);
    ASSERT_EQ(fake_al.plays().size(), 1u);
    EXPECT_EQ(fake_al.plays()[0].path, "/opt/pack/a.wav");
    EXPECT_NE(clip.buffer.load(), 0u) << "the file in the chosen folder loaded";
    EXPECT_EQ(observed, std::vector<std::string>{"./sounds/a.wav"});
}

}  // namespace
}  // namespace darkwell::test
