/*
 * Pins down how rdlines builds logical lines from a text file: blank and comment lines are
 * skipped, a trailing backslash joins the next line, and the result is cut at the caller's limit.
 * The normal cases go through logical_lines, which writes the content to a temporary file and
 * reads until rdlines returns nonzero. The overlong-line case runs in a forked child, because
 * there the call ends the process with status 1.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "mirnlib.h"
#include "test_support.h"

using testsupport::run_child;
using testsupport::TempDir;
using testsupport::write_file;

namespace {

std::vector<std::string> logical_lines(const std::string& content, int max = 511) {
    TempDir dir;
    write_file(dir / "f.txt", content);
    FILE* f = std::fopen((dir / "f.txt").c_str(), "r");
    std::vector<std::string> lines;
    // One byte more than max, since the limit counts characters without the closing NUL.
    std::vector<char> text(static_cast<size_t>(max) + 1);
    while (rdlines(f, text.data(), max) == 0) lines.emplace_back(text.data());
    std::fclose(f);
    return lines;
}

}  // namespace

TEST(Rdlines, LogicalLines) {
    using V = std::vector<std::string>;
    struct Case {
        const char* content;
        V want;
    } cases[] = {
        {"a b\n\n# comment\n  c d\n", {"a b", "  c d"}},
        {"first \\\n   second\nthird\n", {"first second", "third"}},
        {"one \\\n# stops here\ntwo\n", {"one ", "two"}},
        {"one \\\n\ntwo\n", {"one ", "two"}},
        {"a \\\n b \\\n c\n", {"a b c"}},
        {"# only\n   # comments\n\n", {}},
        {"", {}},
        {"last line without end", {"last line without end"}},
        {"tab\tinside\r\n", {"tab\tinside\r"}},
        {"  \t# indented comment\nx\n", {"x"}},
    };
    for (const Case& c : cases) EXPECT_EQ(logical_lines(c.content), c.want) << c.content;
}

TEST(Rdlines, LogicalLineIsCutAtMax) {
    // Joining gives "abcdef ghij"; 8 characters are kept and "hij" is dropped, not returned as
    // another line.
    EXPECT_EQ(logical_lines("abcdef \\\nghij\n", 8), std::vector<std::string>{"abcdef g"});
}

TEST(Rdlines, PhysicalLineOf511CharactersFits) {
    std::string line(511, 'x');
    EXPECT_EQ(logical_lines(line + "\nnext\n"), (std::vector<std::string>{line, "next"}));
    EXPECT_EQ(logical_lines(line), std::vector<std::string>{line});
}

TEST(Rdlines, OverlongPhysicalLineIsError21) {
    TempDir dir;
    // 46 + 500 = 546 characters, over the limit of 511. The message quotes the first 40, so it
    // stops before ABCDEF.
    std::string line = "0123456789012345678901234567890123456789ABCDEF" + std::string(500, 'y');
    write_file(dir / "long.txt", "short\n" + line + "\n");
    auto outcome = run_child([&] {
        FILE* f = std::fopen((dir / "long.txt").c_str(), "r");
        char text[512];
        while (rdlines(f, text, 511) == 0) std::printf("[%s]", text);
    });
    EXPECT_EQ(outcome.status, 1);
    EXPECT_EQ(outcome.out, "[short]");
    EXPECT_EQ(outcome.err, "String too long for internal buffer (0123456789012345678901234567890123456789 ...)\n");
}
