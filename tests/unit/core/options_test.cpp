// The command line.
#include <gtest/gtest.h>

#include <vector>

#include "core/options.h"

namespace darkwell {
namespace {

// Takes the list by value so it can put a program name at index 0, where main's argv has it. The
// vector outlives the call, and the const_cast only fits the argv type.
Options parse(std::vector<const char*> args) {
    args.insert(args.begin(), "fullgame");
    return parse_options(static_cast<int>(args.size()), const_cast<char**>(args.data()));
}

TEST(Options, EachOptionAndItsErrors) {
    EXPECT_TRUE(parse({}).hrtf);
    EXPECT_EQ(parse({}).keyboard, KeyboardChoice::automatic);
    EXPECT_FALSE(parse({"--no-hrtf"}).hrtf);
    EXPECT_TRUE(parse({"--debug-view"}).debug_view);
    EXPECT_FALSE(parse({}).captions);
    EXPECT_TRUE(parse({"--captions"}).captions);
    EXPECT_TRUE(parse({"--menu"}).menu);
    EXPECT_TRUE(parse({"--no-menu"}).no_menu);
    // With neither option given both fields stay false, so no choice can be told from either
    // choice.
    EXPECT_FALSE(parse({}).menu || parse({}).no_menu);
    EXPECT_TRUE(parse({"--help"}).help);
    EXPECT_TRUE(parse({"--version"}).version);
    EXPECT_EQ(parse({"--keyboard", "window"}).keyboard, KeyboardChoice::window);
    EXPECT_EQ(parse({"--keyboard=terminal"}).keyboard, KeyboardChoice::terminal);
    // -1 lies outside the speeds 0 to 2, so an option not given is never mistaken for normal,
    // which is 0.
    EXPECT_EQ(parse({}).voice_speed, -1) << "the settings file's";
    EXPECT_EQ(parse({"--voice-speed", "normal"}).voice_speed, 0);
    EXPECT_EQ(parse({"--voice-speed", "fast"}).voice_speed, 1);
    EXPECT_EQ(parse({"--voice-speed=faster"}).voice_speed, 2);
    // A missing value, an unknown one, an empty one after the equals sign, an unknown option and a
    // bare word must each leave an error text.
    for (auto bad : std::vector<std::vector<const char*>>{
             {"--keyboard"}, {"--keyboard", "mouse"}, {"--fast"}, {"extra"}, {"--voice-speed"},
             {"--voice-speed", "slow"}, {"--voice-speed="}})
        EXPECT_FALSE(parse(bad).error.empty()) << bad[0];
    EXPECT_NE(usage("qtechapter").find("--no-hrtf"), std::string::npos);
    // The help names the option and the keys a player needs first: repeat and key help.
    for (const char* word : {"--captions", "R repeats", "F1", "--no-menu", "--menu", "--voice-speed"})
        EXPECT_NE(usage("fullgame").find(word), std::string::npos) << word;
}

}  // namespace
}  // namespace darkwell
