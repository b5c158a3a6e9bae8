// The player's own speech when it misbehaves, with fake system voices (voice_fixture.h):
// one that never answers (opening, or a say), one whose say fails, one that goes away
// mid-run. The keys, the menu's settings changes and a story line never wait for it;
// the line in hand is said in the game's voice, after the notice, which comes once per
// switch the player makes; the next switch to system speech tries again.
#include <chrono>
#include <functional>
#include <future>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "clip_table.h"
#include "controls/pause.h"
#include "voice_fixture.h"

namespace darkwell::test {
namespace {

class SystemSpeechTest : public VoiceTest {
protected:
    void SetUp() override {
        VoiceTest::SetUp();
        fake_al.default_length_ms = 0;  // the worker says its clips in turn on a clock it cannot move
    }

    // Runs `what` (keys, a story line) on a thread of its own and fails the test unless
    // it returns within a real-time limit: a thread waiting for the player's speech
    // never would. On failure the blocked voice is released, so the test can end.
    void returns_at_once(const char* what, const std::function<void()>& fn) {
        auto done = std::make_shared<std::promise<void>>();
        std::future<void> returned = done->get_future();
        std::thread([fn, done] {
            fn();
            done->set_value();
        }).detach();
        if (returned.wait_for(std::chrono::seconds(20)) == std::future_status::ready) return;
        ADD_FAILURE() << what << " waited for the player's speech";
        voice->release();
        returned.wait();
    }

    // The worker waits for an answer that does not come: its time runs out.
    void time_runs_out() {
        voice->wait_blocked();  // the call that never answers, not one before it
        wait_until_system_speech_waits_for_answer();
        worker_clock.advance(system_speech_open_bound_ms);
        settle();
    }
};

const std::vector<std::string> sentence{clip::facing_north, clip::she_right, clip::steps_away_2};

TEST_F(SystemSpeechTest, KeysAndAStoryLineNeverWaitForASpeechThatDoesNotAnswer) {
    const struct {
        const char* what;
        bool block_open, block_calls;
    } cases[] = {
        {"a server that never answers the connection", true, false},
        {"a server that never answers a say", false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TearDown();
        SetUp();
        voice->block_open = c.block_open;
        voice->block_calls = c.block_calls;
        set_speech_mode(SpeechMode::system);
        returns_at_once("O", [] { handle_player_key(KEY_O); });
        voice->wait_blocked();
        // With the worker stuck in the library: more keys, a settings change and a
        // story line all go on.
        returns_at_once("keys and a story line", [] {
            handle_player_key(KEY_C);
            handle_player_key(KEY_COMMA);
            set_speech_mode(SpeechMode::system);  // the settings menu's change of a volume
            LocalClip story;
            startClip(clip::gracias, {}, story);
            handle_player_key(KEY_F1);
        });
        EXPECT_TRUE(fake_al.played_paths() == std::vector<std::string>{clip::gracias})
            << "nothing in the game's voice while the speech may still answer";
        fake_al.clear_record();
        time_runs_out();
        // The newest line (F1's, which would have cut the others short) in the game's
        // voice, after the notice.
        EXPECT_EQ(fake_al.played_paths(), (std::vector<std::string>{clip::speech_unavailable, clip::key_help}));
        fake_al.clear_record();
        returns_at_once("O after", [] { handle_player_key(KEY_O); });
        EXPECT_EQ(fake_al.played_paths(), sentence) << "the game's voice at once, no notice again";
        EXPECT_EQ(notices(), 1);
    }
}

// V's try of system speech is the worker's: the key returns at once, the game's voice
// speaks meanwhile, and a server that never answers leaves the game's voice in force,
// told once the worker's bound has passed.
TEST_F(SystemSpeechTest, ATryOfSystemSpeechNeverHoldsTheKeysAndOneNotAnsweredDoesNotStick) {
    voice->block_open = true;
    returns_at_once("V", [] { handle_player_key(KEY_V); });
    voice->wait_blocked();
    EXPECT_TRUE(system_speech_trial_pending());
    EXPECT_EQ(speech_mode(), SpeechMode::game) << "not chosen before it answers";
    returns_at_once("O while trying", [] { handle_player_key(KEY_O); });
    EXPECT_EQ(fake_al.played_paths(), sentence) << "the game's voice meanwhile";
    fake_al.clear_record();
    time_runs_out();
    EXPECT_FALSE(system_speech_trial_pending());
    EXPECT_EQ(speech_mode(), SpeechMode::game);
    EXPECT_EQ(fake_al.played_paths(), std::vector<std::string>{clip::speech_unavailable});
    EXPECT_EQ(notices(), 1);
}

TEST_F(SystemSpeechTest, AFailedCallDropsTheLinkTheGameVoiceSaysTheLineAndTheNextSwitchTriesAgain) {
    const struct {
        const char* what;
        int fail_from_call;  // cancel, say, cancel, say...
        std::vector<std::string> first_line_plays;
    } cases[] = {
        {"a say that fails", 2, {clip::speech_unavailable, clip::facing_north, clip::she_right, clip::steps_away_2}},
        {"a server gone away after one line", 3, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TearDown();
        SetUp();
        voice->fail_from_call = c.fail_from_call;
        set_speech_mode(SpeechMode::system);
        ASSERT_TRUE(handle_player_key(KEY_O));
        settle();
        EXPECT_EQ(fake_al.played_paths(), c.first_line_plays);
        fake_al.clear_record();
        ASSERT_TRUE(handle_player_key(KEY_F1));
        settle();
        ASSERT_TRUE(handle_player_key(KEY_C));
        settle();
        const std::vector<std::string> after =
            c.first_line_plays.empty()
                ? std::vector<std::string>{clip::speech_unavailable, clip::key_help, clip::compass_off}
                : std::vector<std::string>{clip::key_help, clip::compass_off};
        EXPECT_EQ(fake_al.played_paths(), after) << "the game's voice from the failure on";
        EXPECT_EQ(notices(), 1);
        EXPECT_EQ(voice->opened, 1) << "no new try before the player switches";

        // V through none and game back to system: tried again, and heard there.
        voice->fail_from_call = 0;
        for (int i = 0; i < 3; ++i) {
            ASSERT_TRUE(handle_player_key(KEY_V));
            settle();
        }
        EXPECT_EQ(speech_mode(), SpeechMode::system);
        EXPECT_EQ(voice->opened, 2);
        EXPECT_EQ(texts_said().back(), "System voice.");
    }
}

TEST_F(SystemSpeechTest, TheNoticeComesOncePerSwitchNotOnEachSettingsChange) {
    use_voice(false);
    set_speech_mode(SpeechMode::system);
    ASSERT_TRUE(handle_player_key(KEY_C));
    settle();
    EXPECT_EQ(notices(), 1);
    // The settings menu sets every value on each change, speech among them.
    for (int change = 0; change < 4; ++change) {
        set_speech_mode(SpeechMode::system);
        ASSERT_TRUE(handle_player_key(KEY_C));
        settle();
    }
    EXPECT_EQ(notices(), 1);
    // A switch the player makes: tried again, and told again (once).
    set_speech_mode(SpeechMode::none);
    set_speech_mode(SpeechMode::system);
    ASSERT_TRUE(handle_player_key(KEY_C));
    settle();
    ASSERT_TRUE(handle_player_key(KEY_C));
    settle();
    EXPECT_EQ(notices(), 2);
}

}  // namespace
}  // namespace darkwell::test
