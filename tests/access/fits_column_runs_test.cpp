// FITS columns read and written in bulk (one CFITSIO call per chunk of rows) give what the cell
// routines give row after row: the same files (judged by astropy), values and null flags, with
// undefined cells at and across chunk boundaries, and row selections of runs that are not
// consecutive in the table.
#include "access_fixture.h"

#include <cmath>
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
    for (int row = 1; row <= kRows; ++row) {
        const int k = row - 1;
        tbeptd(cells.tp, cells.col[D], row, c.d[k]);
        tbeptr(cells.tp, cells.col[R], row, c.r[k]);
        tbepts(cells.tp, cells.col[S], row, c.s[k]);
        tbeptt(cells.tp, cells.col[T8], row, std::string_view(c.t[k]).substr(0, 8));
        tbeptd(cells.tp, cells.col[I], row, c.as_int[k]);
        if (row <= 4000) tbepti(cells.tp, cells.col[I], row, c.i[k]);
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
                                       "a = fits.open(sys.argv[1])[1]\nb = fits.open('" + cells.path + "')[1]\n"
                                       "assert a.header == b.header, (repr(a.header), repr(b.header))\n"
                                       "assert a.data.tobytes() == b.data.tobytes()\n"
                                       "assert a.data['I'][4095] == a.header['TNULL3'], a.header\n"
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
