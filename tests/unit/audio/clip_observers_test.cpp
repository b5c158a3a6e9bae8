// The clip observers: the captions, R and the tests each have their own place on a
// list, and an observer taken off it is never told of a clip once removal returns,
// whatever other threads start meanwhile.
#include <atomic>
#include <chrono>
#include <future>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "clip_table.h"
#include "controls/speech.h"
#include "game_fixture.h"

namespace darkwell::test {
namespace {

class ClipObserversTest : public GameTest {
protected:
    void SetUp() override {
        GameTest::SetUp();
        fake_al.default_length_ms = 100;
        reset_speech();
        old_ = std::cout.rdbuf(out_.rdbuf());
    }
    void TearDown() override {
        std::cout.rdbuf(old_);
        reset_speech();
        GameTest::TearDown();
    }
    std::ostringstream out_;
    std::streambuf* old_ = nullptr;
};

// Another observer beside the captions: each is told of every clip, in the order they
// were added, and one removed is told of nothing more while the others go on.
TEST_F(ClipObserversTest, EachObserverIsToldUntilItIsRemoved) {
    std::vector<std::string> told;
    const ClipObserverId first =
        add_clip_observer([&](const std::string& file, const ClipSettings&, ALuint_t) { told.push_back("1 " + file); });
    set_caption_printing(true);
    install_speech_keys();
    const ClipObserverId last =
        add_clip_observer([&](const std::string& file, const ClipSettings&, ALuint_t) { told.push_back("3 " + file); });
    set_caption_printing(true);
    install_speech_keys();  // again: still one caption a clip
    {
        LocalClip line;
        startClip(clip::gracias, {}, line);
    }
    remove_clip_observer(first);
    {
        LocalClip line;
        startClip(clip::escena_1, {}, line);
    }
    remove_clip_observer(last);
    remove_clip_observer(last);  // gone already: nothing happens
    EXPECT_EQ(told, (std::vector<std::string>{std::string("1 ") + clip::gracias, std::string("3 ") + clip::gracias,
                                              std::string("3 ") + clip::escena_1}));
    EXPECT_EQ(out_.str(), std::string(caption_of(clip::gracias)) + "\n" + caption_of(clip::escena_1) + "\n")
        << "the captions were told of both clips, once each";
    EXPECT_EQ(last_spoken_line().file, clip::escena_1);
}

// A removal while another thread's clip start is telling the observer waits for that
// call to end: what the observer refers to may go out of scope once removal returns.
TEST_F(ClipObserversTest, RemovalWaitsForACallInProgress) {
    std::atomic<bool> returned_early{false}, call_over{false};
    std::atomic<ClipObserverId> id{0};
    std::future<bool> removal;
    id = add_clip_observer([&](const std::string&, const ClipSettings&, ALuint_t) {
        removal = std::async(std::launch::async, [&] {
            remove_clip_observer(id);
            return call_over.load();
        });
        // Long enough for a removal that did not wait to have returned.
        returned_early = removal.wait_for(std::chrono::milliseconds(200)) == std::future_status::ready;
        call_over = true;
    });
    std::thread starter([] {
        LocalClip line;
        startClip("line", {}, line);
    });
    starter.join();
    EXPECT_FALSE(returned_early) << "removal returned while the observer was still being told";
    EXPECT_TRUE(removal.get()) << "removal returned before the call in progress ended";
}

// Threads start clips while observers come and go: none is told once its removal has
// returned (its flag says so), and every start meanwhile tells those on the list.
TEST_F(ClipObserversTest, ObserversComeAndGoWhileOtherThreadsStartClips) {
    fake_al.keep_calls = false;
    std::atomic<bool> done{false};
    std::atomic<int> told_after_removal{0};
    auto start_clips = [&] {
        while (!done) {
            LocalClip c;
            startClip("line", {}, c);
        }
    };
    std::thread a(start_clips), b(start_clips);
    for (int round = 0; round < 300; ++round) {
        auto alive = std::make_unique<std::atomic<bool>>(true);
        std::atomic<bool>* flag = alive.get();
        const ClipObserverId id = add_clip_observer([flag, &told_after_removal](const std::string&, const ClipSettings&,
                                                                                 ALuint_t) {
            if (!flag->load()) ++told_after_removal;
        });
        std::this_thread::yield();
        remove_clip_observer(id);
        flag->store(false);
        alive.reset();  // a call after removal would read freed memory (ASan)
    }
    done = true;
    a.join();
    b.join();
    EXPECT_EQ(told_after_removal, 0);
}

}  // namespace
}  // namespace darkwell::test
