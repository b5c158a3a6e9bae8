// Folders whose names go beyond ASCII ("José", "音楽 Ñ") keep them, as the UTF-8 the
// game holds, from the sound pack's lookup to the files read and the names shown. On
// Windows this program carries no manifest: its narrow code page is the system's own
// (1252 under Wine, as on Windows before 10's version 1903), so a path handed to the
// C runtime or to std::filesystem as a plain string would miss the file or mangle
// its name.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include "audio/pack_check.h"
#include "audio/sound_folder.h"
#include "clip_table.h"
#include "game/program.h"
#include "platform/files.h"
#include "platform/utf8_path.h"

namespace darkwell {
namespace {

namespace fs = std::filesystem;

const std::string jose = "Jos\xC3\xA9";                                      // José
const std::string music = "\xE9\x9F\xB3\xE6\xA5\xBD \xC3\x91";               // 音楽 Ñ

// A short WAV of 16-bit PCM, as the pack's clips are.
void write_wav(const fs::path& file) {
    auto le = [](std::uint32_t v, int n) {
        std::string out;
        for (int i = 0; i < n; ++i) out += static_cast<char>((v >> (8 * i)) & 0xFF);
        return out;
    };
    const std::string samples(200, '\0');
    std::ofstream(file, std::ios::binary) << "RIFF" << le(36 + samples.size(), 4) << "WAVEfmt " << le(16, 4)
                                          << le(1, 2) << le(1, 2) << le(22050, 4) << le(44100, 4) << le(2, 2)
                                          << le(16, 2) << "data" << le(samples.size(), 4) << samples;
}

// A whole pack beside a program in <temp>/José/音楽 Ñ, started from <temp>/José.
class NonAsciiFolders : public ::testing::Test {
protected:
    void SetUp() override {
        root = fs::temp_directory_path() / ("darkwell-paths-" + std::to_string(std::random_device{}()));
        home = root / path_from_utf8(jose);
        program_dir = home / path_from_utf8(music);
        fs::remove_all(root);
        for (const char* clip : clip::all) {
            const fs::path file = path_from_utf8(sound_file_in(utf8_of(program_dir / "sounds"), clip));
            fs::create_directories(file.parent_path());
            write_wav(file);
        }
    }
    void TearDown() override { fs::remove_all(root); }

    fs::path root, home, program_dir;
};

TEST_F(NonAsciiFolders, ThePackBesideTheProgramIsFoundWholeFromAnotherFolder) {
    SoundSearch s;
    s.cwd = utf8_of(home);
    s.exe = utf8_of(program_dir / "darkwell.exe");
    s.exe_to_pack = "sounds";
    const SoundFolderChoice choice = choose_sound_folder(s, holds_sound_pack);
    ASSERT_TRUE(choice.found) << describe_places(choice.looked);
    ASSERT_EQ(choice.looked.size(), 2u);
    EXPECT_EQ(choice.looked[0].shown, utf8_of((home / "sounds").make_preferred())) << "./sounds, as shown";
    EXPECT_EQ(choice.folder, utf8_of((program_dir / "sounds").make_preferred()));
    EXPECT_EQ(choice.looked[1].shown, choice.folder);
    EXPECT_EQ(report_missing_clips(choice), 0) << "every clip found and readable";
    std::string bytes, problem;
    EXPECT_EQ(read_whole_file(sound_file_in(choice.folder, clip::all[0]), 1 << 20, bytes, problem), FileRead::read)
        << problem;
    EXPECT_EQ(bytes.substr(0, 4), "RIFF");
}

TEST(NonAsciiNames, FoldersTheGameShowsKeepTheirNames) {
    SoundSearch s;
    s.option = "/opt/Juegos " + music + "/";
    s.environment = "/srv/" + jose + "//pack";
    s.cwd = "/home/" + jose;
    s.exe = "/home/" + jose + "/" + music + "/darkwell";
    s.exe_to_pack = "sounds";
    const SoundFolderChoice none = choose_sound_folder(s, [](const std::string&) { return false; });
    auto shown = [](std::string path) {
        for (char& c : path)
            if (c == '/') c = static_cast<char>(fs::path::preferred_separator);
        return path;
    };
    ASSERT_EQ(none.looked.size(), 4u);
    EXPECT_EQ(none.looked[0].shown, shown("/opt/Juegos " + music) + " (--sounds)");
    EXPECT_EQ(none.looked[1].shown, shown("/srv/" + jose + "/pack") + " (DARKWELL_SOUNDS)");
    EXPECT_EQ(none.looked[2].shown, shown("/home/" + jose + "/sounds"));
    EXPECT_EQ(none.looked[3].shown, shown("/home/" + jose + "/" + music + "/sounds"));
    EXPECT_EQ(none.looked[3].folder, none.looked[3].shown) << "the pack read from the folder shown";
}

TEST(NonAsciiNames, TheInstalledGameIsKnownInAnyFolder) {
    const Options plain;
    EXPECT_TRUE(menu_opens_first("C:/Users/" + jose + "/" + music + "/darkwell.exe", plain));
    EXPECT_FALSE(menu_opens_first("/home/" + jose + "/" + music + "/fullgame", plain));
}

}  // namespace
}  // namespace darkwell
