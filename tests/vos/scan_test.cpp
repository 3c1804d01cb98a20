/*
 * Tests the readers that take numbers, words and tokens from text, along with dictionary lookup,
 * character packing and an index sort. The readers share one convention: the caller owns a
 * position ip, each call starts there and moves it past what it took, and the result tells how
 * much was read or which kind of token it was. Repeated calls with the same text and ip therefore
 * walk along a line. Doubles are held bit for bit against strtod, through strtod_reference and
 * same_double, on chosen edge cases and on many random numbers.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>

#include "vos.h"

namespace {

// The count includes leading blanks, so "  -1.5" takes 2 + 4 = 6. Fields after a colon are
// sixtieths and then 3600ths, and the sign covers them all: "-0:30:00" is -0.5 although its first
// field is zero. The undefined word counts 5 characters, and a letter after it is left unread.
TEST(Scan, NumbersWithExponentsSexagesimalAndIndef) {
    struct Case {
        const char* text;
        int consumed;
        double value;
    } cases[] = {
        {"12", 2, 12},
        {"  -1.5", 6, -1.5},
        {"1.5d3", 5, 1500},
        {"2.5D-2", 6, 0.025},
        {"1e5", 3, 1e5},
        {"1E+2x", 4, 100},
        {".5", 2, 0.5},
        {"7.", 2, 7},
        {"12abc", 2, 12},
        {"3e", 1, 3},  // an exponent letter without digits is not part of the number
        {"4d", 1, 4},
        {"12:30", 5, 12.5},
        {"12:30:45.5", 10, 12 + 30 / 60.0 + 45.5 / 3600},
        {"-0:30:00", 8, -0.5},
        {"10:30.5", 7, 10 + 30.5 / 60},
        {"1:2:3:4", 5, 1 + 2 / 60.0 + 3 / 3600.0},
        {"1.5:30", 3, 1.5},  // fields only after a whole number
        {"INDEF", 5, vos::INDEFD},
        {"INDEFR", 5, vos::INDEFD},
        {"\tINDEF ", 6, vos::INDEFD},
    };
    for (const auto& c : cases) {
        std::size_t ip = 0;
        // A value that no case expects, so a call that stores nothing is noticed.
        double v = -999;
        EXPECT_EQ(vos::ctod(c.text, ip, v), c.consumed) << c.text;
        EXPECT_EQ(ip, static_cast<std::size_t>(c.consumed)) << c.text;
        // The tolerance is relative, because sums of sixtieths may round differently in the last
        // bits.
        EXPECT_NEAR(v, c.value, std::fabs(c.value) * 1e-12) << c.text;
    }
    // When nothing can be read, both the position and the caller's value must stay as they were,
    // so a caller can try another reader at the same place.
    for (const char* none : {"", "   ", "abc", "+", "-.", ".", "e5", "indef", "+x"}) {
        std::size_t ip = 0;
        double v = -999;
        EXPECT_EQ(vos::ctod(none, ip, v), 0) << none;
        EXPECT_EQ(ip, 0u) << none;
        EXPECT_EQ(v, -999) << none;
    }
    // Scanning goes on from where the last number ended.
    std::size_t ip = 0;
    double a = 0, b = 0;
    vos::ctod("1.5 2d1", ip, a);
    // The second call starts at ip = 3, skips the blank and reads 2d1 as 20.
    vos::ctod("1.5 2d1", ip, b);
    EXPECT_EQ(a, 1.5);
    EXPECT_EQ(b, 20);
}

// The value strtod gives for the decimal text with d/D read as e; the undefined double when that
// is not finite (an overflow).
double strtod_reference(std::string text) {
    for (char& c : text)
        if (c == 'd' || c == 'D') c = 'e';
    // Overflow makes strtod return an infinity, which becomes the undefined double. Underflow
    // gives zero or a denormal; both are finite and pass through.
    const double v = std::strtod(text.c_str(), nullptr);
    return std::isfinite(v) ? v : vos::INDEFD;
}

// Compares the bits because == calls 0 and -0 equal, and the sign of a zero must survive reading.
bool same_double(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

TEST(Scan, NumbersAreTheDoublesStrtodGives) {
    // text, characters taken; the value is strtod's on those characters (bit for bit).
    struct Case {
        std::string text;
        int consumed;
    } cases[] = {
        {"1.25", 4},
        {"-0", 2},
        {"+0", 2},
        {"-0.0e5", 6},
        {"+.5", 3},
        {"-.5", 3},
        {"1.e5", 4},
        {"1.", 2},
        {"1d5", 3},
        {"1D-3", 4},
        {"2.5d+2", 6},
        {"1e", 1},
        {"1e+", 1},
        {"1d", 1},
        {"0x10", 1},
        {"0X1p3", 1},
        {"1e5e3", 3},
        {"007", 3},
        {"123456789012345678901234567890", 30},
        {"0.1000000000000000055511151231257827021181583404541015625", 57},
        {"9007199254740993", 16},  // halfway between two doubles: ties to even
        {"1.7976931348623157e308", 22},
        {"1.7976931348623159e308", 22},  // the largest; past it
        {"1e400", 5},
        {"-1e400", 6},
        {"1e-400", 6},
        {"-1e-400", 7},  // overflow, underflow
        {"4.9e-324", 8},
        {"2.4703282292062327e-324", 23},
        {"2.4703282292062328e-324", 23},
        {"2.2250738585072011e-308", 23},
        {"1e-310", 6},  // denormals
        {std::string(300, '9'), 300},
        {"0." + std::string(200, '0') + "1e5", 205},  // long digit strings
        {"1" + std::string(400, '0'), 401},  // overflow without an exponent
    };
    for (const auto& c : cases) {
        std::size_t ip = 0;
        double v = -999;
        EXPECT_EQ(vos::ctod(c.text, ip, v), c.consumed) << c.text;
        // strtod sees only the characters ctod took. Given all of "0x10" it would read hexadecimal
        // 16, while ctod stops after the "0".
        EXPECT_TRUE(same_double(v, strtod_reference(c.text.substr(0, c.consumed))))
            << c.text << ": " << v << " against " << strtod_reference(c.text.substr(0, c.consumed));
    }
    // Words that are no decimal number convert nothing, whatever strtod would make of them.
    for (const char* none : {"inf", "nan", "-inf", "infinity", "NaN", "x10", "e5", "+e5", "d5", ".e5"}) {
        std::size_t ip = 0;
        double v = -999;
        EXPECT_EQ(vos::ctod(none, ip, v), 0) << none;
        EXPECT_EQ(v, -999) << none;
    }
    for (const char* indef : {"INDEF", "INDEFD", "INDEFI"}) {
        std::size_t ip = 0;
        double v = 0;
        EXPECT_EQ(vos::ctod(indef, ip, v), 5) << indef;
        EXPECT_EQ(v, vos::INDEFD) << indef;
    }
    // Many numbers printed every way they are written in tables, each read back as strtod reads it.
    std::mt19937_64 random(19);
    // Each form takes its precision from an argument, so one call below serves all four.
    const char* forms[] = {"%.*g", "%.*e", "%.*E", "%.*f"};
    for (int k = 0; k < 200000; ++k) {
        double x;
        do {
            // Random bits spread the values over the whole range of exponents, which evenly drawn
            // numbers would not. Infinities and NaNs turn up among them and are drawn again.
            std::uint64_t bits = random();
            std::memcpy(&x, &bits, sizeof x);
        } while (!std::isfinite(x));
        const int form = static_cast<int>(random() % 4);
        // In fixed form a large double can run to 309 digits before the point, so those past 1e40
        // are passed over. Such a round checks nothing.
        if (form == 3 && std::fabs(x) > 1e40) continue;
        char text[512];
        // Precisions run from 0 to 24, on both sides of the 17 significant digits that are enough
        // to identify a double.
        std::snprintf(text, sizeof text, forms[form], static_cast<int>(random() % 25), x);
        std::string word = text;
        if (random() % 4 == 0)
            for (char& c : word)
                if (c == 'e' || c == 'E') c = random() % 2 ? 'd' : 'D';
        // A plus goes only before a word without a minus, since "+-1" is not a number.
        if (word[0] != '-' && random() % 8 == 0) word = "+" + word;
        std::size_t ip = 0;
        double v = -999;
        ASSERT_EQ(vos::ctod(word, ip, v), static_cast<int>(word.size())) << word;
        // The reference is the printed word, not x, because a short precision changes the value.
        // The largest double printed with "%.0e" is 2e+308, which overflows, and both sides must
        // then give the undefined double.
        ASSERT_TRUE(same_double(v, strtod_reference(word))) << word;
    }
}

// Reading stops at the decimal point, so "1.9" gives 1. A number too large for an int has all its
// digits taken but gives INDEFI.
TEST(Scan, Integers) {
    struct Case {
        const char* text;
        int consumed;
        int value;
    } cases[] = {
        {"42", 2, 42}, {" -7x", 3, -7},           {"+3", 2, 3},
        {"1.9", 1, 1}, {"INDEF", 5, vos::INDEFI}, {"99999999999", 11, vos::INDEFI},
    };
    for (const auto& c : cases) {
        std::size_t ip = 0;
        int v = -1;
        EXPECT_EQ(vos::ctoi(c.text, ip, v), c.consumed) << c.text;
        EXPECT_EQ(v, c.value) << c.text;
    }
    std::size_t ip = 0;
    int v = 5;
    EXPECT_EQ(vos::ctoi("x1", ip, v), 0);
    EXPECT_EQ(v, 5);
    long long l = 0;
    ip = 0;
    // The value is above 2147483647, the largest 32-bit int, so it shows that ctol keeps the wider
    // range.
    EXPECT_EQ(vos::ctol("12345678901", ip, l), 11);
    EXPECT_EQ(l, 12345678901LL);
}

// Unlike the number readers, the count leaves out the blanks before a word but includes its quotes
// and escapes: 'a b' counts 5 for a word of three characters. An octal escape gives one character,
// so \101 becomes A.
TEST(Scan, WordReader) {
    struct Case {
        const char* line;
        std::vector<std::pair<int, std::string>> words;  // count, word
    } cases[] = {
        {"1.5 'a b' 7", {{3, "1.5"}, {5, "a b"}, {1, "7"}}},
        {"  \"x y\"\tz\n", {{5, "x y"}, {1, "z"}}},
        {R"("say \"hi\"" 'it\'s')", {{12, "say \"hi\""}, {7, "it's"}}},
        {R"(a\\b c\td \101)", {{4, "a\\b"}, {4, "c\td"}, {4, "A"}}},
        {R"(a\ b x\#y)", {{4, "a b"}, {4, "x#y"}}},
        {R"(C:\data\xyz)", {{11, "C:\\data\\xyz"}}},  // unknown escapes keep their backslash
        {"\"\" ''", {{2, ""}, {2, ""}}},
        {"'open quote", {{11, "open quote"}}},
        {"\"to line end\nnext", {{12, "to line end"}}},
        {"   ", {}},
    };
    for (const auto& c : cases) {
        std::size_t ip = 0;
        std::string word;
        for (const auto& [count, expect] : c.words) {
            EXPECT_EQ(vos::ctowrd(c.line, ip, word), count) << c.line;
            EXPECT_EQ(word, expect) << c.line;
        }
        // A count of 0 marks the end, while an empty quoted word counts 2, so the two can be told
        // apart although both leave word empty. A newline also ends the reading: "next" in the
        // table is not reached.
        EXPECT_EQ(vos::ctowrd(c.line, ip, word), 0) << c.line;
        EXPECT_EQ(word, "");
    }
    std::size_t ip = 0;
    std::string word;
    EXPECT_EQ(vos::ctowrd("abcdef g", ip, word, 3), 6);  // cut to maxch, the whole word consumed
    EXPECT_EQ(word, "abc");
    EXPECT_EQ(ip, 6u);
}

// A sign right after = joins it, so "extver=-1" gives "=-" and then an unsigned "1". A number ends
// where its form ends: "1e5e" splits into 1e5 and e, and "2abc" into 2 and abc.
TEST(Scan, TokenReader) {
    std::string expr = "sci,2 extver=-1 \"quoted x\" 'c' \\n =+ overwrite+ (x) 1e5e 2abc _a ~ \x01\n";
    std::vector<std::pair<vos::TokenKind, std::string>> expect = {
        {vos::TOK_IDENTIFIER, "sci"},
        {vos::TOK_PUNCTUATION, ","},
        {vos::TOK_NUMBER, "2"},
        {vos::TOK_IDENTIFIER, "extver"},
        {vos::TOK_OPERATOR, "=-"},
        {vos::TOK_NUMBER, "1"},
        {vos::TOK_STRING, "quoted x"},
        {vos::TOK_CHARCON, "'c'"},
        {vos::TOK_CHARCON, "\\n"},
        {vos::TOK_OPERATOR, "=+"},
        {vos::TOK_IDENTIFIER, "overwrite"},
        {vos::TOK_OPERATOR, "+"},
        {vos::TOK_PUNCTUATION, "("},
        {vos::TOK_IDENTIFIER, "x"},
        {vos::TOK_PUNCTUATION, ")"},
        {vos::TOK_NUMBER, "1e5"},
        {vos::TOK_IDENTIFIER, "e"},
        {vos::TOK_NUMBER, "2"},
        {vos::TOK_IDENTIFIER, "abc"},
        {vos::TOK_OPERATOR, "_"},
        {vos::TOK_IDENTIFIER, "a"},
        {vos::TOK_OPERATOR, "~"},
        {vos::TOK_UNKNOWN, "\x01"},
        {vos::TOK_NEWLINE, "\n"},
        {vos::TOK_EOS, ""},
    };
    std::size_t ip = 0;
    std::string tok;
    for (const auto& [kind, text] : expect) {
        EXPECT_EQ(vos::ctotok(expr, ip, tok), kind) << text;
        EXPECT_EQ(tok, text);
    }
    ip = 0;
    // With no operator before it, the sign belongs to the number.
    EXPECT_EQ(vos::ctotok("-5 +.5 .5", ip, tok), vos::TOK_NUMBER);
    EXPECT_EQ(tok, "-5");
    EXPECT_EQ(vos::ctotok("-5 +.5 .5", ip, tok), vos::TOK_NUMBER);
    EXPECT_EQ(tok, "+.5");
    EXPECT_EQ(vos::ctotok("-5 +.5 .5", ip, tok), vos::TOK_NUMBER);
    EXPECT_EQ(tok, ".5");
}

// The first character of a dictionary is its separator, so ",a,b,c" works like a list with bars.
// Entries count from 1, and a separator at the end adds none. Blanks around the word are ignored.
TEST(Scan, DictionaryLookupByUniqueAbbreviation) {
    const char* ext = "|extension|extname|extver|overwrite";
    struct Case {
        const char* word;
        const char* dict;
        int index;
        const char* full;
    } cases[] = {
        {"extension", ext, 1, "extension"},
        {"extn", ext, 2, "extname"},
        {"extv", ext, 3, "extver"},
        {"o", ext, 4, "overwrite"},
        {"ext", ext, 0, ""},  // ambiguous
        {"e", ext, 0, ""},
        {"extensions", ext, 0, ""},
        {"EXTVER", ext, 0, ""},  // case counts
        {"", ext, 0, ""},
        {" r ", "|row|column|", 1, "row"},
        {"col", "|row|column|", 2, "column"},
        {"in", "|in|index|", 1, "in"},  // an exact entry wins over a longer one
        {"ind", "|in|index|", 2, "index"},
        {"-", "|+|yes|true|-|no|false", 4, "-"},
        {"y", "|+|yes|true|-|no|false", 2, "yes"},
        {"b", ",a,b,c", 2, "b"},
    };
    for (const auto& c : cases) {
        // Starts with text in it to show that a failed lookup empties the result instead of
        // leaving the old word.
        std::string full = "junk";
        EXPECT_EQ(vos::strdic(c.word, full, c.dict), c.index) << c.word << " in " << c.dict;
        EXPECT_EQ(full, c.full) << c.word;
    }
}

// Room is counted in units of two characters, so 3 fills the six bytes of buf. Short text is
// padded with nulls.
TEST(Chars, PackAndUnpack) {
    char buf[6];
    vos::pack_chars("abc", buf, 3);
    EXPECT_EQ(std::string(buf, 6), std::string("abc\0\0\0", 6));
    EXPECT_EQ(vos::unpack_chars(buf, 3), "abc");
    vos::pack_chars("abcdefgh", buf, 3);  // cut to the room
    EXPECT_EQ(std::string(buf, 6), "abcdef");
    // The cut text leaves no room for a null, so unpacking has to stop at the given size as well
    // as at a null.
    EXPECT_EQ(vos::unpack_chars(buf, 3), "abcdef");
    EXPECT_EQ(vos::unpack_chars(buf, 1), "ab");
}

TEST(Sort, ThreeWayComparisonKeepsEqualEntriesInOrder) {
    std::vector<int> keys = {5, 1, 4, 1, 5, 9, 2, 6};
    std::vector<int> idx = {0, 1, 2, 3, 4, 5, 6, 7};
    // Only the indices move; keys stays in place. The two 1s at 1 and 3 and the two 5s at 0 and 4
    // must keep that order.
    vos::qsort_indices(idx, [&](int a, int b) { return keys[a] - keys[b]; });
    EXPECT_EQ(idx, (std::vector<int>{1, 3, 6, 2, 0, 4, 7, 5}));
    // A comparison that is not consistent still leaves a permutation.
    vos::qsort_indices(idx, [](int, int) { return 1; });
    // Sorting the indices gives 0 to 7 again only if none was lost or repeated.
    std::sort(idx.begin(), idx.end());
    EXPECT_EQ(idx, (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7}));
}

}  // namespace
