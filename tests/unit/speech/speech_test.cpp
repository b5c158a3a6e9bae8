// Every word reaches the player, on the fake clock and the recording sound library:
// clips with no place sound at the listener's head, captions print as their clips
// start, R replays the last line without touching the story, F1 speaks the keys.
#include <functional>
#include <iostream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "chase/qte.h"
#include "clip_table.h"
#include "controls/controls.h"
#include "controls/speech.h"
#include "game/main_loop.h"
#include "game_fixture.h"
#include "input/window_caption.h"
#include "threads/avisos.h"

namespace darkwell::test {
namespace {

using Ms = std::int64_t;
const std::vector<float> kHead = {0, 0, 0};

// The manifest's caption for a path, read straight from the generated table.
std::string manifest_caption(const std::string& path) {
    for (int i = 0; i < clip::count; ++i)
        if (path == clip::all[i]) return clip::captions[i];
    return "";
}

// Presses and lets go of a player's key as a backend does, and takes the press as the
// controls thread would.
void press_player_key(int scancode) {
    set_key_from_backend(scancode, true);
    set_key_from_backend(scancode, false);
    int k = 0;
    while (pop_key_press(k)) handle_player_key(k);
}

class SpeechTest : public GameTest {
protected:
    void SetUp() override {
        GameTest::SetUp();
        fake_al.default_length_ms = 1000;
        reset_speech();
        old_buf_ = std::cout.rdbuf(out_.rdbuf());
    }
    void TearDown() override {
        std::cout.rdbuf(old_buf_);
        clear_player_keys();
        reset_speech();
        GameTest::TearDown();
    }

    // Everything printed so far; empties the capture.
    std::string output() {
        std::string s = out_.str();
        out_.str("");
        return s;
    }

    std::ostringstream out_;
    std::streambuf* old_buf_ = nullptr;
};

// ---- Clips with no place sound at the listener's head -------------------------

TEST_F(SpeechTest, UnplacedClipsSoundAtTheHeadPlacedOnesKeepTheirPlace) {
    vec3 where, velocity;
    const float p[3] = {30.0f, 1.0f, -4.0f};
    where.set(p);
    const std::vector<float> placed_at = {30.0f, 1.0f, -4.0f};
    struct Case {
        const char* what;
        std::function<void()> start;
        bool at_head;
    };
    LocalClip a, b, c;
    const Case cases[] = {
        {"startClip with no settings", [&] { startClip("./sounds/a.wav", {}, a); }, true},
        {"a scene through playAndWait", [&] { playAndWait("./sounds/b.wav", b); }, true},
        {"placed", [&] { startClip("./sounds/c.wav", placed(where, velocity), c); }, false},
        {"an ambient loop", [&] {
             startAmbientLoop("./sounds/d.wav", where, velocity, 0.3f, {1, 1, 10}, sourceAgua_loop, bufferAgua_loop);
         }, false},
    };
    for (const Case& k : cases) {
        const std::size_t before = fake_al.plays().size();
        k.start();
        ASSERT_EQ(fake_al.plays().size(), before + 1) << k.what;
        const Play got = fake_al.plays().back();
        EXPECT_EQ(got.relative, k.at_head) << k.what;
        EXPECT_EQ(got.position, k.at_head ? kHead : placed_at) << k.what;
    }
}

TEST_F(SpeechTest, ASourceThatPlayedAtTheHeadIsPlacedAgainWhenReused) {
    fake_al.default_length_ms = 100;
    vec3 where, velocity;
    const float p[3] = {5.0f, 0.0f, 9.0f};
    where.set(p);
    ALuint_t first;
    {
        LocalClip head;
        playAndWait("./sounds/a.wav", head);
        first = head.source;
    }
    LocalClip there;
    startClip("./sounds/b.wav", placed(where, velocity), there);
    ASSERT_EQ(there.source.load(), first) << "the stopped source is recycled";
    EXPECT_FALSE(fake_al.plays().back().relative);
    EXPECT_EQ(fake_al.plays().back().position, (std::vector<float>{5.0f, 0.0f, 9.0f}));
}

// The main loop keeps the footsteps at the hero; a wall bump, at his head, must not be
// moved there (in listener coordinates that is far away).
TEST_F(SpeechTest, AWallBumpStaysAtTheHeadThroughTheMainLoop) {
    const float p[3] = {21.0f, 0.0f, 31.0f};
    oyente_posicion.set(p);
    colision();
    main_loop_pass();
    EXPECT_TRUE(fake_al.plays().back().relative);
    EXPECT_EQ(fake_al.position_of(named(sourceImpacto)), kHead);
}

// ---- Captions -------------------------------------------------------------------

// Every clip of the manifest, started: its caption on standard output at once, one line
// per speaker turn, plain text; nothing for a clip without one, or with --captions off.
TEST_F(SpeechTest, EveryClipPrintsItsCaptionTheMomentItStarts) {
    for (bool print : {true, false}) {
        set_caption_printing(print);
        install_speech_keys();
        int captioned = 0;
        for (const char* path : clip::all) {
            LocalClip c;
            startClip(path, {}, c);
            const std::string caption = manifest_caption(path);
            const std::string out = output();
            EXPECT_EQ(out, print && !caption.empty() ? caption + "\n" : "") << path;
            for (char ch : out) EXPECT_TRUE(ch == '\n' || static_cast<unsigned char>(ch) >= 0x20) << path;
            captioned += !caption.empty();
        }
        EXPECT_GT(captioned, 0);
        LocalClip c;
        startClip("./sounds/not in the manifest.wav", {}, c);
        EXPECT_EQ(output(), "");
    }
}

TEST_F(SpeechTest, ASceneWithTwoVoicesPrintsALinePerTurnInOrder) {
    set_caption_printing(true);
    install_speech_keys();
    LocalClip c;
    startClip(clip::escena_2, {}, c);
    std::vector<std::string> lines;
    std::istringstream in(output());
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0].rfind("Narrator: ", 0), 0u) << lines[0];
    EXPECT_EQ(lines[1], "Companion: Run!");
    EXPECT_EQ(lines[2].rfind("Narrator: ", 0), 0u) << lines[2];
}

// The window's lines: each turn on its own lines, wrapped at spaces, no word lost, a
// word longer than a line cut, a caption too long for the rows cut with "...".
TEST(CaptionLines, WrapAtSpacesKeepEveryWordAndMarkACut) {
    struct Case {
        const char* what;
        std::string text;
        int columns, rows;
        std::vector<std::string> lines;
    };
    const Case cases[] = {
        {"fits", "Companion: Run!", 31, 19, {"Companion: Run!"}},
        {"a line per turn", "Narrator: Go.\nCompanion: Run!", 31, 19, {"Narrator: Go.", "Companion: Run!"}},
        {"wrapped at spaces", "aaa bbb ccc dd", 7, 9, {"aaa bbb", "ccc dd"}},
        {"a long word cut", "abcdefghij k", 4, 9, {"abcd", "efgh", "ij k"}},
        {"cut to the rows", "aaa bbb ccc ddd eee", 7, 2, {"aaa bbb", "ccc..."}},
        {"the font's own marks", "You found it\u2026! \u201cYes\u201d, it\u2019s", 40, 2,
         {"You found it...! \"Yes\", it's"}},
        {"characters, not bytes", "\u00e1\u00e1\u00e1 \u00e1\u00e1", 3, 9, {"\u00e1\u00e1\u00e1", "\u00e1\u00e1"}},
    };
    for (const Case& c : cases) EXPECT_EQ(caption_lines(c.text, c.columns, c.rows), c.lines) << c.what;
}

TEST(CaptionLines, EveryCaptionOfTheGameFitsTheWindowWhole) {
    for (int i = 0; i < clip::count; ++i) {
        const std::string caption = clip::captions[i];
        const auto lines = caption_lines(caption, caption_columns, caption_rows);
        std::string joined, words;
        for (const auto& line : lines) joined += (joined.empty() ? "" : " ") + line;
        for (char ch : caption) words += ch == '\n' ? ' ' : ch;
        // Only the typographic marks may differ; compare up to the first of them.
        const std::size_t plain = words.find_first_of("\xe2");
        EXPECT_EQ(joined.substr(0, plain), words.substr(0, plain)) << clip::all[i];
        EXPECT_EQ(joined.find("..."), words.find("\xe2\x80\xa6")) << clip::all[i];
    }
}

// ---- What R replays ---------------------------------------------------------------

TEST_F(SpeechTest, TheLastLineIsTheLastSpokenLineOfTheStory) {
    struct Case {
        const char* path;
        bool line;
    };
    const Case cases[] = {
        {clip::linea_escarabajos, true},  {clip::aviso_talisman_1, true}, {clip::escena_1, true},
        {clip::qte_1, true},              {clip::gracias, true},
        {clip::puerta_cierra, false},     {clip::jungla_rio_loop, false}, {clip::pasos_inicio, false},
        {clip::key_help, false},          {clip::paused, false},          {clip::facing_north, false},
        {clip::she_ahead, false},         {clip::steps_away_3, false},
    };
    set_caption_printing(false);
    install_speech_keys();
    std::string last;
    for (const Case& c : cases) {
        EXPECT_EQ(is_repeatable_line(c.path), c.line) << c.path;
        LocalClip clip;
        startClip(c.path, {}, clip);
        if (c.line) last = c.path;
        EXPECT_EQ(last_spoken_line().file, last) << "after " << c.path;
    }
}

// Every clip of the manifest: R replays the story's spoken kinds, and nothing else (an
// answer to the player's keys is spoken too, but is no line of the story).
TEST_F(SpeechTest, WhatRReplaysIsDecidedByTheManifestsKind) {
    const std::set<std::string> story_kinds = {"speech", "scene", "prompt"};
    int answers = 0;
    for (int i = 0; i < clip::count; ++i) {
        const std::string kind = clip::kinds[i];
        EXPECT_EQ(is_repeatable_line(clip::all[i]), story_kinds.count(kind) == 1) << clip::all[i] << " (" << kind << ")";
        if (kind == "answer") ++answers;
    }
    EXPECT_GT(answers, 0);
    for (const char* answer : {clip::key_help, clip::paused, clip::resumed, clip::compass_on, clip::facing_north,
                               clip::she_here, clip::steps_away_1})
        EXPECT_STREQ(kind_of(answer), "answer") << answer;
    EXPECT_FALSE(is_repeatable_line("./sounds/not in the manifest.wav"));
}

TEST_F(SpeechTest, RepeatReplaysTheLastLineAtTheHeadAtItsGainAndPrintsItAgain) {
    set_caption_printing(true);
    install_speech_keys();
    handle_player_key(KEY_R);
    EXPECT_TRUE(fake_al.plays().empty()) << "nothing said yet: nothing to repeat";

    // A hint from the companion, far away, then an effect with a caption.
    const float companion[3] = {17, 2, 27};
    companiera_posicion.set(companion);
    LocalClip hint, door;
    startClip(clip::aviso_talisman_1, placed(companiera_posicion, companiera_velocidad, 1.0f, Distances{2, 1, 30}),
              hint);
    startClip(clip::puerta_cierra, placed(oyente_posicion, oyente_velocidad, 0.5f), door);
    output();

    const Ms t = clock.now_ms();
    ASSERT_TRUE(handle_player_key(KEY_R));
    EXPECT_EQ(clock.now_ms(), t) << "R never waits for its clip";
    const Play again = fake_al.plays().back();
    EXPECT_EQ(again.path, clip::aviso_talisman_1);
    EXPECT_TRUE(again.relative);
    EXPECT_EQ(again.position, kHead);
    EXPECT_FLOAT_EQ(again.gain, 1.0f);
    EXPECT_FALSE(again.distances);
    EXPECT_EQ(output(), manifest_caption(clip::aviso_talisman_1) + "\n");
    EXPECT_EQ(last_spoken_line().file, clip::aviso_talisman_1);
    EXPECT_NE(again.source, hint.source.load()) << "the story's own clip is left alone";
    EXPECT_TRUE(fake_al.stopped().empty());
}

// One answer at a time: R or F1 while a repeat or the key help plays starts over.
TEST_F(SpeechTest, RepeatAndKeyHelpNeverStack) {
    set_caption_printing(true);
    install_speech_keys();
    fake_al.set_length(clip::linea_pozo, 5000);
    LocalClip line;
    startClip(clip::linea_pozo, {}, line);
    output();

    struct Press {
        int key;
        const char* plays;
    };
    // R says the newest line: after F1, the key help (an answer to the player's key).
    const Press presses[] = {{KEY_R, clip::linea_pozo}, {KEY_R, clip::linea_pozo}, {KEY_F1, clip::key_help},
                             {KEY_F1, clip::key_help}, {KEY_R, clip::key_help}};
    std::vector<ALuint_t> answers;
    for (const Press& p : presses) {
        clock.sleep_ms(200);  // each before the previous answer (1 s) has ended
        handle_player_key(p.key);
        const Play got = fake_al.plays().back();
        EXPECT_EQ(got.path, p.plays);
        EXPECT_TRUE(got.relative);
        EXPECT_EQ(output(), manifest_caption(p.plays) + "\n");
        if (!answers.empty()) {
            EXPECT_NE(fake_al.state(answers.back()), alc::PLAYING) << "the previous answer stopped";
        }
        answers.push_back(got.source);
    }
    EXPECT_EQ(fake_al.stopped(), std::vector<ALuint_t>(answers.begin(), answers.end() - 1));
    EXPECT_EQ(fake_al.state(line.source), alc::PLAYING) << "the story's line plays on";
    EXPECT_EQ(last_spoken_line().file, clip::linea_pozo) << "the key help is no line of the story";
    EXPECT_FLOAT_EQ(fake_al.plays().at(3).gain, 0.5f);  // the key help at a scene's gain
}

// The newest words win: a line of the story that begins cuts a repeat still playing,
// but not the key help, and an effect cuts nothing.
TEST_F(SpeechTest, ANewLineOfTheStoryCutsARepeatNotTheKeyHelp) {
    set_caption_printing(false);
    install_speech_keys();
    fake_al.set_length(clip::linea_pozo, 5000);
    LocalClip first;
    startClip(clip::linea_pozo, {}, first);
    clock.sleep_ms(5000);

    struct Case {
        int key;
        const char* then_starts;
        bool answer_cut;
    };
    const Case cases[] = {{KEY_R, clip::aviso_talisman_1, true},
                          {KEY_F1, clip::aviso_talisman_1, false},
                          {KEY_R, clip::puerta_cierra, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key == KEY_R ? "R" : "F1");
        handle_player_key(c.key);
        const ALuint_t answer = fake_al.plays().back().source;
        clock.sleep_ms(100);
        LocalClip line;
        startClip(c.then_starts, placed(oyente_posicion, oyente_velocidad, 1.0f), line);
        EXPECT_EQ(fake_al.state(answer) != alc::PLAYING, c.answer_cut) << c.then_starts;
        EXPECT_EQ(fake_al.state(line.source), alc::PLAYING);
        clock.sleep_ms(2000);  // every clip has ended
    }
}

// ---- R in every phase: the story's clips come exactly as without it ---------------

struct Phase {
    const char* name;
    Programa program;
    std::map<std::string, Ms> lengths;
    std::function<void(FakeClock&)> prepare;  // flags and keys, before the body
    std::function<void()> body;      // the story's thread
    std::vector<Ms> presses;         // R at these times
    std::vector<std::string> replayed;  // what each R plays
    std::vector<float> gains;
    Ms until;
};

void PrintTo(const Phase& p, std::ostream* os) { *os << p.name; }

// A clip as the player hears it, for comparing two runs.
std::string heard(const Play& p) {
    std::ostringstream s;
    s << p.path << " @" << p.t << " gain " << p.gain << (p.relative ? " head" : " placed");
    if (p.position) s << " at " << (*p.position)[0] << "," << (*p.position)[1] << "," << (*p.position)[2];
    return s.str();
}

class RepeatInEveryPhase : public ::testing::TestWithParam<Phase> {
protected:
    struct Run {
        std::vector<std::string> story;  // every clip but the answers to R
        std::vector<Play> answers;
    };

    Run run(bool press_r) {
        const Phase& ph = GetParam();
        FakeClock clock;
        FakeAl al;
        set_al(&al);
        set_game_clock(&clock);
        release_all_audio();
        reset_state(ph.program);
        iniciar_mapa();
        if (ph.program == Programa::fullgame) setExplorationStage();
        release_all_keys();
        reset_speech();
        set_caption_printing(false);
        install_speech_keys();
        set_exit_hook([](int status) { throw ProcessExit{status}; });
        for (const auto& [path, ms] : ph.lengths) al.set_length(path, ms);
        al.default_length_ms = 0;
        std::set<std::size_t> answer_plays;
        if (press_r) {
            for (Ms t : ph.presses) {
                clock.at(t, [&] {
                    const std::size_t before = al.plays().size();
                    const Ms now = clock.now_ms();
                    press_player_key(KEY_R);
                    EXPECT_EQ(clock.now_ms(), now) << "R never waits";
                    for (std::size_t i = before; i < al.plays().size(); ++i) answer_plays.insert(i);
                });
            }
        }
        if (ph.prepare) ph.prepare(clock);
        clock.stop_at(ph.until);
        try {
            ph.body();
        } catch (const ClockStopped&) {
        } catch (const ProcessExit&) {
        }
        Run r;
        const auto plays = al.plays();
        for (std::size_t i = 0; i < plays.size(); ++i) {
            if (answer_plays.count(i))
                r.answers.push_back(plays[i]);
            else
                r.story.push_back(heard(plays[i]));
        }
        release_all_audio();
        set_exit_hook(nullptr);
        set_game_clock(nullptr);
        set_al(nullptr);
        return r;
    }

    void TearDown() override {
        clear_player_keys();
        reset_speech();
        release_all_keys();
    }
};

TEST_P(RepeatInEveryPhase, ReplaysTheLineAtTheHeadAndLeavesTheStoryAsItWas) {
    const Phase& ph = GetParam();
    const Run plain = run(false);
    const Run with_r = run(true);
    EXPECT_EQ(with_r.story, plain.story);
    ASSERT_EQ(with_r.answers.size(), ph.replayed.size());
    for (std::size_t i = 0; i < ph.replayed.size(); ++i) {
        SCOPED_TRACE("R at " + std::to_string(ph.presses[i]));
        const Play& a = with_r.answers[i];
        EXPECT_EQ(a.path, ph.replayed[i]);
        EXPECT_EQ(a.t, ph.presses[i]);
        EXPECT_TRUE(a.relative);
        EXPECT_EQ(a.position, kHead);
        EXPECT_FLOAT_EQ(a.gain, ph.gains[i]);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Phases, RepeatInEveryPhase,
    ::testing::Values(
        // Exploring: the companion's talisman hints, every 4 s; R while one is spoken
        // and between two.
        Phase{"exploring_with_hints",
              Programa::fullgame,
              {{clip::aviso_talisman_1, 500}, {clip::aviso_talisman_2, 500}},
              [](FakeClock&) { talisman = true; },
              [] { thread_AVISOS(); },
              {4200, 7000},
              {clip::aviso_talisman_1, clip::aviso_talisman_1},
              {1.0f, 1.0f},
              14000},
        // A scene, then a companion line: R during each (twice in the scene: the second
        // starts the repeat over).
        Phase{"during_a_scene",
              Programa::fullgame,
              {{clip::escena_1, 3000}, {clip::linea_antorcha, 1000}},
              nullptr,
              [] {
                  LocalClip scene, line;
                  playAndWait(clip::escena_1, scene);
                  playAndWait(clip::linea_antorcha, line,
                              placed(companiera_posicion, companiera_velocidad, 1.0f));
                  dormir(60000);
              },
              {1000, 1200, 3500},
              {clip::escena_1, clip::escena_1, clip::linea_antorcha},
              {0.5f, 0.5f, 1.0f},
              8000},
        // The chase waiting for its key: R replays the prompt; Space, pressed while the
        // repeat still sounds, starts the next row at once.
        Phase{"the_chase_waiting_for_its_key",
              Programa::qtechapter,
              {{clip::jungla_rio_loop, 5000}, {clip::qte_1, 1230}, {clip::qte_2, 730}, {clip::qte_3, 640}},
              [](FakeClock& clock) {
                  clock.at(3000, [] { set_key_from_backend(KEY_SPACE, true); });
                  clock.at(3100, [] { set_key_from_backend(KEY_SPACE, false); });
              },
              [] { QTE(); },
              {2500, 4200},
              {clip::qte_1, clip::qte_2},
              {0.5f, 0.5f},
              6000}),
    [](const ::testing::TestParamInfo<Phase>& i) { return std::string(i.param.name); });

}  // namespace
}  // namespace darkwell::test
