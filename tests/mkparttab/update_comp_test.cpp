// Throughput column choice: the similarity score, the candidate rules, and update_comp end to end.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "mirnlib.h"
#include "parttab_fixture.h"
#include "parttab_steps.h"

namespace {

TEST(Similar, ScoresCountCommonRunsLeftAndRight) {
    struct Case {
        const char* a;
        const char* b;
        int score;
    };
    const Case cases[] = {
        {"lamp_red", "lamp", 4},
        {"lamp_red", "red", 3},
        {"lamp_red", "blue", 2},  // the l, then the e to its right
        {"abcd", "dcba", 1},
        {"Red", "RED", 3},  // case is ignored
        {"", "anything", 0},
        {"anything", "", 0},
        {"a", "a", 1},
        {"a", "b", 0},
        {"abcxyzdef", "abcdef", 6},  // runs left and right of the longest one
        {"xabcy", "zabcw", 3},  // the matching run alone: no common neighbours
        {"aaaa", "aa", 2},
        {"aab", "ab", 2},
        {"wfpc_f555w", "f555w", 5},
        {"throughput", "thr#", 3},
        // Parts of one character left or right of the longest run still count when they match.
        {"abc", "abxc", 3},  // right: the one character "c" of a after the run
        {"abxc", "abyc", 3},  // right: "c" after the run in both
        {"xbc", "xabc", 3},  // left: "x" before the run in both
        {"xabcy", "xzabcy", 5},  // both sides, one character each
        {"abc_d", "abcd", 4},  // a one-character tail in b against two in a
        {"d_abc", "dabc", 4},
        {"ab", "abx", 2},  // a tail in one string only: nothing more
        {"xab", "ab", 2},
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

using parttab_test::data_root;
using parttab_test::make_table;
using parttab_test::write_catalogue;

std::vector<std::string> candidates_of(const std::string& path) {
    StringList list;
    init_text(&list, 5, 100);
    getthrulist(path, &list);
    std::vector<std::string> names;
    for (int i = 0; i < list.count; ++i) names.emplace_back(get_text(&list, i));
    free_text(&list);
    return names;
}

TEST(ThroughputCandidates, SkipsWavelengthErrorsAndFoldsParameters) {
    struct Case {
        std::vector<std::string> columns;
        std::vector<std::string> candidates;
    };
    const std::vector<Case> cases = {
        {{"WAVELENGTH", "THROUGHPUT", "ERROR"}, {"throughput"}},
        {{"wavelength", "lamp", "lamp_err", "red"}, {"lamp", "red"}},
        {{"thr#1.0", "thr#2.0", "thr_err#1.0"}, {"thr#"}},
        {{"x#1#2", "x#3#4", "x_err#1#2", "x_err#1", "x_err_a#1"}, {"x##", "x_err_a#"}},
        {{"_err", "err", "_err#5", "Error_Err"}, {"err"}},  // short names kept
        {{"wavelength", "error"}, {}},
        {{"wavelengths", "errors", "thr_errx"}, {"wavelengths", "errors", "thr_errx"}},
    };
    int n = 0;
    for (const Case& c : cases) {
        const std::string path = (data_root() / ("cand" + std::to_string(n++) + ".tab")).string();
        make_table(path, c.columns);
        EXPECT_EQ(candidates_of(path), c.candidates) << path;
    }
}

TEST(ThroughputColumn, MostSimilarCandidateFirstOnTies) {
    struct Case {
        std::vector<std::string> columns;
        const char* component;
        const char* column;
    };
    const std::vector<Case> cases = {
        {{"wavelength", "lamp", "lamp_err", "red"}, "lamp_red", "lamp"},
        {{"wavelength", "red", "lamp"}, "lamp_red", "lamp"},  // 4 beats 3 wherever it stands
        {{"abc_x", "abc_y"}, "abc", "abc_x"},  // equal scores: the first column
        {{"red", "blue"}, "zzz", "red"},  // all zero: still the first
        {{"WAVELENGTH", "THROUGHPUT", "ERROR"}, "anything", "throughput"},
        {{"thr#1.0", "thr#2.0"}, "thr", "thr#"},
    };
    int n = 0;
    for (const Case& c : cases) {
        const std::string path = (data_root() / ("col" + std::to_string(n++) + ".tab")).string();
        make_table(path, c.columns);
        std::string column = "stale";
        getthrucol(path, c.component, column, 63);
        EXPECT_EQ(column, c.column) << path;
    }
    // The result is cut at max characters.
    const std::string path = (data_root() / "cut.tab").string();
    make_table(path, {"a_rather_long_column_name"});
    std::string column;
    getthrucol(path, "x", column, 6);
    EXPECT_EQ(column, "a_rath");
}

TEST(ThroughputColumn, NoCandidateWarns25AndGivesEmptyColumn) {
    const std::string path = (data_root() / "nocand.tab").string();
    make_table(path, {"WAVELENGTH", "ERROR", "THR_ERR"});
    mirn_errorflag = 0;
    testing::internal::CaptureStderr();
    std::string column = "stale";
    getthrucol(path, "lamp", column, 63);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(err, "No throughput column found in table (" + path + ")\n");
    EXPECT_EQ(column, "");
    EXPECT_EQ(mirn_errorflag, 1);
}

TEST(ThroughputColumn, MissingTableIsError1WithItsPathWhereItLedAndWhy) {
    const std::string root = data_root().string();
    std::filesystem::create_directories(data_root() / "thru" / "dir.tab");
    const struct {
        std::string path;
        std::string detail;
    } cases[] = {
        {root + "/missing.tab", root + "/missing.tab: No such file or directory"},
        {"thru$missing.tab", "thru$missing.tab: " + root + "/thru/missing.tab: No such file or directory"},
        {"thru$dir.tab", "thru$dir.tab: " + root + "/thru/dir.tab: Is a directory"},
        {"thru$no/x.tab", "thru$no/x.tab: " + root + "/thru/no/x.tab: No such file or directory"},
    };
    for (const auto& c : cases) {
        std::string pattern = "^Cannot open file \\(";
        for (char ch : c.detail) {
            if (std::string("$()[].*+?\\").find(ch) != std::string::npos) pattern += '\\';
            pattern += ch;
        }
        EXPECT_EXIT(candidates_of(c.path), testing::ExitedWithCode(1), pattern + "\\)\n$") << c.path;
    }
}

// A file name with a backslash from the database is a plain file name: the file of that name is
// opened, and its columns read.
TEST(ThroughputColumn, BackslashInAFileNameIsPartOfTheName) {
    const std::string thru = (data_root() / "thru").string() + "/";
    for (const std::string name : {"back\\slash.tab", "end\\.tab", "two\\\\.tab", "\\lead.tab"}) {
        make_table(thru + "plain.tab", {"WAVELENGTH", "lamp", "red"});
        std::filesystem::rename(thru + "plain.tab", thru + name);
        EXPECT_EQ(candidates_of("thru$" + name), (std::vector<std::string>{"lamp", "red"})) << name;
        std::string column;
        getthrucol("thru$" + name, "lamp_red", column, 63);
        EXPECT_EQ(column, "lamp") << name;
    }
}

TEST(ThroughputColumn, BracketsInAFileNameSelectNothing) {
    // A table with two candidates; names from the database that would pick a column, a row or an
    // extension are file names, so no such file opens and nothing is selected.
    const std::string path = (data_root() / "br.tab").string();
    make_table(path, {"lamp", "red"});
    for (const std::string suffix : {"[c:red]", "[r:lamp>0]", "[1]", "[0][c:red]"}) {
        EXPECT_EXIT(candidates_of(path + suffix), testing::ExitedWithCode(1), "^Cannot open file") << suffix;
    }
}

// ---------------------------------------------------------------- update_comp
CellTable* component_table(const std::vector<std::pair<std::string, std::string>>& rows) {
    CellTable* t = create_table();
    for (const char* col : {"TIME", "COMPNAME", "FILENAME", "COMMENT"}) add_tab_col(t, col);
    for (std::size_t r = 0; r < rows.size(); ++r) {
        put_tab_cell(t, "COMPNAME", static_cast<int>(r), rows[r].first.c_str());
        put_tab_cell(t, "FILENAME", static_cast<int>(r), rows[r].second.c_str());
    }
    return t;
}

TEST(UpdateComp, PathFromCatalogueAndColumnInBrackets) {
    const std::string thru = (data_root() / "thru").string() + "/";
    const std::string other = (data_root()).string() + "/";
    make_table(thru + "lamp_001.tab", {"WAVELENGTH", "THROUGHPUT", "ERROR"});
    make_table(thru + "lamp_002.tab", {"wavelength", "lamp", "lamp_err", "red"});
    make_table(other + "crx_003.tab", {"wavelength", "blue", "red"});
    make_table(thru + "empty_004.tab", {"wavelength"});
    // The first matching pattern wins; a repeated pattern keeps its place with the later value.
    write_catalogue(
        "# throughput catalogue\n"
        "crx*      nowhere/\n"
        "lamp*     thru$\n"
        "*.tab     thru$\n"
        "crx*      " +
        other + "\n");
    CellTable* t = component_table({{"lamp_a", "lamp_001.tab"},
                                    {"lamp_red", "lamp_002.tab"},
                                    {"red_filter", "crx_003.tab"},
                                    {"lamp_x", "empty_004.tab"}});
    mirn_errorflag = 0;
    testing::internal::CaptureStderr();
    update_comp(t);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_STREQ(get_tab_cell(t, "FILENAME", 0), "thru$lamp_001.tab");
    EXPECT_STREQ(get_tab_cell(t, "FILENAME", 1), "thru$lamp_002.tab[lamp]");
    EXPECT_STREQ(get_tab_cell(t, "FILENAME", 2), (other + "crx_003.tab[red]").c_str());
    EXPECT_STREQ(get_tab_cell(t, "FILENAME", 3), "thru$empty_004.tab[]");
    EXPECT_EQ(err, "No throughput column found in table (thru$empty_004.tab)\n");
    EXPECT_EQ(mirn_errorflag, 1);
    free_table(t);
}

TEST(UpdateComp, NoCatalogueMatchIsError30) {
    write_catalogue("lamp*  thru$\n");
    CellTable* t = component_table({{"crcomp", "crcomp.fits"}});
    EXPECT_EXIT(update_comp(t), testing::ExitedWithCode(1),
                "^Match not found in throughput catalog \\(crcomp.fits\\)\n$");
    free_table(t);
}

}  // namespace
