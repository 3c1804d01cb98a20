// Element get and put through a real row-ordered table: the conversion table between the
// caller's types and the column types, row mapping and the errors of the element routines.
#include <gtest/gtest.h>

#include <cstring>
#include <ostream>

#include "tb_element.h"
#include "tbcells_fixture.h"

using namespace tbl;
using tbcells_test::error_code_of;
using tbcells_test::TempDir;

namespace {

// A value in one of the six caller types: d r i s b t.
struct Val {
    // Tag that selects the tbept* or tbegt* routine and tells which field counts: text for 't',
    // num for the other five.
    char type;
    // Holds all five non-text types. A double represents every int, short and float exactly, so
    // widening here and narrowing again in put() loses nothing.
    double num = 0;
    std::string text;
};
// The six one-letter makers keep the case tables short and fix the caller type by the call:
// r(2.5f) and d(2.5) hold the same number but lead to different routines and do not compare equal.
Val d(double v) { return {'d', v, ""}; }
Val r(float v) { return {'r', v, ""}; }
Val i(int v) { return {'i', static_cast<double>(v), ""}; }
Val s(short v) { return {'s', static_cast<double>(v), ""}; }
Val b(bool v) { return {'b', v ? 1.0 : 0.0, ""}; }
Val t(std::string v) { return {'t', 0, std::move(v)}; }

// The type tag is compared first, so a value that is numerically right but of another type still
// fails. Undefined values need no special branch: they are ordinary marker numbers that equal
// themselves.
bool operator==(const Val& a, const Val& x) {
    if (a.type != x.type) return false;
    if (a.type == 't') return a.text == x.text;
    // Narrowing both sides compares at the precision a real cell can hold. A tag of 'r' with 2.7
    // given as a double would match r(2.7f), although the two doubles differ.
    if (a.type == 'r') return static_cast<float>(a.num) == static_cast<float>(x.num);
    return a.num == x.num;
}
// Used by the failure messages. Seventeen significant digits tell any two distinct doubles apart,
// so 2147483647 and 2147483647.4 do not print alike. The precision set here stays on the stream
// afterwards.
std::ostream& operator<<(std::ostream& os, const Val& v) {
    if (v.type == 't') return os << "t\"" << v.text << "\"";
    os.precision(17);
    return os << v.type << "(" << v.num << ")";
}

// Picks the put routine from the value's tag, so one table of cases can drive all six. The casts
// undo the widening made when the Val was built, and each routine therefore gets its true argument
// type.
void put(TableDescriptor* tp, ColumnDescriptor* cp, int row, const Val& v) {
    switch (v.type) {
    case 'd': tbeptd(tp, cp, row, v.num); break;
    case 'r': tbeptr(tp, cp, row, static_cast<float>(v.num)); break;
    case 'i': tbepti(tp, cp, row, static_cast<int>(v.num)); break;
    case 's': tbepts(tp, cp, row, static_cast<short>(v.num)); break;
    case 'b': tbeptb(tp, cp, row, v.num != 0); break;
    // Any tag other than the five numeric ones is treated as text, so a mistyped tag would write
    // v.text, which is normally empty, rather than fail.
    default: tbeptt(tp, cp, row, v.text); break;
    }
}

// The mirror of put(): type picks the get routine and the result carries the same tag, so it can
// be compared directly with an expected Val. The receiving variable is local, so a caller cannot
// see through get() whether a failed read touched it; tests of that call the tbegt* routine
// themselves. maxch matters to text reads only.
Val get(TableDescriptor* tp, ColumnDescriptor* cp, int row, char type, int maxch = 1023) {
    switch (type) {
    case 'd': {
        double x = 0;
        tbegtd(tp, cp, row, x);
        return d(x);
    }
    case 'r': {
        float x = 0;
        tbegtr(tp, cp, row, x);
        return r(x);
    }
    case 'i': {
        int x = 0;
        tbegti(tp, cp, row, x);
        return i(x);
    }
    case 's': {
        short x = 0;
        tbegts(tp, cp, row, x);
        return s(x);
    }
    case 'b': {
        bool x = false;
        tbegtb(tp, cp, row, x);
        return b(x);
    }
    default: {
        std::string x;
        tbegtt(tp, cp, row, x, maxch);
        return t(x);
    }
    }
}

// The order is shared by kOwnType, by the names, formats and types arrays in CellTable, and by the
// "DRISBT" literal in the failure messages. All are indexed by Col, so a column must be added or
// moved in every one of them together.
enum Col { D, R, I, S, B, T };
// The caller type that matches each column. Reading with it leaves the number as it is stored, so
// a wrong result points at the write.
constexpr char kOwnType[] = {'d', 'r', 'i', 's', 'b', 't'};

// A new row-ordered table with one column of each type and a print format each.
struct CellTable {
    // Declared first and so destroyed last: the destructor body closes the table while the
    // directory object still exists.
    TempDir dir;
    // Null means there is nothing to close. A test that closes the table itself must set this to
    // null, or the destructor would close it a second time.
    TableDescriptor* tp = nullptr;
    ColumnDescriptor* col[6] = {};
    std::string path;

    CellTable() {
        path = dir.file("cells.tab");
        tp = tbtopn(path, NEW_FILE, nullptr);
        const char* names[] = {"D", "R", "I", "S", "B", "T"};
        const char* formats[] = {"%.4f", "%.3f", "%5d", "%4d", "%3b", "%-30s"};
        // A negative type is a string column and its size is the number of characters, so T holds
        // up to 30.
        const int types[] = {TY_DOUBLE, TY_REAL, TY_INT, TY_SHORT, TY_BOOL, -30};
        // The columns are defined before tbtcre makes the table, and tbcdef1 fills col[k] with the
        // descriptor that the tests use afterwards.
        for (int k = 0; k < 6; ++k) tbcdef1(tp, col[k], names[k], "", formats[k], types[k], 1);
        tbtcre(tp);
    }
    ~CellTable() {
        if (tp) tbtclo(tp);
    }
};

const double INDEFD = vos::INDEFD;
const float INDEFR = vos::INDEFR;
const int INDEFI = vos::INDEFI;
const short INDEFS = vos::INDEFS;
// Pads "2.5" to 25 characters, the width of a double written into a string column. The same cases
// show 15 for a real, 11 for an int or short and 3 for a Boolean.
const std::string b22(22, ' ');

}  // namespace

// Writing each caller type into each column type; the cell is read back in the column's own type.
TEST(ElementConversion, WritingIntoEveryColumnType) {
    // in is what the caller writes; stored is what a read in the column's own type must then
    // return.
    struct Case {
        Col col;
        Val in;
        Val stored;
    };
    // The bound is tested before rounding: 2147483647.4 would round to a valid int, yet it is
    // expected to be undefined, and 32767.2 likewise for a short. The 9.9e36 limit of a real
    // column applies to doubles only, so 1e37 becomes undefined while 1e37f and the text "1e37"
    // are kept. Text for an int column is cut, not rounded: "2.7" gives 2, where the number 2.5
    // gives 3.
    const Case cases[] = {
        // double column
        {D, d(2.5), d(2.5)},
        {D, d(INDEFD), d(INDEFD)},
        {D, d(1.6e38), d(INDEFD)},
        {D, r(2.5f), d(2.5)},
        {D, r(INDEFR), d(INDEFD)},
        {D, i(-7), d(-7)},
        {D, i(INDEFI), d(INDEFD)},
        {D, s(7), d(7)},
        {D, s(INDEFS), d(INDEFD)},
        {D, b(true), d(1)},
        {D, b(false), d(0)},
        {D, t("2.7"), d(2.7)},
        {D, t(" -2.5"), d(-2.5)},
        {D, t(""), d(INDEFD)},
        {D, t("yes"), d(INDEFD)},
        {D, t("1e39"), d(1e39)},
        {D, t("INDEF"), d(INDEFD)},
        {D, t("12:30:00"), d(12.5)},
        // real column: doubles over 9.9e36 are undefined, reals pass unchanged
        {R, d(2.5), r(2.5f)},
        {R, d(-2.5), r(-2.5f)},
        {R, d(9.9e36), r(static_cast<float>(9.9e36))},
        {R, d(1e37), r(INDEFR)},
        {R, d(-1e37), r(INDEFR)},
        {R, r(1e37f), r(1e37f)},
        {R, d(INDEFD), r(INDEFR)},
        {R, i(INDEFI), r(INDEFR)},
        {R, s(INDEFS), r(INDEFR)},
        {R, i(12), r(12)},
        {R, b(true), r(1)},
        {R, t("2.7"), r(2.7f)},
        {R, t(""), r(INDEFR)},
        {R, t("yes"), r(INDEFR)},
        {R, t("1e37"), r(1e37f)},
        {R, t("1e39"), r(INDEFR)},
        // int column: rounded half away from zero; text truncated
        {I, d(2.5), i(3)},
        {I, d(-2.5), i(-3)},
        {I, d(2147483647.0), i(2147483647)},
        {I, d(2147483647.4), i(INDEFI)},
        {I, d(2147483648.0), i(INDEFI)},
        {I, d(-2147483648.0), i(INDEFI)},
        {I, d(INDEFD), i(INDEFI)},
        {I, r(2.5f), i(3)},
        {I, r(2147483648.0f), i(INDEFI)},
        {I, r(3e9f), i(INDEFI)},
        {I, r(INDEFR), i(INDEFI)},
        {I, s(-5), i(-5)},
        {I, s(INDEFS), i(INDEFI)},
        {I, b(true), i(1)},
        {I, t("2.7"), i(2)},
        {I, t("-2.7"), i(-2)},
        {I, t("2147483647"), i(2147483647)},
        {I, t("2147483648"), i(INDEFI)},
        {I, t(""), i(INDEFI)},
        {I, t("yes"), i(INDEFI)},
        {I, t("1e39"), i(INDEFI)},
        // short column
        {S, d(32767), s(32767)},
        {S, d(32767.2), s(INDEFS)},
        {S, d(-32767.6), s(INDEFS)},
        {S, d(2.5), s(3)},
        {S, d(-2.5), s(-3)},
        {S, r(32767.5f), s(INDEFS)},
        {S, i(-32767), s(INDEFS)},
        {S, i(32768), s(INDEFS)},
        {S, i(-32768), s(INDEFS)},
        {S, i(INDEFI), s(INDEFS)},
        {S, b(true), s(1)},
        {S, t("2.7"), s(2)},
        {S, t("32767"), s(32767)},
        {S, t("32768"), s(INDEFS)},
        {S, t(""), s(INDEFS)},
        {S, t("yes"), s(INDEFS)},
        {S, t("1e39"), s(INDEFS)},
        // Boolean column: a number beyond the int bound is false when written
        {B, d(2.5), b(true)},
        {B, d(0.4), b(false)},
        {B, d(-0.5), b(true)},
        {B, d(3e9), b(false)},
        {B, d(INDEFD), b(false)},
        {B, r(2.5f), b(true)},
        {B, r(3e9f), b(false)},
        {B, r(INDEFR), b(false)},
        {B, i(0), b(false)},
        {B, i(-5), b(true)},
        {B, i(INDEFI), b(false)},
        {B, s(2), b(true)},
        {B, s(INDEFS), b(false)},
        {B, t("yes"), b(true)},
        {B, t("Yellow"), b(true)},
        {B, t("  y"), b(true)},
        {B, t("no"), b(false)},
        {B, t("true"), b(false)},
        {B, t("1"), b(false)},
        {B, t(""), b(false)},
        {B, t("2.7"), b(false)},
        // string column: numbers in the caller type's format, cut to the column's width
        {T, d(2.5), t("2.5" + b22)},
        {T, d(0.1), t("0.10000000000000001      ")},
        {T, d(INDEFD), t("INDEF" + std::string(20, ' '))},
        {T, r(2.5f), t("2.5" + std::string(12, ' '))},
        {T, i(7), t("7" + std::string(10, ' '))},
        {T, i(INDEFI), t("INDEF" + std::string(6, ' '))},
        {T, s(-3), t("-3" + std::string(9, ' '))},
        {T, b(true), t("yes")},
        {T, b(false), t("no ")},
        {T, t("hello"), t("hello")},
        {T, t(std::string(40, 'x')), t(std::string(30, 'x'))},
    };
    CellTable table;
    // Incremented before use, because rows count from 1. Each case gets a row of its own, which
    // its write appends, so no case sees a cell left by another.
    int row = 0;
    for (const Case& c : cases) {
        ++row;
        put(table.tp, table.col[c.col], row, c.in);
        EXPECT_EQ(get(table.tp, table.col[c.col], row, kOwnType[c.col]), c.stored) << "column "
                                                                                   << "DRISBT"[c.col] << " <- " << c.in;
    }
}

// Reading each column type in each caller type.
TEST(ElementConversion, ReadingEveryColumnType) {
    // stored goes in with the column's own type, as names the caller type of the read, and out is
    // the value expected from it.
    struct Case {
        Col col;
        Val stored;
        char as;
        Val out;
    };
    // Several results differ from the write direction. 3e9 in a double column reads as true,
    // though writing 3e9 to a Boolean column stores false. The text "2.7" reads as int 3, though
    // writing it to an int column stores 2. A number with no place in the caller's type, such as
    // 40000 read as a short, comes back as that type's undefined value and not as an error.
    const Case cases[] = {
        {D, d(2.5), 'r', r(2.5f)},
        {D, d(2.5), 'i', i(3)},
        {D, d(2.5), 's', s(3)},
        {D, d(2.5), 'b', b(true)},
        {D, d(2.5), 't', t("2.5000")},
        {D, d(-2.5), 'i', i(-3)},
        {D, d(-2.5), 's', s(-3)},
        {D, d(0.4), 'b', b(false)},
        {D, d(INDEFD), 'd', d(INDEFD)},
        {D, d(INDEFD), 'r', r(INDEFR)},
        {D, d(INDEFD), 'i', i(INDEFI)},
        {D, d(INDEFD), 's', s(INDEFS)},
        {D, d(INDEFD), 'b', b(false)},
        {D, d(INDEFD), 't', t("INDEF")},
        {D, d(1.6e38), 'd', d(INDEFD)},
        {D, d(1.6e38), 't', t("INDEF")},
        {D, d(3e9), 'r', r(3e9f)},
        {D, d(3e9), 'i', i(INDEFI)},
        {D, d(3e9), 's', s(INDEFS)},
        {D, d(3e9), 'b', b(true)},  // reading has no int bound for Booleans
        {D, d(1e37), 'r', r(INDEFR)},
        {D, d(2147483647.0), 'i', i(2147483647)},
        {D, d(2147483647.5), 'i', i(INDEFI)},
        {R, r(2.5f), 'd', d(2.5)},
        {R, r(2.5f), 'i', i(3)},
        {R, r(2.5f), 's', s(3)},
        {R, r(2.5f), 't', t("2.500")},
        {R, r(3e9f), 'i', i(INDEFI)},
        {R, r(3e9f), 'b', b(true)},
        {R, r(3e9f), 'd', d(3e9f)},
        {R, r(2147483648.0f), 'i', i(INDEFI)},
        {R, r(INDEFR), 'd', d(INDEFD)},
        {R, r(INDEFR), 'i', i(INDEFI)},
        {R, r(INDEFR), 's', s(INDEFS)},
        {R, r(INDEFR), 'b', b(false)},
        {R, r(INDEFR), 't', t("INDEF")},
        {I, i(0), 'b', b(false)},
        {I, i(-5), 'b', b(true)},
        {I, i(INDEFI), 'b', b(false)},
        {I, i(INDEFI), 'd', d(INDEFD)},
        {I, i(INDEFI), 'r', r(INDEFR)},
        {I, i(INDEFI), 's', s(INDEFS)},
        {I, i(INDEFI), 't', t("INDEF")},
        {I, i(40000), 's', s(INDEFS)},
        {I, i(-40000), 's', s(INDEFS)},
        {I, i(40000), 'd', d(40000)},
        {I, i(7), 't', t("    7")},
        {S, s(INDEFS), 'i', i(INDEFI)},
        {S, s(INDEFS), 'd', d(INDEFD)},
        {S, s(INDEFS), 'b', b(false)},
        {S, s(-3), 't', t("  -3")},
        {S, s(-3), 'r', r(-3)},
        {B, b(true), 'd', d(1)},
        {B, b(true), 'r', r(1)},
        {B, b(true), 'i', i(1)},
        {B, b(true), 's', s(1)},
        {B, b(true), 't', t("yes")},
        {B, b(false), 't', t(" no")},
        {B, b(false), 'd', d(0)},
        // string column: numbers are rounded when read (truncated when written)
        {T, t("2.7"), 'd', d(2.7)},
        {T, t("2.7"), 'r', r(2.7f)},
        {T, t("2.7"), 'i', i(3)},
        {T, t("2.7"), 's', s(3)},
        {T, t("2.7"), 'b', b(false)},
        {T, t("-2.5"), 'i', i(-3)},
        {T, t("-2.5"), 's', s(-3)},
        {T, t(" 2.7"), 'd', d(2.7)},
        {T, t("12:30:00"), 'd', d(12.5)},
        {T, t("yes"), 'b', b(true)},
        {T, t("yes"), 'd', d(INDEFD)},
        {T, t("yes"), 'i', i(INDEFI)},
        {T, t("Yellow"), 'b', b(true)},
        {T, t("n"), 'b', b(false)},
        {T, t("true"), 'b', b(false)},
        {T, t("t"), 'b', b(false)},
        {T, t("1"), 'b', b(false)},
        {T, t(""), 'd', d(INDEFD)},
        {T, t(""), 'r', r(INDEFR)},
        {T, t(""), 'i', i(INDEFI)},
        {T, t(""), 's', s(INDEFS)},
        {T, t(""), 'b', b(false)},
        {T, t(""), 't', t("")},
        {T, t("1e39"), 'd', d(1e39)},
        {T, t("1e39"), 'r', r(INDEFR)},
        {T, t("1e39"), 'i', i(INDEFI)},
        {T, t("INDEF"), 'd', d(INDEFD)},
        {T, t("INDEF"), 'i', i(INDEFI)},
        {T, t("40000"), 's', s(INDEFS)},
        {T, t("40000"), 'i', i(40000)},
        {T, t("2147483648"), 'i', i(INDEFI)},
    };
    CellTable table;
    int row = 0;
    for (const Case& c : cases) {
        ++row;
        // Every stored value has its column's own type, so the write involves no change between
        // types and the check below is about the read.
        put(table.tp, table.col[c.col], row, c.stored);
        EXPECT_EQ(get(table.tp, table.col[c.col], row, c.as), c.out)
            << "column "
            << "DRISBT"[c.col] << " holding " << c.stored << " read as " << c.as;
    }
}

TEST(ElementConversion, UndefinedDoubleIsStoredAs1_6e38) {
    CellTable table;
    tbeptd(table.tp, table.col[D], 1, INDEFD);
    tbeptd(table.tp, table.col[D], 2, 2.5);
    // Taken while the table is still open, since tbeoff needs both descriptors. The result is a
    // position in two-byte chars counted from 1, hence the 2 * (off1 - 1) below to get a byte
    // index: position 25 would be byte 48.
    int64_t off1 = tbeoff(table.tp, table.col[D], 1, 1);
    std::string path = table.path;
    // Closed before the file is read, so the bytes compared are those of the finished file and not
    // of a table still open for writing.
    tbtclo(table.tp);
    // Keeps the CellTable destructor from closing the table again.
    table.tp = nullptr;
    std::vector<unsigned char> bytes = testfiles::read_bytes(path);
    // An ASSERT and not an EXPECT: with a shorter file the test must stop here, or memcmp would
    // read beyond the end of the vector.
    ASSERT_GE(bytes.size(), static_cast<size_t>(2 * (off1 - 1) + 8));
    // big-endian 1.6e38: 0x47DE17B84357691B
    const unsigned char expect[] = {0x47, 0xDE, 0x17, 0xB8, 0x43, 0x57, 0x69, 0x1B};
    EXPECT_EQ(std::memcmp(&bytes[2 * (off1 - 1)], expect, 8), 0);
}

TEST(ElementConversion, TextReadIsCutToMaxch) {
    CellTable table;
    tbeptd(table.tp, table.col[D], 1, 2.5);
    tbeptt(table.tp, table.col[T], 1, "abcdef");
    // The cell formats as "2.5000" through the column's "%.4f", and the limit of three then leaves
    // "2.5". The limit works on the formatted text, not on the number.
    EXPECT_EQ(get(table.tp, table.col[D], 1, 't', 3), t("2.5"));
    EXPECT_EQ(get(table.tp, table.col[T], 1, 't', 2), t("ab"));
    // A limit of zero is valid and gives an empty string, not an error.
    EXPECT_EQ(get(table.tp, table.col[T], 1, 't', 0), t(""));
}

TEST(ElementRows, ReadsRefuseMissingRowsWritesAppend) {
    CellTable table;
    // Each write goes to the row just after the last one, so the table grows by one row per call.
    for (int k = 1; k <= 3; ++k) tbepti(table.tp, table.col[I], k, k * 10);
    EXPECT_EQ(table.tp->nrows, 3);
    std::string msg;
    // A value that no cell holds, so the check after both failed reads shows that the argument was
    // not written.
    double x = 42;
    EXPECT_EQ(error_code_of([&] { tbegtd(table.tp, table.col[D], 0, x); }, &msg), 1);
    EXPECT_EQ(msg, "row number less than one is invalid");
    EXPECT_EQ(error_code_of([&] { tbegtd(table.tp, table.col[D], 4, x); }, &msg), 51);
    EXPECT_EQ(msg, "input row is beyond EOF");
    EXPECT_EQ(x, 42);  // untouched by a failed read
    // Row 0 is an error for writes too; only a row past the end is treated differently by reads
    // and writes.
    EXPECT_EQ(error_code_of([&] { tbeptd(table.tp, table.col[D], 0, 1.0); }), 1);

    // a write one row past the end appends it; its other cells are undefined
    tbeptd(table.tp, table.col[D], 4, 1.5);
    EXPECT_EQ(table.tp->nrows, 4);
    EXPECT_EQ(get(table.tp, table.col[D], 4, 'd'), d(1.5));
    EXPECT_EQ(get(table.tp, table.col[I], 4, 'i'), i(INDEFI));
    EXPECT_EQ(get(table.tp, table.col[T], 4, 't'), t(""));
    // Appending row 4 must leave the cells of the earlier rows as they were.
    EXPECT_EQ(get(table.tp, table.col[I], 2, 'i'), i(20));
}

TEST(ElementRows, ValuesSurviveCloseAndReopen) {
    TempDir dir;
    std::string path = dir.file("keep.tab");
    TableDescriptor* tp = tbtopn(path, NEW_FILE, nullptr);
    ColumnDescriptor *cd = nullptr, *ct = nullptr;
    tbcdef1(tp, cd, "flux", "Jy", "%12.5g", TY_DOUBLE, 1);
    // The string column is 12 characters wide, so "beta gamma delta" comes back as "beta gamma d".
    tbcdef1(tp, ct, "name", "", "", -12, 1);
    tbtcre(tp);
    tbeptd(tp, cd, 1, 3.25);
    tbeptt(tp, ct, 1, "alpha");
    tbeptd(tp, cd, 2, INDEFD);
    tbeptt(tp, ct, 2, "beta gamma delta");  // cut to 12
    tbtclo(tp);

    tp = tbtopn(path, READ_ONLY, nullptr);
    // cd and ct came from the table closed above, so the columns are looked up again in the new
    // descriptor, by number counted from 1.
    ColumnDescriptor* c1 = column_at(tp, 1);
    ColumnDescriptor* c2 = column_at(tp, 2);
    EXPECT_EQ(tp->nrows, 2);
    EXPECT_EQ(get(tp, c1, 1, 'd'), d(3.25));
    EXPECT_EQ(get(tp, c1, 2, 'd'), d(INDEFD));
    EXPECT_EQ(get(tp, c2, 1, 't'), t("alpha"));
    EXPECT_EQ(get(tp, c2, 2, 't'), t("beta gamma d"));
    // a read-only table refuses writes and stays unmodified
    std::string msg;
    EXPECT_EQ(error_code_of([&] { tbeptd(tp, c1, 1, 9.0); }, &msg), 3);
    EXPECT_EQ(msg, "can't write to table; it's readonly");
    // Row 3 would be an append to this table of two rows. The refusal has to come before the table
    // grows, which the unchanged nrows below confirms.
    EXPECT_EQ(error_code_of([&] { tbeptt(tp, c2, 3, "x"); }), 3);
    EXPECT_FALSE(tp->modified);
    EXPECT_EQ(tp->nrows, 2);
    tbtclo(tp);
}

TEST(ElementErrors, BadColumnTypeLeavesTheBufferAlone) {
    CellTable table;
    // A good value is stored while the column type is still valid; the last check of the test
    // relies on it.
    tbeptd(table.tp, table.col[D], 1, 2.5);
    ColumnDescriptor* cp = table.col[D];
    // Changes only the descriptor in memory, to a value that none of the element routines accepts
    // as a column type.
    cp->datatype = 5;
    struct Case {
        char type;
        const char* routine;
    };
    for (Case c : {Case{'d', "tbegtd"}, Case{'r', "tbegtr"}, Case{'i', "tbegti"}, Case{'s', "tbegts"},
                   Case{'b', "tbegtb"}, Case{'t', "tbegtt"}}) {
        std::string msg;
        EXPECT_EQ(error_code_of([&] { get(table.tp, cp, 1, c.type); }, &msg), 82);
        // The message starts with the name of the routine called, so each of the six must report
        // itself and not a shared helper.
        EXPECT_EQ(msg, std::string(c.routine) + ":  bad data type; table or memory corrupted?");
    }
    // Called directly because get() reads into a variable of its own; here x can be checked after
    // the error.
    double x = 7;
    EXPECT_EQ(error_code_of([&] { tbegtd(table.tp, cp, 1, x); }), 82);
    EXPECT_EQ(x, 7);
    for (Case c : {Case{'d', "tbeptd"}, Case{'r', "tbeptr"}, Case{'i', "tbepti"}, Case{'s', "tbepts"},
                   Case{'b', "tbeptb"}, Case{'t', "tbeptt"}}) {
        std::string msg;
        // A text value needs its text filled in, while the others carry the number 1. That 1
        // differs from the stored 2.5, so a refused write that still reached the cell would show
        // up in the last check.
        Val v = c.type == 't' ? t("1") : Val{c.type, 1, ""};
        EXPECT_EQ(error_code_of([&] { put(table.tp, cp, 1, v); }, &msg), 82);
        EXPECT_EQ(msg, std::string(c.routine) + ":  bad data type; table or memory corrupted?");
    }
    // The valid type is put back so that the cell can be read again and the destructor closes a
    // consistent table. Reading 2.5 then proves that none of the six refused writes changed it.
    cp->datatype = TY_DOUBLE;
    EXPECT_EQ(get(table.tp, cp, 1, 'd'), d(2.5));
}

// A descriptor of a type none of the four is refused after the column's data type is tested, and a
// read leaves the caller's buffer alone (a string cell read as a real included).
TEST(ElementErrors, AnUnknownTableTypeIsRefusedAfterTheColumnType) {
    CellTable table;
    tbeptd(table.tp, table.col[D], 1, 2.5);
    // The column descriptors stay valid, so the routines pass their column type test and fail only
    // when the table type is needed.
    table.tp->type = 99;
    // Unlike the column type error, this one names tbeoff whichever routine was called, so a
    // single expected message serves all reads and writes.
    const std::string refused = "tbeoff:  bad table type; table or memory corrupted?";
    for (char type : {'d', 'r', 'i', 's', 'b', 't'}) {
        std::string msg;
        EXPECT_EQ(error_code_of([&] { get(table.tp, table.col[D], 1, type); }, &msg), 81) << type;
        EXPECT_EQ(msg, refused);
        const Val v = type == 't' ? t("1") : Val{type, 1, ""};
        EXPECT_EQ(error_code_of([&] { put(table.tp, table.col[D], 1, v); }, &msg), 81) << type;
        EXPECT_EQ(msg, refused);
    }
    float r = 7;
    EXPECT_EQ(error_code_of([&] { tbegtr(table.tp, table.col[T], 1, r); }), 81);
    EXPECT_EQ(r, 7);
    // Now both types are wrong. Getting 82 and not 81 shows which of the two tests comes first.
    table.col[D]->datatype = 5;
    std::string msg;
    EXPECT_EQ(error_code_of([&] { tbeptd(table.tp, table.col[D], 1, 1.0); }, &msg), 82);
    EXPECT_EQ(msg, "tbeptd:  bad data type; table or memory corrupted?");
    // Both fields are restored before the last read, and before the destructor closes the table
    // with this descriptor.
    table.col[D]->datatype = TY_DOUBLE;
    table.tp->type = TBL_TYPE_S_ROW;
    EXPECT_EQ(get(table.tp, table.col[D], 1, 'd'), d(2.5));
}

TEST(ElementPositions, OffsetsAndStringElementSizes) {
    // The descriptors are built by hand and no file is opened: tbeoff and tbeszt work from the
    // fields set here alone.
    TableDescriptor tp;
    ColumnDescriptor cp;
    tp.type = TBL_TYPE_S_ROW;
    tp.data_start = 1;
    tp.rowlen = 10;
    cp.offset = 4;
    cp.datatype = TY_DOUBLE;
    // Row-ordered: 1 + (3 - 1) * 10 + 4 = 25.
    EXPECT_EQ(tbeoff(&tp, &cp, 3, 1), 25);
    // A double takes 4 chars of two bytes, so the third element lies 2 * 4 further on: 25 + 8 =
    // 33.
    EXPECT_EQ(tbeoff(&tp, &cp, 3, 3), 33);
    // Element 0 gives the same position as element 1.
    EXPECT_EQ(tbeoff(&tp, &cp, 3, 0), 25);
    cp.datatype = TY_SHORT;
    // A short takes one char, so the third element is at 25 + 2 = 27.
    EXPECT_EQ(tbeoff(&tp, &cp, 3, 3), 27);
    cp.datatype = -5;
    // Five characters need 3 chars of two bytes, rounded up, which puts the second string at 25 +
    // 3 = 28.
    EXPECT_EQ(tbeoff(&tp, &cp, 3, 2), 28);

    tp.type = TBL_TYPE_S_COL;
    tp.data_start = 1000;
    tp.allrows = 100;
    cp.offset = 6;
    cp.length = 2;
    cp.datatype = TY_INT;
    // Column-ordered: a column starts after the room for all rows of the columns before it, 1000 +
    // 6 * 100 = 1600. Row 5 is then 4 cells of 2 chars further, at 1608. rowlen plays no part
    // here.
    EXPECT_EQ(tbeoff(&tp, &cp, 1, 1), 1600);
    EXPECT_EQ(tbeoff(&tp, &cp, 5, 1), 1608);

    tp.type = TBL_TYPE_TEXT;
    // A text table gives position 0 without an error, unlike an unknown type. As real positions
    // start at 1, 0 cannot be mistaken for one.
    EXPECT_EQ(tbeoff(&tp, &cp, 5, 1), 0);
    tp.type = 15;
    std::string msg;
    EXPECT_EQ(error_code_of([&] { tbeoff(&tp, &cp, 1, 1); }, &msg), 81);
    EXPECT_EQ(msg, "tbeoff:  bad table type; table or memory corrupted?");

    struct Size {
        int datatype, length, size;
    };
    // For strings the size is half the character count rounded up: 5 and 6 both give 3, 1 gives 1
    // and 1022 gives 511. For the positive type it equals the column's length, 7.
    for (Size z : {Size{-5, 3, 3}, Size{-6, 3, 3}, Size{-1, 1, 1}, Size{-1022, 511, 511}, Size{2, 7, 7}}) {
        cp.datatype = z.datatype;
        cp.length = z.length;
        EXPECT_EQ(tbeszt(&cp), z.size) << z.datatype;
    }
}

// Rows count through the row selector: rows 2 and 4 of five selected.
TEST(ElementRows, RowsCountThroughTheRowSelector) {
    CellTable table;
    for (int k = 1; k <= 5; ++k) tbepti(table.tp, table.col[I], k, k * 10);
    // The set starts as the range 2 to 2, a single row, and rstadl then adds row 4.
    int lo = 2, hi = 2;
    table.tp->rowset = rstcre(lo, hi);
    rstadl(table.tp->rowset, 4);
    // The flag, the set and the count describe one selection and are set together: selected_rows
    // must equal the number of rows in the set, since it is the end that reads are checked
    // against.
    table.tp->row_selector = true;
    table.tp->selected_rows = 2;

    EXPECT_EQ(get(table.tp, table.col[I], 1, 'i'), i(20));
    EXPECT_EQ(get(table.tp, table.col[I], 2, 'i'), i(40));
    std::string msg;
    // The table has five rows, but only two are selected, so row 3 is past the end for a read.
    EXPECT_EQ(error_code_of([&] { get(table.tp, table.col[I], 3, 'i'); }, &msg), 51);
    EXPECT_EQ(msg, "input row is beyond EOF");
    tbepti(table.tp, table.col[I], 2, 44);  // selected row 2 is table row 4
    tbepti(table.tp, table.col[I], 3, 60);  // one past the selection: a new table row 6
    // The append enlarges both counts: the table goes from 5 to 6 rows and the selection from 2 to
    // 3, so the new row is at once reachable as selected row 3.
    EXPECT_EQ(table.tp->nrows, 6);
    EXPECT_EQ(table.tp->selected_rows, 3);
    EXPECT_EQ(get(table.tp, table.col[I], 3, 'i'), i(60));

    // With the flag off, row numbers mean table rows again. This shows where the two writes
    // landed: 44 in row 4 and 60 in row 6, with the other rows unchanged.
    table.tp->row_selector = false;
    const int all[] = {10, 20, 30, 44, 50, 60};
    for (int k = 1; k <= 6; ++k) EXPECT_EQ(get(table.tp, table.col[I], k, 'i'), i(all[k - 1])) << k;
}
