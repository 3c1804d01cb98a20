// Simple text tables: columns, types and print formats inferred from the data.
#include "text_fixture.h"

using namespace texttest;

namespace {

// What is expected of one column once the whole file is read. A negative type is the width of a
// string column.
struct Col {
    int type;
    std::string format;
};

// The file lies in the caller's directory, so callers declare dir before t to have it outlive the
// table.
void open_text(Table& t, TempDir& dir, const std::string& text) {
    const std::string path = dir.file("s.txt");
    write_file(path, text);
    t.open(path);
}

// Numbers come out padded to the width of their format, so " 1" from %2d has to compare equal to
// "1". Only blanks are removed, not tabs, and a text of nothing but blanks becomes empty.
std::string trimmed(std::string s) {
    while (!s.empty() && s.back() == ' ') s.pop_back();
    std::size_t k = s.find_first_not_of(' ');
    return k == std::string::npos ? "" : s.substr(k);
}

}  // namespace

TEST(TextSimple, TypesAndFormatsFromTheData) {
    // Types and formats are those left after the last line, not those guessed from the first: in
    // the second case column 1 holds 1 and 3 until 1.5 makes it double. A later line also changes
    // how earlier cells print: 12:30:00 gives its column an h format, and the 1.5 above it then
    // reads 1:30:00.0. A double column of format %4.2g that meets "abc" becomes a string of width
    // 4.
    struct Case {
        const char* what;
        std::string input;
        std::vector<Col> cols;
        std::vector<std::vector<std::string>> cells;  // trimmed text of every cell
    } cases[] = {
        {"int, double, string",
         "1 2.5 x\n3 4 yy\n",
         {{tbl::TY_INT, "%2d"}, {tbl::TY_DOUBLE, "%4.2g"}, {-2, "%-2s"}},
         {{"1", "2.5", "x"}, {"3", "4", "yy"}}},
        {"int promoted to double keeps its values",
         "1 2.5 x\n3 4 yy\n1.5 7 z\n",
         {{tbl::TY_DOUBLE, "%4.2g"}, {tbl::TY_DOUBLE, "%4.2g"}, {-2, "%-2s"}},
         {{"1", "2.5", "x"}, {"3", "4", "yy"}, {"1.5", "7", "z"}}},
        {"double turned into a string keeps its formatted text",
         "1 2.5 x\n3 4 yy\n1 abc z\n",
         {{tbl::TY_INT, "%2d"}, {-4, "%-4s"}, {-2, "%-2s"}},
         {{"1", "2.5", "x"}, {"3", "4", "yy"}, {"1", "abc", "z"}}},
        {"int turned into a string", "12 a\nb c\n", {{-3, "%-3s"}, {-1, "%-1s"}}, {{"12", "a"}, {"b", "c"}}},
        {"INDEF and INDEFI keep an int column int",
         "1\nINDEF\nINDEFI\n",
         {{tbl::TY_INT, "%6d"}},
         {{"1"}, {"INDEF"}, {"INDEF"}}},
        {"sexagesimal gives codes h and m",
         "1.5 2.5\n12:30:00 10:30\n",
         {{tbl::TY_DOUBLE, "%11.1h"}, {tbl::TY_DOUBLE, "%8.1m"}},
         {{"1:30:00.0", "2:30.0"}, {"12:30:00.0", "10:30.0"}}},
        {"fewer words leave cells undefined; right-aligned fields keep their width",
         "   10  x\n5\n",
         {{tbl::TY_INT, "%5d"}, {-2, "%-2s"}},
         {{"10", "x"}, {"5", ""}}},
        {"a comma in the first line makes no column; later it holds a place",
         "1 , 2\n, 5\n",
         {{tbl::TY_INT, "%2d"}, {tbl::TY_INT, "%2d"}},
         {{"1", "2"}, {"INDEF", "5"}}},
        {"quoted words are strings", "'12' \"a b  \"\n", {{-4, "%-4s"}, {-7, "%-7s"}}, {{"12", "a b"}}},
        {"exponents", "1e5 -2.5E-3\n", {{tbl::TY_DOUBLE, "%7.5g"}, {tbl::TY_DOUBLE, "%8.6g"}}, {{"1e+05", "-0.0025"}}},
    };
    for (const auto& c : cases) {
        TempDir dir;
        Table t;
        std::string err = error_of([&] { open_text(t, dir, c.input); });
        // The checks below read t.tp, so a failed open ends the test here, and the cases after it
        // are not run.
        ASSERT_EQ(err, "") << c.what;
        EXPECT_EQ(t.tp->subtype, tbl::TBL_SUBTYPE_SIMPLE_TEXT) << c.what;
        // The loops index cols and cells by the table's own counts, so these must match before any
        // element is read.
        ASSERT_EQ(t.tp->ncols, static_cast<int>(c.cols.size())) << c.what;
        for (int k = 0; k < t.tp->ncols; ++k) {
            EXPECT_EQ(t.col(k + 1)->name, "c" + std::to_string(k + 1)) << c.what;
            EXPECT_EQ(t.col(k + 1)->datatype, c.cols[k].type) << c.what << " column " << k + 1;
            EXPECT_EQ(t.col(k + 1)->format, c.cols[k].format) << c.what << " column " << k + 1;
        }
        ASSERT_EQ(t.tp->nrows, static_cast<int>(c.cells.size())) << c.what;
        for (int r = 0; r < t.tp->nrows; ++r)
            for (int k = 0; k < t.tp->ncols; ++k)
                EXPECT_EQ(trimmed(t.cell(k + 1, r + 1)), c.cells[r][k]) << c.what << " row " << r + 1;
    }
}

// Values read before a column changes type must survive the change: 7 is read as an int and turned
// into a double by 2.25 below it, and 123456789 becomes text because of the x.
TEST(TextSimple, PromotedValuesStayExact) {
    TempDir dir;
    Table t;
    open_text(t, dir, "7 123456789\n2.25 x\n");
    EXPECT_EQ(t.dcell(1, 1), 7.0);
    EXPECT_EQ(t.dcell(1, 2), 2.25);
    // Compared without trimmed(), so the nine digits must come back whole and without padding,
    // although the column is ten wide.
    EXPECT_EQ(t.cell(2, 1), "123456789");
    EXPECT_EQ(t.col(2)->datatype, -10);
}

TEST(TextSimple, Errors) {
    // The number of columns is fixed by the first line: later lines may have fewer words, but a
    // third word under two columns is an error.
    struct Case {
        const char* what;
        std::string input, error;
    } cases[] = {
        {"more words than the first line", "1 2\n3 4 5\n",
         "1: column found in line 2 that was not defined in first row"},
        {"a FITS header", "SIMPLE  =                    T\n", "1: file is an image header, not a table"},
        {"a string of 1023 characters", "a\n" + std::string(1023, 'b') + "\n",
         "1: string in line 2 is too long for a table; the maximum is 1022"},
        {"a definition after data", "1\n#c a i\n", "1: tbtopn:  column definitions must precede all data lines"},
    };
    for (const auto& c : cases) {
        TempDir dir;
        Table t;
        EXPECT_EQ(error_of([&] { open_text(t, dir, c.input); }), c.error) << c.what;
    }
}

TEST(TextSimple, EmptyAndCommentOnlyFiles) {
    // Neither text has a #c line or any data, so both open without error as simple tables with no
    // columns, even when a keyword is present.
    for (std::string text : {"", "# nothing here\n\n#k A = 1\n"}) {
        TempDir dir;
        Table t;
        open_text(t, dir, text);
        EXPECT_EQ(t.tp->subtype, tbl::TBL_SUBTYPE_SIMPLE_TEXT);
        EXPECT_EQ(t.tp->ncols, 0);
        EXPECT_EQ(t.tp->nrows, 0);
    }
}
