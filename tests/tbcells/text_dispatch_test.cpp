// Header parameters and elements of text tables: keyword lines in place of records, and element
// access handed to the text back end.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "tb_element.h"
#include "tb_header_params.h"
#include "tb_header_records.h"
#include "tbcells_fixture.h"
#include "text_tables.h"

using namespace tbl;
using tbcells_test::TempDir;

namespace {

// The type has to be set before tbtcre creates the table. The caller gets the column back through
// cp, whose "%8.3f" format decides how elements read as text.
TableDescriptor* new_text_table(const std::string& path, ColumnDescriptor*& cp) {
    TableDescriptor* tp = tbtopn(path, NEW_FILE, nullptr);
    tbpset(tp, TBL_WHTYPE, TBL_TYPE_TEXT);
    tbcdef1(tp, cp, "flux", "", "%8.3f", TY_DOUBLE, 1);
    tbtcre(tp);
    return tp;
}

}  // namespace

TEST(TextTableHeader, KeywordLinesAsWrittenAndAsRebuilt) {
    TempDir dir;
    std::string path = dir.file("k.txt");
    ColumnDescriptor* cp = nullptr;
    TableDescriptor* tp = new_text_table(path, cp);
    ASSERT_EQ(tp->type, TBL_TYPE_TEXT);

    tbhadd(tp, "exptime", 2.5);  // appended as the caller wrote it, the number in its field
    // The number sits at the left of a 25-character field: 3 characters for "2.5" and 22 blanks.
    EXPECT_EQ(text_keyword_line(tp, 1), "#k exptime = 2.5" + std::string(22, ' '));
    tbhadd(tp, "EXPTIME", 3.5);  // replaced through a record: upper case, no field blanks
    // The record pads the keyword to 8 characters, which leaves two blanks before the equals sign
    // after the seven letters of EXPTIME.
    EXPECT_EQ(text_keyword_line(tp, 1), "#k EXPTIME  = 3.5");
    tbhadb(tp, "FLAG", true);
    tbhadt(tp, "OBSERVER", "O'Brien");
    tbhadt(tp, "HISTORY", "made here");
    EXPECT_EQ(tp->npar, 4);

    // a Boolean reads back as the int 1; texts come back whole
    std::string kw, value;
    int dtype = 0;
    tbhgnp(tp, 2, kw, dtype, value);
    EXPECT_EQ(kw, "FLAG");
    // A keyword line has no type letter, so the type is worked out from the value: a stored true
    // is just 1 and looks like an int. tbhgtb still reads it as true.
    EXPECT_EQ(dtype, TY_INT);
    EXPECT_EQ(value, "1");
    EXPECT_TRUE(tbhgtb(tp, "flag"));
    std::string text;
    tbhgtt(tp, "OBSERVER", text, 80);
    EXPECT_EQ(text, "O'Brien");
    tbhadt(tp, "OBSERVER", "D'Arcy");
    tbhgtt(tp, "OBSERVER", text, 80);
    EXPECT_EQ(text, "D'Arcy");
    tbhpcm(tp, "OBSERVER", "who");
    std::string comment;
    tbhgcm(tp, "OBSERVER", comment, 80);
    EXPECT_EQ(comment, "who");
    // Read again to show that adding a comment left the value and its apostrophe intact.
    tbhgtt(tp, "OBSERVER", text, 80);
    EXPECT_EQ(text, "D'Arcy");

    // out of range: an empty record and type 0, no error
    std::string record = "x";
    tbhrpr(tp, 9, record);
    EXPECT_EQ(record, "");
    tbhgnp(tp, 9, kw, dtype, value);
    EXPECT_EQ(dtype, 0);

    // elements go to the text back end
    tbeptd(tp, cp, 1, 2.5);
    // Text put into a double column is converted, so it reads back as the number 7.25 below.
    tbeptt(tp, cp, 2, "7.25");
    double x = 0;
    tbegtd(tp, cp, 2, x);
    EXPECT_EQ(x, 7.25);
    tbegtt(tp, cp, 1, text, 80);
    // The column's "%8.3f" format applies: 2.5 becomes eight characters with three leading blanks.
    EXPECT_EQ(text, "   2.500");
    EXPECT_EQ(tp->nrows, 2);
    tbtclo(tp);

    // The file is read raw after the close, which checks the lines as written, without the
    // library's own parser.
    std::string all = testfiles::read_file(path);
    EXPECT_NE(all.find("#k EXPTIME  = 3.5\n"), std::string::npos) << all;
    EXPECT_NE(all.find("#k HISTORY = made here\n"), std::string::npos) << all;

    tp = tbtopn(path, READ_ONLY, nullptr);
    EXPECT_EQ(tbhgtd(tp, "exptime"), 3.5);
    tbhgtt(tp, "observer", text, 80);
    EXPECT_EQ(text, "D'Arcy");
    tbhgtt(tp, "HISTORY", text, 80);
    EXPECT_EQ(text, "made here");
    tbtclo(tp);
}

TEST(TextTableHeader, CopyFromABinaryTable) {
    TempDir dir;
    TableDescriptor* in = tbtopn(dir.file("in.tab"), NEW_FILE, nullptr);
    ColumnDescriptor* c = nullptr;
    tbcdef1(in, c, "X", "", "", TY_INT, 1);
    tbtcre(in);
    tbhadd(in, "EXPTIME", 2.5);
    tbhpcm(in, "EXPTIME", "seconds");
    tbhadt(in, "OBJECT", "M31");

    ColumnDescriptor* cp = nullptr;
    TableDescriptor* out = new_text_table(dir.file("out.txt"), cp);
    tbhcal(in, out);
    EXPECT_EQ(out->npar, 2);
    // The record "EXPTIME d2.5 seconds" becomes a keyword line: the type letter goes, the equals
    // sign comes in and the comment stays.
    EXPECT_EQ(text_keyword_line(out, 1), "#k EXPTIME  = 2.5 seconds");
    EXPECT_EQ(text_keyword_line(out, 2), "#k OBJECT   = 'M31'");
    std::string comment;
    tbhgcm(out, "EXPTIME", comment, 80);
    EXPECT_EQ(comment, "seconds");
    tbtclo(out);
    tbtclo(in);
}

TEST(TextTableHeader, CopyBetweenTextTablesTakesTheCommentBlock) {
    TempDir dir;
    ColumnDescriptor *c1 = nullptr, *c2 = nullptr;
    TableDescriptor* in = new_text_table(dir.file("in.txt"), c1);
    tbbcmt(in, "observed at night");
    tbhadi(in, "NCOMB", 3);
    TableDescriptor* out = new_text_table(dir.file("out.txt"), c2);
    // NCOMB exists on both sides with different values and OBJECT only in the output, so the copy
    // must replace the one and keep the other.
    tbhadi(out, "NCOMB", 1);
    tbhadt(out, "OBJECT", "M31");
    tbhcal(in, out);
    // Stops the test here if there is no comment block, since the next line dereferences the
    // pointer.
    ASSERT_NE(out->comments, nullptr);
    EXPECT_NE(out->comments->find("# observed at night\n"), std::string::npos) << *out->comments;
    // Still 2: NCOMB was replaced, not appended, and the comment block does not count as a
    // parameter.
    EXPECT_EQ(out->npar, 2);
    EXPECT_EQ(tbhgti(out, "NCOMB"), 3);
    tbtclo(out);
    tbtclo(in);
}
