// Row-ordered binary tables against plain stdio, in one process, interleaved runs, medians:
//   - the element path: 10^6 rows x 10 numeric columns written then read one call per cell, through
//     the C interface (c_tbept* / c_tbegt*) and through the C++ routines (tbept* / tbegt*), against
//     a C loop of fwrite / fread of whole rows with the byte-order encode / decode; and the C
//     interface's cost over the C++ routines;
//   - whole columns (c_tbcpt* / c_tbcgt*) and whole rows (c_tbrpt* / c_tbrgt*, one call per caller
//     type and row) of a 10^6-row table of 8 columns (double, int, real, short; strings of 26, 18,
//     50 and 68 characters), against fwrite / fread of the same bytes in blocks with the encode /
//     decode;
//   - the rebuild of that table with a wider row, against a stdio copy of its rows into the wider
//     layout.
// Both sides write the same bytes (checked once) and read the same values.
// Usage: row_access_bench [rows [repetitions [part: all, element, or one of columns, rows, rebuild]]]
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "bench_bytes.h"
#include "bench_report.h"
#include "c_tables.h"
#include "tb_element.h"
#include "tbtables.h"

namespace {

// Set once by main before the first pass and read by the passes from then on. A table file and its
// stdio peer match only when both are written with the same count.
int g_rows = 1000000;

// A steady clock does not jump when the system time is set, so differences between two calls are
// usable as elapsed seconds.
double now() { return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count(); }

// Called after a batch of interface calls rather than after single ones, which keeps the error
// query out of the inner loops. A failure ends the whole process, so no median is ever taken from
// a failed pass.
void check(bool ok, const char* what) {
    if (!ok) {
        std::fprintf(stderr, "%s failed: %d %s\n", what, c_iraferr(), c_iraferrmsg());
        std::exit(1);
    }
}

// Reinterprets the C handle as the address of the C++ descriptor itself. The C++ passes depend on
// this: they open and create through the C interface and then hand the same object to the tbl
// routines.
tbl::TableDescriptor* lib(c_table t) { return reinterpret_cast<tbl::TableDescriptor*>(t); }
tbl::ColumnDescriptor* lib(c_column c) { return reinterpret_cast<tbl::ColumnDescriptor*>(c); }

using bench::get_be;
using bench::put_be;

// Everything before the first row of a table file, and where its columns lie in a row.
struct Layout {
    // Holds the size record, the parameter area and the column records, copied byte for byte so
    // that the peer can begin its file with them.
    std::vector<unsigned char> head;
    int rowbytes = 0;
    std::vector<int> offset;  // bytes
};

// Takes the layout from a finished table file instead of computing it, so the stdio peers place
// their cells exactly where the library did. The path must therefore name a table that has already
// been written and closed.
Layout layout_of(const std::string& path, int ncols) {
    Layout l;
    FILE* f = std::fopen(path.c_str(), "rb");
    unsigned char w[48];
    if (!f || std::fread(w, 1, 48, f) != 48) std::exit(1);
    // Reads the k-th big-endian int of the 48-byte size record, with k from 0 to 11. Bytes 00 00
    // 00 18 (hex) give 24.
    auto be = [&](int k) { return (w[4 * k] << 24) | (w[4 * k + 1] << 16) | (w[4 * k + 2] << 8) | w[4 * k + 3]; };
    const int maxpar = be(1), maxcols = be(5), rowlen = be(7);
    // The stored row length counts 2-byte units, so a stored 24 means rows of 48 bytes.
    l.rowbytes = rowlen * 2;
    // Rows begin after the size record, 80 bytes per parameter slot and 64 bytes per column slot.
    // Reserved slots count even when unused, hence maxcols and not ncols: with 0 parameters and 10
    // column slots the start is 48 + 640 = 688.
    const long start = 48 + 80L * maxpar + 64L * maxcols;
    l.head.resize(start);
    std::fseek(f, 0, SEEK_SET);
    if (std::fread(l.head.data(), 1, start, f) != static_cast<size_t>(start)) std::exit(1);
    for (int c = 0; c < ncols; ++c) {
        // ncols must not exceed maxcols, otherwise the record pointer would run past the header
        // bytes loaded above.
        const unsigned char* rec = &l.head[48 + 80L * maxpar + 64L * c];
        // The second int of a column record is the cell's offset within the row, again in 2-byte
        // units; doubling turns it into bytes.
        l.offset.push_back(2 * ((rec[4] << 24) | (rec[5] << 16) | (rec[6] << 8) | rec[7]));
    }
    std::fclose(f);
    return l;
}

// Compares in 64 KiB chunks. A file that cannot be opened counts as different, and so does a
// length mismatch, because the two reads then return different counts.
bool same_file(const std::string& a, const std::string& b) {
    FILE* f = std::fopen(a.c_str(), "rb");
    FILE* g = std::fopen(b.c_str(), "rb");
    bool same = f && g;
    std::vector<char> x(1 << 16), y(1 << 16);
    while (same) {
        const std::size_t n = std::fread(x.data(), 1, x.size(), f), m = std::fread(y.data(), 1, y.size(), g);
        same = n == m && std::memcmp(x.data(), y.data(), n) == 0;
        // Zero bytes from the first file means the end. The line above has already required the
        // second file to end at the same point, so the result stands.
        if (n == 0) break;
    }
    if (f) std::fclose(f);
    if (g) std::fclose(g);
    return same;
}

// ================================================================ the element path
// 10 numeric columns: 3 double, 2 real, 3 int, 2 short.
const int kECols = 10;
// The order here fixes which value function and which typed call a column gets in all the element
// passes. It must stay in step with the names and element counts in element_create.
const int kETypes[kECols] = {C_TBL_TY_DOUBLE, C_TBL_TY_DOUBLE, C_TBL_TY_DOUBLE, C_TBL_TY_REAL,  C_TBL_TY_REAL,
                             C_TBL_TY_INT,    C_TBL_TY_INT,    C_TBL_TY_INT,    C_TBL_TY_SHORT, C_TBL_TY_SHORT};

// Cell values are computed from the row (from 1) and the column (from 0), so writers need no input
// arrays. Row 3, column 1 gives 1.75.
double ed(int r, int c) { return r * 0.25 + c; }
float er(int r, int c) { return static_cast<float>(r) * 0.5f + static_cast<float>(c); }
int ei(int r, int c) { return r * 7 + c; }
// The modulus keeps the value below the short limit of 32767: row 29995 in column 8 gives 30003 %
// 30000 = 3.
short es(int r, int c) { return static_cast<short>((r + c) % 30000); }

// Leaves an open, empty table and fills col with kECols handles, which the caller uses until it
// closes the table. Columns are defined before the table is created on disk.
c_table element_create(const std::string& path, c_column* col) {
    const char* names[kECols] = {"d1", "d2", "d3", "r1", "r2", "i1", "i2", "i3", "s1", "s2"};
    const char* empty[kECols] = {"", "", "", "", "", "", "", "", "", ""};
    int nelem[kECols] = {1, 1, 1, 1, 1, 1, 1, 1, 1, 1};
    // Repetitions reuse the same path, so the file of the previous run goes first. On the first
    // run there is nothing to remove and the result is ignored.
    std::remove(path.c_str());
    c_table tp = c_tbtopn(path.c_str(), C_TBL_NEW_FILE, nullptr);
    c_tbcdef(tp, col, names, empty, empty, kETypes, nelem, kECols);
    c_tbtcre(tp);
    check(c_iraferr() == 0, "create");
    return tp;
}

// The timed span runs from creation to close, so the work done when the table is closed is
// counted, as the peer's fclose is.
double element_write_c(const std::string& path) {
    const double t0 = now();
    c_column col[kECols];
    c_table tp = element_create(path, col);
    for (int r = 1; r <= g_rows; ++r) {
        for (int c = 0; c < kECols; ++c) {
            // The call is chosen to match the column's own type, so the caller's values need no
            // conversion to another type.
            switch (kETypes[c]) {
            case C_TBL_TY_DOUBLE: c_tbeptd(tp, col[c], r, ed(r, c)); break;
            case C_TBL_TY_REAL: c_tbeptr(tp, col[c], r, er(r, c)); break;
            case C_TBL_TY_INT: c_tbepti(tp, col[c], r, ei(r, c)); break;
            default: c_tbepts(tp, col[c], r, es(r, c)); break;
            }
        }
    }
    check(c_iraferr() == 0, "element write");
    c_tbtclo(tp);
    return now() - t0;
}

// Differs from element_write_c only in the calls inside the loop. Creation and close go through
// the same C functions, so the gap between the two times comes from the element calls.
double element_write_cpp(const std::string& path) {
    const double t0 = now();
    c_column col[kECols];
    c_table t = element_create(path, col);
    tbl::TableDescriptor* tp = lib(t);
    for (int r = 1; r <= g_rows; ++r) {
        for (int c = 0; c < kECols; ++c) {
            tbl::ColumnDescriptor* cp = lib(col[c]);
            switch (kETypes[c]) {
            case C_TBL_TY_DOUBLE: tbl::tbeptd(tp, cp, r, ed(r, c)); break;
            case C_TBL_TY_REAL: tbl::tbeptr(tp, cp, r, er(r, c)); break;
            case C_TBL_TY_INT: tbl::tbepti(tp, cp, r, ei(r, c)); break;
            default: tbl::tbepts(tp, cp, r, es(r, c)); break;
            }
        }
    }
    c_tbtclo(t);
    return now() - t0;
}

double element_read_c(const std::string& path, double& sum) {
    const double t0 = now();
    c_table tp = c_tbtopn(path.c_str(), C_TBL_READ_ONLY, nullptr);
    c_column col[kECols];
    // Columns are numbered from 1 in the table interface and from 0 in the arrays here.
    for (int c = 0; c < kECols; ++c) col[c] = c_tbcnum(tp, c + 1);
    // The values are summed so that the reads have a visible result. All three element readers add
    // in the same row and column order, which lets main compare the totals exactly instead of with
    // a tolerance.
    double s = 0;
    for (int r = 1; r <= g_rows; ++r) {
        for (int c = 0; c < kECols; ++c) {
            switch (kETypes[c]) {
            case C_TBL_TY_DOUBLE: {
                double v;
                c_tbegtd(tp, col[c], r, &v);
                s += v;
                break;
            }
            case C_TBL_TY_REAL: {
                float v;
                c_tbegtr(tp, col[c], r, &v);
                s += v;
                break;
            }
            case C_TBL_TY_INT: {
                int v;
                c_tbegti(tp, col[c], r, &v);
                s += v;
                break;
            }
            default: {
                short v;
                c_tbegts(tp, col[c], r, &v);
                s += v;
                break;
            }
            }
        }
    }
    check(c_iraferr() == 0, "element read");
    c_tbtclo(tp);
    sum = s;
    return now() - t0;
}

// The counterpart of element_read_c; the tbl getters return the value through a reference where
// the C ones take a pointer.
double element_read_cpp(const std::string& path, double& sum) {
    const double t0 = now();
    c_table t = c_tbtopn(path.c_str(), C_TBL_READ_ONLY, nullptr);
    tbl::TableDescriptor* tp = lib(t);
    tbl::ColumnDescriptor* col[kECols];
    for (int c = 0; c < kECols; ++c) col[c] = lib(c_tbcnum(t, c + 1));
    double s = 0;
    for (int r = 1; r <= g_rows; ++r) {
        for (int c = 0; c < kECols; ++c) {
            switch (kETypes[c]) {
            case C_TBL_TY_DOUBLE: {
                double v;
                tbl::tbegtd(tp, col[c], r, v);
                s += v;
                break;
            }
            case C_TBL_TY_REAL: {
                float v;
                tbl::tbegtr(tp, col[c], r, v);
                s += v;
                break;
            }
            case C_TBL_TY_INT: {
                int v;
                tbl::tbegti(tp, col[c], r, v);
                s += v;
                break;
            }
            default: {
                short v;
                tbl::tbegts(tp, col[c], r, v);
                s += v;
                break;
            }
            }
        }
    }
    c_tbtclo(t);
    sum = s;
    return now() - t0;
}

// The peer: one row encoded and fwritten at a time; read back one row at a time and decoded.
double element_write_stdio(const std::string& path, const Layout& l) {
    const double t0 = now();
    FILE* f = std::fopen(path.c_str(), "wb");
    std::fwrite(l.head.data(), 1, l.head.size(), f);
    // One buffer serves all rows. Its cells are overwritten on each pass, and any bytes between
    // cells keep the zeros set here.
    std::vector<unsigned char> row(l.rowbytes, 0);
    for (int r = 1; r <= g_rows; ++r) {
        for (int c = 0; c < kECols; ++c) {
            unsigned char* p = row.data() + l.offset[c];
            switch (kETypes[c]) {
            // The C++ type of the argument selects the encoding, so the return types of ed, er, ei
            // and es must match the column types or neighbouring cells would be overwritten.
            case C_TBL_TY_DOUBLE: put_be(p, ed(r, c)); break;
            case C_TBL_TY_REAL: put_be(p, er(r, c)); break;
            case C_TBL_TY_INT: put_be(p, ei(r, c)); break;
            default: put_be(p, es(r, c)); break;
            }
        }
        std::fwrite(row.data(), 1, row.size(), f);
    }
    // The size record holds the row count (third big-endian int).
    unsigned char n[4];
    // The count is patched after the rows, at byte 8, which is index 2 of the 4-byte ints that
    // layout_of reads.
    put_be(n, static_cast<int>(g_rows));
    std::fseek(f, 8, SEEK_SET);
    std::fwrite(n, 1, 4, f);
    std::fclose(f);
    return now() - t0;
}

double element_read_stdio(const std::string& path, const Layout& l, double& sum) {
    const double t0 = now();
    FILE* f = std::fopen(path.c_str(), "rb");
    // The header length equals the offset of the first row, so the peer skips the header without
    // parsing it.
    std::fseek(f, static_cast<long>(l.head.size()), SEEK_SET);
    std::vector<unsigned char> row(l.rowbytes, 0);
    double s = 0;
    for (int r = 1; r <= g_rows; ++r) {
        // A short read means fewer rows than g_rows; the run stops rather than adding a stale
        // buffer to the sum.
        if (std::fread(row.data(), 1, row.size(), f) != row.size()) std::exit(1);
        for (int c = 0; c < kECols; ++c) {
            const unsigned char* p = row.data() + l.offset[c];
            switch (kETypes[c]) {
            case C_TBL_TY_DOUBLE: s += get_be<double>(p); break;
            case C_TBL_TY_REAL: s += get_be<float>(p); break;
            case C_TBL_TY_INT: s += get_be<int>(p); break;
            default: s += get_be<short>(p); break;
            }
        }
    }
    std::fclose(f);
    sum = s;
    return now() - t0;
}

// ================================================================ whole columns and whole rows
const int kWidths[4] = {26, 18, 50, 68};
// Order matters: indexes 0 to 3 are the numeric columns and 4 to 7 the text columns, so text
// column c is col[4 + c] throughout.
const char* kNames[8] = {"D", "I", "R", "S", "T26", "T18", "T50", "T68"};

// text owns the strings and ptr holds their c_str() addresses for the calls that want arrays of
// pointers. Moving a Data keeps the addresses valid because the vectors hand over their storage; a
// copy would still point into the original.
struct Data {
    std::vector<double> d;
    std::vector<int> i;
    std::vector<float> r;
    std::vector<short> s;
    std::vector<std::string> text[4];
    std::vector<const char*> ptr[4];
};

Data make_data(int n) {
    Data x;
    x.d.resize(n);
    x.i.resize(n);
    x.r.resize(n);
    x.s.resize(n);
    for (int k = 0; k < n; ++k) {
        // 0.001 has no exact binary form, so the low-order bytes of the stored doubles are
        // generally in use, unlike with plain multiples of 0.25.
        x.d[k] = k * 0.25 + 1e-3;
        x.i[k] = k * 7;
        x.r[k] = static_cast<float>(k) * 0.5f;
        x.s[k] = static_cast<short>(k % 30000);
    }
    for (int c = 0; c < 4; ++c) {
        x.text[c].resize(n);
        x.ptr[c].resize(n);
        for (int k = 0; k < n; ++k) {
            // Strings of varied lengths, some filling the cell.
            std::string t = "row " + std::to_string(k) + " col " + std::to_string(c) + " ";
            // Every third row fills the cell; the others run from half the width to one less than
            // the width. For width 26, row 1 gets 25 - 1 = 24 characters and row 25 gets 25 - 12 =
            // 13.
            const int len = k % 3 == 0 ? kWidths[c] : kWidths[c] - 1 - k % (kWidths[c] / 2);
            while (static_cast<int>(t.size()) < len) t += static_cast<char>('a' + (t.size() + k) % 26);
            // The prefix alone can be longer than the wanted length, so it is cut: row 8 in the
            // 18-wide column has length 17 - 8 = 9 and becomes "row 8 col".
            x.text[c][k] = t.substr(0, std::max(len, 1));
            // Taken only after the string has its final value and with the vector already at full
            // size, so neither assignment nor growth can move the characters afterwards.
            x.ptr[c][k] = x.text[c][k].c_str();
        }
    }
    return x;
}

// Buffers for the wide readers, allocated once and overwritten by each pass, so allocation stays
// out of the timings. ptr points into store, so an Out is passed by reference; a copied one would
// write into the original.
struct Out {
    std::vector<double> d;
    std::vector<int> i, nul;
    std::vector<float> r;
    std::vector<short> s;
    std::vector<char> store[4];
    std::vector<char*> ptr[4];
    explicit Out(int n) : d(n), i(n), nul(n), r(n), s(n) {
        for (int c = 0; c < 4; ++c) {
            // Slots are one byte wider than the column to leave room for a terminator after a full
            // cell. With width 26 the slot of row index 2 starts at 2 * 27 = 54.
            store[c].assign(static_cast<std::size_t>(n) * (kWidths[c] + 1), 0);
            ptr[c].resize(n);
            for (int k = 0; k < n; ++k) ptr[c][k] = store[c].data() + static_cast<std::size_t>(k) * (kWidths[c] + 1);
        }
    }
    double checksum() const {
        double s = 0;
        // nul is part of the sum, so a flag set on one side only changes the total. The member is
        // written this->s because the local total hides it.
        for (std::size_t k = 0; k < d.size(); ++k) s += d[k] + i[k] + r[k] + this->s[k] + nul[k];
        // Strings are sampled at row indexes 0, 97, 194 and so on, adding length and first
        // character. A difference elsewhere in a string does not show here; the byte comparison of
        // the files covers the stored text.
        for (int c = 0; c < 4; ++c)
            for (std::size_t k = 0; k < d.size(); k += 97) s += std::strlen(ptr[c][k]) + ptr[c][k][0];
        return s;
    }
};

c_table wide_create(const std::string& path, c_column* col) {
    // A negative type declares a text column of that many characters, so -26 is a 26-character
    // string. The order matches kNames and kWidths.
    int types[8] = {C_TBL_TY_DOUBLE, C_TBL_TY_INT, C_TBL_TY_REAL, C_TBL_TY_SHORT, -26, -18, -50, -68};
    int nelem[8] = {1, 1, 1, 1, 1, 1, 1, 1};
    const char* empty[8] = {"", "", "", "", "", "", "", ""};
    std::remove(path.c_str());
    c_table tp = c_tbtopn(path.c_str(), C_TBL_NEW_FILE, nullptr);
    c_tbcdef(tp, col, kNames, empty, empty, types, nelem, 8);
    c_tbtcre(tp);
    check(c_iraferr() == 0, "create");
    return tp;
}

// One call moves a whole column, rows 1 to g_rows inclusive. As the file is ordered by rows, the
// cells of one column lie a full row length apart.
double column_write(const std::string& path, const Data& x) {
    const double t0 = now();
    c_column col[8];
    c_table tp = wide_create(path, col);
    c_tbcptd(tp, col[0], x.d.data(), 1, g_rows);
    c_tbcpti(tp, col[1], x.i.data(), 1, g_rows);
    c_tbcptr(tp, col[2], x.r.data(), 1, g_rows);
    c_tbcpts(tp, col[3], x.s.data(), 1, g_rows);
    for (int c = 0; c < 4; ++c) c_tbcptt(tp, col[4 + c], x.ptr[c].data(), kWidths[c], 1, g_rows);
    check(c_iraferr() == 0, "column write");
    c_tbtclo(tp);
    return now() - t0;
}

// The columns share one nul array, so after the pass it holds the flags of the column read last.
double column_read(const std::string& path, Out& o) {
    const double t0 = now();
    c_table tp = c_tbtopn(path.c_str(), C_TBL_READ_ONLY, nullptr);
    c_column col[8];
    for (int c = 0; c < 8; ++c) col[c] = c_tbcnum(tp, c + 1);
    c_tbcgtd(tp, col[0], o.d.data(), o.nul.data(), 1, g_rows);
    c_tbcgti(tp, col[1], o.i.data(), o.nul.data(), 1, g_rows);
    c_tbcgtr(tp, col[2], o.r.data(), o.nul.data(), 1, g_rows);
    c_tbcgts(tp, col[3], o.s.data(), o.nul.data(), 1, g_rows);
    for (int c = 0; c < 4; ++c) c_tbcgtt(tp, col[4 + c], o.ptr[c].data(), o.nul.data(), kWidths[c], 1, g_rows);
    check(c_iraferr() == 0, "column read");
    c_tbtclo(tp);
    return now() - t0;
}

// One call per caller type and row: double, int, real, short, then the four strings at once.
double row_write(const std::string& path, const Data& x) {
    const double t0 = now();
    c_column col[8];
    c_table tp = wide_create(path, col);
    for (int k = 0; k < g_rows; ++k) {
        const int r = k + 1;
        // The row calls take arrays of handles and values with a count; here both are single
        // elements passed by address.
        c_tbrptd(tp, &col[0], &x.d[k], 1, r);
        c_tbrpti(tp, &col[1], &x.i[k], 1, r);
        c_tbrptr(tp, &col[2], &x.r[k], 1, r);
        c_tbrpts(tp, &col[3], &x.s[k], 1, r);
        const char* texts[4] = {x.ptr[0][k], x.ptr[1][k], x.ptr[2][k], x.ptr[3][k]};
        // Handles and strings are matched by position, so the four text handles must sit together
        // in col in the order of texts. The bound of 68 is the widest column, so no string is cut.
        c_tbrptt(tp, &col[4], texts, 68, 4, r);
    }
    check(c_iraferr() == 0, "row write");
    c_tbtclo(tp);
    return now() - t0;
}

double row_read(const std::string& path, Out& o) {
    const double t0 = now();
    c_table tp = c_tbtopn(path.c_str(), C_TBL_READ_ONLY, nullptr);
    c_column col[8];
    for (int c = 0; c < 8; ++c) col[c] = c_tbcnum(tp, c + 1);
    for (int k = 0; k < g_rows; ++k) {
        const int r = k + 1;
        int nul[4];
        // Only the flag of the double column is kept in o; the later calls write to the local
        // array, which has four entries for the text call.
        c_tbrgtd(tp, &col[0], &o.d[k], &o.nul[k], 1, r);
        c_tbrgti(tp, &col[1], &o.i[k], nul, 1, r);
        c_tbrgtr(tp, &col[2], &o.r[k], nul, 1, r);
        c_tbrgts(tp, &col[3], &o.s[k], nul, 1, r);
        char* texts[4] = {o.ptr[0][k], o.ptr[1][k], o.ptr[2][k], o.ptr[3][k]};
        // Each slot has room for its own column's width; the bound is the narrowest.
        c_tbrgtt(tp, &col[4], texts, nul, 18, 4, r);
    }
    check(c_iraferr() == 0, "row read");
    c_tbtclo(tp);
    return now() - t0;
}

// Rows per fread or fwrite in the wide peers. The last block may be shorter: 25000 rows go as
// 10000, 10000 and 5000.
const int kBlock = 10000;

double wide_write_stdio(const std::string& path, const Layout& l, const Data& x) {
    const double t0 = now();
    FILE* f = std::fopen(path.c_str(), "wb");
    // The layout is shared and const, so the row count is set in a copy. Doing so before the write
    // avoids the seek back that element_write_stdio makes.
    std::vector<unsigned char> head = l.head;
    put_be(&head[8], static_cast<int>(g_rows));
    std::fwrite(head.data(), 1, head.size(), f);
    std::vector<unsigned char> rows(static_cast<std::size_t>(l.rowbytes) * kBlock);
    for (int first = 0; first < g_rows; first += kBlock) {
        const int n = std::min(kBlock, g_rows - first);
        // Strings are copied without padding, so a short one would otherwise leave the tail of a
        // longer string from the previous block in its cell and the files would differ.
        std::fill(rows.begin(), rows.end(), 0);
        for (int j = 0; j < n; ++j) {
            unsigned char* row = &rows[static_cast<std::size_t>(j) * l.rowbytes];
            const int k = first + j;
            put_be(row + l.offset[0], x.d[k]);
            put_be(row + l.offset[1], x.i[k]);
            put_be(row + l.offset[2], x.r[k]);
            put_be(row + l.offset[3], x.s[k]);
            // The length excludes the terminator. A string that fills its cell is stored with
            // none, and the next column starts right after it or after the row's own gap.
            for (int c = 0; c < 4; ++c) std::memcpy(row + l.offset[4 + c], x.ptr[c][k], x.text[c][k].size());
        }
        std::fwrite(rows.data(), 1, static_cast<std::size_t>(n) * l.rowbytes, f);
    }
    std::fclose(f);
    return now() - t0;
}

// bound18 set to nonzero cuts strings at 18 characters, to do the same work as row_read; zero
// reads full cells, as column_read does.
double wide_read_stdio(const std::string& path, const Layout& l, Out& o, int bound18) {
    const double t0 = now();
    FILE* f = std::fopen(path.c_str(), "rb");
    std::fseek(f, static_cast<long>(l.head.size()), SEEK_SET);
    std::vector<unsigned char> rows(static_cast<std::size_t>(l.rowbytes) * kBlock);
    for (int first = 0; first < g_rows; first += kBlock) {
        const int n = std::min(kBlock, g_rows - first);
        if (std::fread(rows.data(), 1, static_cast<std::size_t>(n) * l.rowbytes, f) !=
            static_cast<std::size_t>(n) * l.rowbytes)
            std::exit(1);
        for (int j = 0; j < n; ++j) {
            const unsigned char* row = &rows[static_cast<std::size_t>(j) * l.rowbytes];
            const int k = first + j;
            o.d[k] = get_be<double>(row + l.offset[0]);
            o.i[k] = get_be<int>(row + l.offset[1]);
            o.r[k] = get_be<float>(row + l.offset[2]);
            o.s[k] = get_be<short>(row + l.offset[3]);
            // Set by exact comparison on the double column alone. The generated doubles, k * 0.25
            // + 0.001, stay far below this value, so the flag is 0 for them.
            o.nul[k] = o.d[k] == 1.6e38;
            for (int c = 0; c < 4; ++c) {
                const char* cell = reinterpret_cast<const char*>(row + l.offset[4 + c]);
                // The length search must be bounded, since a full cell has no terminator and the
                // search would run on into the next one. In the 26-wide column a 24-character
                // string gives 24, or 18 with the tighter bound.
                const std::size_t len = strnlen(cell, bound18 ? std::min(kWidths[c], 18) : kWidths[c]);
                std::memcpy(o.ptr[c][k], cell, len);
                o.ptr[c][k][len] = '\0';
            }
        }
    }
    std::fclose(f);
    return now() - t0;
}

// The rebuild with a row 8 chars wider, against a stdio copy of the rows into the wider layout.
double rebuild(const std::string& path) {
    const double t0 = now();
    c_table tp = c_tbtopn(path.c_str(), C_TBL_READ_WRITE, nullptr);
    c_tbpset(tp, C_TBL_ROWLEN_CHAR, c_tbpsta(tp, C_TBL_ROWLEN_CHAR) + 8);
    check(c_iraferr() == 0, "rebuild");
    c_tbtclo(tp);
    return now() - t0;
}

double rebuild_stdio(const std::string& from, const std::string& to, const Layout& l) {
    const double t0 = now();
    FILE* f = std::fopen(from.c_str(), "rb");
    FILE* g = std::fopen(to.c_str(), "wb");
    std::vector<unsigned char> head(l.head.size());
    if (std::fread(head.data(), 1, head.size(), f) != head.size()) std::exit(1);
    // Byte 28 is index 7 of the size record, the row length in 2-byte units. Adding 8 there
    // matches the 16 bytes added to each row below.
    put_be(&head[28], l.rowbytes / 2 + 8);
    std::fwrite(head.data(), 1, head.size(), g);
    const std::size_t wide = static_cast<std::size_t>(l.rowbytes) + 16;
    // The output block is zeroed once only. The copies touch just the first rowbytes of each wide
    // row, so the 16 extra bytes stay zero through all blocks.
    std::vector<unsigned char> in(static_cast<std::size_t>(l.rowbytes) * kBlock), out(wide * kBlock, 0);
    for (int first = 0; first < g_rows; first += kBlock) {
        const int n = std::min(kBlock, g_rows - first);
        if (std::fread(in.data(), 1, static_cast<std::size_t>(n) * l.rowbytes, f) !=
            static_cast<std::size_t>(n) * l.rowbytes)
            std::exit(1);
        for (int j = 0; j < n; ++j)
            std::memcpy(&out[j * wide], &in[static_cast<std::size_t>(j) * l.rowbytes], l.rowbytes);
        std::fwrite(out.data(), 1, n * wide, g);
    }
    std::fclose(f);
    std::fclose(g);
    // The wide copy takes the place of the source within the timed span, so the peer also ends
    // with the result under the original name.
    std::rename(to.c_str(), from.c_str());
    return now() - t0;
}

}  // namespace

int main(int argc, char** argv) {
    // Text that is not a number reads as 0 and is raised to 1, so the loops have at least one row.
    if (argc > 1) g_rows = std::max(1, std::atoi(argv[1]));
    const int reps = argc > 2 ? std::max(1, std::atoi(argv[2])) : 5;
    const std::string part = argc > 3 ? argv[3] : "all";
    // Must come before the first table call, which the passes below make.
    c_irafinit();
    // The process id keeps two runs on one machine from writing to the same files.
    const std::string dir =
        std::filesystem::temp_directory_path().string() + "/row_access_bench_" + std::to_string(getpid());
    std::filesystem::create_directories(dir);
    std::printf("row-ordered tables: %d rows, %d interleaved runs, medians\n", g_rows, reps);

    // ---- the element path
    auto want = [&](const char* p) { return part == "all" || part == p; };
    // A part name that matches none of the known ones selects nothing: the heading is printed and
    // the run ends.
    if (want("element")) {
        const std::string ours = dir + "/cells.tab", peer = dir + "/cells_peer.tab";
        // An untimed first pass, needed because the layout is read from the file it leaves. The
        // peer is then written from that layout and compared before timing starts.
        element_write_c(ours);
        const Layout l = layout_of(ours, kECols);
        element_write_stdio(peer, l);
        if (!same_file(ours, peer)) std::printf("warning: the element files differ\n");
        std::vector<double> wc, wcpp, wp, rc, rcpp, rp;
        double s1 = 0, s2 = 0, s3 = 0;
        // The C and C++ sides swap places every run, so that neither always follows the writes.
        for (int k = 0; k < reps; ++k) {
            if (k % 2 == 0) {
                wc.push_back(element_write_c(ours));
                wcpp.push_back(element_write_cpp(ours));
            } else {
                wcpp.push_back(element_write_cpp(ours));
                wc.push_back(element_write_c(ours));
            }
            wp.push_back(element_write_stdio(peer, l));
            if (k % 2 == 0) {
                rc.push_back(element_read_c(ours, s1));
                rcpp.push_back(element_read_cpp(ours, s2));
            } else {
                rcpp.push_back(element_read_cpp(ours, s2));
                rc.push_back(element_read_c(ours, s1));
            }
            rp.push_back(element_read_stdio(peer, l, s3));
        }
        // The sums are those of the last repetition, since each read overwrites them. A mismatch
        // only prints a warning, and the medians are still reported.
        if (s1 != s3 || s2 != s3) std::printf("warning: element checksums differ %g %g %g\n", s1, s2, s3);
        using bench::median;
        bench::report("row-ordered element write, C interface", median(wc), "fwrite rows + encode", median(wp), 4.0);
        bench::report("row-ordered element read, C interface", median(rc), "fread rows + decode", median(rp), 4.0);
        bench::report("row-ordered element write, C++ routines", median(wcpp), "fwrite rows + encode", median(wp), 4.0);
        bench::report("row-ordered element read, C++ routines", median(rcpp), "fread rows + decode", median(rp), 4.0);
        // Here the C++ medians take the peer's place, so these two lines compare the interfaces
        // with each other and not with stdio.
        bench::report("element write: C interface over C++ routines", median(wc), "C++ tbept*", median(wcpp), 1.2);
        bench::report("element read: C interface over C++ routines", median(rc), "C++ tbegt*", median(rcpp), 1.2);
        std::remove(ours.c_str());
        std::remove(peer.c_str());
    }

    // ---- whole columns, whole rows, rebuild
    if (want("columns") || want("rows") || want("rebuild")) {
        const Data x = make_data(g_rows);
        Out o(g_rows);
        const std::string ours = dir + "/wide.tab", peer = dir + "/wide_peer.tab", tmp = dir + "/wide_tmp.tab";
        column_write(ours, x);
        const Layout l = layout_of(ours, 8);
        wide_write_stdio(peer, l, x);
        if (!same_file(ours, peer)) std::printf("warning: the column-written files differ\n");
        // Recreates the same table through the row calls and checks it against the unchanged peer,
        // so both ways of writing are held to the same bytes.
        row_write(ours, x);
        if (!same_file(ours, peer)) std::printf("warning: the row-written files differ\n");
        column_read(ours, o);
        // Saved now because the peer read on the next line fills the same o.
        const double expected = o.checksum();
        wide_read_stdio(peer, l, o, 0);
        if (o.checksum() != expected) std::printf("warning: column read checksums differ\n");
        std::vector<double> cw, cr, rw, rr, pw, pr, prr, rb, pb;
        for (int k = 0; k < reps; ++k) {
            if (want("columns")) {
                cw.push_back(column_write(ours, x));
                // The row part adds to pw as well, since both use the same peer write. With both
                // parts selected and 5 repetitions, the median is taken over 10 times.
                pw.push_back(wide_write_stdio(peer, l, x));
                cr.push_back(column_read(ours, o));
                pr.push_back(wide_read_stdio(peer, l, o, 0));
            }
            if (want("rows")) {
                rw.push_back(row_write(ours, x));
                pw.push_back(wide_write_stdio(peer, l, x));
                rr.push_back(row_read(ours, o));
                // Kept apart from pr because these reads stop at 18 characters and so do less
                // copying.
                prr.push_back(wide_read_stdio(peer, l, o, 1));
            }
            if (want("rebuild")) {
                rb.push_back(rebuild(ours));
                pb.push_back(rebuild_stdio(peer, tmp, l));
                // Untimed restoration of both files to the narrow row. Without it the next rebuild
                // would widen them again, and l would no longer describe the peer.
                column_write(ours, x);
                wide_write_stdio(peer, l, x);
            }
        }
        using bench::median;
        if (want("columns")) {
            bench::report("row-ordered whole columns write, C interface", median(cw), "fwrite + encode", median(pw),
                          1.5);
            bench::report("row-ordered whole columns read, C interface", median(cr), "fread + decode", median(pr), 1.5);
        }
        if (want("rows")) {
            bench::report("row-ordered whole rows write, C interface", median(rw), "fwrite + encode", median(pw), 1.5);
            bench::report("row-ordered whole rows read, C interface", median(rr), "fread + decode", median(prr), 1.5);
        }
        if (want("rebuild"))
            bench::report("row-ordered rebuild with a wider row", median(rb), "fread + fwrite rows", median(pb), 1.5);
    }
    // The wide files are not removed one by one, so this clears them together with the directory.
    std::filesystem::remove_all(dir);
    return 0;
}
