// A game whose player keys start from nothing: the settings at their defaults, no
// pause, no key bound, no line said yet, every clip `clip_ms` long, and standard
// output (the printed captions) read from out_.
#pragma once

#include <iostream>
#include <sstream>

#include "controls/controls.h"
#include "controls/pause.h"
#include "controls/speech.h"
#include "game_fixture.h"
#include "settings/settings.h"

namespace darkwell::test {

class PlayerKeysTest : public GameTest {
protected:
    explicit PlayerKeysTest(int clip_ms) : clip_ms_(clip_ms) {}

    void SetUp() override {
        GameTest::SetUp();
        load_player_settings("");
        reset_pause();
        clear_player_keys();
        reset_speech();
        fake_al.default_length_ms = clip_ms_;
        old_ = std::cout.rdbuf(out_.rdbuf());
    }
    void TearDown() override {
        std::cout.rdbuf(old_);
        reset_speech();
        clear_player_keys();
        reset_pause();
        load_player_settings("");
        GameTest::TearDown();
    }

    std::ostringstream out_;

private:
    int clip_ms_;
    std::streambuf* old_ = nullptr;
};

}  // namespace darkwell::test
