// The opening of a story started from the menu, on the fake clock: Enter held skips
// the clip playing and not the next; an arrow answers "not now" and Escape asks for
// the menu, until the opening ends and play's keys take over.
#include "clip_table.h"
#include "controls/controls.h"
#include "controls/speech.h"
#include "game/back_to_menu.h"
#include "game/opening.h"
#include "game_fixture.h"

namespace darkwell::test {
namespace {

class OpeningTest : public GameTest {
protected:
    void TearDown() override {
        clear_player_keys();
        reset_speech();
        GameTest::TearDown();
    }
    int plays_of(const char* file) {
        int n = 0;
        for (const Play& p : fake_al.plays()) n += p.path == file;
        return n;
    }
};

TEST_F(OpeningTest, EnterHeldSkipsTheClipPlayingNotTheNext) {
    fake_al.set_length("scene", 30000);
    fake_al.set_length("line", 3000);
    set_key_from_backend(KEY_ENTER, true);  // held from the menu's Enter on
    LocalClip scene, line;
    play_opening_clip("scene", scene, enter_skips(100, PollOrder::sleep_first));
    const std::int64_t skipped_at = clock.now_ms();
    EXPECT_LT(skipped_at, 1000) << "the scene is skipped within its first polls";
    play_opening_clip("line", line, enter_skips());
    EXPECT_GE(clock.now_ms() - skipped_at, 3000) << "the clip after it plays to its end";
    // Let go and pressed again, Enter skips again.
    set_key_from_backend(KEY_ENTER, false);
    set_key_from_backend(KEY_ENTER, true);
    LocalClip again;
    const std::int64_t before = clock.now_ms();
    play_opening_clip("line", again, enter_skips());
    EXPECT_LT(clock.now_ms() - before, 1000);
    set_key_from_backend(KEY_ENTER, false);
}

TEST_F(OpeningTest, AnArrowKnocksAndEscapeAsksForTheMenuUntilTheOpeningEnds) {
    fake_al.default_length_ms = 200;
    begin_opening_from_menu();
    EXPECT_TRUE(handle_player_key(KEY_LEFT));
    EXPECT_TRUE(handle_player_key(KEY_UP));
    EXPECT_EQ(plays_of(clip::not_now), 2) << "each arrow a soft knock";
    EXPECT_TRUE(handle_player_key(KEY_ESC));
    EXPECT_TRUE(back_to_menu_requested());
    EXPECT_TRUE(finish_back_to_menu()) << "no other thread runs: the way back is at once";
    EXPECT_FALSE(game_stop_requested());

    bool escaped = false;
    begin_opening_from_menu();
    end_opening_from_menu([&] { escaped = true; });
    handle_player_key(KEY_LEFT);  // no event holds the hero: nothing to knock for
    EXPECT_EQ(plays_of(clip::not_now), 2);
    handle_player_key(KEY_ESC);
    EXPECT_TRUE(escaped);
    EXPECT_FALSE(back_to_menu_requested());
}

}  // namespace
}  // namespace darkwell::test
