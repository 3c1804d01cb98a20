// FITS columns read and written in bulk (one CFITSIO call per chunk of rows) give what the cell
// routines give row after row: the same files (judged by astropy), values and null flags, with
// undefined cells at and across chunk boundaries, and row selections of runs that are not
// consecutive in the table.
#include "access_fixture.h"

#include <cmath>
#include <cstring>
#include <memory>
#include <set>

using namespace tbl;
using namespace access_test;

namespace {

// More rows than two chunks of the bulk routines (4096 rows each), so that runs cross both ends.
constexpr int kRows = 2 * 4096 + 37;
const std::set<int> kUndefinedRows = {1, 4095, 4096, 4097, 4098, 8191, 8192, 8193, kRows};

bool undefined_row(int row) { return kUndefinedRows.count(row) || (row >= 4090 && row <= 4100); }

struct Columns {
    std::vector<double> d, as_int;
    std::vector<float> r;
    std::vector<int> i;
    std::vector<short> s;
    std::vector<std::string> t;
};

Columns data() {
    Columns c;
    for (int row = 1; row <= kRows; ++row) {
        const bool u = undefined_row(row);
        c.d.push_back(u ? vos::INDEFD : row == 100 ? std::nan("") : row * 0.5 - 7);
        c.as_int.push_back(u ? vos::INDEFD : row * 1.5);  // written into the int column: rounded
        c.r.push_back(u ? vos::INDEFR : static_cast<float>(row) / 3);
        c.i.push_back(u ? vos::INDEFI : row * 11);
        c.s.push_back(u ? vos::INDEFS : static_cast<short>(row % 30000 - 15000));
        c.t.push_back(u ? (row % 2 ? "" : "INDEF") : "text " + std::to_string(row) + (row % 3 ? "" : " longer"));
    }
    return c;
}

// Every cell of the five scalar columns read one element call at a time.
struct Cells {
    std::vector<double> d, di;
    std::vector<float> r;
    std::vector<int> i;
    std::vector<short> s;
    std::vector<std::string> t;
};

Cells read_cells(Table& t) {
    Cells c;
    for (int row = 1; row <= kRows; ++row) {
        double d = 0, di = 0;
        float r = 0;
        int i = 0;
        short s = 0;
        std::string text;
        tbegtd(t.tp, t.col[D], row, d);
        tbegtd(t.tp, t.col[I], row, di);
        tbegtr(t.tp, t.col[R], row, r);
        tbegti(t.tp, t.col[I], row, i);
        tbegts(t.tp, t.col[S], row, s);
        tbegtt(t.tp, t.col[T8], row, text, 20);
        c.d.push_back(d);
        c.di.push_back(di);
        c.r.push_back(r);
        c.i.push_back(i);
        c.s.push_back(s);
        c.t.push_back(text);
    }
    return c;
}

}  // namespace

TEST(FitsColumnRuns, BulkWritesAndReadsMatchTheCellRoutines) {
    const Columns c = data();
    Table bulk(TBL_TYPE_FITS), cells(TBL_TYPE_FITS);
    tbcptd(bulk.tp, bulk.col[D], c.d.data(), 1, kRows);
    tbcptr(bulk.tp, bulk.col[R], c.r.data(), 1, kRows);
    tbcpts(bulk.tp, bulk.col[S], c.s.data(), 1, kRows);
    tbcptt(bulk.tp, bulk.col[T8], c.t.data(), 8, 1, kRows);
    tbcptd(bulk.tp, bulk.col[I], c.as_int.data(), 1, kRows);
    tbcpti(bulk.tp, bulk.col[I], c.i.data(), 1, 4000);  // a second write over part of a column
    std::unique_ptr<bool[]> logical(new bool[kRows]);
    for (int k = 0; k < kRows; ++k) logical[k] = k % 3 == 1 || k == 4095;
    tbcptb(bulk.tp, bulk.col[B], logical.get(), 1, kRows);
    tbcptb(bulk.tp, bulk.col[B], logical.get() + 1, 4090, 4110);
    // Numbers into the logical column: undefined, zero, fractions and others, over chunk ends.
    std::vector<double> as_logical = {vos::INDEFD, 0.0, 0.4, -0.6, 1.0, 2.5, std::nan(""), -7.0};
    std::vector<short> short_logical = {vos::INDEFS, 0, 1, -3, 0, vos::INDEFS};
    tbcptd(bulk.tp, bulk.col[B], as_logical.data(), 4093, 4100);
    tbcpts(bulk.tp, bulk.col[B], short_logical.data(), kRows - 5, kRows);
    for (int row = 1; row <= kRows; ++row) {
        const int k = row - 1;
        tbeptd(cells.tp, cells.col[D], row, c.d[k]);
        tbeptr(cells.tp, cells.col[R], row, c.r[k]);
        tbepts(cells.tp, cells.col[S], row, c.s[k]);
        tbeptt(cells.tp, cells.col[T8], row, std::string_view(c.t[k]).substr(0, 8));
        tbeptd(cells.tp, cells.col[I], row, c.as_int[k]);
        if (row <= 4000) tbepti(cells.tp, cells.col[I], row, c.i[k]);
        tbeptb(cells.tp, cells.col[B], row, row >= 4090 && row <= 4110 ? logical[k - 4088] : logical[k]);
        if (row >= 4093 && row <= 4100) tbeptd(cells.tp, cells.col[B], row, as_logical[row - 4093]);
        if (row >= kRows - 5) tbepts(cells.tp, cells.col[B], row, short_logical[row - (kRows - 5)]);
    }
    EXPECT_EQ(bulk.tp->nrows, kRows);
    EXPECT_EQ(cells.tp->nrows, kRows);

    // Whole columns read in bulk give the cells' values, and null flags exactly where undefined.
    const Cells want = read_cells(cells);
    std::vector<double> d(kRows), di(kRows);
    std::vector<float> r(kRows);
    std::vector<int> i(kRows);
    std::vector<short> s(kRows);
    std::vector<std::string> text(kRows);
    std::unique_ptr<bool[]> nd(new bool[kRows]), ndi(new bool[kRows]), nr(new bool[kRows]), ni(new bool[kRows]),
        ns(new bool[kRows]), nt(new bool[kRows]);
    tbcgtd(bulk.tp, bulk.col[D], d.data(), nd.get(), 1, kRows);
    tbcgtd(bulk.tp, bulk.col[I], di.data(), ndi.get(), 1, kRows);
    tbcgtr(bulk.tp, bulk.col[R], r.data(), nr.get(), 1, kRows);
    tbcgti(bulk.tp, bulk.col[I], i.data(), ni.get(), 1, kRows);
    tbcgts(bulk.tp, bulk.col[S], s.data(), ns.get(), 1, kRows);
    tbcgtt(bulk.tp, bulk.col[T8], text.data(), nt.get(), 20, 1, kRows);
    EXPECT_EQ(d, want.d);
    EXPECT_EQ(di, want.di);
    EXPECT_EQ(r, want.r);
    EXPECT_EQ(i, want.i);
    EXPECT_EQ(s, want.s);
    EXPECT_EQ(text, want.t);
    for (int row = 1; row <= kRows; ++row) {
        const int k = row - 1;
        const bool u = undefined_row(row);
        ASSERT_EQ(nd[k], u || row == 100) << "row " << row << ": a NaN reads undefined";
        ASSERT_EQ(ndi[k], u) << row;
        ASSERT_EQ(nr[k], u) << row;
        ASSERT_EQ(ni[k], u) << row;
        ASSERT_EQ(ns[k], u) << row;
        ASSERT_EQ(nt[k], u) << row;
    }
    EXPECT_EQ(i[4000], 6002) << "4001 x 1.5 rounded";
    EXPECT_EQ(text[2], "text 3 l") << "cut at the column's width";

    // The two files hold the same header and data, as astropy reads them.
    bulk.close();
    cells.close();
    int status = 0;
    const std::string out = run_python(bulk.dir,
                                       "import sys, numpy\nfrom astropy.io import fits\n"
                                       "a = fits.open(sys.argv[1])[1]\nb = fits.open('" +
                                           cells.path +
                                           "')[1]\n"
                                           "assert a.header == b.header, (repr(a.header), repr(b.header))\n"
                                           "assert a.data.tobytes() == b.data.tobytes()\n"
                                           "assert a.data['I'][4095] == a.header['TNULL3'], a.header\n"
                                           "assert list(a.data['B'][:4]) == [False, True, False, False]\n"
                                           "print(len(a.data))\n",
                                       bulk.path, status);
    EXPECT_EQ(status, 0) << out;
    EXPECT_EQ(out, std::to_string(kRows) + "\n");
}

// A selection of runs that are not consecutive in the table (one across a chunk boundary): a bulk
// read fills exactly the selected rows' slots, a bulk write touches no unselected row.
TEST(FitsColumnRuns, RowSelectionRunsAcrossChunks) {
    const Columns c = data();
    Table t(TBL_TYPE_FITS);
    tbcpti(t.tp, t.col[I], c.i.data(), 1, kRows);
    tbcptt(t.tp, t.col[T8], c.t.data(), 8, 1, kRows);
    std::vector<int> rows;
    for (int row = 3; row <= 6; ++row) rows.push_back(row);
    for (int row = 4090; row <= 4105; ++row) rows.push_back(row);
    rows.push_back(5000);
    for (int row = kRows - 2; row <= kRows; ++row) rows.push_back(row);
    t.select(rows);
    const int n = static_cast<int>(rows.size());

    // One slot more than the selection on each side stays as it was.
    std::vector<int> got(n + 2, 12345);
    std::unique_ptr<bool[]> nul(new bool[n + 2]);
    tbcgti(t.tp, t.col[I], got.data() + 1, nul.get() + 1, 1, n);
    EXPECT_EQ(got.front(), 12345);
    EXPECT_EQ(got.back(), 12345);
    std::vector<std::string> text(n);
    tbcgtt(t.tp, t.col[T8], text.data(), nul.get(), 8, 1, n);
    for (int k = 0; k < n; ++k) {
        EXPECT_EQ(got[k + 1], c.i[rows[k] - 1]) << "row " << rows[k];
        EXPECT_EQ(text[k], c.t[rows[k] - 1].substr(0, 8)) << "row " << rows[k];
        EXPECT_EQ(nul[k], undefined_row(rows[k])) << "row " << rows[k];
    }

    std::vector<int> put(n);
    for (int k = 0; k < n; ++k) put[k] = k % 4 == 1 ? vos::INDEFI : -k;
    tbcpti(t.tp, t.col[I], put.data(), 1, n);
    t.tp->row_selector = false;
    const std::set<int> selected(rows.begin(), rows.end());
    for (int row = 1, k = 0; row <= kRows; ++row) {
        int v = 0;
        tbegti(t.tp, t.col[I], row, v);
        if (selected.count(row)) ASSERT_EQ(v, put[k++]) << "row " << row;
        else ASSERT_EQ(v, c.i[row - 1]) << "unselected row " << row;
    }
}

namespace {

// The element reads of one cell, in each caller type.
void cell(TableDescriptor* tp, ColumnDescriptor* cp, int row, double& v, int) { tbegtd(tp, cp, row, v); }
void cell(TableDescriptor* tp, ColumnDescriptor* cp, int row, float& v, int) { tbegtr(tp, cp, row, v); }
void cell(TableDescriptor* tp, ColumnDescriptor* cp, int row, int& v, int) { tbegti(tp, cp, row, v); }
void cell(TableDescriptor* tp, ColumnDescriptor* cp, int row, short& v, int) { tbegts(tp, cp, row, v); }
void cell(TableDescriptor* tp, ColumnDescriptor* cp, int row, std::string& v, int maxch) {
    tbegtt(tp, cp, row, v, maxch);
}
void run(TableDescriptor* tp, ColumnDescriptor* cp, double* v, bool* n, int, int a, int b) {
    tbcgtd(tp, cp, v, n, a, b);
}
void run(TableDescriptor* tp, ColumnDescriptor* cp, float* v, bool* n, int, int a, int b) {
    tbcgtr(tp, cp, v, n, a, b);
}
void run(TableDescriptor* tp, ColumnDescriptor* cp, int* v, bool* n, int, int a, int b) { tbcgti(tp, cp, v, n, a, b); }
void run(TableDescriptor* tp, ColumnDescriptor* cp, short* v, bool* n, int, int a, int b) {
    tbcgts(tp, cp, v, n, a, b);
}
void run(TableDescriptor* tp, ColumnDescriptor* cp, std::string* v, bool* n, int maxch, int a, int b) {
    tbcgtt(tp, cp, v, n, maxch, a, b);
}

bool undefined(double v) { return v == vos::INDEFD || std::isnan(v); }
bool undefined(float v) { return v == vos::INDEFR || std::isnan(v); }
bool undefined(int v) { return v == vos::INDEFI; }
bool undefined(short v) { return v == vos::INDEFS; }
bool undefined(const std::string& v) { return v.empty() || v == "INDEF"; }

// Rows first..last of a column read in one bulk call equal its element reads, bit for bit, with null
// flags exactly at the undefined values; where an element read fails (a value its caller type cannot
// hold), the bulk read fails with the same error, the rows before it filled.
template <class T>
void expect_bulk_equals_cells(TableDescriptor* tp, ColumnDescriptor* cp, int first, int last, int maxch = 0) {
    const int n = last - first + 1;
    std::vector<T> got(n);
    std::unique_ptr<bool[]> nul(new bool[n]);
    const int bulk_error = error_of([&] { run(tp, cp, got.data(), nul.get(), maxch, first, last); });
    for (int k = 0; k < n; ++k) {
        T want{};
        if (const int e = error_of([&] { cell(tp, cp, first + k, want, maxch); })) {
            ASSERT_EQ(bulk_error, e) << "column " << cp->colnum << " row " << first + k;
            return;
        }
        if constexpr (std::is_same_v<T, std::string>)
            ASSERT_EQ(got[k], want) << "column " << cp->colnum << " row " << first + k << " maxch " << maxch;
        else
            ASSERT_EQ(std::memcmp(&got[k], &want, sizeof(T)), 0)
                << "column " << cp->colnum << " row " << first + k << ": " << +got[k] << " / " << +want;
        ASSERT_EQ(nul[k], undefined(want)) << "column " << cp->colnum << " row " << first + k;
    }
    ASSERT_EQ(bulk_error, 0) << "column " << cp->colnum;
}

}  // namespace

// A table whose cells hold arbitrary bytes, written by astropy: NaN and infinities of every sign,
// subnormals and negative zero, the TNULLn values, blank, empty, "INDEF" and NUL-holding strings.
// Bulk reads of every caller type a column serves give its element reads: over the whole table
// (several chunks), over a few rows inside it, and over a run that ends at the last row.
TEST(FitsColumnRuns, ArbitraryCellBytesReadInBulkAsByTheElementReads) {
    TempDir dir;
    const std::string path = dir.file("bytes.fits");
    constexpr int kBytesRows = 9001;
    int status = 0;
    const std::string out = run_python(dir, R"PY(
import sys, numpy as np
from astropy.io import fits
n = 9001
rng = np.random.default_rng(12)
cols = [fits.Column(name='D', format='D', array=np.zeros(n)),
        fits.Column(name='E', format='E', array=np.zeros(n)),
        fits.Column(name='J', format='J', null=-77, array=np.zeros(n, 'i4')),
        fits.Column(name='I', format='I', null=300, array=np.zeros(n, 'i2')),
        fits.Column(name='B', format='B', null=200, array=np.zeros(n, 'u1')),
        fits.Column(name='A12', format='12A', array=np.array([''] * n)),
        fits.Column(name='A5', format='5A', array=np.array([''] * n))]
fits.BinTableHDU.from_columns(cols).writeto(sys.argv[1])
# Numbers: bytes that often make all-ones or all-zero exponents; strings: blanks, NULs, letters, tabs, high bytes.
num = np.array([0x00, 0xff, 0x7f, 0x80, 0xf0, 0x0f], 'u1')
chars = np.array([0x20, 0x20, 0x00, 0x61, 0x5a, 0x09, 0xe9], 'u1')
rows = np.empty((n, 36), 'u1')
rows[:, :19] = np.where(rng.random((n, 19)) < 0.6, rng.choice(num, (n, 19)), rng.integers(0, 256, (n, 19)))
rows[:, 19:] = rng.choice(chars, (n, 17))
be = lambda v, t: np.frombuffer(np.array([v], t).tobytes(), 'u1')
special = {0: be(np.inf, '>f8'), 1: be(-np.inf, '>f8'), 2: be(np.nan, '>f8'), 3: be(-0.0, '>f8'), 4: be(5e-324, '>f8')}
for r, b in special.items():
    rows[r, 0:8] = b
    rows[r, 8:12] = be(np.float32([np.inf, -np.inf, np.nan, -0.0, 1e-45][r]), '>f4')
for r in range(0, n, 97):
    rows[r, 12:16] = be(-77, '>i4'); rows[r, 16:18] = be(300, '>i2'); rows[r, 18] = 200
    rows[r, 19:31] = np.frombuffer([b'INDEF       ', b'            ', b'\0' * 12, b'  INDEF\0x   '][r % 4], 'u1')
    rows[r, 31:36] = np.frombuffer([b' ', b'INDEF', b'\0', b'a\0 b '][r % 4].ljust(5), 'u1')
data = open(sys.argv[1], 'rb').read()
start = len(data) - (n * 36 + 2879) // 2880 * 2880
with open(sys.argv[1], 'r+b') as f:
    f.seek(start); f.write(rows.tobytes())
h = fits.open(sys.argv[1])[1].header
print(h['NAXIS1'], h['NAXIS2'], h['TNULL3'], h['TNULL4'], h['TNULL5'])
)PY",
                                       path, status);
    ASSERT_EQ(status, 0) << out;
    ASSERT_EQ(out, "36 9001 -77 300 200\n");

    TableDescriptor* tp = tbtopn(path, READ_ONLY, nullptr);
    ColumnDescriptor* col[7];
    for (int c = 0; c < 7; ++c) col[c] = tbcnum(tp, c + 1);
    const int ranges[3][2] = {{1, kBytesRows}, {40, 52}, {kBytesRows - 4200, kBytesRows}};
    for (const auto& r : ranges) {
        SCOPED_TRACE("rows " + std::to_string(r[0]) + ".." + std::to_string(r[1]));
        for (int c = 0; c < 5; ++c) {
            expect_bulk_equals_cells<double>(tp, col[c], r[0], r[1]);
            expect_bulk_equals_cells<float>(tp, col[c], r[0], r[1]);
        }
        for (int c = 2; c < 5; ++c) expect_bulk_equals_cells<int>(tp, col[c], r[0], r[1]);
        for (int c = 3; c < 5; ++c) expect_bulk_equals_cells<short>(tp, col[c], r[0], r[1]);
        for (int c = 5; c < 7; ++c)
            for (int maxch : {0, 3, 20}) expect_bulk_equals_cells<std::string>(tp, col[c], r[0], r[1], maxch);
    }
    tbtclo(tp);
}
