// Checks the generated sound pack: every clip the game can load is there, loads through
// freealut as mono 16-bit 44.1 kHz PCM (on OpenAL Soft's null device), never clips, and
// every loop joins its end to its start without a jump; the texts and captions say what the
// game needs; speech starts at once, and the fragments the game strings together end where
// their words end; two runs of the generator give the same bytes; and no game source names
// a clip path except through the generated clip table.
//
// The two packs are made by the CTest fixture (scripts/make-sounds into the build tree).
#include <AL/al.h>
#include <AL/alc.h>
#include <AL/alut.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "clip_table.h"

namespace darkwell {
namespace {

namespace fs = std::filesystem;

const fs::path pack_a = DARKWELL_TEST_PACK_A;
const fs::path pack_b = DARKWELL_TEST_PACK_B;
const fs::path source_dir = DARKWELL_SOURCE_DIR;

struct ManifestLine {
    std::string id, path, kind, text, voice, level, caption;
};

std::vector<ManifestLine> read_manifest() {
    std::ifstream in(source_dir / "assets" / "sounds.tsv");
    std::vector<ManifestLine> lines;
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') continue;
        std::vector<std::string> f;
        std::stringstream ss(line);
        std::string field;
        while (std::getline(ss, field, '\t')) f.push_back(field);
        f.resize(7);
        lines.push_back({f[0], f[1], f[2], f[3], f[4], f[5], f[6]});
    }
    return lines;
}

// "./sounds/QTE/qte 1.wav" in the pack made at `pack`.
fs::path in_pack(const fs::path& pack, const std::string& game_path) {
    const std::string prefix = "./sounds/";
    return pack / game_path.substr(game_path.rfind(prefix, 0) == 0 ? prefix.size() : 0);
}

std::string read_file(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

struct Wav {
    int format_tag = -1, channels = 0, rate = 0, bits = 0;
    std::vector<int16_t> samples;
};

uint32_t le(const std::string& b, size_t at, int bytes) {
    uint32_t v = 0;
    for (int i = bytes - 1; i >= 0; --i) v = (v << 8) | static_cast<unsigned char>(b[at + i]);
    return v;
}

// Our own reading of the RIFF chunks, independent of the library under test.
Wav read_wav(const fs::path& p) {
    const std::string b = read_file(p);
    Wav w;
    if (b.size() < 12 || b.compare(0, 4, "RIFF") != 0 || b.compare(8, 4, "WAVE") != 0) return w;
    for (size_t at = 12; at + 8 <= b.size();) {
        const std::string id = b.substr(at, 4);
        const size_t size = le(b, at + 4, 4);
        const size_t body = at + 8;
        if (body + size > b.size()) break;
        if (id == "fmt ") {
            w.format_tag = static_cast<int>(le(b, body, 2));
            w.channels = static_cast<int>(le(b, body + 2, 2));
            w.rate = static_cast<int>(le(b, body + 4, 4));
            w.bits = static_cast<int>(le(b, body + 14, 2));
        } else if (id == "data" && w.bits == 16) {
            for (size_t i = 0; i + 1 < size; i += 2)
                w.samples.push_back(static_cast<int16_t>(le(b, body + i, 2)));
        }
        at = body + size + (size & 1);
    }
    return w;
}

TEST(SoundPack, EveryClipTheGameCanLoadHasAFile) {
    ASSERT_GT(clip::count, 0);
    for (const char* path : clip::all)
        EXPECT_TRUE(fs::is_regular_file(in_pack(pack_a, path))) << "not generated: " << path;
}

TEST(SoundPack, GameSourcesNameClipsOnlyThroughTheClipTable) {
    // A "./sounds/..." literal naming a file in game code would be a second list of paths
    // that can drift. The bare folder prefix (mapping the pack's folder) and comments are not.
    const std::regex literal(R"re("(\./)?sounds/[^"])re");
    std::vector<std::string> offenders;
    for (const auto& entry : fs::recursive_directory_iterator(source_dir / "src")) {
        if (!entry.is_regular_file()) continue;
        std::ifstream in(entry.path());
        std::string line;
        for (int n = 1; std::getline(in, line); ++n)
            if (std::regex_search(line.substr(0, line.find("//")), literal))
                offenders.push_back(entry.path().string() + ":" + std::to_string(n));
    }
    EXPECT_TRUE(offenders.empty()) << "clip path literal at " << ::testing::PrintToString(offenders);
}

class NullDevice : public ::testing::Test {
protected:
    void SetUp() override {
        setenv("ALSOFT_DRIVERS", "null", 1);
        ASSERT_TRUE(alutInitWithoutContext(nullptr, nullptr)) << alutGetErrorString(alutGetError());
        device_ = alcOpenDevice(nullptr);
        ASSERT_NE(device_, nullptr) << "no OpenAL Soft null device";
        context_ = alcCreateContext(device_, nullptr);
        ASSERT_NE(context_, nullptr);
        ASSERT_TRUE(alcMakeContextCurrent(context_));
    }
    void TearDown() override {
        alcMakeContextCurrent(nullptr);
        if (context_) alcDestroyContext(context_);
        if (device_) alcCloseDevice(device_);
        alutExit();
    }
    ALCdevice* device_ = nullptr;
    ALCcontext* context_ = nullptr;
};

TEST_F(NullDevice, EveryFileLoadsThroughAlutAsMono16BitPcmAt44100) {
    const auto manifest = read_manifest();
    ASSERT_EQ(manifest.size(), static_cast<size_t>(clip::count));
    for (const auto& clip : manifest) {
        SCOPED_TRACE(clip.path);
        const Wav wav = read_wav(in_pack(pack_a, clip.path));
        EXPECT_EQ(wav.format_tag, 1) << "not plain PCM (freealut rejects float and extensible)";
        const std::string file = in_pack(pack_a, clip.path).string();
        const ALuint buffer = alutCreateBufferFromFile(file.c_str());
        ASSERT_NE(buffer, static_cast<ALuint>(AL_NONE)) << alutGetErrorString(alutGetError());
        ALint channels = 0, bits = 0, frequency = 0, size = 0;
        alGetBufferi(buffer, AL_CHANNELS, &channels);
        alGetBufferi(buffer, AL_BITS, &bits);
        alGetBufferi(buffer, AL_FREQUENCY, &frequency);
        alGetBufferi(buffer, AL_SIZE, &size);
        EXPECT_EQ(channels, 1);
        EXPECT_EQ(bits, 16);
        EXPECT_EQ(frequency, 44100);
        EXPECT_EQ(static_cast<size_t>(size), wav.samples.size() * 2);
        EXPECT_GT(size, 44100 / 25) << "shorter than 20 ms (the shortest clicks are 30 ms)";
        alDeleteBuffers(1, &buffer);
        EXPECT_EQ(alGetError(), AL_NO_ERROR);
    }
}

// The game's own voice at its three speeds: each answer has a copy in fast/ and faster/,
// a plain mono 16-bit file, each shorter than the one before (the words sped up), none
// clipped.
TEST(SoundPack, EveryAnswerHasItsFasterCopiesEachShorter) {
    int answers = 0;
    for (const auto& clip : read_manifest()) {
        if (clip.kind != "answer") continue;
        ++answers;
        SCOPED_TRACE(clip.path);
        const std::string rel = clip.path.substr(std::string("./sounds/").size());
        std::size_t before = read_wav(in_pack(pack_a, clip.path)).samples.size();
        for (const char* speed : {"fast", "faster"}) {
            const Wav wav = read_wav(pack_a / speed / rel);
            EXPECT_EQ(wav.format_tag, 1) << speed;
            EXPECT_EQ(wav.channels, 1) << speed;
            EXPECT_EQ(wav.rate, 44100) << speed;
            ASSERT_FALSE(wav.samples.empty()) << speed;
            EXPECT_LT(wav.samples.size(), before) << speed << " is no shorter";
            before = wav.samples.size();
            const auto clipped = std::count_if(wav.samples.begin(), wav.samples.end(),
                                               [](int16_t s) { return s >= 32767 || s <= -32767; });
            EXPECT_EQ(clipped, 0) << speed;
        }
    }
    EXPECT_GT(answers, 100);
}

TEST(SoundPack, NoSampleIsClipped) {
    for (const auto& clip : read_manifest()) {
        const Wav wav = read_wav(in_pack(pack_a, clip.path));
        ASSERT_FALSE(wav.samples.empty()) << clip.path;
        const auto clipped = std::count_if(wav.samples.begin(), wav.samples.end(),
                                           [](int16_t s) { return s >= 32767 || s <= -32767; });
        EXPECT_EQ(clipped, 0) << clip.path;
    }
}

double rms(const std::vector<int16_t>& s, size_t from, size_t n) {
    double sum = 0;
    for (size_t i = from; i < from + n; ++i) sum += double(s[i]) * s[i];
    return std::sqrt(sum / n) + 1e-9;
}

TEST(SoundPack, EveryLoopJoinsItsEndToItsStartWithoutAJump) {
    int loops = 0;
    for (const auto& clip : read_manifest()) {
        if (clip.kind != "loop") continue;
        ++loops;
        SCOPED_TRACE(clip.path);
        const auto& s = read_wav(in_pack(pack_a, clip.path)).samples;
        ASSERT_GT(s.size(), 44100u);
        // A click is a step that stands out from the sound around it: a smooth sound moves
        // little from one sample to the next, and a cut through it jumps by many times that.
        // So the step from the last sample to the first may be at most 8 times the median
        // step within 10 ms either side (for noise-like steps, 8 medians is about 5.4
        // standard deviations, which a natural step almost never reaches); cutting these
        // loops' roar and river beds without the crossfade gives 15 to 60 medians.
        const size_t w = 441;
        std::vector<int> steps;
        for (size_t i = s.size() - w + 1; i < s.size(); ++i) steps.push_back(std::abs(s[i] - s[i - 1]));
        for (size_t i = 1; i < w; ++i) steps.push_back(std::abs(s[i] - s[i - 1]));
        std::nth_element(steps.begin(), steps.begin() + steps.size() / 2, steps.end());
        const int median = std::max(1, steps[steps.size() / 2]);
        EXPECT_LE(std::abs(s.front() - s.back()), 8 * median);
        // And the level on both sides of the join agrees (no sound cut off mid-way):
        // 50 ms either side within 10 dB, the spread a crackle or a tick can make.
        const size_t n = 44100 / 20;
        const double db = 20 * std::log10(rms(s, s.size() - n, n) / rms(s, 0, n));
        EXPECT_LT(std::abs(db), 10.0);
    }
    EXPECT_GT(loops, 0);
}

// The words a companion line says are its file name's: without the leading number, "_"
// read as "?".
TEST(SoundPack, CompanionLinesSayExactlyTheirFileNames) {
    const std::regex numbered(R"(^\./sounds/\d+[a-z]?\.\s*(.*)\.wav$)");
    int lines = 0;
    for (const auto& clip : read_manifest()) {
        std::smatch m;
        if (clip.kind != "speech" || !std::regex_match(clip.path, m, numbered)) continue;
        ++lines;
        std::string words = m[1];
        std::replace(words.begin(), words.end(), '_', '?');
        EXPECT_EQ(clip.text, words) << clip.id;
    }
    EXPECT_EQ(lines, 11);
}

// Each chase prompt ends by naming the key that the next step waits for, after a short
// pause and in the key voice (the narrator at his plain pace, however fast the call before
// it); the last one names none (the ending follows without a key).
TEST(SoundPack, ChasePromptsEndWithTheAwaitedKey) {
    const std::map<std::string, std::string> awaited = {
        {"qte_1", "Space"}, {"qte_2", "Right"}, {"qte_3", "Left"},   {"qte_4", "Space"},
        {"qte_5", "Down"},  {"qte_6", "Right"}, {"qte_7", "Space"},  {"qte_8", "Space"},
        {"qte_0_1", "Space"}, {"qte_0_2", "Space"}, {"qte_9", ""}};
    const std::regex any_key(R"(\b(Space|Left|Right|Down|Up|Enter)\b)");
    const std::regex last_words(R"(\{pause ([0-9.]+)\} \{key\} Press ([A-Za-z]+)!$)");
    int prompts = 0;
    for (const auto& clip : read_manifest()) {
        if (clip.kind != "prompt") continue;
        ++prompts;
        ASSERT_TRUE(awaited.count(clip.id)) << clip.id;
        const std::string& key = awaited.at(clip.id);
        std::smatch m;
        if (key.empty()) {
            EXPECT_FALSE(std::regex_search(clip.text, any_key)) << clip.id << ": " << clip.text;
        } else {
            ASSERT_TRUE(std::regex_search(clip.text, m, last_words)) << clip.id << ": " << clip.text;
            EXPECT_EQ(m[2].str(), key) << clip.id << ": " << clip.text;
            EXPECT_NEAR(std::stod(m[1].str()), 0.25, 0.1) << clip.id << ": the pause before the key";
        }
    }
    EXPECT_EQ(prompts, static_cast<int>(awaited.size()));
}

bool is_spoken(const std::string& kind) {
    return kind == "speech" || kind == "scene" || kind == "prompt" || kind == "answer";
}

std::vector<std::string> split_lines(const std::string& s) {
    std::vector<std::string> lines;
    std::stringstream ss(s);
    for (std::string line; std::getline(ss, line);) lines.push_back(line);
    return lines;
}

// The generated caption of the clip whose path constant is `path`.
std::string caption_of(const char* path) {
    for (int i = 0; i < clip::count; ++i)
        if (clip::all[i] == path) return clip::captions[i];
    return "<not in the clip table>";
}

TEST(ClipTable, ListsEachRowsPathKindAndCaptionInManifestOrder) {
    static_assert(std::size(clip::captions) == std::size(clip::all));
    static_assert(std::size(clip::kinds) == std::size(clip::all));
    const auto manifest = read_manifest();
    ASSERT_EQ(manifest.size(), static_cast<size_t>(clip::count));
    for (size_t i = 0; i < manifest.size(); ++i) {
        const auto& row = manifest[i];
        SCOPED_TRACE(row.id);
        EXPECT_EQ(row.path, clip::all[i]);
        EXPECT_EQ(row.kind, clip::kinds[i]);
        if (row.caption != "-")
            EXPECT_EQ(row.caption, clip::captions[i]) << "a written caption is taken as written";
        else if (is_spoken(row.kind))
            EXPECT_STRNE(clip::captions[i], "") << "a spoken clip always has a caption";
        else
            EXPECT_STREQ(clip::captions[i], "");
    }
}

// A derived caption: one "Speaker: words" line per speaker turn, clean text, and every
// word the clip speaks, in order.
TEST(ClipTable, DerivedCaptionsGiveEachSpeakerTurnALineWithAllItsWords) {
    const std::regex line_form(R"(^(Companion|Narrator): (\S.*\S|\S)$)");
    const std::regex directive(R"(\{[^{}]*\})"), spaces(R"(\s+)");
    const auto manifest = read_manifest();
    ASSERT_EQ(manifest.size(), static_cast<size_t>(clip::count));
    int derived = 0;
    for (size_t i = 0; i < manifest.size(); ++i) {
        const auto& row = manifest[i];
        if (!is_spoken(row.kind) || row.caption != "-") continue;
        ++derived;
        const std::string caption = clip::captions[i];
        SCOPED_TRACE(row.id + ": " + caption);
        EXPECT_EQ(caption.find_first_of("{}"), std::string::npos);
        EXPECT_EQ(caption.find("  "), std::string::npos);
        std::string previous_speaker, words;
        for (const auto& line : split_lines(caption)) {
            std::smatch m;
            ASSERT_TRUE(std::regex_match(line, m, line_form)) << "line: " << line;
            EXPECT_NE(m[1].str(), previous_speaker) << "one speaker's turn split in two";
            previous_speaker = m[1];
            words += (words.empty() ? "" : " ") + m[2].str();
        }
        std::string spoken = std::regex_replace(std::regex_replace(row.text, directive, " "), spaces, " ");
        spoken.erase(0, spoken.find_first_not_of(' '));
        spoken.erase(spoken.find_last_not_of(' ') + 1);
        EXPECT_EQ(words, spoken);
    }
    EXPECT_GT(derived, 0);
}

TEST(ClipTable, CaptionsOfRepresentativeClips) {
    struct Case {
        const char* what;
        const char* path;
        std::string caption;
    };
    const Case cases[] = {
        {"companion line", clip::linea_serpientes_b, "Companion: The snakes! Don't get that close!"},
        {"scene whose voice switches", clip::escena_3,
         "Narrator: The natives will not cross the river. You and your companion slip away into "
         "the trees, and the shouting fades behind you. The talisman is safe, and the dark temple "
         "keeps its silence.\nCompanion: We made it!\nNarrator: This is the end of Darkwell."},
        {"scene opening with a sound", clip::intro_corta, "Narrator: Darkwell. Put on your headphones."},
        {"chase prompt with its key in another voice", clip::qte_7, "Narrator: The river! Press Space!"},
        {"answer to a key", clip::facing_north_east, "Narrator: Facing north-east."},
        {"quiet cue with a written caption", clip::paused, "[Paused]"},
        {"effect that tells the story", clip::puerta_cierra, "[The door grinds shut behind you.]"},
        {"loop", clip::agua_loop, ""},
        {"footsteps", clip::pasos, ""},
        {"volume tick", clip::volume_tick, ""},
    };
    for (const auto& c : cases) EXPECT_EQ(caption_of(c.path), c.caption) << c.what;
}

// Effects carry a caption only where they tell the story, and say it in brackets.
TEST(ClipTable, OnlyTheEffectsThatTellTheStoryAreCaptioned) {
    const std::set<std::string> story = {"puerta_cierra",     "puerta_trampa",     "palanca",
                                         "talisman_golpe",    "enciende_antorcha", "serpientes_alerta",
                                         "esmeralda_rota",    "item",              "rasgar_vestido",
                                         "antorcha_movida"};
    std::set<std::string> captioned;
    const auto manifest = read_manifest();
    ASSERT_EQ(manifest.size(), static_cast<size_t>(clip::count));
    for (size_t i = 0; i < manifest.size(); ++i) {
        const std::string caption = clip::captions[i];
        if (is_spoken(manifest[i].kind) || caption.empty()) continue;
        captioned.insert(manifest[i].id);
        EXPECT_TRUE(caption.size() > 2 && caption.front() == '[' && caption.back() == ']') << caption;
    }
    EXPECT_EQ(captioned, story);
}

double seconds(size_t samples) { return static_cast<double>(samples) / 44100; }

// A line starts with its first word: no breath of silence before a prompt or a reply (both
// speech engines lead with 140 to 180 ms of it). A plosive's closure ("Paused") may stay.
// Clips that open on a pause or a sound are left out.
TEST(SoundPack, SpeechStartsAtOnce) {
    int checked = 0;
    for (const auto& row : read_manifest()) {
        if (!is_spoken(row.kind) || row.text.rfind("{", 0) == 0) continue;
        ++checked;
        const auto& s = read_wav(in_pack(pack_a, row.path)).samples;
        ASSERT_FALSE(s.empty()) << row.id;
        const int peak = std::abs(*std::max_element(s.begin(), s.end(), [](int16_t a, int16_t b) {
            return std::abs(a) < std::abs(b);
        }));
        const auto first = std::find_if(s.begin(), s.end(), [&](int16_t v) { return std::abs(v) * 32 > peak; });
        EXPECT_LT(seconds(first - s.begin()), 0.1) << row.id << ": sound within 30 dB of its peak starts late";
    }
    EXPECT_GT(checked, 0);
}

// The answers to the player's keys are strung together ("She is to your right," "three
// steps away."): each ends where its words end, with no room tail or trailing silence.
TEST(SoundPack, KeyAnswersEndWhereTheirWordsEnd) {
    int checked = 0;
    for (const auto& row : read_manifest()) {
        if (row.voice != "key") continue;
        ++checked;
        const auto& s = read_wav(in_pack(pack_a, row.path)).samples;
        const auto last = std::find_if(s.rbegin(), s.rend(), [](int16_t v) { return std::abs(v) > 104; });
        EXPECT_LT(seconds(last - s.rbegin()), 0.15) << row.id << ": more than 150 ms below -50 dBFS at the end";
    }
    EXPECT_GT(checked, 40);
}

TEST(SoundPack, TwoRunsGiveIdenticalBytes) {
    for (const auto& clip : read_manifest()) {
        const std::string a = read_file(in_pack(pack_a, clip.path));
        ASSERT_FALSE(a.empty()) << clip.path;
        EXPECT_TRUE(a == read_file(in_pack(pack_b, clip.path))) << "differs: " << clip.path;
    }
    EXPECT_EQ(read_file(pack_a / ".stamp"), read_file(pack_b / ".stamp"));
}

}  // namespace
}  // namespace darkwell
