// Header parameter records in memory: the 80-character layout, quoting, comments, keyword
// matching and the keyword lines of text tables.
#include <gtest/gtest.h>

#include "tb_header_records.h"

using namespace tbl;

TEST(HeaderRecordBuild, ByteExactRecords) {
    struct Case {
        const char* keyword;
        int dtype;
        const char* value;
        const char* old;
        const char* record;
    };
    const Case cases[] = {
        {"EXPTIME", 7, "12.5", "", "EXPTIME d12.5"},
        {"exptime", 7, "  12.5 \t", "", "EXPTIME d12.5"},  // upper-cased, trimmed
        {"OBJECT", 2, "M31", "", "OBJECT  t'M31'"},
        {"NAXIS1", 4, "2048", "", "NAXIS1  i2048"},
        {"GAIN", 6, "1.5", "", "GAIN    r1.5"},
        {"LONGKEYWORD", 4, "1", "", "LONGKEYWi1"},  // cut to 8
        {"OBSERVER", 2, "O'Brien", "", "OBSERVERt'O''Brien'"},  // quote doubled
        {"HISTORY", 2, "made by hand", "", "HISTORY tmade by hand"},  // comment keywords: unquoted
        {"", 2, "blank keyword text", "", "        tblank keyword text"},
        // Booleans: any of 1 yes y true t (any case) is 1, all else 0
        {"FLAG", 1, "YES", "", "FLAG    b1"},
        {"FLAG", 1, "True", "", "FLAG    b1"},
        {"FLAG", 1, "t", "", "FLAG    b1"},
        {"FLAG", 1, "1", "", "FLAG    b1"},
        {"FLAG", 1, "no", "", "FLAG    b0"},
        {"FLAG", 1, "false", "", "FLAG    b0"},
        {"FLAG", 1, "2", "", "FLAG    b0"},
        // the old record's comment is kept for the same keyword, dropped for another
        {"EXPTIME", 7, "30", "EXPTIME d12.5 seconds", "EXPTIME d30 seconds"},
        {"OBJECT", 2, "M33", "OBJECT  t'M31'  the target", "OBJECT  t'M33' the target"},
        {"OBJECT", 2, "M33", "OBJECT  t'It''s' yes", "OBJECT  t'M33' yes"},
        {"EXPTIME", 7, "30", "GAIN    r1.5 e/ADU", "EXPTIME d30"},
        {"OBJECT", 2, "M33", "OBJECT  tM31 unquoted", "OBJECT  t'M33'"},  // unquoted: no comment
    };
    for (const Case& c : cases)
        EXPECT_EQ(header_record_build(c.keyword, c.dtype, c.value, c.old), c.record) << c.keyword << " " << c.value;
}

TEST(HeaderRecordBuild, LongTextsAndTheEightyColumnCut) {
    std::string v69(69, 'a'), v70(70, 'a');
    EXPECT_EQ(header_record_build("K", 2, v69, ""), "K       t'" + v69 + "'");
    EXPECT_EQ(header_record_build("K", 2, v70, ""), "K       t" + v70);
    // a text over 69 characters drops the comment of the value it replaces
    EXPECT_EQ(header_record_build("K", 2, v70, "K       t'x' note"), "K       t" + v70);
    // doubled quotes count: 69 characters with one quote no longer fit in quotes, 68 do
    std::string q69 = std::string(68, 'a') + "'";
    EXPECT_EQ(header_record_build("K", 2, q69, ""), "K       t" + q69);
    std::string q68 = std::string(67, 'a') + "'";
    EXPECT_EQ(header_record_build("K", 2, q68, ""), "K       t'" + std::string(67, 'a') + "''" + "'");
    // a value of 80 characters and more is cut to 80 before it is placed; the record to 80
    std::string v100(100, 'b');
    std::string r = header_record_build("K", 2, v100, "");
    EXPECT_EQ(r.size(), 80u);
    EXPECT_EQ(r, "K       t" + std::string(71, 'b'));
    // a comment that does not fit is cut at column 80
    std::string c = header_record_build("K", 2, v69, "K       t'x' " + std::string(30, 'c'));
    EXPECT_EQ(c, "K       t'" + v69 + "'");
}

TEST(HeaderRecordDecode, KeywordTypeAndValue) {
    struct Case {
        const char* record;
        const char* keyword;
        int dtype;
        const char* value;
    };
    const Case cases[] = {
        {"EXPTIME d12.5", "EXPTIME", 7, "12.5"},
        {"EXPTIME d12.5   seconds of light", "EXPTIME", 7, "12.5"},
        {"OBJECT  t'M31' the target", "OBJECT", 2, "M31"},
        {"OBJECT  t\"M31\" the target", "OBJECT", 2, "M31"},
        {"OBSERVERt'O''Brien'", "OBSERVER", 2, "O'Brien"},
        {"OBJECT  tM31 and more  ", "OBJECT", 2, "M31 and more"},  // unquoted text runs to the end
        {"NAXIS   i2", "NAXIS", 4, "2"},
        {"GAIN    r1.5", "GAIN", 6, "1.5"},
        {"F       b1", "F", 1, "1"},
        {"ODD     x42", "ODD", 2, "42"},  // unknown letter: text
        {"HISTORY tsome history", "HISTORY", 2, "some history"},
        {"        tblank", "", 2, "blank"},
    };
    for (const Case& c : cases) {
        std::string kw, value;
        int dtype = -1;
        header_record_decode(c.record, kw, dtype, value);
        EXPECT_EQ(kw, c.keyword) << c.record;
        EXPECT_EQ(dtype, c.dtype) << c.record;
        EXPECT_EQ(value, c.value) << c.record;
    }
}

TEST(HeaderRecordComment, WhereTheCommentStarts) {
    struct Case {
        const char* record;
        int index;
    };
    const Case cases[] = {
        {"EXPTIME", 0},  // shorter than 10
        {"EXPTIME d12.5", 0},
        {"EXPTIME d12.5  sec", 16},
        {"OBJECT  t'M31' galaxy", 16},
        {"OBJECT  t'a b c'   x", 20},  // blanks inside quotes belong to the value
        {"OBJECT  t'O''B' x", 17},  // a doubled quote does not close the value
        {"OBJECT  tM31 galaxy", 0},  // unquoted text has no comment
        {"OBJECT  t'unclosed value", 0},
        {"F       b1\tyes", 12},
    };
    for (const Case& c : cases) {
        int index = -1;
        tbhfcm(c.record, index);
        EXPECT_EQ(index, c.index) << c.record;
    }
}

TEST(HeaderRecordComment, ReplacingTheComment) {
    struct Case {
        const char* record;
        const char* comment;
        const char* result;
    };
    const Case cases[] = {
        {"EXPTIME d12.5 old", "new words", "EXPTIME d12.5 new words"},
        {"OBJECT  t'M31' old", "new", "OBJECT  t'M31' new"},
        {"OBJECT  t\"M31\"", "new", "OBJECT  t'M31' new"},
        {"OBJECT  tM31 galaxy", "new", "OBJECT  t'M31 galaxy' new"},  // unquoted text is quoted
        {"OBSERVERt'O''Brien'", "who", "OBSERVERt'O''Brien' who"},
    };
    for (const Case& c : cases) EXPECT_EQ(header_record_set_comment(c.record, c.comment), c.result) << c.record;
    // unquoted text too long to take quotes stays as it is
    std::string r79 = "K       t" + std::string(70, 'x');
    EXPECT_EQ(header_record_set_comment(r79, "c"), r79);
    std::string r78 = "K       t" + std::string(69, 'x');
    EXPECT_EQ(header_record_set_comment(r78, "c"), "K       t'" + std::string(69, 'x') + "'");
}

TEST(HeaderRecordKeywords, MatchingAndCommentKeywords) {
    EXPECT_FALSE(tbhkeq("NAXIS", "NAXIS1  i2"));
    EXPECT_TRUE(tbhkeq("NAXIS", "NAXIS   i2"));
    EXPECT_TRUE(tbhkeq("LONGKEYWORD", "LONGKEYWi1"));  // 8 characters decide
    EXPECT_FALSE(tbhkeq("naxis", "NAXIS   i2"));  // callers upper-case first
    EXPECT_TRUE(tbhkeq("", "        tx"));

    for (const char* k : {"HISTORY", "history", "COMMENT", "Comment", "", "   ", "\t"}) EXPECT_TRUE(tbhisc(k)) << k;
    for (const char* k : {"HIST", "COMMENTS", "OBJECT", " HISTORY"}) EXPECT_FALSE(tbhisc(k)) << k;
}

TEST(HeaderRecordSplit, ValueAndCommentOfAnAppend) {
    struct Case {
        int dtype;
        const char* text;
        const char* value;
        const char* comment;
    };
    const Case cases[] = {
        {2, "  'M31'   the galaxy", "M31", "the galaxy"},
        {2, "\"M 31\" x", "M 31", "x"},
        {2, "'O''Brien' observer", "O'Brien", "observer"},
        {2, "  M31 the galaxy", "M31 the galaxy", ""},  // no quote: all of it is the value
        {7, "12.5   seconds", "12.5", "seconds"},
        {4, "2048", "2048", ""},
        {1, "  1   flag", "1", "flag"},
    };
    for (const Case& c : cases) {
        std::string v, cm;
        header_value_split(c.dtype, c.text, v, cm);
        EXPECT_EQ(v, c.value) << c.text;
        EXPECT_EQ(cm, c.comment) << c.text;
    }
}

TEST(HeaderRecordLines, RecordsIntoTextTableLines) {
    EXPECT_EQ(header_line_from_record("EXPTIME d12.5"), "#k EXPTIME  = 12.5");
    EXPECT_EQ(header_line_from_record("OBJECT  t'M31' x"), "#k OBJECT   = 'M31' x");
    EXPECT_EQ(header_line_from_record("#k name = value"), "#k NAME = value");
    EXPECT_EQ(header_line_from_record("#K  lower=1 x"), "#K  LOWER=1 x");
}

TEST(HeaderRecordLines, TextTableLinesToRecordsAndBack) {
    struct Case {
        const char* line;
        const char* record;
    };
    const Case cases[] = {
        {"#k NROWS = 12", "NROWS   i12"},
        {"#k exptime = 2.5 seconds", "EXPTIME d2.5 seconds"},
        {"#k OBJECT = 'M31' the galaxy", "OBJECT  t'M31' the galaxy"},
        {"#k OBJECT=M31", "OBJECT  tM31"},
        {"#k HISTORY = 12", "HISTORY t12"},  // comment keywords are text whatever follows
        {"#k   VERYLONGKEYWORD = 3", "VERYLONGi3"},
        {"#k VERYLONGKEYWORD", "VERYLONGt"},
        {"#k FLAG = yes", "FLAG    tyes"},
        {"#k SEXA = 12:30:00", "SEXA    d12:30:00"},
    };
    for (const Case& c : cases) EXPECT_EQ(header_record_from_line(c.line), c.record) << c.line;
}
