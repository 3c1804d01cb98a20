// The text reader's quick paths against its general ones: a data line stored by the plain-line
// reader holds what the line's cut and the word reader store (or the line is left to them), and a
// word converted at once holds the value the general number scanners give, bit for bit.
#include <cstdint>
#include <cstring>
#include <random>

#include "text_fixture.h"
#include "text_internal.h"

using namespace texttest;

namespace {

std::uint64_t bits(double v) {
    std::uint64_t u = 0;
    std::memcpy(&u, &v, sizeof u);
    return u;
}

// The general conversions, as the word storing used them for every word.
double general_double(std::string_view w) {
    std::size_t ip = 0;
    // A return of 0 from ctod means that no number was read, and v is then set to undefined again
    // whatever the scanner left in it. ip is not compared with the length of w, so characters
    // after a leading number do not make the word undefined.
    double v = vos::INDEFD;
    if (vos::ctod(w, ip, v) == 0) v = vos::INDEFD;
    return v;
}

int general_int(std::string_view w) {
    std::size_t ip = 0;
    int v = vos::INDEFI;
    if (vos::ctoi(w, ip, v) == 0) v = vos::INDEFI;
    return v;
}

// Each word goes through both conversions whatever it looks like, so "12.7" is also checked as an
// int and "2147483648" also as a double.
void expect_same_conversions(const std::string& w) {
    EXPECT_EQ(bits(tbl::text_word_double(w)), bits(general_double(w))) << "double of [" << w << "]";
    EXPECT_EQ(tbl::text_word_int(w), general_int(w)) << "int of [" << w << "]";
}

// A string of n characters drawn from `alphabet`.
std::string random_word(std::mt19937& gen, std::string_view alphabet, int n) {
    std::string w;
    // The standard fixes the output of mt19937 for a given seed, so a failing word comes up again
    // in the next run.
    for (int k = 0; k < n; ++k) w += alphabet[gen() % alphabet.size()];
    return w;
}

// Two tables with the same columns: one fed by the plain-line reader, one by the general path.
struct TablePair {
    // Declared before the tables, so the directory is made before them and destroyed after them.
    TempDir dir;
    Table plain, general;
    TablePair() {
        // Both tables must get the same columns, since row() is compared between them as text. A
        // negative type is a string width: -5 holds five characters.
        for (Table* t : {&plain, &general}) {
            t->prepare(dir.file(t == &plain ? "p.txt" : "g.txt"), tbl::TBL_SUBTYPE_EXPLICIT_TEXT);
            t->define("d", tbl::TY_DOUBLE);
            t->define("i", tbl::TY_INT);
            t->define("s", -5);
            t->define("t", -12);
            t->create();
        }
    }
    // Doubles go in as the number of their bit pattern, so no rounding to decimals can hide a
    // difference. The "|" after each cell keeps "ab" next to an empty cell apart from "a" next to
    // "b".
    std::string row(Table& t, int r) {
        std::string out;
        for (int c = 1; c <= t.tp->ncols; ++c) {
            tbl::ColumnDescriptor* cp = t.col(c);
            if (cp->datatype == tbl::TY_DOUBLE) out += std::to_string(bits(tbl::text_dcell(cp, r)));
            else if (cp->datatype == tbl::TY_INT) out += std::to_string(tbl::text_icell(cp, r));
            else out += std::string(tbl::text_sget(cp, r));
            out += "|";
        }
        return out;
    }
    // Reads line into row r of both tables and checks they agree; returns whether the plain
    // reader took the line.
    bool check(const std::string& line, int r) {
        std::vector<tbl::TextWord> words;
        const int rows_before = plain.tp->nrows;
        bool took = false;
        // If the reader throws, took keeps its false and the message ends up in plain_error, which
        // must be empty for every line, taken or not.
        const std::string plain_error = error_of([&] { took = tbl::text_read_plain_line(plain.tp, line, r, words); });
        EXPECT_EQ(plain_error, "") << "[" << line << "]";
        // text_cut_data shortens this view in place, and tbzmex then gets only what is left of the
        // line.
        std::string_view cut = line;
        const std::string general_error = error_of([&] {
            tbl::text_cut_data(cut);
            tbl::tbzmex(general.tp, cut, r, 7);
        });
        // A declined line must not have added a row. The general path's error is not looked at
        // here, since such a line may be wrong for it too, as with a quote that never closes.
        if (!took) {
            EXPECT_EQ(plain.tp->nrows, rows_before) << "left to the general path, yet stored: [" << line << "]";
            return false;
        }
        EXPECT_EQ(general_error, "") << "the plain reader took a line the general path refuses: [" << line << "]";
        EXPECT_EQ(row(plain, r), row(general, r)) << "[" << line << "]";
        return true;
    }
};

}  // namespace

TEST(TextPlainLine, NumberWordsConvertAsTheGeneralScanners) {
    const char* words[] = {"0",
                           "-0",
                           "7",
                           "-7",
                           "1.5",
                           "-1.5",
                           ".5",
                           "-.5",
                           "1.",
                           "-1.",
                           "1e5",
                           "1E-5",
                           "1.e5",
                           "1e+5",
                           "1e",
                           "1e+",
                           "1d5",
                           "1D-2",
                           "+1",
                           "+1.5",
                           "-",
                           ".",
                           "-.",
                           ".e5",
                           "12:30",
                           "12:30:15.5",
                           "-0:30",
                           "1e999",
                           "-1e999",
                           "1e-400",
                           "4.9e-324",
                           "2.2250738585072014e-308",
                           "1.7976931348623157e308",
                           "0x10",
                           "inf",
                           "-inf",
                           "nan",
                           "-nan",
                           "infinity",
                           "INDEF",
                           "INDEFX",
                           "INDE",
                           "12abc",
                           " 3",
                           "\t3",
                           "3 ",
                           "1,",
                           "1.5,",
                           "5\r",
                           "999999999",
                           "-999999999",
                           "1000000000",
                           "2147483647",
                           "-2147483647",
                           "-2147483648",
                           "2147483648",
                           "0000000001",
                           "00000000001",
                           "12.7",
                           "-12.7",
                           "",
                           "--1",
                           "1-",
                           "1e5e5",
                           "1..2"};
    for (const char* w : words) expect_same_conversions(w);
    // These sit around the limits of exact conversion: 15 and 16 digits, fractions such as 0.1
    // that have no exact binary form, and ties. 9007199254740993 is 2^53 + 1, halfway between two
    // doubles, and 4503599627370497.5 lies halfway between the doubles ending in 497 and 498.
    for (const char* w : {"123456789012345", "1234567890123456", "-999999999999999", ".000000000000001",
                          "0.0000000000000001", "99999999999999.9", "9007199254740993", "-0.0", "1234567.891", "0.1",
                          "0.3", "2.675", "1.005", "4503599627370497.5"})
        expect_same_conversions(w);
    // Far more digits than a double can hold, then a value of 400 digits that is beyond the range
    // of both double and int.
    expect_same_conversions("0." + std::string(800, '3') + "e-5");
    expect_same_conversions(std::string(400, '9'));
    std::mt19937 gen(42);
    // Lengths run from 1 to 14. Only 10 of the 21 characters are digits, so many words are
    // malformed or have a number only at their start.
    for (int k = 0; k < 200000; ++k) expect_same_conversions(random_word(gen, "0123456789.-+eEdD:I ,", 1 + k % 14));
    // Plain decimals of up to 20 characters, most of them numbers.
    for (int k = 0; k < 200000; ++k) {
        std::string w = random_word(gen, "0123456789", 1 + k % 19);
        // The point may land before the first digit or after the last: "7" becomes ".7" or "7.".
        // The minus is put in afterwards so that it stays in front.
        w.insert(gen() % (w.size() + 1), ".");
        if (k % 3 == 0) w.insert(0, "-");
        expect_same_conversions(w);
    }
}

TEST(TextPlainLine, LinesReadAsTheGeneralPathReadsThem) {
    TablePair t;
    struct Case {
        std::string line;
        bool plain;  // whether the plain reader takes it
    };
    // The lines marked false have a backslash in the data, a quote inside a word or one left open,
    // a fifth word for four columns, or a word of 1023 characters; 1022 is still taken. After a #
    // neither quotes nor backslashes matter.
    const Case cases[] = {
        {"1.5 7 abc \"two words\"\n", true},
        {"   1.5\t\t7   abc    xyz   \n", true},
        {"1.5 7 abc xyz", true},  // the last line of a file, without its newline
        {"1.5 7\n", true},  // fewer words than columns: the rest stay undefined
        {"INDEF INDEF INDEF INDEF\n", true},
        {"1.5 7 abcdefgh toolongforthecolumn\n", true},  // strings cut to the column
        {"1.5 7 # a comment with 'quotes' and \\ backslash\n", true},
        {"1.5 7#c\n", true},
        {"1.5 7 'a#b' \"it's\"\n", true},
        {"1.5 7 \"a\",'b'\n", true},
        {"1.5 7 \"\" ''\n", true},
        {", 7 , x\n", true},
        {"1.5, 7, a, b,\n", true},
        {"1d5 +3 12:30 x\n", true},
        {"1e999 99999999999 x y\n", true},
        {"xyz 12abc x y\n", true},
        {"1.5 7 a\\ b c\n", false},
        {"1.5 7 a\"b c\n", false},
        {"1.5 7 'open\n", false},
        {"1.5 7 a b c\n", false},
        {"1.5 7 a \"b\\\"c\"\n", false},
        {"1.5 7 a " + std::string(1023, 'x') + "\n", false},
        {"1.5 7 a '" + std::string(1023, 'x') + "'\n", false},
        {"1.5 7 a " + std::string(1022, 'x') + "\n", true},
    };
    int r = 0;
    for (const Case& c : cases) EXPECT_EQ(t.check(c.line, ++r), c.plain) << "[" << c.line << "]";
}

TEST(TextPlainLine, RandomLinesReadAsTheGeneralPathReadsThem) {
    TablePair t;
    std::mt19937 gen(7);
    const std::vector<std::string> pieces = {" ",   "  ",      "\t",  "1.5",   "-7", "12",       "INDEF", "x",
                                             "abc", "\"a b\"", "'q'", "\"#\"", ",",  "#",        "'",     "\"",
                                             "\\",  "\\t",     "1e3", "12:30", "\r", "\"it's\"", "1d2",   "+4"};
    int plain = 0;
    for (int r = 1; r <= 20000; ++r) {
        std::string line;
        const int n = 1 + static_cast<int>(gen() % 12);
        // Pieces are joined with nothing between them, so neighbours run together: "x" and "12"
        // make the word x12, and a lone quote swallows what follows up to the next one.
        for (int k = 0; k < n; ++k) line += pieces[gen() % pieces.size()];
        if (gen() % 4 != 0) line += "\n";
        plain += t.check(line, r);
    }
    // Both paths are exercised.
    EXPECT_GT(plain, 1000);
    // With 20000 lines the two bounds ask for more than 1000 lines on each side. A change to the
    // pieces that tilts the mix too far fails here instead of quietly testing one path.
    EXPECT_LT(plain, 19000);
}
