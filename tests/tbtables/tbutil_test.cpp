/*
 * Checks the small helpers that convert formats, type words, text lines and binary values for
 * tables. Most tests walk a table of inputs and expected results and name the failing input in the
 * message. The last two instead build a bare descriptor on the stack and look at the comment text
 * or row template that the helpers leave in it.
 */
#include "tb_test_util.h"

#include <cstring>

using tbtest::expect_error;

// Letters are lowered and mapped to their print form, with D becoming e and text left-justified.
// I5.3 keeps only the width and turns the precision into zero padding, Q5 ends up with no
// conversion letter, and a format that already starts with % passes through unchanged.
TEST(Utilities, PrintFormatsFromFortranFormats) {
    struct Case {
        const char* in;
        const char* out;
    } cases[] = {
        {"F10.4", "%10.4f"}, {"E15.7", "%15.7e"}, {"D25.16", "%25.16e"}, {"I5", "%5d"}, {"I5.3", "%05d"},
        {"A20", "%-20s"},    {"L3", "%-3b"},      {"Z8", "%8x"},         {"Q5", "%5"},  {"G12.5", "%12.5g"},
        {"a-20", "%-20s"},   {"H12.2", "%12.2h"}, {"%7.2f", "%7.2f"},    {"", ""},      {"O8", "%8o"},
    };
    for (auto c : cases) {
        std::string f;
        tbl::tbbftp(c.in, f);
        EXPECT_EQ(f, c.out) << c.in;
    }
}

// The default depends on the data type and is used when the format is empty or does not start with
// %, so F8.2 is replaced but %8.2f is kept. Text width comes from a negative type (-20 gives 20)
// or, for type 2, from the length at two characters per unit (6 gives 12).
TEST(Utilities, DefaultPrintFormats) {
    struct Case {
        const char* in;
        int type, length;
        const char* out;
    } cases[] = {
        {"", 1, 2, "%6b"},    {"", 3, 1, "%11d"},        {"", 4, 2, "%11d"},
        {"", 6, 2, "%15.7g"}, {"", 7, 4, "%25.16g"},     {"", -20, 10, "%-20s"},
        {"", 2, 6, "%-12s"},  {"F8.2", 7, 4, "%25.16g"}, {"%8.2f", 7, 4, "%8.2f"},
    };
    for (auto c : cases) {
        std::string f;
        tbl::tbbadf(c.in, c.type, c.length, f, 79);
        EXPECT_EQ(f, c.out) << c.in << " " << c.type;
    }
}

TEST(Utilities, TypeWords) {
    struct Case {
        const char* word;
        int type;
    } cases[] = {
        {"ch*12", -12}, {"CHAR*12", -12}, {"c*12", -12}, {"double", 7}, {"d", 7},     {"bool", 1},
        {"boolean", 1}, {"b", 1},         {"int", 4},    {"real", 6},   {"short", 3},
    };
    for (auto c : cases) {
        int t = 0;
        tbl::tbbtyp(c.word, t);
        EXPECT_EQ(t, c.type) << c.word;
    }
    // A text type needs both the star and a positive length. The output must stay untouched on
    // failure, which the preset 99 reveals.
    for (const char* bad : {"ch*0", "c12", "x", "", "ch*", "char*-3"}) {
        int t = 99;
        expect_error([&] { tbl::tbbtyp(bad, t); }, 42, "tbbtyp:  bad data type", bad);
        EXPECT_EQ(t, 99);
    }
}

// The count n includes quotes but not leading blanks, so the quoted a b gives 5 and the indented
// abc gives 3. Trailing blanks inside quotes are dropped from the word yet still count in the
// width. Something that only begins like a number, such as 1.2.3 or 1e5e2, is text.
TEST(Utilities, WordsOfTextLines) {
    struct Case {
        const char* line;
        const char* word;
        int n, type, width, prec;
        char fmt;
    } cases[] = {
        {"12", "12", 2, 4, 3, 2, 'd'},       {"-1.5", "-1.5", 4, 7, 4, 2, 'g'},
        {"1.5e3", "1.5e3", 5, 7, 8, 2, 'g'}, {"12:30:45.5", "12:30:45.5", 10, 7, 11, 1, 'h'},
        {"10:30", "10:30", 5, 7, 8, 1, 'm'}, {"INDEFI", "INDEFI", 6, 4, 6, 6, 'd'},
        {"INDEF", "INDEF", 5, 7, 5, 5, 'g'}, {"INDEFR", "INDEFR", 6, 7, 5, 5, 'g'},
        {"\"a b\"", "a b", 5, 2, 3, 5, 's'}, {"'x y  '", "x y", 7, 2, 5, 7, 's'},
        {"1.2.3", "1.2.3", 5, 2, 5, 5, 's'}, {"1e5e2", "1e5e2", 5, 2, 5, 5, 's'},
        {"+x", "+x", 2, 2, 2, 2, 's'},       {"  abc def", "abc", 3, 2, 3, 3, 's'},
    };
    for (auto c : cases) {
        std::size_t ip = 0;
        std::string word;
        int width = -1, prec = -1, type = -1;
        char fmt = '?';
        int n = tbl::tbbwrd(c.line, ip, word, 1023, width, prec, type, fmt);
        EXPECT_EQ(n, c.n) << c.line;
        EXPECT_EQ(word, c.word) << c.line;
        EXPECT_EQ(type, c.type) << c.line;
        EXPECT_EQ(width, c.width) << c.line;
        // Precision is compared for numeric words only; the prec entries of text rows are not
        // checked.
        if (c.type != 2) { EXPECT_EQ(prec, c.prec) << c.line; }
        EXPECT_EQ(fmt, c.fmt) << c.line;
    }
    std::size_t ip = 0;
    std::string word;
    int w, p, t;
    char f;
    EXPECT_EQ(tbl::tbbwrd("   \n", ip, word, 1023, w, p, t, f), 0);
    // Consecutive words advance the position.
    ip = 0;
    // The first call moves ip past "one", so the second picks up the integer.
    tbl::tbbwrd("one 2 three", ip, word, 1023, w, p, t, f);
    tbl::tbbwrd("one 2 three", ip, word, 1023, w, p, t, f);
    EXPECT_EQ(word, "2");
    EXPECT_EQ(t, 4);
}

TEST(Utilities, CommentLines) {
    tbl::TableDescriptor td;
    tbl::tbbcmt(&td, "");
    EXPECT_EQ(td.comments, nullptr);
    tbl::tbbcmt(&td, "# already a comment\n");
    tbl::tbbcmt(&td, "x");
    tbl::tbbcmt(&td, "  \tindented");
    ASSERT_NE(td.comments, nullptr);
    EXPECT_EQ(*td.comments, "# already a comment\n# x\n#   \tindented\n");
    // Growing past the first capacity keeps every line.
    std::string longline(3000, 'y');
    tbl::tbbcmt(&td, longline);
    // The tail is 3003 long: two characters of prefix, 3000 of text and the added newline.
    EXPECT_EQ(td.comments->substr(td.comments->size() - 3003), "# " + longline + "\n");
    EXPECT_GE(td.comment_capacity, static_cast<int>(td.comments->size()));
    delete td.comments;
}

TEST(Utilities, UndefinedRowTemplateIsBigEndian) {
    tbl::TableDescriptor td;
    td.rowlen = 20;
    // Filling the template with ones first shows which units tbbnll writes: the type 2 column must
    // change only its first unit, while the -5 column is zeroed over its whole length.
    td.row_template.assign(20, 0xFFFF);
    struct Col {
        int type, offset, length;
        const char* bytes;
    } cols[] = {
        {1, 0, 2, "\x00\x00\x00\x00"},
        {3, 2, 2, "\x80\x01\x80\x01"},
        {4, 4, 2, "\x80\x00\x00\x01"},
        {6, 6, 2, "\x7e\xf0\xbd\xc2"},
        {7, 8, 4, "\x47\xde\x17\xb8\x43\x57\x69\x1b"},
        {-5, 12, 3, "\x00\x00\x00\x00\x00\x00"},
        {2, 15, 2, "\x00\x00\xff\xff"},
    };
    for (auto c : cols) {
        tbl::ColumnDescriptor cd;
        cd.datatype = c.type;
        cd.offset = c.offset;
        cd.length = c.length;
        tbl::tbbnll(&td, &cd);
        const char* got = reinterpret_cast<const char*>(td.row_template.data() + c.offset);
        // Offsets and lengths count 16-bit units, hence twice the length in bytes.
        EXPECT_EQ(std::memcmp(got, c.bytes, 2 * c.length), 0) << c.type;
    }
    // Byte copies of single values are big-endian too.
    std::uint16_t buf[4];
    tbl::tbbeqi(-2147483647, buf);
    EXPECT_EQ(std::memcmp(buf, "\x80\x00\x00\x01", 4), 0);
    tbl::tbbeqd(1.6e38, buf);
    EXPECT_EQ(std::memcmp(buf, "\x47\xde\x17\xb8\x43\x57\x69\x1b", 8), 0);
    tbl::tbbeqs(-32767, buf);
    EXPECT_EQ(std::memcmp(buf, "\x80\x01", 2), 0);
    tbl::tbbeqb(true, buf);
    EXPECT_EQ(std::memcmp(buf, "\x00\x00\x00\x01", 4), 0);
}
