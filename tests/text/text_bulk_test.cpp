// Large text tables: files far bigger than the reader's buffer, with lines of every length falling
// across its refills (continuations, comments, quotes, escapes, tabs, no final newline), lines too
// long for any buffer, and the writer's number formatting checked against snprintf.
#include <cstdio>
#include <random>

#include "text_fixture.h"
#include "text_internal.h"

using namespace texttest;

namespace {

// Row r of the bulk table: an int, a string and a double, written in one of several line shapes.
struct BulkRow {
    int n;
    std::string s;
    double x;
};

BulkRow bulk_row(int r) { return {r, "w " + std::to_string(r % 977), r * 0.5 + 0.25}; }

// Every 13th row has both numbers undefined.
bool bulk_undefined(int r) { return r % 13 == 0; }

std::string bulk_line(int r, std::mt19937& random) {
    const BulkRow b = bulk_row(r);
    const std::string pad(random() % 40, random() % 2 ? ' ' : '\t');
    char x[64];
    std::snprintf(x, sizeof x, random() % 2 ? "%.2f" : "%.6e", b.x);
    if (bulk_undefined(r)) return "INDEF " + pad + "'" + b.s + "' INDEF" + pad + "\n";
    std::string quoted = "'" + b.s + "'";
    switch (random() % 6) {
    case 0: return std::to_string(b.n) + " " + pad + quoted + " " + x + "\n";
    case 1: return pad + std::to_string(b.n) + " \"" + b.s + "\"\t" + x + pad + "\n";
    case 2: return std::to_string(b.n) + " \\\n" + quoted + " \\\n" + x + "\n";  // continued
    case 3: return std::to_string(b.n) + " w\\ " + std::to_string(r % 977) + " " + x + " # note\n";  // escape
    case 4: return "# comment " + pad + "\n" + std::to_string(b.n) + " " + quoted + " " + x + "\n";
    default: {
        std::string d = x;
        for (char& c : d)
            if (c == 'e') c = 'd';
        return std::to_string(b.n) + "," + pad + " " + quoted + "," + d + "\n";  // commas, d exponent
    }
    }
}

void expect_bulk(const std::string& path, int rows) {
    Table t;
    t.open(path);
    ASSERT_EQ(t.tp->ncols, 3);
    ASSERT_EQ(t.tp->nrows, rows);
    for (int r = 1; r <= rows; ++r) {
        const BulkRow b = bulk_row(r);
        int n = 0;
        double x = 0;
        std::string s;
        tbl::tbzgti(t.tp, t.col(1), r, n);
        tbl::tbzgtt(t.tp, t.col(2), r, s, 100);
        tbl::tbzgtd(t.tp, t.col(3), r, x);
        ASSERT_EQ(n, bulk_undefined(r) ? vos::INDEFI : b.n) << "row " << r;
        ASSERT_EQ(s, b.s) << "row " << r;
        ASSERT_DOUBLE_EQ(x, bulk_undefined(r) ? vos::INDEFD : b.x) << "row " << r;
    }
}

}  // namespace

TEST(TextBulk, LinesAcrossTheReadBufferReadAsOnTheirOwn) {
    TempDir dir;
    std::mt19937 random(7);
    const int rows = 60000;  // a few MB: the buffer is refilled many times, mid-line
    std::string text = "#c n i\n#k K = 1\n#c s ch*20\n#c x d\n";
    for (int r = 1; r <= rows; ++r) text += bulk_line(r, random);
    write_file(dir.file("a.txt"), text);
    expect_bulk(dir.file("a.txt"), rows);

    // The same without the final newline, and with a last line continued to the end of the file.
    ASSERT_EQ(text.back(), '\n');
    text.pop_back();
    write_file(dir.file("b.txt"), text);
    expect_bulk(dir.file("b.txt"), rows);
    write_file(dir.file("c.txt"), text + " \\\n");
    expect_bulk(dir.file("c.txt"), rows);
}

TEST(TextBulk, LineLengthLimitsWhereverTheLineFalls) {
    TempDir dir;
    // Lines of the longest length that fits (5118 characters and the newline) at every offset
    // against the buffer's refills: each reads back whole.
    const std::string longest = std::string(5117, ' ') + "y\n";
    std::string text = "#c a ch*1\n";
    int rows = 0;
    for (std::size_t k = 0; text.size() < (std::size_t{3} << 20); ++k) {
        text += std::string(k % 61, ' ') + "x\n" + longest;
        rows += 2;
    }
    write_file(dir.file("fit.txt"), text);
    {
        Table t;
        t.open(dir.file("fit.txt"));
        ASSERT_EQ(t.tp->nrows, rows);
        EXPECT_EQ(t.cell(1, rows), "y");
        EXPECT_EQ(t.cell(1, rows - 1), "x");
    }
    // One character more, deep in the file, or a line longer than any buffer: refused.
    for (const std::size_t length : {std::size_t{5119}, std::size_t{300000}, std::size_t{3} << 20}) {
        write_file(dir.file("long.txt"), text + std::string(length, 'z') + "\n1\n");
        EXPECT_EQ(error_of([&] {
                      Table t;
                      t.open(dir.file("long.txt"));
                  }),
                  "1: Unknown table type, or line too long for text file.")
            << length;
    }
    // A continuation that makes the logical line too long is refused as well.
    write_file(dir.file("cont.txt"), "#c a ch*1\n" + std::string(3000, ' ') + "\\\n" + std::string(3000, ' ') + "x\n");
    EXPECT_EQ(error_of([&] {
                  Table t;
                  t.open(dir.file("cont.txt"));
              }),
              "1: Unknown table type, or line too long for text file.");
}

TEST(TextBulk, WordsWithAndWithoutEscapesAndTheirWidthLimit) {
    TempDir dir;
    const std::string long_plain(1022, 'p');
    write_file(dir.file("w.txt"), "#c a ch*1022\n#c b ch*20\n" + long_plain + " \"q\\\"x\"\n" + "\"" + long_plain +
                                      "\" a\\tb\n" + "'it''s'\n");
    Table t;
    t.open(dir.file("w.txt"));
    ASSERT_EQ(t.tp->nrows, 3);
    EXPECT_EQ(t.cell(1, 1), long_plain);
    EXPECT_EQ(t.cell(2, 1), "q\"x");
    EXPECT_EQ(t.cell(1, 2), long_plain);
    EXPECT_EQ(t.cell(2, 2), "a\tb");
    EXPECT_EQ(t.cell(1, 3), "it");  // the second quoted word belongs to the next column
    EXPECT_EQ(t.cell(2, 3), "s");
    // The word reader cuts words at its limit however they are written, consuming them whole.
    for (const std::string& word : {std::string(1100, 'a'), std::string(1100, 'a') + "\\t",
                                    "'" + std::string(1100, 'a') + "'", "'" + std::string(1100, 'a') + "\\''"}) {
        std::size_t ip = 0;
        std::string_view view;
        std::string scratch;
        bool quoted = false;
        EXPECT_EQ(tbl::text_next_word(word, ip, view, scratch, quoted, 1023), static_cast<int>(word.size()));
        EXPECT_EQ(view, std::string(1023, 'a'));
    }
}

TEST(TextBulk, NumbersAreWrittenAsSnprintfWritesThem) {
    const std::vector<std::string> formats = {"%15.7g", "%10.3f", "%-12.4e", "%E",    "%G",   "%25.16g", "%.0g",
                                              "%.0e",   "%.0f",   "%8.f",    "%g",    "%f",   "%.17g",   "%30.20e",
                                              "%-9.2G", "%1.1f",  "%12.5E",  "%.40f", "%0.3f"};
    std::vector<double> values = {0.0,
                                  -0.0,
                                  1.0,
                                  -1.0,
                                  0.5,
                                  2.5,
                                  1.25e-3,
                                  123456789.0,
                                  1e15,
                                  1e16,
                                  1e17,
                                  9.9999995e-5,
                                  0.1,
                                  1.0 / 3,
                                  1e-320,
                                  5e-324,
                                  1.7976931348623157e308,
                                  -2.2250738585072014e-308,
                                  999999.5,
                                  9.5,
                                  0.05,
                                  1e21,
                                  12345.678901234};
    std::mt19937_64 random(3);
    for (int k = 0; k < 3000; ++k) {
        double v;
        do {
            const std::uint64_t bits = random();
            std::memcpy(&v, &bits, sizeof v);
        } while (!std::isfinite(v));
        values.push_back(v);
    }
    // Each number is appended to a string that already holds text: the text before it stays.
    auto printed_double = [](const std::string& fmt, double v) {
        std::string out = "<";
        tbl::text_print_double(out, fmt, v);
        return out.substr(0, 1) == "<" ? out.substr(1) : "text before the number lost";
    };
    auto printed_int = [](const std::string& fmt, int v) {
        std::string out = "<";
        tbl::text_print_int(out, fmt, v);
        return out.substr(0, 1) == "<" ? out.substr(1) : "text before the number lost";
    };
    for (const auto& fmt : formats) {
        for (double v : values) {
            char expect[256];  // numbers are printed into 255 characters
            std::snprintf(expect, sizeof expect, fmt.c_str(), v);
            ASSERT_EQ(printed_double(fmt, v), expect) << fmt << " " << v;
        }
    }
    for (const char* fmt : {"%8d", "%-6d", "%d", "%1i", "%11d", "%08d", "%+d", "%.3d", "%x"}) {
        for (int v : {0, 1, -1, 42, -123456, 2147483647, -2147483646, 99999999}) {
            char expect[64];
            std::snprintf(expect, sizeof expect, fmt, v);
            ASSERT_EQ(printed_int(fmt, v), expect) << fmt << " " << v;
        }
    }
    // Undefined and non-finite values take the ordinary path: INDEF in the field, inf and nan as printf.
    EXPECT_EQ(printed_double("%10.3f", vos::INDEFD), "     INDEF");
    EXPECT_EQ(printed_double("%-8.2g", std::numeric_limits<double>::infinity()), "inf     ");
}
