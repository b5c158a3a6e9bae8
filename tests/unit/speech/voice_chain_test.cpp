// Which way to speak says each line when there are several (platform/voice_chain.h: on
// Windows NVDA, JAWS, then the Windows voice), on fakes of each: the first that runs
// and takes the line says it, the choice is made again for every line, and when none
// answers (or one never does) the speech worker says the line in the game's voice and
// tells the player once.
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "clip_table.h"
#include "platform/voice_chain.h"
#include "voice_fixture.h"

namespace darkwell::test {
namespace {

// What the fake candidates find on the machine, and every call made of them in order
// ("nvda:speak:<text>", "jaws:cancel", ...). Shared with the worker's calling threads.
struct Machine {
    std::mutex mutex;
    HangGate gate;
    std::vector<std::string> calls;
    bool nvda_window = false;          // NVDA's own window exists
    unsigned long nvda_running = 0;    // testIfRunning's answer: 0 even with no NVDA (Wine)
    unsigned long nvda_answer = 0;     // speakText's and cancelSpeech's answer
    bool nvda_hangs = false;           // speakText never returns (until released)
    bool jaws_runs = false, jaws_says = true;
    bool sapi_made = true, sapi_says = true;  // Wine's SAPI: made, but Speak fails

    void log(std::string call) {
        std::lock_guard<std::mutex> lock(mutex);
        calls.push_back(std::move(call));
    }
    template <class T>
    T read(T Machine::*field) {
        std::lock_guard<std::mutex> lock(mutex);
        return this->*field;
    }
    template <class T>
    void set(T Machine::*field, T value) {
        std::lock_guard<std::mutex> lock(mutex);
        this->*field = value;
    }
    std::vector<std::string> take_calls() {
        std::lock_guard<std::mutex> lock(mutex);
        return std::exchange(calls, {});
    }
    // Blocks a call while the machine hangs and the test goes on.
    void hang() { gate.hold(); }
    void wait_blocked() { gate.wait_held(); }
    void release() { gate.release(); }
};

class FakeNvda final : public NvdaClient {
public:
    explicit FakeNvda(std::shared_ptr<Machine> m) : m_(std::move(m)) {}
    unsigned long test_if_running() override {
        m_->log("nvda:test");
        return m_->read(&Machine::nvda_running);
    }
    unsigned long speak_text(const std::string& text) override {
        m_->log("nvda:speak:" + text);
        if (m_->read(&Machine::nvda_hangs)) {
            m_->hang();
            return 1;
        }
        return m_->read(&Machine::nvda_answer);
    }
    unsigned long cancel_speech() override {
        m_->log("nvda:cancel");
        return m_->read(&Machine::nvda_answer);
    }
    bool window_shown() override { return m_->read(&Machine::nvda_window); }

private:
    std::shared_ptr<Machine> m_;
};

// JAWS or the Windows voice: present and answering as the machine says.
class FakeCandidate final : public VoiceCandidate {
public:
    FakeCandidate(std::shared_ptr<Machine> m, std::string name, bool Machine::*present, bool Machine::*says)
        : m_(std::move(m)), name_(std::move(name)), present_(present), says_(says) {}
    bool present() override { return m_->read(present_); }
    bool say(const std::string& text) override {
        m_->log(name_ + ":say:" + text);
        return m_->read(says_);
    }
    bool cancel() override {
        m_->log(name_ + ":cancel");
        return m_->read(says_);
    }

private:
    std::shared_ptr<Machine> m_;
    std::string name_;
    bool Machine::*present_;
    bool Machine::*says_;
};

// The Windows order: NVDA (when its DLL is there), JAWS, the Windows voice.
std::unique_ptr<VoiceChain> windows_chain(const std::shared_ptr<Machine>& m, bool nvda_dll = true) {
    std::vector<std::unique_ptr<VoiceCandidate>> candidates;
    if (nvda_dll) candidates.push_back(nvda_voice(std::make_unique<FakeNvda>(m)));
    candidates.push_back(std::make_unique<FakeCandidate>(m, "jaws", &Machine::jaws_runs, &Machine::jaws_says));
    candidates.push_back(std::make_unique<FakeCandidate>(m, "sapi", &Machine::sapi_made, &Machine::sapi_says));
    return std::make_unique<VoiceChain>(std::move(candidates));
}

// The one call that said the line ("who:say:" or "nvda:speak:"), or "" when none did.
std::string said_by(const std::vector<std::string>& calls, const std::string& text, const std::string& speaker) {
    for (const std::string& c : calls)
        if (c == speaker + (speaker == "nvda" ? ":speak:" : ":say:") + text) return speaker;
    return "";
}

TEST(VoiceChainTest, TheFirstThatRunsAndTakesTheLineSaysIt) {
    const struct {
        const char* what;
        bool nvda_dll, nvda_window;
        unsigned long nvda_running, nvda_answer;
        bool jaws_runs, jaws_says, sapi_made, sapi_says;
        const char* speaker;  // "" none: the game's voice
    } cases[] = {
        {"NVDA running", true, true, 0, 0, true, true, true, true, "nvda"},
        {"NVDA's DLL but no NVDA window (Wine)", true, false, 0, 0, false, true, true, true, "sapi"},
        {"NVDA's window, its client cannot reach it", true, true, 1717, 0, false, true, true, true, "sapi"},
        {"NVDA refuses the line", true, true, 0, 5, true, true, true, true, "jaws"},
        {"JAWS running, no NVDA DLL", false, false, 0, 0, true, true, true, true, "jaws"},
        {"JAWS fails the line", false, false, 0, 0, true, false, true, true, "sapi"},
        {"no screen reader: the Windows voice", true, false, 0, 0, false, true, true, true, "sapi"},
        {"the Windows voice failing (Wine's SAPI)", true, false, 0, 0, false, true, true, false, ""},
        {"nothing at all", false, false, 0, 0, false, true, false, true, ""},
    };
    const std::string text = "Facing north. She is to your right, two steps away.";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto m = std::make_shared<Machine>();
        m->nvda_window = c.nvda_window;
        m->nvda_running = c.nvda_running;
        m->nvda_answer = c.nvda_answer;
        m->jaws_runs = c.jaws_runs;
        m->jaws_says = c.jaws_says;
        m->sapi_made = c.sapi_made;
        m->sapi_says = c.sapi_says;
        auto chain = windows_chain(m, c.nvda_dll);
        EXPECT_EQ(chain->say(text), *c.speaker != '\0');
        const std::vector<std::string> calls = m->take_calls();
        for (const char* who : {"nvda", "jaws", "sapi"}) {
            const bool spoke = said_by(calls, text, who) == who;
            // NVDA is never handed a line it cannot be running to take.
            if (std::string(who) == "nvda" && (!c.nvda_window || c.nvda_running != 0)) {
                EXPECT_FALSE(spoke);
            }
            if (std::string(who) == c.speaker) {
                EXPECT_TRUE(spoke) << who;
            }
        }
        // Nobody after the one that said it is asked.
        if (*c.speaker) {
            EXPECT_EQ(said_by({calls.back()}, text, c.speaker), c.speaker);
        }
    }
}

TEST(VoiceChainTest, EachLineFindsWhoAnswersNowAndACancelGoesToTheLastSpeaker) {
    auto m = std::make_shared<Machine>();
    auto chain = windows_chain(m);
    EXPECT_TRUE(chain->cancel()) << "nothing said yet: nothing to stop";
    EXPECT_TRUE(chain->say("one"));
    EXPECT_EQ(m->take_calls(), (std::vector<std::string>{"sapi:say:one"}));

    // NVDA starts: the next line is NVDA's, after the Windows voice is stopped.
    m->set(&Machine::nvda_window, true);
    EXPECT_TRUE(chain->cancel());
    EXPECT_TRUE(chain->say("two"));
    EXPECT_EQ(m->take_calls(), (std::vector<std::string>{"sapi:cancel", "nvda:test", "nvda:speak:two"}));

    // NVDA closes: stopping it fails, which is no failure of the speech; the Windows
    // voice says the next line.
    m->set(&Machine::nvda_window, false);
    m->set(&Machine::nvda_answer, 1717ul);
    EXPECT_TRUE(chain->cancel());
    EXPECT_TRUE(chain->say("three"));
    EXPECT_EQ(m->take_calls(), (std::vector<std::string>{"nvda:cancel", "sapi:say:three"}));

    // JAWS starts: before the Windows voice.
    m->set(&Machine::jaws_runs, true);
    EXPECT_TRUE(chain->cancel());
    EXPECT_TRUE(chain->say("four"));
    EXPECT_EQ(m->take_calls(), (std::vector<std::string>{"sapi:cancel", "jaws:say:four"}));

    // Everything gone: the line is not taken (the worker says it in the game's voice).
    m->set(&Machine::jaws_runs, false);
    m->set(&Machine::sapi_made, false);
    EXPECT_TRUE(chain->cancel());
    EXPECT_FALSE(chain->say("five"));
    EXPECT_EQ(m->take_calls(), (std::vector<std::string>{"jaws:cancel"}));
    EXPECT_TRUE(chain->cancel()) << "after a line nobody took, nothing to stop";
    EXPECT_TRUE(m->take_calls().empty());
}

TEST(VoiceChainTest, TheGameRateOnTheWindowsVoiceScale) {
    const struct {
        int game, sapi;
    } cases[] = {{-100, -10}, {-55, -6}, {-4, 0}, {0, 0}, {4, 0}, {5, 1}, {55, 6}, {100, 10}, {250, 10}, {-250, -10}};
    for (const auto& c : cases) EXPECT_EQ(sapi_rate(c.game), c.sapi) << c.game;
}

// ---- Behind the speech worker ------------------------------------------------------

class ChainWorkerTest : public VoiceTest {
protected:
    void SetUp() override {
        VoiceTest::SetUp();
        fake_al.default_length_ms = 0;  // the worker says its clips in turn on a clock it cannot move
        machine = std::make_shared<Machine>();
        std::shared_ptr<Machine> m = machine;
        set_system_voice_opener([m](int) -> std::unique_ptr<SystemVoice> { return windows_chain(m); });
    }
    void TearDown() override {
        machine->release();  // a call left hanging returns
        VoiceTest::TearDown();
    }
    std::shared_ptr<Machine> machine;
};

const std::vector<std::string> sentence{clip::facing_north, clip::she_right, clip::steps_away_2};

TEST_F(ChainWorkerTest, AScreenReaderThatNeverAnswersIsUnreachableOnceItsTimeIsUp) {
    machine->set(&Machine::nvda_window, true);
    machine->set(&Machine::nvda_hangs, true);
    set_speech_mode(SpeechMode::system);
    ASSERT_TRUE(handle_player_key(KEY_O));
    machine->wait_blocked();
    wait_until_system_speech_waits_for_answer();
    EXPECT_TRUE(fake_al.played_paths().empty()) << "nothing in the game's voice while NVDA may still answer";
    worker_clock.advance(system_speech_call_bound_ms);
    settle();
    std::vector<std::string> expected{clip::speech_unavailable};
    expected.insert(expected.end(), sentence.begin(), sentence.end());
    EXPECT_EQ(fake_al.played_paths(), expected);
    fake_al.clear_record();
    ASSERT_TRUE(handle_player_key(KEY_O));
    settle();
    EXPECT_EQ(fake_al.played_paths(), sentence) << "the game's voice at once, no notice again";
    EXPECT_EQ(notices(), 1);
}

TEST_F(ChainWorkerTest, WhenTheLastVoiceFailsMidRunTheGameVoiceSpeaksAndSaysSoOnce) {
    set_speech_mode(SpeechMode::system);
    ASSERT_TRUE(handle_player_key(KEY_O));
    settle();
    EXPECT_TRUE(fake_al.played_paths().empty());
    EXPECT_EQ(said_by(machine->take_calls(), "Facing north. She is to your right, two steps away.", "sapi"), "sapi");

    machine->set(&Machine::sapi_says, false);
    ASSERT_TRUE(handle_player_key(KEY_C));
    settle();
    EXPECT_EQ(fake_al.played_paths(), (std::vector<std::string>{clip::speech_unavailable, clip::compass_off}));
    fake_al.clear_record();
    ASSERT_TRUE(handle_player_key(KEY_C));
    settle();
    EXPECT_EQ(fake_al.played_paths(), std::vector<std::string>{clip::compass_on});
    EXPECT_EQ(notices(), 1);

    // The player switches to system speech again once NVDA runs: NVDA says it.
    machine->set(&Machine::nvda_window, true);
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(handle_player_key(KEY_V));
        settle();
    }
    EXPECT_EQ(speech_mode(), SpeechMode::system);
    EXPECT_EQ(said_by(machine->take_calls(), "System voice.", "nvda"), "nvda");
}

}  // namespace
}  // namespace darkwell::test
