// The row-selector language on a ten-row table with undefined cells: tokens, every grammar rule,
// every error with its "Last read" text, the limits at their boundaries, and include files.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "rowselect_fixture.h"

using namespace tbl;
using namespace rowselect_test;

namespace {

struct Case {
    std::string selector;
    std::vector<int> rows;
};

const std::vector<int> kAll = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};

struct TenRowTable : ::testing::Test {
    TempDir dir;
    TableDescriptor* tp = nullptr;
    void SetUp() override { tp = tbtopn(make_table(dir, ROW_ORDERED, ten_rows()), READ_ONLY, nullptr); }
    void TearDown() override { tbtclo(tp); }
    void check(const std::vector<Case>& cases) {
        for (const Case& c : cases) {
            std::vector<int> got;
            std::string error = error_of([&] { got = selected(tp, c.selector); });
            EXPECT_EQ(error, "") << c.selector;
            EXPECT_EQ(got, c.rows) << c.selector;
        }
    }
    std::string error(const std::string& selector, int* code = nullptr) {
        return error_of([&] { selected(tp, selector); }, code);
    }
};

std::string repeat(const std::string& s, int n) {
    std::string out;
    for (int i = 0; i < n; ++i) out += s;
    return out;
}

// What the error message shows of the characters recorded: all but the last, at most 31.
std::string last_read(const std::string& recorded) {
    std::string s = recorded.substr(0, recorded.size() - 1);
    return s.size() > 31 ? s.substr(s.size() - 31) : s;
}

// a = (1, 2, ..., n)
std::string value_list(const std::string& column, int n) {
    std::string s = column + " = (";
    for (int i = 1; i <= n; ++i) s += (i > 1 ? "," : "") + std::to_string(i);
    return s + ")";
}

}  // namespace

TEST_F(TenRowTable, TokensQuotesSqueezeNumbersAndStrings) {
    check({
        {"", kAll},
        {"  \t\n ", kAll},
        {"a = 1", {1, 6}},
        {"a=1", {1, 6}},
        {"a\t=\n1", {1, 6}},
        {"name = m31", {1, 7}},
        {"name = 'm31'", {1, 7}},
        {"name = \"m31\"", {1, 7}},
        {"name = 'M 31'", {2}},
        {"name = '  M \t  31 '", {2}},  // quoted texts are squeezed
        {"name = \"it's\"", {}},  // the other quote is an ordinary character
        {"name = caf\xc3\xa9", {4}},  // bytes above 127 are ordinary characters
        {"name = caf", {}},
        {"x = 12", {7}},
        {"x = 1.25e1", {8}},
        {"x = 125d-1", {8}},
        {"x = +12.", {7}},
        {"x = INDEF", {3}},  // the undefined word is a number
        {"a = INDEF", {4, 9}},
        {"name = 12", {10}},  // a number compares the cell as a number
        {"name = '12'", {10}},  // a quoted number is a string
        {"name = 12x", {}},  // not wholly a number: a string
    });
}

TEST_F(TenRowTable, QuotedNumbersCompareTheFormattedCell) {
    check({{"x = '12'", {7}}, {"x = '12.5'", {8}}, {"x = 'INDEF'", {3}}, {"a = '10'", {10}}});
}

TEST_F(TenRowTable, EveryGrammarRule) {
    check({
        // conditions joined by , and ;, grouping, negation
        {"a = 1, x = 1.5", {1}},
        {"a = 1; x = 100", {6}},
        {"a = 1, x = 1.5; name = m31", {1}},
        {"(a = 1)", {1, 6}},
        {"((a = 1), (x = 100))", {6}},
        {"!a = 1", {2, 3, 4, 5, 7, 8, 9, 10}},
        {"!a = 1, x = 12", {7}},  // ! takes only the condition after it
        {"!(a = 1, x = 1.5)", {2, 3, 4, 5, 6, 7, 8, 9, 10}},
        {"!!a = 1", {1, 6}},
        // columns by number (truncated) and by name, in any case
        {"2 = 1", {1, 6}},
        {"2.9 = 1", {1, 6}},
        {"NAME = zeta", {8}},
        {"row = 3:5", {3, 4, 5}},
        // terms
        {"a = (1, 2)", {1, 2, 6, 7}},
        {"a = ((1), (2, 3))", {1, 2, 3, 6, 7, 8}},
        {"a = !1", {2, 3, 4, 5, 7, 8, 9, 10}},
        {"a = !(1, 2)", {3, 4, 5, 8, 9, 10}},
        {"a = (!1, 2)", {2, 3, 4, 5, 7, 8, 9, 10}},
        {"a = :2", {1, 2, 6, 7}},
        {"name = :b", {2, 5, 6, 9, 10}},
        {"a = 2:3", {2, 3, 7, 8}},
        {"a = 3:2", {2, 3, 7, 8}},
        {"name = a:m", {4, 5, 6, 9}},
        {"name = m:a", {4, 5, 6, 9}},
        {"a = 3:", {3, 4, 5, 8, 9, 10}},  // undefined cells pass a lower bound
        {"x = 1e10:", {3}},
        {"name = m:", {1, 3, 7, 8}},
        {"flags = %5", {1, 2, 6, 8, 9}},
        {"flags = %0", {1, 2, 3, 4, 5, 6, 8, 9, 10}},  // never on an undefined cell
        {"flags = %5.9", {1, 2, 6, 8, 9}},
        {"flags = %1e20", {}},  // a mask beyond the integers has no bits
        // the empty expression holds for every row; its negation for none
        {"()", kAll},
        {",;,", kAll},
        {"a = 1,", {1, 6}},
        {", a = 1", {1, 6}},
        {"!", {}},
        {"!()", {}},
        {"a = 1, !", {}},
        {"!!", kAll},
        {"!(!), a = 2", {2, 7}},
    });
}

TEST_F(TenRowTable, ErrorsNameTheFaultAndTheLastCharactersRead) {
    const std::string dir_path = dir.path;
    struct ErrorCase {
        std::string selector, errtext, last_read;
    };
    const std::vector<ErrorCase> cases = {
        {"a = 1, 2", "syntax error", "a = 1, 2"},  // a value list needs parentheses
        {"a = 1 b = 2", "syntax error", "a = 1 "},
        {"a = ", "syntax error", "a = "},
        {"a == 1", "syntax error", "a ="},
        {"a = 1:x", "syntax error", "a = 1:"},
        {"a = x:1", "syntax error", "a = x:"},
        {"a = %x", "syntax error", "a = %"},
        {"a = ()", "syntax error", "a = ("},
        {"(a = 1", "syntax error", "(a = 1"},
        {"a = 1)", "syntax error", "a = 1"},
        {"a = (1; 2)", "syntax error", "a = (1"},
        {"= 1", "syntax error", ""},
        {"a : 1", "syntax error", "a "},
        {"name = 'm31", "trailing quote not found", "name = 'm31"},
        {"name = \"m31'", "trailing quote not found", "name = \"m31'"},
        {"zz = 1", "column not found", "zz = 1"},
        {"6 = 1", "column not found", "6 = 1"},
        {"0 = 1", "column not found", "0 = 1"},
        {"ROW = 5", "column not found", "ROW = 5"},  // only "row" is the row number
        {"a = 1, zz = 1:2, x = 1", "column not found", "a = 1, zz = 1:2"},
        {"@", "bad file name", "@"},
        {"@(", "bad file name", "@"},
        {"@5", "bad file name", "@"},
        {"@" + dir_path + "/missing", "bad file name", last_read("@" + dir_path + "/missing")},
    };
    for (const ErrorCase& c : cases) {
        int code = 0;
        EXPECT_EQ(error(c.selector, &code), selector_error(c.errtext, c.last_read)) << c.selector;
        EXPECT_EQ(code, 1) << c.selector;
    }
    // The ring keeps the last 32 characters read.
    const std::string ring = "name = 'm31', a = 1, x = 1.5, flags = 5, zz = 3";
    EXPECT_EQ(error(ring), selector_error("column not found", ring.substr(ring.size() - 31)));
}

TEST_F(TenRowTable, LimitsAtTheirBoundaries) {
    // 120 tree nodes: row = (1, ..., k) makes 2k + 1 nodes and, folded, a single instruction.
    EXPECT_EQ(selected(tp, value_list("row", 59)), kAll);
    EXPECT_EQ(error(value_list("row", 60)), "Table row selection expression too complex");
    // 99 instructions: a = (1, ..., k) emits 2k + 1.
    EXPECT_EQ(selected(tp, value_list("a", 49)), (std::vector<int>{1, 2, 3, 5, 6, 7, 8, 10}));
    EXPECT_EQ(error(value_list("a", 50)), "Table row selection expression too complex");
    // 600 value slots: "name" takes 2, a string of n characters (n + 1) / 4 rounded up; 599 fit.
    const std::string big(1019, 'q');  // 255 slots
    const std::string fits = "name = ('" + big + "', '" + big + "', '" + std::string(347, 'q') + "')";
    EXPECT_EQ(selected(tp, fits), std::vector<int>{});
    const std::string full = "name = ('" + big + "', '" + big + "', '" + std::string(348, 'q') + "')";
    EXPECT_EQ(error(full), selector_error("expression too complex", std::string(31, 'q')));
    // Tokens hold at most 1023 characters.
    EXPECT_EQ(selected(tp, "name = " + std::string(1023, 'z')), std::vector<int>{});
    EXPECT_EQ(error("name = " + std::string(1024, 'z')),
              selector_error("expression too complex", std::string(31, 'z')));
    // 31 folded conditions on the row number; the 32nd overflows the set stack.
    std::string rows31 = "row = 2:9";
    for (int i = 1; i < 31; ++i) rows31 += ", row = 2:9";
    EXPECT_EQ(selected(tp, rows31), (std::vector<int>{2, 3, 4, 5, 6, 7, 8, 9}));
    EXPECT_EQ(error(rows31 + ", row = 1"), "trs_roweval: stack overflow");
    // The machine holds 7 pending values: 8 conditions nested to the right overflow on a row where
    // the first seven hold, 7 do not, and neither do 8 without parentheses.
    auto nested = [](int n) {
        std::string s = "a = 1";
        for (int i = 1; i < n; ++i) s += ", (a = 1";
        return s + std::string(n - 1, ')');
    };
    EXPECT_EQ(selected(tp, nested(7)), (std::vector<int>{1, 6}));
    EXPECT_EQ(error(nested(8)), "trscalc: stack overflow");
    EXPECT_EQ(selected(tp, "a = 1" + repeat(", a = 1", 7)), (std::vector<int>{1, 6}));
    // The parser stacks at most 64 states: a condition under 60 parentheses or negations fits, under
    // 61 it does not (the overflow comes when the value is shifted), and the error says so.
    EXPECT_EQ(selected(tp, repeat("(", 60) + "a = 1" + repeat(")", 60)), (std::vector<int>{1, 6}));
    EXPECT_EQ(error(repeat("(", 61) + "a = 1" + repeat(")", 61)),
              selector_error("expression nested too deep", last_read(repeat("(", 61) + "a = 1")));
    EXPECT_EQ(selected(tp, repeat("!", 60) + "a = 1"), (std::vector<int>{1, 6}));
    EXPECT_EQ(error(repeat("!", 61) + "a = 1"),
              selector_error("expression nested too deep", last_read(repeat("!", 61) + "a = 1")));
}

TEST_F(TenRowTable, IncludeFilesAreReadInPlace) {
    const std::string a = dir / "a.sel";
    write_file(a, "a = 1\n");
    EXPECT_EQ(selected(tp, "@" + a), (std::vector<int>{1, 6}));
    EXPECT_EQ(selected(tp, "@" + a + ", x = 100"), std::vector<int>{6});
    EXPECT_EQ(selected(tp, "x = 100, @'" + a + "'"), std::vector<int>{6});
    write_file(dir / "b.sel", "name = (\n'm31',\n'zeta')");
    EXPECT_EQ(selected(tp, "@" + (dir / "b.sel")), (std::vector<int>{1, 7, 8}));
    // Eight nested files are read, a ninth is too deep; a file that includes itself stops there.
    for (int level = 1; level <= 9; ++level) {
        const std::string next = level == 1 ? "a = 2" : "@" + (dir / ("n" + std::to_string(level - 1)));
        write_file(dir / ("n" + std::to_string(level)), next);
    }
    EXPECT_EQ(selected(tp, "@" + (dir / "n8")), (std::vector<int>{2, 7}));
    EXPECT_EQ(error("@" + (dir / "n9")), selector_error("files nested too deep", last_read("@" + (dir / "n1"))));
    write_file(dir / "self", "@" + (dir / "self"));
    EXPECT_NE(error("@" + (dir / "self")).find("files nested too deep. Last read: @"), std::string::npos);
    // Errors inside an included file show what was read from it.
    write_file(dir / "bad", "a = 1 1");
    EXPECT_EQ(error("x = 1, @" + (dir / "bad")), selector_error("syntax error", "a = 1 "));
}

TEST_F(TenRowTable, OnlyRegularFilesAreIncluded) {
    const std::string fifo = dir / "fifo";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    // Each refusal must come quickly: run it in a child that a watchdog kills after 10 seconds.
    for (const std::string& name : {std::string("/dev/zero"), fifo, std::string("STDIN"), dir.path}) {
        pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            std::string msg = error("@" + name);
            _exit(msg.find("bad file name") != std::string::npos ? 0 : 1);
        }
        int status = -1;
        for (int i = 0; i < 1000; ++i) {
            if (waitpid(pid, &status, WNOHANG) == pid) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        if (!WIFEXITED(status)) {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            ADD_FAILURE() << name << " was not refused in time";
            continue;
        }
        EXPECT_EQ(WEXITSTATUS(status), 0) << name;
    }
}

TEST(RowSelectorLanguage, AColumnNamedRowHidesTheRowNumber) {
    TempDir dir;
    const std::string path = dir / "r.txt";
    write_file(path, "#c row i\n#c id i\n7 1\n5 2\n3 3\n");
    TableDescriptor* tp = tbtopn(path, READ_ONLY, nullptr);
    EXPECT_EQ(selected(tp, "row = 5"), std::vector<int>{2});
    EXPECT_EQ(selected(tp, "row = 1:3"), std::vector<int>{3});
    tbtclo(tp);
}
