// The coordinate text parser: a table of texts, the global it reads, and a run of
// random texts against a plain C model of the same rules.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <random>
#include <string>

#include "net/coordenadas.h"

namespace darkwell {
namespace {

struct Case {
    std::string text;
    Coordenadas expected;
};

const float inf = std::numeric_limits<float>::infinity();

TEST(Coordenadas, TableOfTexts) {
    const Case cases[] = {
        {"0.0,0.0,0.0", {0.0f, 0.0f, 0.0f}},
        {"1.1,2.2,3.3,4.4", {1.1f, 2.2f, 3.3f}},      // the fourth number is ignored
        {"1.1,,2.2,3.3", {1.1f, 2.2f, 3.3f}},         // a run of commas is one separator
        {",,1,2,,,3,,", {1.0f, 2.0f, 3.0f}},          // edge commas make no field
        {"abc,2.5xyz,7", {0.0f, 2.5f, 7.0f}},         // letters give 0; trailing letters ignored
        {" 4.5,\t-1e2,+.5", {4.5f, -100.0f, 0.5f}},   // white space, signs, exponent
        {"-3.25,8", {-3.25f, 8.0f, 0.0f}},            // unreached indices hold 0
        {"5", {5.0f, 0.0f, 0.0f}},
        {"", {0.0f, 0.0f, 0.0f}},
        {",,,", {0.0f, 0.0f, 0.0f}},
        {"1e39,-1e39,0x10", {inf, -inf, 16.0f}},      // out of float range; C's hex form
        {std::string("1\0,2,3", 6), {1.0f, 0.0f, 0.0f}},  // the text ends at a NUL byte
        // Only 29 characters take part: a number across the cut is cut short...
        {"1.5,2.5,123456789012345678901234", {1.5f, 2.5f, static_cast<float>(123456789012345678901.0)}},
        // ...and a field after it is gone.
        {"12345678901234567890123456789,1,2", {static_cast<float>(12345678901234567890123456789.0), 0.0f, 0.0f}},
    };
    for (const Case& c : cases) {
        const Coordenadas got = cortar_coordenadas(c.text);
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(got[i], c.expected[i]) << "text \"" << c.text << "\" index " << i;
        }
    }
    EXPECT_TRUE(std::isnan(cortar_coordenadas("nan,1")[0]));
}

TEST(Coordenadas, ParsesTheGlobalText) {
    EXPECT_EQ(elstring, "0.0,0.0,0.0");
    EXPECT_EQ(string_testing, "1.1,2.2,3.3,4.4");
    EXPECT_EQ(cortar_elstring_socket(), (Coordenadas{0.0f, 0.0f, 0.0f}));

    const std::string saved = elstring;
    elstring = string_testing;
    EXPECT_EQ(cortar_elstring_socket(), (Coordenadas{1.1f, 2.2f, 3.3f}));
    EXPECT_EQ(cortar_elstring_socket(), (Coordenadas{1.1f, 2.2f, 3.3f}));  // no state kept
    EXPECT_EQ(elstring, string_testing);                                   // nor changed
    elstring = saved;
}

// The same rules written the way C does it: a 30-byte copy, strtok, strtod.
Coordenadas c_model(const std::string& text) {
    char copy[30];
    std::strncpy(copy, text.c_str(), 29);
    copy[29] = '\0';
    Coordenadas coord{0.0f, 0.0f, 0.0f};
    int i = 0;
    char* save = nullptr;
    for (char* f = strtok_r(copy, ",", &save); f != nullptr && i < 3; f = strtok_r(nullptr, ",", &save)) {
        // No number at all reads as +0 (C leaves the sign to the library: glibc gives +0,
        // Windows' C libraries -0 after a minus sign).
        char* end = nullptr;
#ifdef _WIN32
        const double v = __mingw_strtod(f, &end);  // C99's rules; msvcrt's strtod predates them
#else
        const double v = std::strtod(f, &end);
#endif
        coord[i++] = end == f ? 0.0f : static_cast<float>(v);
    }
    return coord;
}

TEST(Coordenadas, RandomTextsMatchTheCModel) {
    std::mt19937 rng(20261215);
    const std::string alphabet = "0123456789012345.,,,,--+eE  \txXaAfFinINnN()_";
    std::uniform_int_distribution<int> length(0, 64);
    std::uniform_int_distribution<int> pick(0, static_cast<int>(alphabet.size()) - 1);
    std::uniform_int_distribution<int> any_byte(0, 255);
    std::uniform_int_distribution<int> one_in(0, 15);

    int mismatches = 0;
    for (int n = 0; n < 200000; ++n) {
        std::string text(static_cast<std::size_t>(length(rng)), ' ');
        for (char& ch : text) {
            ch = static_cast<char>(one_in(rng) == 0 ? any_byte(rng) : alphabet[pick(rng)]);
        }
        const Coordenadas got = cortar_coordenadas(text);
        const Coordenadas want = c_model(text);
        if (std::memcmp(got.data(), want.data(), sizeof got) != 0 && ++mismatches <= 5) {
            ADD_FAILURE() << "text \"" << text << "\": " << got[0] << "," << got[1] << "," << got[2]
                          << " instead of " << want[0] << "," << want[1] << "," << want[2];
        }
    }
    EXPECT_EQ(mismatches, 0);
}

}  // namespace
}  // namespace darkwell
