// Where the interface's words go, on the fake clock and the recording sound library
// with a fake system voice (voice_fixture.h; the worker's calls awaited with settle()): for each speech setting, which clips play, which text the
// player's speech receives and which caption prints; a new line cancels the one still
// said, never the story; the history's order, limit and repeats.
#include <string>
#include <vector>

#include "clip_table.h"
#include "controls/controls.h"
#include "controls/pause.h"
#include "speech/captions.h"
#include "settings/settings.h"
#include "voice_fixture.h"

namespace darkwell::test {
namespace {

using RouterTest = VoiceTest;

// ---- Which words go where -------------------------------------------------------

TEST_F(RouterTest, EachInterfaceLineGoesWhereTheSettingSays) {
    const std::string sentence = "Narrator: Facing north. She is to your right, two steps away.";
    const std::string keys = caption_of(clip::key_help);
    const std::string keys_text = keys.substr(keys.find(": ") + 2);
    const std::vector<const char*> goal = goal_clips();
    ASSERT_FALSE(goal.empty()) << "a goal at the start";
    const std::string goal_caption = orientation_caption(goal);
    struct Event {
        const char* what;
        int key;
        std::vector<std::string> clips;  // in the game's voice
        std::string caption;
        std::string text;  // to the player's speech
    } events[] = {
        {"O", KEY_O, {clip::facing_north, clip::she_right, clip::steps_away_2}, sentence,
         "Facing north. She is to your right, two steps away."},
        {"F1", KEY_F1, {clip::key_help}, keys, keys_text},
        {"C", KEY_C, {clip::compass_off}, "Narrator: Compass off.", "Compass off."},
        {"G", KEY_G, {goal.begin(), goal.end()}, goal_caption, spoken_text(goal_caption)},
        {"B", KEY_B, {clip::beacon_off}, "Narrator: Beacon off.", "Beacon off."},
    };
    for (SpeechMode mode : {SpeechMode::game, SpeechMode::system, SpeechMode::none}) {
        for (const Event& e : events) {
            SCOPED_TRACE(std::string(speech_mode_name(mode)) + " " + e.what);
            set_speech_mode(mode);
            compass_clicks_on = true;
            beacon_on = true;
            fake_al.clear_record();
            printed();
            forget_calls();
            ASSERT_TRUE(handle_player_key(e.key));
            settle();
            const std::vector<std::string> nothing, text{e.text};
            EXPECT_EQ(fake_al.played_paths(), mode == SpeechMode::game ? e.clips : nothing);
            EXPECT_EQ(texts_said(), mode == SpeechMode::system ? text : nothing);
            EXPECT_EQ(printed(), e.caption + "\n");
        }
    }
    EXPECT_EQ(voice->opened, 1) << "one connection for all the lines";
    EXPECT_EQ(voice->rates, std::vector<int>{0}) << "rate 0: the player's own";
}

TEST_F(RouterTest, PauseWordsGoWhereTheSettingSays) {
    for (SpeechMode mode : {SpeechMode::game, SpeechMode::system, SpeechMode::none}) {
        SCOPED_TRACE(speech_mode_name(mode));
        set_speech_mode(mode);
        fake_al.clear_record();
        forget_calls();
        printed();
        pause_game();
        settle();  // else "Resumed" would replace "Paused" before it is sent
        resume_game();
        settle();
        const bool clips = mode == SpeechMode::game;
        const std::vector<std::string> words{clip::paused, clip::resumed}, text{"Paused", "Resumed"}, nothing;
        EXPECT_EQ(fake_al.played_paths(), clips ? words : nothing);
        EXPECT_EQ(texts_said(), mode == SpeechMode::system ? text : nothing);
        EXPECT_EQ(printed(), "[Paused]\n[Resumed]\n");
    }
}

TEST_F(RouterTest, UnreachableSystemSpeechFallsBackToTheGameVoiceAndSaysSoOnce) {
    fake_al.default_length_ms = 0;  // the worker says its clips in turn on a clock it cannot move
    use_voice(false);
    set_speech_mode(SpeechMode::system);
    // The first line is sent; the worker finds the speech unreachable and says the line
    // itself, after the notice. The next goes to the game's voice at once.
    ASSERT_TRUE(handle_player_key(KEY_C));
    settle();
    ASSERT_TRUE(handle_player_key(KEY_C));
    EXPECT_EQ(fake_al.played_paths(),
              (std::vector<std::string>{clip::speech_unavailable, clip::compass_off, clip::compass_on}));
    const std::string out = printed();
    EXPECT_EQ(out, "Narrator: Compass off.\n" + std::string(caption_of(clip::speech_unavailable)) +
                       "\nNarrator: Compass on.\n");
    EXPECT_TRUE(calls().empty());
}

TEST_F(RouterTest, TheRateIsAskedForOnlyWhenSet) {
    set_speech_rate(40);
    set_speech_mode(SpeechMode::system);
    ASSERT_TRUE(handle_player_key(KEY_F1));
    settle();
    EXPECT_EQ(voice->rates, std::vector<int>{40});
}

// V goes to the next speech that can speak now: system speech is tried at once and
// holds only when reached; captions only turns the captions on and says so in the
// game's voice; after a failed try, the next V goes past system speech once.
TEST_F(RouterTest, VGoesToTheNextSpeechThatCanSpeakNow) {
    fake_al.default_length_ms = 0;  // the worker says its notice on a clock it cannot move
    const std::string none_said = std::string(caption_of(clip::speech_none_chosen)) + "\n";
    const std::string unreachable = std::string(caption_of(clip::speech_unavailable)) + "\n";
    struct Step {
        SpeechMode then;
        std::vector<std::string> clips;  // in the game's voice
        std::vector<std::string> texts;  // to the player's speech
        std::string printed;
    };
    const struct {
        const char* what;
        bool reachable;
        std::vector<Step> steps;
    } cases[] = {
        {"reachable",
         true,
         {{SpeechMode::system, {}, {"System voice."}, ""},  // captions not printed yet
          {SpeechMode::none, {clip::speech_none_chosen}, {}, none_said},
          {SpeechMode::game, {clip::speech_game}, {}, "Narrator: Game voice.\n"},
          {SpeechMode::system, {}, {"System voice."}, "Narrator: System voice.\n"}}},
        {"unreachable",
         false,
         {{SpeechMode::game, {clip::speech_unavailable}, {}, ""},
          {SpeechMode::none, {clip::speech_none_chosen}, {}, none_said},
          {SpeechMode::game, {clip::speech_game}, {}, "Narrator: Game voice.\n"},
          {SpeechMode::game, {clip::speech_unavailable}, {}, unreachable}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TearDown();
        SetUp();
        fake_al.default_length_ms = 0;
        use_voice(c.reachable);
        set_caption_printing(false);
        captions_setting = false;
        for (std::size_t i = 0; i < c.steps.size(); ++i) {
            SCOPED_TRACE("V number " + std::to_string(i + 1));
            const Step& step = c.steps[i];
            fake_al.clear_record();
            forget_calls();
            printed();
            ASSERT_TRUE(handle_player_key(KEY_V));
            settle();
            EXPECT_EQ(speech_mode(), step.then);
            EXPECT_EQ(fake_al.played_paths(), step.clips);
            EXPECT_EQ(texts_said(), step.texts);
            EXPECT_EQ(printed(), step.printed);
            if (step.then == SpeechMode::none) {
                EXPECT_TRUE(caption_printing()) << "captions only prints the captions";
                EXPECT_TRUE(captions_setting) << "and keeps them on for the next start";
            }
        }
    }
    captions_setting = false;
}

// A start whose settings say captions only with captions off would say nothing at all:
// the game's voice speaks, and says why, once.
TEST_F(RouterTest, AStartWithNoVoiceAndNoCaptionsSpeaksAndSaysWhy) {
    const struct {
        SpeechMode file;
        bool captions;
        bool mended;
        SpeechMode then;
    } cases[] = {
        {SpeechMode::none, false, true, SpeechMode::game},
        {SpeechMode::none, true, false, SpeechMode::none},
        {SpeechMode::game, false, false, SpeechMode::game},
        {SpeechMode::system, false, false, SpeechMode::system},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(speech_mode_name(c.file)) + (c.captions ? " with captions" : ""));
        set_speech_mode(c.file);
        fake_al.clear_record();
        EXPECT_EQ(mend_mute_start(c.captions), c.mended);
        EXPECT_EQ(speech_mode(), c.then);
        tell_mended_mute_start();
        tell_mended_mute_start();  // once
        const std::vector<std::string> told{clip::speech_mute_start}, nothing;
        EXPECT_EQ(fake_al.played_paths(), c.mended ? told : nothing);
        set_speech_mode(SpeechMode::game);
    }
}

// R says the newest line again, whoever said it: the answer to O as well as the story's line.
TEST_F(RouterTest, RRepeatsTheNewestLineTheAnswersToThePlayersKeysIncluded) {
    LocalClip story;
    playAndWait(clip::gracias, story);
    ASSERT_TRUE(handle_player_key(KEY_O));
    fake_al.clear_record();
    ASSERT_TRUE(handle_player_key(KEY_R));
    EXPECT_EQ(fake_al.played_paths(), (std::vector<std::string>{clip::facing_north, clip::she_right, clip::steps_away_2}));
    playAndWait(clip::linea_pozo, story);
    fake_al.clear_record();
    ASSERT_TRUE(handle_player_key(KEY_R));
    EXPECT_EQ(fake_al.played_paths(), std::vector<std::string>{clip::linea_pozo});
}

// The interface's clips at the voice speed chosen: the pack's copies of the answers,
// never of the story's lines; the caption and history keep the clip's own name.
TEST_F(RouterTest, TheVoiceSpeedPlaysTheAnswersCopiesAtThatSpeed) {
    const struct {
        int speed;
        const char* clip;
        std::string plays;
    } cases[] = {
        {0, clip::menu_quit, ""},
        {1, clip::menu_quit, "./sounds/fast/menu/quit.wav"},
        {2, clip::facing_north, "./sounds/faster/player/facing north.wav"},
        {2, clip::linea_pozo, ""},
        {1, clip::volume_tick, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.clip);
        voice_speed_setting = c.speed;
        EXPECT_EQ(interface_clip_at_speed(c.clip), c.plays);
        fake_al.clear_record();
        printed();
        LocalClip clip;
        startClip(c.clip, {}, clip);
        EXPECT_EQ(fake_al.path_of(clip.source), c.plays.empty() ? std::string(c.clip) : c.plays);
        if (*caption_of(c.clip)) EXPECT_EQ(printed(), std::string(caption_of(c.clip)) + "\n");
    }
    // A pack made before the speeds: the clip's own file.
    fake_al.default_length_ms = -1;  // only the files given a length load
    fake_al.set_length(clip::menu_new_game, 500);
    voice_speed_setting = 2;
    LocalClip clip;
    startClip(clip::menu_new_game, {}, clip);
    EXPECT_EQ(fake_al.path_of(clip.source), clip::menu_new_game);
    voice_speed_setting = 0;
}

// ---- Cancel ----------------------------------------------------------------------

TEST_F(RouterTest, ANewInterfaceLineCancelsTheOneStillSaidNeverTheStory) {
    set_speech_mode(SpeechMode::system);
    LocalClip story;
    startClip(clip::gracias, {}, story);
    ASSERT_TRUE(handle_player_key(KEY_O));
    settle();
    ASSERT_TRUE(handle_player_key(KEY_F1));
    settle();
    const std::vector<std::string> said = calls();
    ASSERT_EQ(said.size(), 4u);
    EXPECT_EQ(said[0], "cancel");
    EXPECT_EQ(said[2], "cancel") << "F1 cuts O's sentence short";
    EXPECT_EQ(said[3].rfind("say:Left and Right turn.", 0), 0u);
    EXPECT_EQ(fake_al.state(story.source), alc::PLAYING) << "the story's line plays on";
    EXPECT_TRUE(fake_al.stopped().empty());
}

// ---- History -----------------------------------------------------------------------

HistoryLine line(int n) { return HistoryLine{true, "line " + std::to_string(n), {"f" + std::to_string(n)}, 0.5f}; }

TEST(LineHistory, StepsBackAndForwardAndKeepsTheLastHundred) {
    LineHistory h;
    EXPECT_FALSE(h.back().has_value());
    EXPECT_FALSE(h.newest().has_value());
    for (int i = 1; i <= 3; ++i) h.add(line(i));
    struct Step {
        std::optional<HistoryLine> (LineHistory::*move)();
        const char* expected;
    } steps[] = {
        {&LineHistory::back, "line 2"},    {&LineHistory::back, "line 1"},
        {&LineHistory::back, "line 1"},    {&LineHistory::forward, "line 2"},
        {&LineHistory::forward, "line 3"}, {&LineHistory::forward, "line 3"},
        {&LineHistory::back, "line 2"},    {&LineHistory::newest, "line 3"},
    };
    for (const Step& s : steps) EXPECT_EQ((h.*s.move)()->caption, s.expected);
    h.back();
    h.add(line(4));
    EXPECT_EQ(h.back()->caption, "line 3") << "a new line puts the place at the newest";

    for (int i = 5; i <= history_size + 7; ++i) h.add(line(i));
    EXPECT_EQ(h.size(), history_size);
    EXPECT_EQ(h.newest()->caption, "line " + std::to_string(history_size + 7));
    std::string oldest;
    for (int i = 0; i < 2 * history_size; ++i) oldest = h.back()->caption;
    EXPECT_EQ(oldest, "line 8") << "the hundred newest";
}

TEST_F(RouterTest, CommaAfterTwoChaseCallsSaysTheFirstAndPeriodTheSecond) {
    LocalClip a, b;
    playAndWait(clip::qte_1, a);
    playAndWait(clip::qte_2, b);
    fake_al.clear_record();
    ASSERT_TRUE(handle_player_key(KEY_COMMA));
    ASSERT_TRUE(handle_player_key(KEY_STOP));
    ASSERT_TRUE(handle_player_key(KEY_COMMA));
    ASSERT_TRUE(handle_player_key(KEY_HOME));
    EXPECT_EQ(fake_al.played_paths(), (std::vector<std::string>{clip::qte_1, clip::qte_2, clip::qte_1, clip::qte_2}));
    for (const Play& p : fake_al.plays()) EXPECT_TRUE(p.relative) << "at the head";
    EXPECT_EQ(last_spoken_line().file, clip::qte_2) << "R still repeats the last line";
    // A replay still playing gives way to the story's next line.
    const ALuint_t replay = fake_al.plays().back().source;
    LocalClip next;
    startClip(clip::qte_3, {}, next);
    EXPECT_NE(fake_al.state(replay), alc::PLAYING);
}

TEST_F(RouterTest, HistoryRepeatsInterfaceLinesAsSpeechNowSaysAndStoryLinesAsClips) {
    LocalClip story;
    playAndWait(clip::gracias, story);
    ASSERT_TRUE(handle_player_key(KEY_O));  // the game's voice
    set_speech_mode(SpeechMode::system);
    fake_al.clear_record();
    printed();
    ASSERT_TRUE(handle_player_key(KEY_HOME));
    settle();
    EXPECT_EQ(texts_said(), std::vector<std::string>{"Facing north. She is to your right, two steps away."});
    EXPECT_TRUE(fake_al.played_paths().empty());
    ASSERT_TRUE(handle_player_key(KEY_COMMA));
    EXPECT_EQ(fake_al.played_paths(), std::vector<std::string>{clip::gracias}) << "the story's voice, always";
    EXPECT_EQ(printed(), "Narrator: Facing north. She is to your right, two steps away.\n" +
                             std::string(caption_of(clip::gracias)) + "\n");
}

TEST_F(RouterTest, HistoryKeysActWhilePaused) {
    LocalClip a;
    playAndWait(clip::qte_1, a);
    clock.at(clock.now_ms() + 50, [] {
        set_key_from_backend(KEY_HOME, true);
        set_key_from_backend(KEY_HOME, false);
        set_key_from_backend(KEY_P, true);
        set_key_from_backend(KEY_P, false);
    });
    install_pause_keys();
    fake_al.clear_record();
    ASSERT_TRUE(handle_player_key(KEY_P));
    EXPECT_EQ(fake_al.played_paths(), (std::vector<std::string>{clip::paused, clip::qte_1, clip::resumed}));
}

TEST(SpokenText, TheWordsOfACaption) {
    const struct {
        const char* caption;
        const char* text;
    } cases[] = {
        {"Narrator: Facing north.", "Facing north."},
        {"[Paused]", "Paused"},
        {"Speech", "Speech"},
        {"Companion: Oh: no!\nNarrator: Run.", "Oh: no! Run."},
        {"Say this: and that.", "Say this: and that."},
        {"New game\n1 of 6", "New game. 1 of 6"},
    };
    for (const auto& c : cases) EXPECT_EQ(spoken_text(c.caption), c.text) << c.caption;
}

}  // namespace
}  // namespace darkwell::test
