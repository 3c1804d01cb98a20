#include <gtest/gtest.h>

#include "vos.h"

namespace {

TEST(Pattern, MatchesOnATableOfCases) {
    struct Case {
        const char* pattern;
        const char* text;
        int result;  // index one past the match, counted from 1; 0 for none
    } cases[] = {
        {"b", "abc", 3},
        {"^b", "abc", 0},
        {"^a", "abc", 2},
        {"c$", "abc", 4},
        {"b$", "abc", 0},
        {"^abc$", "abc", 4},
        {"^a?c$", "abc", 4},
        {"^a?c$", "ac", 0},
        {"^ab*c$", "ac", 3},
        {"^ab*c$", "abbbc", 6},
        {"^?*$", "", 1},
        {"^f?*$", "flux", 5},
        {"^f?*$", "wave", 0},
        {"^f?*x$", "flux", 5},
        {"^[abc]*$", "abcab", 6},
        {"^[a-c]x", "bx", 3},
        {"^[^a-c]x", "bx", 0},
        {"^[^a-c]x", "dx", 3},
        {"^[]]$", "]", 2},
        {"^[a\\-z]$", "-", 2},
        {"^{flux}$", "FLUX", 5},
        {"^{f}lux$", "FLUX", 0},
        {"^{[a-c]}$", "B", 2},
        {"^f\\*$", "f*", 3},
        {"^f\\*$", "fx", 0},
        {"^f\\?$", "f?", 3},
        {"*a", "*a", 3},  // a star with nothing before it is an ordinary character
        {"a$b", "a$b", 4},
        {"^\\^$", "^", 2},
        // Malformed patterns match nothing.
        {"^[abc$", "a", 0},
        {"^{abc$", "abc", 0},
        {"^abc}$", "abc", 0},
        {"^[z-a]$", "b", 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(vos::pattern_match(c.text, c.pattern), c.result) << c.pattern << " on " << c.text;
}

TEST(Pattern, Validity) {
    for (const char* good : {"", "^a*$", "[a-z]", "{x}y", "\\[", "a\\"}) EXPECT_TRUE(vos::pattern_is_valid(good)) << good;
    for (const char* bad : {"[", "[abc", "{a", "a}", "{a{b}}", "[z-a]"}) EXPECT_FALSE(vos::pattern_is_valid(bad)) << bad;
}

TEST(Pattern, WildcardsBecomeAnchoredPatterns) {
    struct Case {
        const char* wildcard;
        const char* pattern;
        std::vector<std::pair<const char*, bool>> texts;
    } cases[] = {
        {"f*", "^f?*$", {{"flux", true}, {"f", true}, {"af", false}}},
        {"*.fits", "^?*.fits$", {{"a.fits", true}, {"a.fit", false}}},
        {"c?", "^c?$", {{"c1", true}, {"c12", false}}},
        {"[ab]*", "^[ab]?*$", {{"bx", true}, {"cx", false}}},
        {"f\\*", "^f\\*$", {{"f*", true}, {"fx", false}}},
        {"a^b$", "^a\\^b\\$$", {{"a^b$", true}}},
        {"{Flux}", "^{Flux}$", {{"fLUX", true}}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(vos::wildcard_to_pattern(c.wildcard), c.pattern);
        for (const auto& [text, match] : c.texts)
            EXPECT_EQ(vos::pattern_match(text, vos::wildcard_to_pattern(c.wildcard)) > 0, match)
                << c.wildcard << " on " << text;
    }
}

}  // namespace
