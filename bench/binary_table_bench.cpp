// A row-ordered binary table of 10^5 rows and 10 columns: created, filled cell by cell, closed,
// reopened, read cell by cell, then given a wider row (a rebuild).  Prints the time of each step.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "tbtables.h"

using namespace tbl;

namespace {
double seconds_since(std::chrono::steady_clock::time_point t0) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}
// The position of a cell is the start of its row plus the column's offset inside the row. It is
// worked out again for each cell, so the times per cell include this lookup.
std::int64_t at(TableDescriptor* tp, ColumnDescriptor* cp, int row) { return tbxoff(tp, row) + cp->offset; }
}  // namespace

int main(int argc, char** argv) {
    const int rows = argc > 1 ? std::atoi(argv[1]) : 100000;
    const std::string dir = vos::expand_vfn("tmp$");
    const std::string path = vos::make_temp_file(dir, "tbbench") + ".tab";
    const int ncols = 10;
    // A negative type is a text column of that many characters, here 16. The longest text the loop
    // can write is "row " and ten digits, 14 characters, so it fits.
    const int types[ncols] = {TY_DOUBLE, TY_DOUBLE, TY_DOUBLE, TY_REAL, TY_REAL, TY_INT, TY_INT, TY_SHORT, TY_BOOL, -16};

    auto t0 = std::chrono::steady_clock::now();
    TableDescriptor* tp = tbtopn(path, NEW_FILE, nullptr);
    std::vector<ColumnDescriptor*> cols(ncols);
    for (int c = 0; c < ncols; ++c) tbcdef1(tp, cols[c], "c" + std::to_string(c + 1), "", "", types[c], 1);
    tbtcre(tp);
    // Rows count from 1. tbswer1 sets row, and when that lies past the table's last row tbtwer
    // runs before the cells are put.
    for (int r = 1; r <= rows; ++r) {
        int row;
        tbswer1(tp, r, row);
        if (row > tp->nrows) tbtwer(tp, row);
        for (int c = 0; c < ncols; ++c) {
            ColumnDescriptor* cp = cols[c];
            switch (types[c]) {
            case TY_DOUBLE: tbeppd(tp, cp, at(tp, cp, r), r, r * 0.5 + c); break;
            case TY_REAL: tbeppr(tp, cp, at(tp, cp, r), r, static_cast<float>(r) + c); break;
            case TY_INT: tbeppi(tp, cp, at(tp, cp, r), r, r + c); break;
            // A short holds at most 32767, so later rows wrap: row 40000 is stored as -25536.
            case TY_SHORT: tbepps(tp, cp, at(tp, cp, r), r, static_cast<short>(r)); break;
            case TY_BOOL: tbeppb(tp, cp, at(tp, cp, r), r, r % 2 == 0); break;
            default: tbeppt(tp, cp, at(tp, cp, r), r, "row " + std::to_string(r)); break;
            }
        }
    }
    tbtclo(tp);
    const double fill = seconds_since(t0);

    // t0 starts again after tbtopn, so the open is timed apart and the read time covers the cells
    // and the close.
    t0 = std::chrono::steady_clock::now();
    tp = tbtopn(path, READ_ONLY, nullptr);
    const double open = seconds_since(t0);
    t0 = std::chrono::steady_clock::now();
    // The sum makes use of what was read and gives a figure to compare between runs. Row 2 adds 1
    // + 2 + 3 (doubles), 5 + 6 (reals), 7 + 8 (integers), 2 (short), 1 (true) and 5 (the length of
    // "row 2"), which is 40.
    double sum = 0;
    std::string text;
    for (int r = 1; r <= tp->nrows; ++r) {
        for (int c = 0; c < ncols; ++c) {
            // The pointers in cols came from the table closed above, so the columns are looked up
            // again, by a number that starts at 1.
            ColumnDescriptor* cp = column_at(tp, c + 1);
            double d; float f; int i; short s; bool b;
            switch (types[c]) {
            case TY_DOUBLE: tbegpd(tp, cp, at(tp, cp, r), r, d); sum += d; break;
            case TY_REAL: tbegpr(tp, cp, at(tp, cp, r), r, f); sum += f; break;
            case TY_INT: tbegpi(tp, cp, at(tp, cp, r), r, i); sum += i; break;
            case TY_SHORT: tbegps(tp, cp, at(tp, cp, r), r, s); sum += s; break;
            case TY_BOOL: tbegpb(tp, cp, at(tp, cp, r), r, b); sum += b; break;
            default: tbegpt(tp, cp, at(tp, cp, r), r, text, 16); sum += text.size(); break;
            }
        }
    }
    // Copied before the close, because the report needs the count after tp is given up.
    const int nrows = tp->nrows;
    tbtclo(tp);
    const double read = seconds_since(t0);

    t0 = std::chrono::steady_clock::now();
    tp = tbtopn(path, READ_WRITE, nullptr);
    tbpset(tp, TBL_ROWLEN_CHAR, tp->rowlen + 8);
    tbtclo(tp);
    const double rebuild = seconds_since(t0);
    vos::delete_file(path);
    // Without its four-character suffix the path is the name make_temp_file returned, which is
    // removed too.
    vos::delete_file(path.substr(0, path.size() - 4));

    std::printf("binary table, %d rows x %d columns (%d cells)\n", nrows, ncols, nrows * ncols);
    std::printf("  create and fill cell by cell: %8.3f s  (%.0f ns per cell)\n", fill, 1e9 * fill / (double(rows) * ncols));
    std::printf("  reopen (records read):        %8.6f s\n", open);
    std::printf("  read cell by cell:            %8.3f s  (%.0f ns per cell)\n", read, 1e9 * read / (double(rows) * ncols));
    std::printf("  rebuild with a wider row:     %8.3f s\n", rebuild);
    std::printf("  (checksum %.1f)\n", sum);
    return 0;
}
