// String and time routines.
#include "oqrel_test_support.h"

#include <regex>

namespace {

// Pins the string helpers to exact results on fixed inputs, and checks the clock helpers mostly by
// the shape of their text, because their values change from run to run. The tests share no state,
// and helpers that edit in place get writable local arrays.
TEST(QrelStrings, TrimmingAndCase) {
    struct Case {
        const char *in, *trailing_removed, *lowercased;
        int lower_length;
    };
    // "  AbC " separates the two routines: the first keeps the leading blanks, the second drops
    // blanks at both ends and returns the new length, 3. A tab is not a blank here, so "x\t" stays
    // whole.
    const Case cases[] = {
        {"   ", "", "", 0},
        {"  AbC ", "  AbC", "abc", 3},
        {"x\t", "x\t", "x\t", 2},
        {"", "", "", 0},
        {"Two  Words  ", "Two  Words", "two  words", 10},
    };
    for (const Case& c : cases) {
        char a[64], b[64];
        strcpy(a, c.in);
        strcpy(b, c.in);
        // The result is 1 even for empty and all-blank input, unlike qrel_trim_str below, which
        // returns 0 when nothing is left.
        EXPECT_EQ(1, qrel_delete_trailing(a));
        EXPECT_STREQ(c.trailing_removed, a) << '"' << c.in << '"';
        EXPECT_EQ(c.lower_length, qrel_lowercase_str(b));
        EXPECT_STREQ(c.lowercased, b) << '"' << c.in << '"';
    }
    char blank[] = "   ", word[] = "ab ";
    EXPECT_EQ(0, qrel_trim_str(blank));
    EXPECT_EQ(1, qrel_trim_str(word));
    char mixed[] = "MiXeD";
    EXPECT_EQ(5, qrel_string_lower(mixed));
    EXPECT_STREQ("mixed", mixed);
    qrel_string_upper(mixed);
    EXPECT_STREQ("MIXED", mixed);
}

TEST(QrelStrings, Search) {
    const char* text = "select rowcount";
    EXPECT_EQ(text + 7, qrel_strstr(text, "rowcount"));
    EXPECT_EQ(text, qrel_strstr(text, ""));
    EXPECT_EQ(nullptr, qrel_strstr("abc", "abcd"));
}

TEST(QrelStrings, TimeTexts) {
    // 11 date characters and 8 time characters, each with room for the terminating null.
    char date[12], time_text[9], both[32];
    qrel_get_system_time(date, time_text);
    EXPECT_TRUE(
        std::regex_match(date, std::regex("[0-3][0-9]-(Jan|Feb|Mar|Apr|May|Jun|Jul|Aug|Sep|Oct|Nov|Dec)-[0-9]{4}")))
        << date;
    EXPECT_TRUE(std::regex_match(time_text, std::regex("[0-2][0-9]:[0-5][0-9]:[0-6][0-9]"))) << time_text;
    qrel_get_current_time(both);
    EXPECT_TRUE(std::regex_match(both, std::regex("[0-3][0-9]-[A-Z][a-z]{2}-[0-9]{4} [0-9:]{8}"))) << both;
    double t = qrel_time();
    EXPECT_GT(t, 1.6e9);
}

}  // namespace
