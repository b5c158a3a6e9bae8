// A game whose player keys start from nothing, with a fake system voice: the speech
// worker waits with a StepClock the test moves, and every call the game makes of the
// player's speech is logged. The fake voice can answer, fail from a given call on (a
// server gone away), or block (a server that never answers) until the test ends.
#pragma once

#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "clip_table.h"
#include "controls/orientation.h"
#include "core/game_threads.h"
#include "controls/speech.h"
#include "guide/guide.h"
#include "player_keys_fixture.h"
#include "speech/manifest.h"
#include "speech/router.h"
#include "speech/system_speech.h"
#include "step_clock.h"

namespace darkwell::test {

// Holds the calls of a fake that never answers until the test ends (release), and
// lets the test wait (in real time) until one is held.
class HangGate {
public:
    void hold() {
        std::unique_lock<std::mutex> lock(mutex_);
        ++held_;
        changed_.notify_all();
        changed_.wait(lock, [&] { return released_; });
        --held_;
    }
    void wait_held() {
        std::unique_lock<std::mutex> lock(mutex_);
        changed_.wait(lock, [&] { return held_ > 0; });
    }
    void release() {
        std::lock_guard<std::mutex> lock(mutex_);
        released_ = true;
        changed_.notify_all();
    }
    bool released() {
        std::lock_guard<std::mutex> lock(mutex_);
        return released_;
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    int held_ = 0;           // calls inside the fake now, held
    bool released_ = false;  // the test is over: held calls return
};

// What the game asked of the player's speech, in order ("say:<text>" or "cancel"),
// and how the fake answers. Shared with the worker's calling threads.
struct VoiceLog {
    std::mutex mutex;
    HangGate gate;
    std::vector<std::string> calls;
    int opened = 0;
    std::vector<int> rates;
    // How the voice behaves: calls numbered from 1 over every connection.
    int fail_from_call = 0;   // this call and every later one fail (0: none)
    bool block_open = false;  // opening never answers (until released)
    bool block_calls = false; // every say and cancel never answers (until released)
    int made = 0;             // say and cancel calls so far

    // A call's answer (`opening`: the connection's); blocks while the voice is to
    // block and the test is not over.
    bool answer(bool opening) {
        {
            std::lock_guard<std::mutex> lock(mutex);
            if (!(opening ? block_open : block_calls)) {
                if (!opening) return fail_from_call == 0 || made < fail_from_call;
                if (!gate.released()) return true;
            }
        }
        gate.hold();  // returns at once once released: a call after the test fails
        return false;
    }
    void log(std::string call) {
        std::lock_guard<std::mutex> lock(mutex);
        calls.push_back(std::move(call));
        ++made;
    }
    // Waits (in real time) until a call is blocked inside the voice.
    void wait_blocked() { gate.wait_held(); }
    void release() { gate.release(); }
};

class FakeVoice final : public SystemVoice {
public:
    explicit FakeVoice(std::shared_ptr<VoiceLog> log) : log_(std::move(log)) {}
    bool say(const std::string& text) override {
        log_->log("say:" + text);
        return log_->answer(false);
    }
    bool cancel() override {
        log_->log("cancel");
        return log_->answer(false);
    }

private:
    std::shared_ptr<VoiceLog> log_;  // outlives a test whose call was left blocked
};

class VoiceTest : public PlayerKeysTest {
protected:
    VoiceTest() : PlayerKeysTest(300) {}
    void SetUp() override {
        PlayerKeysTest::SetUp();
        set_caption_printing(true);
        install_speech_keys();
        install_orientation_keys();
        install_guide_keys();
        set_system_speech_clock(&worker_clock);
        voice = std::make_shared<VoiceLog>();  // a call left blocked keeps its own
        use_voice(true);
        out_.str("");
    }
    void TearDown() override {
        voice->release();  // a call left blocked returns
        stop_system_speech();
        reset_game_threads();  // joins the worker, which has ended
        set_system_voice_opener(nullptr);
        set_system_speech_clock(nullptr);
        PlayerKeysTest::TearDown();
    }

    // System speech that can (or cannot) be reached.
    void use_voice(bool reachable) {
        std::shared_ptr<VoiceLog> log = voice;
        set_system_voice_opener([log, reachable](int rate) -> std::unique_ptr<SystemVoice> {
            if (!log->answer(/*opening=*/true) || !reachable) return nullptr;
            {
                std::lock_guard<std::mutex> lock(log->mutex);
                ++log->opened;
                log->rates.push_back(rate);
            }
            return std::make_unique<FakeVoice>(log);
        });
    }

    // Waits until the worker has done all it was given (sent, failed, said in the game's voice).
    void settle() { wait_until_system_speech_idle(); }

    void forget_calls() {
        std::lock_guard<std::mutex> lock(voice->mutex);
        voice->calls.clear();
    }
    std::vector<std::string> calls() {
        std::lock_guard<std::mutex> lock(voice->mutex);
        return voice->calls;
    }
    std::vector<std::string> texts_said() {
        std::vector<std::string> out;
        for (const std::string& c : calls())
            if (c.rfind("say:", 0) == 0) out.push_back(c.substr(4));
        return out;
    }

    // How many times the player was told that system speech could not be reached.
    int notices() {
        const std::string out = out_.str();
        const std::string notice = std::string(caption_of(clip::speech_unavailable)) + "\n";
        int n = 0;
        for (auto at = out.find(notice); at != std::string::npos; at = out.find(notice, at + 1)) ++n;
        return n;
    }

    std::string printed() {
        std::string s = out_.str();
        out_.str("");
        return s;
    }

    std::shared_ptr<VoiceLog> voice = std::make_shared<VoiceLog>();
    StepClock worker_clock;
};

}  // namespace darkwell::test
