// Typed header parameters and the record routines on real row-ordered tables.
#include <gtest/gtest.h>

#include "tb_element.h"
#include "tb_header_params.h"
#include "tb_header_records.h"
#include "tbcells_fixture.h"

using namespace tbl;
using tbcells_test::error_code_of;
using tbcells_test::TempDir;

namespace {

// Owns a new table with one int column and its directory. The destructor body closes the table
// before the members are destroyed, so the directory outlives the open file.
struct ParTable {
    TempDir dir;
    std::string path;
    TableDescriptor* tp = nullptr;
    explicit ParTable(const char* name = "pars.tab") {
        path = dir.file(name);
        tp = tbtopn(path, NEW_FILE, nullptr);
        ColumnDescriptor* cp = nullptr;
        tbcdef1(tp, cp, "X", "", "", TY_INT, 1);
        tbtcre(tp);
    }
    ~ParTable() {
        if (tp) tbtclo(tp);
    }
    std::string record(int n) {
        std::string r;
        tbhrpr(tp, n, r);
        return r;
    }
    // Closing brings the header to disk and the table is opened again from there. Descriptors
    // taken before the call, tp copies and columns alike, are stale afterwards and must be fetched
    // again.
    void reopen(int mode) {
        tbtclo(tp);
        tp = tbtopn(path, mode, nullptr);
    }
};

// The 80 bytes of header slot n in a binary table file.
std::string slot_bytes(const std::string& path, int n) {
    // Reads the file itself, not the open descriptor, so a test reopens the table after its
    // changes before comparing slots.
    std::vector<unsigned char> bytes = testfiles::read_bytes(path);
    // Slots are 80 bytes each after the first 48 bytes and n counts from 1: slot 1 starts at byte
    // 48, slot 2 at 128, slot 7 at 528.
    std::size_t at = 48 + 80 * static_cast<std::size_t>(n - 1);
    // A file that ends early gives a marker that matches no record, so the comparison fails
    // instead of reading past the end.
    if (bytes.size() < at + 80) return "<short file>";
    return std::string(bytes.begin() + at, bytes.begin() + at + 80);
}

// A record on disk is filled with NUL bytes to 80: "EXPTIME d3.5 seconds" has 20 characters and
// gets 60 of them. Slots never used hold blanks instead, which the first test checks separately.
std::string padded(const std::string& record) {
    std::string s = record;
    s.resize(80, '\0');
    return s;
}

}  // namespace

TEST(HeaderParams, AddReplacesInPlaceAndKeepsTheComment) {
    ParTable t;
    tbhadd(t.tp, "EXPTIME", 2.5);
    EXPECT_EQ(t.tp->npar, 1);
    // The keyword fills columns 1 to 8, column 9 holds the type letter and the value starts in
    // column 10.
    EXPECT_EQ(t.record(1), "EXPTIME d2.5");
    tbhpcm(t.tp, "exptime", "seconds");
    EXPECT_EQ(t.record(1), "EXPTIME d2.5 seconds");
    tbhadd(t.tp, "exptime", 3.5);  // the lower-case keyword finds the record
    EXPECT_EQ(t.tp->npar, 1);
    EXPECT_EQ(t.record(1), "EXPTIME d3.5 seconds");

    tbhadr(t.tp, "GAIN", 1.5f);
    tbhadi(t.tp, "NCOMBINE", 12);
    tbhadb(t.tp, "FLAT", true);
    tbhadb(t.tp, "DARK", false);
    tbhadt(t.tp, "OBJECT", "M31");
    // INDEFD is stored as the word INDEF and must come back as INDEFD after the reopen.
    tbhadd(t.tp, "UNDEF", vos::INDEFD);
    EXPECT_EQ(t.tp->npar, 7);
    const char* expect[] = {"EXPTIME d3.5 seconds", "GAIN    r1.5",   "NCOMBINEi12",   "FLAT    b1",
                            "DARK    b0",           "OBJECT  t'M31'", "UNDEF   dINDEF"};
    // From here on the checks see what reached the disk: the records through the library and the
    // raw slots through slot_bytes.
    t.reopen(READ_WRITE);
    EXPECT_EQ(t.tp->npar, 7);
    for (int n = 1; n <= 7; ++n) {
        EXPECT_EQ(t.record(n), expect[n - 1]);
        EXPECT_EQ(slot_bytes(t.path, n), padded(expect[n - 1])) << n;
    }
    EXPECT_EQ(tbhgtd(t.tp, "UNDEF"), vos::INDEFD);
    EXPECT_EQ(tbhgtr(t.tp, "GAIN"), 1.5f);
    EXPECT_EQ(tbhgti(t.tp, "NCOMBINE"), 12);
    EXPECT_TRUE(tbhgtb(t.tp, "FLAT"));
    EXPECT_FALSE(tbhgtb(t.tp, "DARK"));
    std::string text;
    tbhgtt(t.tp, "object", text, 80);
    EXPECT_EQ(text, "M31");
    // unused slots of a new file are 80 blanks
    EXPECT_EQ(slot_bytes(t.path, t.tp->maxpar), std::string(80, ' '));
}

TEST(HeaderParams, TextValuesKeepQuotesAndComments) {
    ParTable t;
    tbhadt(t.tp, "OBSERVER", "O'Brien");
    // The quote inside the value is doubled in the record and becomes single again on reading.
    EXPECT_EQ(t.record(1), "OBSERVERt'O''Brien'");
    std::string text;
    tbhgtt(t.tp, "OBSERVER", text, 80);
    EXPECT_EQ(text, "O'Brien");

    // an appended text may carry its comment after a quoted value
    tbhadt(t.tp, "OBJECT", "'M31'  the galaxy");
    // The outer quotes mark where the value ends; the rest becomes the comment, and the two blanks
    // before it shrink to one.
    EXPECT_EQ(t.record(2), "OBJECT  t'M31' the galaxy");
    // replacing keeps the comment and the whole new value
    tbhadt(t.tp, "OBJECT", "NGC 224 (it's M31)");
    EXPECT_EQ(t.record(2), "OBJECT  t'NGC 224 (it''s M31)' the galaxy");
    tbhgtt(t.tp, "OBJECT", text, 80);
    EXPECT_EQ(text, "NGC 224 (it's M31)");
    // a replacement given with its own comment takes that comment
    tbhptt(t.tp, "OBJECT", "'M33' another one");
    EXPECT_EQ(t.record(2), "OBJECT  t'M33' another one");
    std::string comment;
    tbhgcm(t.tp, "OBJECT", comment, 80);
    EXPECT_EQ(comment, "another one");
    // The last argument limits the length, so "another one" is cut to its first three characters.
    tbhgcm(t.tp, "OBJECT", comment, 3);
    EXPECT_EQ(comment, "ano");
    // a value too long for quotes drops the comment
    std::string v70(70, 'v');
    // Keyword and type letter take 9 columns, so 70 characters unquoted end at column 79, while
    // two quotes would make 81. The value is therefore stored bare, and bare text runs to the end
    // of the record, leaving no place for a comment.
    tbhadt(t.tp, "OBJECT", v70);
    EXPECT_EQ(t.record(2), "OBJECT  t" + v70);
    tbhgtt(t.tp, "OBJECT", text, 80);
    EXPECT_EQ(text, v70);
    tbhgtt(t.tp, "OBJECT", text, 5);
    EXPECT_EQ(text, "vvvvv");
    // Every later write to OBJECT replaced record 2; none was appended.
    EXPECT_EQ(t.tp->npar, 2);
}

TEST(HeaderParams, CommentKeywords) {
    ParTable t;
    tbhadt(t.tp, "HISTORY", "first");
    tbhadt(t.tp, "HISTORY", "first");  // always appended
    tbhadt(t.tp, "COMMENT", "it's");
    tbhadt(t.tp, "", "blank keyword");
    EXPECT_EQ(t.tp->npar, 4);
    EXPECT_EQ(t.record(1), "HISTORY tfirst");
    EXPECT_EQ(t.record(2), "HISTORY tfirst");
    // Text under a comment keyword is stored without quotes, so its apostrophe is not doubled
    // either.
    EXPECT_EQ(t.record(3), "COMMENT tit's");
    EXPECT_EQ(t.record(4), "        tblank keyword");

    // Calls with different signatures are wrapped in std::function so that one loop can check them
    // all.
    struct Case {
        std::function<void()> call;
        int code;
        const char* message;
    };
    TableDescriptor* tp = t.tp;
    const Case cases[] = {
        {[&] { tbhadd(tp, "HISTORY", 1.0); }, 63, "tbhadd:  can't put numeric parameter as comment or history"},
        {[&] { tbhadr(tp, "comment", 1.0f); }, 63, "tbhadr:  can't put numeric parameter as comment or history"},
        {[&] { tbhadi(tp, "", 1); }, 63, "tbhadi:  can't put numeric parameter as comment or history"},
        {[&] { tbhadb(tp, "HISTORY", true); }, 63, "tbhadb:  can't put Boolean parameter as comment or history"},
        {[&] { tbhptd(tp, "HISTORY", 1.0); }, 63, "tbhptd:  may not put numeric parameter as comment or history"},
        {[&] { tbhptr(tp, "HISTORY", 1.0f); }, 63, "tbhptr:  may not put numeric parameter as comment or history"},
        {[&] { tbhpti(tp, "HISTORY", 1); }, 63, "tbhpti:  may not put numeric parameter as comment or history"},
        {[&] { tbhptb(tp, "HISTORY", true); }, 63, "tbhptb:  may not put Boolean parameter as comment or history"},
        {[&] { tbhptt(tp, "HISTORY", "x"); }, 62, "use tbhadt, not tbhptt, to add new comment or history"},
    };
    for (const Case& c : cases) {
        std::string msg;
        // A call that raises nothing returns 0 and leaves msg empty, so both checks fail for it.
        EXPECT_EQ(error_code_of(c.call, &msg), c.code) << c.message;
        EXPECT_EQ(msg, c.message);
    }
    EXPECT_EQ(t.tp->npar, 4);
    // comments of comment keywords: none to get, none to set
    std::string comment = "junk";
    // The comment starts as "junk" to show that the call clears it and does not merely leave it
    // alone.
    tbhgcm(t.tp, "HISTORY", comment, 80);
    EXPECT_EQ(comment, "");
    tbhpcm(t.tp, "HISTORY", "ignored");
    EXPECT_EQ(t.record(1), "HISTORY tfirst");
}

// The tbhp* value routines need an existing keyword and fail with code 61, as do the typed
// getters; the comment routines and an out-of-range record number raise code 1.
TEST(HeaderParams, MissingKeywords) {
    ParTable t;
    tbhadd(t.tp, "EXPTIME", 1.0);
    TableDescriptor* tp = t.tp;
    std::string s;
    struct Case {
        std::function<void()> call;
        int code;
        // A std::string here, since two of the messages are built from the table's name at run
        // time.
        std::string message;
    };
    const Case cases[] = {
        {[&] { tbhptd(tp, "NOPE", 1.0); }, 61, "tbhptd:  `NOPE' not found; use tbhadd to add new parameter"},
        {[&] { tbhptr(tp, "NOPE", 1.0f); }, 61, "tbhptr:  `NOPE' not found; use tbhadr to add new parameter"},
        {[&] { tbhpti(tp, "NOPE", 1); }, 61, "tbhpti:  `NOPE' not found; use tbhadi to add new parameter"},
        {[&] { tbhptb(tp, "NOPE", true); }, 61, "tbhptb:  `NOPE' not found; use tbhadb to add new parameter"},
        {[&] { tbhptt(tp, "nope", "x"); }, 61, "tbhptt:  `nope' not found; use tbhadt to add new parameter"},
        {[&] { tbhgtd(tp, "NOPE"); }, 61, "tbhgtd:  table header parameter `NOPE' not found"},
        {[&] { tbhgtr(tp, "NOPE"); }, 61, "tbhgtr:  table header parameter `NOPE' not found"},
        {[&] { tbhgti(tp, "NOPE"); }, 61, "tbhgti:  table header parameter `NOPE' not found"},
        {[&] { tbhgtb(tp, "NOPE"); }, 61, "tbhgtb:  table header parameter `NOPE' not found"},
        {[&] { tbhgtt(tp, "NOPE", s, 80); }, 61, "tbhgtt:  table header parameter `NOPE' not found"},
        {[&] { tbhgcm(tp, "NOPE", s, 80); }, 1, "tbhgcm:  keyword `NOPE' not found in table `" + tp->name + "'"},
        {[&] { tbhpcm(tp, "NOPE", "c"); }, 1, "tbhpcm:  keyword `NOPE' not found in table `" + tp->name + "'"},
        {[&] { tbhpnp(tp, 0, "K", 4, "1"); }, 1, "tbhpnp:  parnum out of range"},
        {[&] { tbhpnp(tp, tp->maxpar + 1, "K", 4, "1"); }, 1, "tbhpnp:  parnum out of range"},
    };
    for (const Case& c : cases) {
        std::string msg;
        EXPECT_EQ(error_code_of(c.call, &msg), c.code) << c.message;
        EXPECT_EQ(msg, c.message);
    }
    // a put into an existing parameter replaces its value
    tbhptd(t.tp, "EXPTIME", 4.0);
    // Putting an int over a double rewrites the type letter as well as the value: d4 becomes i5.
    tbhpti(t.tp, "EXPTIME", 5);
    EXPECT_EQ(t.record(1), "EXPTIME i5");  // the type code of the put
    EXPECT_EQ(t.tp->npar, 1);
    // an empty comment changes nothing and needs no keyword
    tbhpcm(t.tp, "NOPE", "");
}

// One text value is read through each getter, so the table shows the conversion rules side by
// side: what counts as true, how numbers round and when the result is undefined.
TEST(HeaderParams, GettingInEveryType) {
    ParTable t;
    struct Case {
        const char* value;
        bool b;
        int i;
        double d;
    };
    const double ID = vos::INDEFD;
    const int II = vos::INDEFI;
    const Case cases[] = {
        {"YES", true, II, ID},     {"T", true, II, ID},     {"True", true, II, ID},   {"y", true, II, ID},
        {"no", false, II, ID},     {"F", false, II, ID},    {"maybe", false, II, ID}, {"1", true, 1, 1},
        {"1.4", true, 1, 1.4},     {"2", false, 2, 2},      {"0", false, 0, 0},       {"7.5", false, 8, 7.5},
        {"-7.5", false, -8, -7.5}, {"3e9", false, II, 3e9}, {"INDEF", false, II, ID},
    };
    for (const Case& c : cases) {
        // The same keyword is replaced on each pass, so the loop leaves a single VALUE parameter;
        // with FLAG that makes the 2 counted at the end.
        tbhadt(t.tp, "VALUE", c.value);
        EXPECT_EQ(tbhgtb(t.tp, "VALUE"), c.b) << c.value;
        // Halves round away from zero: 7.5 gives 8 and -7.5 gives -8. 3e9 does not fit an int and
        // gives INDEFI, though it is still a valid double. The Boolean goes by the rounded number
        // being 1, so 1.4 is true and 2 is false.
        EXPECT_EQ(tbhgti(t.tp, "VALUE"), c.i) << c.value;
        EXPECT_EQ(tbhgtd(t.tp, "VALUE"), c.d) << c.value;
    }
    tbhadt(t.tp, "VALUE", "1e39");
    // 1e39 is beyond the largest float, about 3.4e38, so the result is INDEFR rather than
    // infinity.
    EXPECT_EQ(tbhgtr(t.tp, "VALUE"), vos::INDEFR);
    tbhadt(t.tp, "VALUE", "2.5");
    EXPECT_EQ(tbhgtr(t.tp, "VALUE"), 2.5f);
    tbhadt(t.tp, "VALUE", "abc");
    EXPECT_EQ(tbhgtr(t.tp, "VALUE"), vos::INDEFR);
    // a Boolean parameter read as a number
    tbhadb(t.tp, "FLAG", true);
    EXPECT_EQ(tbhgti(t.tp, "FLAG"), 1);
    EXPECT_EQ(t.tp->npar, 2);
}

TEST(HeaderParams, ReadOnlyTablesRefuseEveryWrite) {
    ParTable t;
    tbhadd(t.tp, "EXPTIME", 1.0);
    t.reopen(READ_ONLY);
    // Taken after the reopen, because that replaced the descriptor the lambdas use.
    TableDescriptor* tp = t.tp;
    // The put calls name EXPTIME, which exists, so they cannot fail for a missing keyword instead.
    // The add calls cover both an existing keyword and the new keyword A.
    const std::function<void()> calls[] = {
        [&] { tbhadd(tp, "EXPTIME", 1.0); },  [&] { tbhadr(tp, "A", 1.0f); },    [&] { tbhadi(tp, "A", 1); },
        [&] { tbhadb(tp, "A", true); },       [&] { tbhadt(tp, "A", "x"); },     [&] { tbhptd(tp, "EXPTIME", 1.0); },
        [&] { tbhptr(tp, "EXPTIME", 1.0f); }, [&] { tbhpti(tp, "EXPTIME", 1); }, [&] { tbhptb(tp, "EXPTIME", true); },
        [&] { tbhptt(tp, "EXPTIME", "x"); },
    };
    for (const auto& call : calls) {
        std::string msg;
        EXPECT_EQ(error_code_of(call, &msg), 3);
        EXPECT_EQ(msg, "can't write to table; it's readonly");
    }
    EXPECT_FALSE(t.tp->modified);
    EXPECT_EQ(tbhgtd(t.tp, "EXPTIME"), 1.0);
}

TEST(HeaderParams, AppendingGrowsTheSlotsByFive) {
    ParTable t;
    // The growth below is only meaningful from five slots, so the test stops if a new table starts
    // with another number.
    ASSERT_EQ(t.tp->maxpar, 5);
    // A cell is written before the header grows; if growing damaged the row data, the last check
    // would miss the 77.
    tbepti(t.tp, column_at(t.tp, 1), 1, 77);
    // P1 to P5 fill the five slots; P6 finds none free and raises maxpar to 10.
    for (int n = 1; n <= 6; ++n) tbhadi(t.tp, "P" + std::to_string(n), n);
    EXPECT_EQ(t.tp->npar, 6);
    EXPECT_EQ(t.tp->maxpar, 10);
    t.reopen(READ_ONLY);
    EXPECT_EQ(t.tp->npar, 6);
    EXPECT_EQ(t.tp->maxpar, 10);
    for (int n = 1; n <= 6; ++n) EXPECT_EQ(tbhgti(t.tp, "P" + std::to_string(n)), n);
    int x = 0;
    // The column is looked up again because the reopen replaced the table descriptor.
    tbegti(t.tp, column_at(t.tp, 1), 1, x);
    EXPECT_EQ(x, 77);  // the rebuild kept the data
}

TEST(HeaderRecordsOnATable, FindDecodeAndRanges) {
    ParTable t;
    int n = 0;
    tbhanp(t.tp, "NAXIS1", 4, "100", n);
    EXPECT_EQ(n, 1);
    tbhanp(t.tp, "NAXIS", 4, "2   axes", n);
    // tbhanp appends without looking for the keyword, so NAXIS is now in records 2 and 3. The
    // searches below depend on this duplicate.
    tbhanp(t.tp, "NAXIS", 4, "3", n);
    EXPECT_EQ(n, 3);
    EXPECT_EQ(t.record(2), "NAXIS   i2 axes");
    tbhfkw(t.tp, "naxis", n);
    EXPECT_EQ(n, 2);  // the first of two, not NAXIS1
    tbhfkw(t.tp, "NAXIS2", n);
    // A record number of 0 means the keyword was not found; no error is raised.
    EXPECT_EQ(n, 0);
    int dtype = 0;
    std::string value;
    tbhfkr(t.tp, "naxis", dtype, value, n);
    EXPECT_EQ(n, 2);
    EXPECT_EQ(dtype, 4);
    EXPECT_EQ(value, "2");
    std::string kw;
    tbhgnp(t.tp, 1, kw, dtype, value);
    EXPECT_EQ(kw, "NAXIS1");
    // Record 4 lies beyond the three in use but within the five slots, and reads as type 0 with
    // empty strings.
    tbhgnp(t.tp, 4, kw, dtype, value);
    EXPECT_EQ(dtype, 0);
    EXPECT_EQ(kw, "");
    EXPECT_EQ(value, "");
    // a record rebuilt beyond npar is stored but not counted
    tbhpnp(t.tp, 5, "SPARE", 4, "9");
    EXPECT_EQ(t.tp->npar, 3);
    t.reopen(READ_ONLY);
    EXPECT_EQ(t.tp->npar, 3);
    // Slot 5 was written to the file although npar stayed 3, so the typed count alone does not
    // tell which slots hold data.
    EXPECT_EQ(slot_bytes(t.path, 5), padded("SPARE   i9"));
}

TEST(HeaderCopy, IntoAnEmptyAndAFilledTable) {
    ParTable in("in.tab");
    tbhadd(in.tp, "EXPTIME", 2.5);
    tbhpcm(in.tp, "EXPTIME", "seconds");
    tbhadt(in.tp, "OBJECT", "'M31' target");
    tbhadt(in.tp, "HISTORY", "made");
    tbhadb(in.tp, "FLAT", true);

    ParTable empty("empty.tab");
    tbhcal(in.tp, empty.tp);
    EXPECT_EQ(empty.tp->npar, 4);
    // With nothing to merge, the records arrive in their old order, comments included.
    for (int n = 1; n <= 4; ++n) EXPECT_EQ(empty.record(n), in.record(n)) << n;
    EXPECT_TRUE(empty.tp->modified);

    ParTable out("out.tab");
    tbhadt(out.tp, "OBJECT", "'M33' old");
    tbhadi(out.tp, "KEEP", 1);
    tbhadt(out.tp, "HISTORY", "older");
    // OBJECT is replaced in its place, value and comment both. KEEP has no counterpart and stays.
    // HISTORY is a comment keyword, so it is appended beside the older one.
    tbhcal(in.tp, out.tp);
    // Three records were there and EXPTIME, HISTORY and FLAT were appended: 3 + 3 = 6.
    EXPECT_EQ(out.tp->npar, 6);
    const char* expect[] = {"OBJECT  t'M31' target", "KEEP    i1",    "HISTORY tolder",
                            "EXPTIME d2.5 seconds",  "HISTORY tmade", "FLAT    b1"};
    for (int n = 1; n <= 6; ++n) EXPECT_EQ(out.record(n), expect[n - 1]) << n;
}

TEST(HeaderCopy, OutputMustBeOpenAndWritable) {
    ParTable in("in.tab");
    TempDir dir;
    // tbtcre is left out on purpose: the descriptor exists but the table has not been created.
    TableDescriptor* prepared = tbtopn(dir.file("new.tab"), NEW_FILE, nullptr);
    std::string msg;
    EXPECT_EQ(error_code_of([&] { tbhcal(in.tp, prepared); }, &msg), 1);
    EXPECT_EQ(msg, "tbhcal:  output table is not open yet");
    tbtclo(prepared);

    ParTable ro("ro.tab");
    ro.reopen(READ_ONLY);
    // The refusal carries the same code 3 as the typed writers, but its message starts with the
    // routine's name.
    EXPECT_EQ(error_code_of([&] { tbhcal(in.tp, ro.tp); }, &msg), 3);
    EXPECT_EQ(msg, "tbhcal:  can't write to table; it's readonly");
}
