/*
 * Checks the library's pattern matcher from three sides: tables of worked cases, an exhaustive
 * comparison with a slow reference matcher, and the helpers that validate a pattern or turn a
 * wildcard into one. reference_match takes the body without its anchors, tries each allowed start
 * and hands the rest to reference_here, which recurses along the body. The reference knows just
 * letters, ?, closures and the two anchors, so character classes, braces and escapes rest on the
 * tables alone.
 */
#include <gtest/gtest.h>

#include "vos.h"

namespace {

// A match of "b" on "abc" covers the second character, so the index past it is 3. An empty match
// at the very start gives 1, as "^?*$" does on "", which keeps 0 free to mean no match.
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
        // Unanchored ends: the leftmost start, then the longest closures that let the rest match.
        {"a*", "baaa", 1},
        {"ba*", "xbaaay", 6},
        {"x*x", "xxxy", 4},
        {"?*b", "abab", 5},
        {"a*ab*", "aabbc", 5},
        {"{a}*b", "AaAbb", 5},
        // A run of closures fails at once instead of trying every split of the text.
        {"x*x*x*x*x*x*y", "xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx", 0},
        {"^?*?*?*?*?*?*?*?*$x", "yyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyy",
         0},
        // Malformed patterns match nothing.
        {"^[abc$", "a", 0},
        {"^{abc$", "abc", 0},
        {"^abc}$", "abc", 0},
        {"^[z-a]$", "b", 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(vos::pattern_match(c.text, c.pattern), c.result) << c.pattern << " on " << c.text;
}

// A plain backtracking matcher for letters, ?, closures and the two anchors: the reference the
// matcher must agree with on every small pattern and text.
std::size_t reference_here(const std::string& p, std::size_t k, const std::string& t, std::size_t pos, bool eol) {
    // The body is used up, so pos is the end of the match. With eol set, an end short of the
    // text's end is turned down, and npos sends the caller back to try a shorter closure.
    if (k == p.size()) return (!eol || pos == t.size()) ? pos : std::string::npos;
    auto one = [&](std::size_t at) { return at < t.size() && (p[k] == '?' || p[k] == t[at]); };
    if (k + 1 < p.size() && p[k + 1] == '*') {
        std::size_t n = 0;
        while (one(pos + n)) ++n;
        // Longest run first, then shorter ones down to none; the decrement in the test lets the
        // unsigned m reach 0 and stop there. For a*a on "aa" n is 2: m = 2 leaves nothing for the
        // last a, m = 1 succeeds with end 2.
        for (std::size_t m = n + 1; m-- > 0;)
            if (auto end = reference_here(p, k + 2, t, pos + m, eol); end != std::string::npos) return end;
        return std::string::npos;
    }
    return one(pos) ? reference_here(p, k + 1, t, pos + 1, eol) : std::string::npos;
}

int reference_match(const std::string& text, const std::string& body, bool bol, bool eol) {
    // The text's end is itself a start, since an empty body can match there: with eol set and no
    // body, "ab" fails at starts 0 and 1 and matches at 2, giving 3.
    for (std::size_t start = 0; start <= (bol ? 0 : text.size()); ++start)
        if (auto end = reference_here(body, 0, text, start, eol); end != std::string::npos)
            return static_cast<int>(end) + 1;
    return 0;
}

TEST(Pattern, AgreesWithABacktrackingMatcherOnEverySmallCase) {
    const std::vector<std::string> elements = {"a", "b", "?", "a*", "b*", "?*"};
    std::vector<std::string> bodies = {""}, texts = {""};
    for (std::size_t from = 0, len = 1; len <= 3; ++len) {
        // Fixed before the loop appends, so a pass extends just the bodies of the previous length.
        // Three passes give 1 + 6 + 36 + 216 = 259 bodies; the texts below grow the same way to
        // 63.
        const std::size_t to = bodies.size();
        for (std::size_t i = from; i < to; ++i)
            for (const auto& e : elements) bodies.push_back(bodies[i] + e);
        from = to;
    }
    for (std::size_t from = 0, len = 1; len <= 5; ++len) {
        const std::size_t to = texts.size();
        for (std::size_t i = from; i < to; ++i)
            for (char c : {'a', 'b'}) texts.push_back(texts[i] + c);
        from = to;
    }
    for (const auto& body : bodies)
        for (bool bol : {false, true})
            for (bool eol : {false, true}) {
                const std::string pattern = (bol ? "^" : "") + body + (eol ? "$" : "");
                for (const auto& text : texts)
                    ASSERT_EQ(vos::pattern_match(text, pattern), reference_match(text, body, bol, eol))
                        << pattern << " on " << text;
            }
}

TEST(Pattern, Validity) {
    for (const char* good : {"", "^a*$", "[a-z]", "{x}y", "\\[", "a\\"})
        EXPECT_TRUE(vos::pattern_is_valid(good)) << good;
    // Refused are an unclosed class, a brace without its partner, braces inside braces and a range
    // that runs backwards. The empty pattern and a trailing backslash above are accepted.
    for (const char* bad : {"[", "[abc", "{a", "a}", "{a{b}}", "[z-a]"})
        EXPECT_FALSE(vos::pattern_is_valid(bad)) << bad;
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
        // The match index is reduced to yes or no here, because a wildcard is anchored at both
        // ends and has to cover the whole name.
        for (const auto& [text, match] : c.texts)
            EXPECT_EQ(vos::pattern_match(text, vos::wildcard_to_pattern(c.wildcard)) > 0, match)
                << c.wildcard << " on " << text;
    }
}

}  // namespace
