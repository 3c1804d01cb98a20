/*
 * Checks reading and writing of loadfiles, the text form of a CellTable: header keywords up to
 * ENDHEADER, rows that each end in ENDROW, and a closing ENDFILE. Most tests write a small text,
 * read it with read_loadfile and flatten the table into pairs for comparison; others go the
 * opposite way and compare the file written. The line classifier which_load_token is also driven
 * directly. Failures show as a null table or -1, with the message in lod_error.
 */
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "../mirnlib/test_support.h"
#include "loadfile.h"

using testsupport::read_file;
using testsupport::TempDir;
using testsupport::write_file;

namespace {

using Pairs = std::vector<std::pair<std::string, std::string>>;

// Asks for keywords by number until the name comes back null, so the pairs are in the table's own
// order. The last lookup fails on purpose and sets lod_error.
Pairs keywords(const CellTable* t) {
    Pairs all;
    for (int i = 0; get_tab_keyname_bynum(t, i) != nullptr; ++i)
        all.emplace_back(get_tab_keyname_bynum(t, i), get_tab_keyval_bynum(t, i));
    return all;
}

// Every row as (column, cell) pairs in column order.
std::vector<Pairs> rows(const CellTable* t) {
    std::vector<Pairs> all;
    for (int r = 0; r < t->nrows; ++r) {
        Pairs row;
        for (int c = 0; c < t->ncols; ++c) row.emplace_back(get_tab_colname(t, c), get_tab_cell_bynum(t, c, r));
        all.push_back(row);
    }
    return all;
}

// Overwrites the same file on each call. The caller owns the table and frees it; the result is
// null when the text is refused.
CellTable* read_text(const TempDir& dir, const std::string& content) {
    write_file(dir / "in.lod", content);
    return read_loadfile((dir / "in.lod").c_str());
}

}  // namespace

TEST(LoadFiles, ReadHeaderRowsAndComments) {
    TempDir dir;
    CellTable* t = read_text(dir,
                             "instrume = kvt\n"
                             "# a comment line\n"
                             "\n"
                             "  descrip   =  two   words  \n"
                             "comment = header note\n"
                             "  indented text\n"
                             "\n"
                             "# kept too\n"
                             "endheader  \n"
                             "filename = X.FITS\n"
                             "Comp Name=lamp\n"
                             "comment = first line\n"
                             "second line\n"
                             "\n"
                             "third = line\n"
                             "EndRow\n"
                             "\n"
                             "FILENAME = y.fits\n"
                             "ENDROW\n"
                             "ENDFILE\n"
                             "\n"
                             "   \n");
    ASSERT_NE(t, nullptr) << lod_error;
    // Names are turned to upper case and runs of blanks in a plain value shrink to one. COMMENT is
    // different: it keeps everything after its '=' and all lines up to the end marker, with blank
    // and '#' lines included.
    EXPECT_EQ(keywords(t), (Pairs{{"INSTRUME", "kvt"},
                                  {"DESCRIP", "two words"},
                                  {"COMMENT", " header note\n  indented text\n\n# kept too\n"}}));
    // "third = line" stays comment text, because once COMMENT has started only the end marker
    // stops it. The second row names just FILENAME, so its other cells are empty.
    EXPECT_EQ(
        rows(t),
        (std::vector<Pairs>{
            {{"FILENAME", "X.FITS"}, {"COMP NAME", "lamp"}, {"COMMENT", " first line\nsecond line\n\nthird = line\n"}},
            {{"FILENAME", "y.fits"}, {"COMP NAME", ""}, {"COMMENT", ""}}}));
    free_table(t);
}

TEST(LoadFiles, EmptyTable) {
    TempDir dir;
    // Both end markers are still required when there are no keywords and no rows.
    CellTable* t = read_text(dir, "ENDHEADER\nENDFILE\n");
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->nrows, 0);
    EXPECT_EQ(t->ncols, 0);
    EXPECT_TRUE(keywords(t).empty());
    free_table(t);
}

TEST(LoadFiles, SyntaxErrorsNameTheOffendingLine) {
    TempDir dir;
    const std::string row = "ENDHEADER\nA = 1\nENDROW\n";
    struct Case {
        std::string content;
        int line;
    } cases[] = {
        {"NOEQUALS\nENDHEADER\nENDFILE\n", 1},
        {"A = 1\n ENDHEADER\nENDFILE\n", 2},  // keyword line with a leading blank
        {"ENDHEADER\nENDFILE", 2},  // last line without its line end
        {"ENDHEADER\nA = 1\nENDROW\nENDFILE\n# after\n", 5},  // only blank lines after ENDFILE
        {"ENDHEADER\nA = 1\nENDROW\nENDFILE\nx\n", 5},
        {"A = 1\nENDFILE\n", 2},  // ENDFILE in the header
        {"A = 1\nENDROW\n", 2},
        {"A = 1\n", 1},  // the file ends in the header
        {row + "B = 2\n", 4},  // ... and in the rows
        {row + "ENDHEADER\n", 4},
        {row + "A = 2\nENDROW\nA = 3\nC = x\n", 7},  // a column named in the third row
        {row + std::string(80, 'v') + "\nENDFILE\n", 4},  // longer than 79 characters
        {row + "no equals\nENDFILE\n", 4},
        {row + "ENDROW\nA = 2\nENDROW\nENDFILE\n", 5},  // a row without cells breaks the sequence
    };
    for (const Case& c : cases) {
        lod_error = nullptr;
        EXPECT_EQ(read_text(dir, c.content), nullptr) << c.content;
        // When the file ends too early, the number is that of the last line read: "A = 1" alone
        // gives 1, not 2.
        EXPECT_STREQ(lod_error, ("Syntax error in loadile at line " + std::to_string(c.line)).c_str()) << c.content;
    }
    // A line of 79 characters fits.
    CellTable* t = read_text(dir, "ENDHEADER\nA = " + std::string(75, 'v') + "\nENDROW\nENDFILE\n");
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(std::string(get_tab_cell(t, "A", 0)), std::string(75, 'v'));
    free_table(t);
}

TEST(LoadFiles, MissingFile) {
    TempDir dir;
    lod_error = nullptr;
    EXPECT_EQ(read_loadfile((dir / "none.lod").c_str()), nullptr);
    EXPECT_STREQ(lod_error, "Cannot open loadfile");
    lod_error = nullptr;
    CellTable* t = create_table();
    // The folder does not exist, so the file cannot be created; writing reports this with the same
    // message as reading.
    EXPECT_EQ(write_loadfile((dir / "no/such/dir.lod").c_str(), t), -1);
    EXPECT_STREQ(lod_error, "Cannot open loadfile");
    free_table(t);
}

TEST(LoadFiles, WriteThenReadBack) {
    TempDir dir;
    CellTable* t = create_table();
    put_tab_key(t, "INSTRUME", "KVT");
    // Put in as the second keyword but written last in the header, because a comment runs on to
    // the end marker and would swallow any keyword after it.
    put_tab_key(t, "COMMENT", " about\nthe table\n");
    put_tab_key(t, "DBTABLE", "CRCOMPLIST");
    for (const char* c : {"TIME", "COMPNAME", "COMMENT"}) add_tab_col(t, c);
    put_tab_cell(t, "TIME", 0, "apr 1 2000 12:00pm");
    put_tab_cell(t, "COMPNAME", 0, "lamp");
    put_tab_cell(t, "COMMENT", 0, " one\ntwo\n");
    put_tab_cell(t, "TIME", 1, "jan 1 2001");
    put_tab_cell(t, "COMPNAME", 1, "red filter");
    // Has no line end of its own. The writer adds one so that ENDROW starts a new line, and the
    // text therefore reads back with "\n" at its end.
    put_tab_cell(t, "COMMENT", 1, " no line end");
    std::string path = dir / "out.lod";
    ASSERT_EQ(write_loadfile(path.c_str(), t), 0);
    EXPECT_EQ(read_file(path),
              "INSTRUME = KVT\n"
              "DBTABLE = CRCOMPLIST\n"
              "COMMENT = about\nthe table\n"
              "ENDHEADER\n\n"
              "TIME = apr 1 2000 12:00pm\n"
              "COMPNAME = lamp\n"
              "COMMENT = one\ntwo\n"
              "ENDROW\n\n"
              "TIME = jan 1 2001\n"
              "COMPNAME = red filter\n"
              "COMMENT = no line end\n"
              "ENDROW\n\n"
              "ENDFILE\n");

    CellTable* back = read_loadfile(path.c_str());
    ASSERT_NE(back, nullptr) << lod_error;
    EXPECT_EQ(keywords(back),
              (Pairs{{"INSTRUME", "KVT"}, {"DBTABLE", "CRCOMPLIST"}, {"COMMENT", " about\nthe table\n"}}));
    // The blank after "COMMENT =" belongs to the value, so it is there again after reading.
    EXPECT_EQ(rows(back), (std::vector<Pairs>{
                              {{"TIME", "apr 1 2000 12:00pm"}, {"COMPNAME", "lamp"}, {"COMMENT", " one\ntwo\n"}},
                              {{"TIME", "jan 1 2001"}, {"COMPNAME", "red filter"}, {"COMMENT", " no line end\n"}}}));

    // Written again, the table read back gives the same file.
    std::string again = dir / "again.lod";
    // The first pass already moved COMMENT to the end and completed its last line, so from here on
    // writing and reading change nothing.
    ASSERT_EQ(write_loadfile(again.c_str(), back), 0);
    EXPECT_EQ(read_file(again), read_file(path));
    free_table(back);
    free_table(t);
}

TEST(LoadFiles, WriteWithoutCommentsOrRows) {
    TempDir dir;
    CellTable* t = create_table();
    put_tab_key(t, "A", "1");
    std::string path = dir / "plain.lod";
    ASSERT_EQ(write_loadfile(path.c_str(), t), 0);
    // Without rows the file goes from the header straight to ENDFILE.
    EXPECT_EQ(read_file(path), "A = 1\nENDHEADER\n\nENDFILE\n");
    // Adding a column to the empty table also creates one row, hence the ENDROW expected below. An
    // empty comment is written as "COMMENT =" without a trailing blank.
    add_tab_col(t, "COMMENT");
    put_tab_key(t, "COMMENT", "");
    ASSERT_EQ(write_loadfile(path.c_str(), t), 0);
    EXPECT_EQ(read_file(path), "A = 1\nCOMMENT =\nENDHEADER\n\nCOMMENT =\nENDROW\n\nENDFILE\n");
    free_table(t);
}

TEST(LoadFiles, FailedWriteIsReported) {
    CellTable* t = create_table();
    // On Linux /dev/full can be opened, but writing to it fails for lack of space. The error
    // therefore comes from the output and not from the open, and the long value makes sure there
    // is plenty to write.
    put_tab_key(t, "A", std::string(70000, 'x').c_str());
    lod_error = nullptr;
    EXPECT_EQ(write_loadfile("/dev/full", t), -1);
    EXPECT_STREQ(lod_error, "Cannot open loadfile");
    free_table(t);
}

TEST(LoadFiles, LineKinds) {
    TempDir dir;
    write_file(dir / "kinds.txt", "value = 1\n  \t\n  # note\nendrow\nENDHEADER   \nEndFile\n" + std::string(80, 'x') +
                                      "\n"
                                      "in comment mode\n\n# hash\nENDROW\nlast");
    // Value-initialised, so the line count starts at 0 and comment mode is off.
    LoadReader reader{};
    reader.file = std::fopen((dir / "kinds.txt").c_str(), "r");
    std::vector<int> kinds;
    // Seven calls reach the first piece of the line of 80 characters; its remainder is left for
    // the next call.
    for (int i = 0; i < 7; ++i) kinds.push_back(which_load_token(&reader));
    reader.comment_mode = 1;
    // The rest of the long line, then blank and '#' lines count as text in comment mode.
    for (int i = 0; i < 7; ++i) kinds.push_back(which_load_token(&reader));
    std::fclose(reader.file);
    // The last line has no line end and is reported as LOAD_LONG_LINE, the same kind as a line
    // that does not fit.
    EXPECT_EQ(kinds, (std::vector<int>{LOAD_TEXT, LOAD_BLANK, LOAD_COMMENT, LOAD_ENDROW, LOAD_ENDHEADER, LOAD_ENDFILE,
                                       LOAD_LONG_LINE, LOAD_TEXT, LOAD_TEXT, LOAD_TEXT, LOAD_TEXT, LOAD_ENDROW,
                                       LOAD_LONG_LINE, LOAD_EOF}));
    // The text has 12 lines, but the long one is read in two pieces and counts twice; reaching the
    // end of the file adds nothing.
    EXPECT_EQ(reader.line_number, 13);
    EXPECT_EQ(reader.kind, LOAD_EOF);
}

TEST(LoadFiles, ColumnFirstNamedInTheSecondRowIsAccepted) {
    TempDir dir;
    // "B" is first stored while the table has one finished row, so the column can still be added.
    // One row later the same thing is a syntax error.
    CellTable* t = read_text(dir, "ENDHEADER\nA = 1\nENDROW\nB = 2\nENDROW\nENDFILE\n");
    ASSERT_NE(t, nullptr) << lod_error;
    EXPECT_EQ(rows(t), (std::vector<Pairs>{{{"A", "1"}, {"B", ""}}, {{"A", ""}, {"B", "2"}}}));
    free_table(t);
}
