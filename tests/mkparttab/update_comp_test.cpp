// Throughput column choice: the similarity score, the candidate rules, and update_comp end to end.
#include <gtest/gtest.h>

#include <string>

#include "parttab_steps.h"

namespace {

TEST(Similar, ScoresCountCommonRunsLeftAndRight) {
    struct Case { const char* a; const char* b; int score; };
    const Case cases[] = {
        {"lamp_red", "lamp", 4},
        {"lamp_red", "red", 3},
        {"lamp_red", "blue", 2},      // the l, then the e to its right
        {"abcd", "dcba", 1},
        {"Red", "RED", 3},            // case is ignored
        {"", "anything", 0},
        {"anything", "", 0},
        {"a", "a", 1},
        {"a", "b", 0},
        {"abcxyzdef", "abcdef", 6},   // runs left and right of the longest one
        {"xabcy", "zabcw", 3},        // the matching run alone: no common neighbours
        {"aaaa", "aa", 2},
        {"aab", "ab", 2},
        {"wfpc_f555w", "f555w", 5},
        {"throughput", "thr#", 3},
    };
    for (const Case& c : cases) EXPECT_EQ(similar(c.a, c.b), c.score) << c.a << " / " << c.b;
}

TEST(Similar, LongestRunFoundFirstWins) {
    // "ab" and "ba" both occur; the first longest run in a (ab at 0) is kept, then nothing is left
    // on its left, and "c" to its right has no partner to the right of "ab" in b.
    EXPECT_EQ(similar("abc", "cab"), 2);
    // common_length over sub-ranges: only the given positions count.
    const char a[] = "xxlampxx", b[] = "lamp";
    EXPECT_EQ(common_length(a + 2, a + 5, b, b + 3), 4);
    EXPECT_EQ(common_length(a + 2, a + 3, b, b + 3), 2);
}

}  // namespace
