// Whole columns through the C interface against their peers, in one process: 10^6 rows x 8
// columns (double, int, real, short; strings of 26, 18, 50 and 68 characters) written and read
// column by column
//   - in a FITS table, against CFITSIO's fits_write_col / fits_read_col called in chunks;
//   - in a row-ordered table, against fwrite / fread of the same bytes with the byte-order decode;
// and the element path (one call per cell) in a FITS table against CFITSIO called once per cell.
// Each side runs interleaved with its peer; the medians are printed with the ratio project / peer
// next to the goal.  Usage: column_access_bench [rows [repetitions]]
#include <fitsio.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "c_tables.h"

namespace {

// Set once in main, before the data is made; the whole-column functions and create() take their
// row count from here, so it must not change while Data and Out are in use.
int g_rows = 1000000;
// Widths of the text columns. The same numbers stand as negative types in create() and as "26A"
// and so on in cfitsio_write, so a change has to be made in all three places.
const int kWidths[4] = {26, 18, 50, 68};
const char* kNames[8] = {"D", "I", "R", "S", "T26", "T18", "T50", "T68"};

// ptr holds the c_str() addresses of the strings in text, as the C interfaces take arrays of
// pointers. Changing or resizing text would leave them dangling, and so would a copy that outlives
// its source; a move keeps them good because the vectors hand over their storage.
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
        x.d[k] = k * 0.25 + 1e-3;
        x.i[k] = k * 7;
        x.r[k] = static_cast<float>(k) * 0.5f;
        // The remainder keeps the value within a short: the largest is 29999, below 32767.
        x.s[k] = static_cast<short>(k % 30000);
    }
    for (int c = 0; c < 4; ++c) {
        x.text[c].resize(n);
        x.ptr[c].resize(n);
        for (int k = 0; k < n; ++k) {
            // Letters fill the text up to the column width and substr cuts what is too long, so a
            // string has exactly kWidths[c] characters. Row 0 of the first text column starts as
            // the 12 characters "row 0 col 0 " and gets the letters m to z, 26 in all. stdio_write
            // relies on this when it copies the full width.
            std::string t = "row " + std::to_string(k) + " col " + std::to_string(c) + " ";
            while (static_cast<int>(t.size()) < kWidths[c]) t += static_cast<char>('a' + (t.size() + k) % 26);
            x.text[c][k] = t.substr(0, kWidths[c]);
            x.ptr[c][k] = x.text[c][k].c_str();
        }
    }
    return x;
}

// Buffers the reads fill.
struct Out {
    std::vector<double> d;
    // One array of null flags serves the columns in turn; a later read overwrites the flags of the
    // one before.
    std::vector<int> i, nul;
    std::vector<float> r;
    std::vector<short> s;
    std::vector<std::vector<char>> store[4];
    std::vector<char*> ptr[4];
    explicit Out(int n) : d(n), i(n), nul(n), r(n), s(n) {
        for (int c = 0; c < 4; ++c) {
            // One more byte than the width leaves room for the terminating zero. The cells are
            // separate allocations reached through ptr, so an Out is passed by reference: the
            // pointers of a copy would still lead to the first one's store.
            store[c].assign(n, std::vector<char>(kWidths[c] + 1));
            ptr[c].resize(n);
            for (int k = 0; k < n; ++k) ptr[c][k] = store[c][k].data();
        }
    }
};

// A steady clock does not jump when the system time is set; its start is arbitrary, so just the
// difference of two calls has a meaning.
double now() { return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count(); }

// For the project's side, whose calls leave their error in c_iraferr(); the CFITSIO functions test
// their own status instead. A failed run ends the program, so its time never enters a median.
void check(bool ok, const char* what) {
    if (!ok) {
        std::fprintf(stderr, "%s failed: %d %s\n", what, c_iraferr(), c_iraferrmsg());
        std::exit(1);
    }
}

// ---------------------------------------------------------------- the project through the C interface
c_table create(const std::string& path, c_column* col) {
    int types[8] = {C_TBL_TY_DOUBLE, C_TBL_TY_INT, C_TBL_TY_REAL, C_TBL_TY_SHORT, -26, -18, -50, -68};
    int nelem[8] = {1, 1, 1, 1, 1, 1, 1, 1};
    const char* empty[8] = {"", "", "", "", "", "", "", ""};
    std::remove(path.c_str());
    c_table tp = c_tbtopn(path.c_str(), C_TBL_NEW_FILE, nullptr);
    // The number of rows is given before c_tbtcre, so it is known when the table is created.
    c_tbpset(tp, C_TBL_ALLROWS, g_rows);
    c_tbcdef(tp, col, kNames, empty, empty, types, nelem, 8);
    c_tbtcre(tp);
    check(c_iraferr() == 0, "create");
    return tp;
}

double project_write(const std::string& path, const Data& x) {
    // The clock starts before the table is created and stops after the close, as in cfitsio_write
    // and stdio_write, so both sides of a ratio cover the same span.
    double t0 = now();
    c_column col[8];
    c_table tp = create(path, col);
    c_tbcptd(tp, col[0], x.d.data(), 1, g_rows);
    c_tbcpti(tp, col[1], x.i.data(), 1, g_rows);
    c_tbcptr(tp, col[2], x.r.data(), 1, g_rows);
    c_tbcpts(tp, col[3], x.s.data(), 1, g_rows);
    for (int c = 0; c < 4; ++c) c_tbcptt(tp, col[4 + c], x.ptr[c].data(), kWidths[c], 1, g_rows);
    check(c_iraferr() == 0, "project write");
    c_tbtclo(tp);
    return now() - t0;
}

double project_read(const std::string& path, Out& o) {
    double t0 = now();
    c_table tp = c_tbtopn(path.c_str(), C_TBL_READ_ONLY, nullptr);
    c_column col[8];
    // Columns are taken by position, from 1, in the order create() defined them.
    for (int c = 0; c < 8; ++c) col[c] = c_tbcnum(tp, c + 1);
    c_tbcgtd(tp, col[0], o.d.data(), o.nul.data(), 1, g_rows);
    c_tbcgti(tp, col[1], o.i.data(), o.nul.data(), 1, g_rows);
    c_tbcgtr(tp, col[2], o.r.data(), o.nul.data(), 1, g_rows);
    c_tbcgts(tp, col[3], o.s.data(), o.nul.data(), 1, g_rows);
    for (int c = 0; c < 4; ++c) c_tbcgtt(tp, col[4 + c], o.ptr[c].data(), o.nul.data(), kWidths[c], 1, g_rows);
    check(c_iraferr() == 0, "project read");
    c_tbtclo(tp);
    return now() - t0;
}

// ---------------------------------------------------------------- CFITSIO in chunks
const int kChunk = 10000;

double cfitsio_write(const std::string& path, const Data& x) {
    double t0 = now();
    std::remove(path.c_str());
    fitsfile* f = nullptr;
    int status = 0;
    char* ttype[8];
    char* tform[8];
    const char* forms[8] = {"1D", "1J", "1E", "1I", "26A", "18A", "50A", "68A"};
    for (int c = 0; c < 8; ++c) {
        // CFITSIO declares these parameters without const, hence the casts here and on the data
        // below.
        ttype[c] = const_cast<char*>(kNames[c]);
        tform[c] = const_cast<char*>(forms[c]);
    }
    fits_create_file(&f, path.c_str(), &status);
    // The table is created with 0 rows and grows as the first column is written; the later columns
    // fill rows that are there already.
    fits_create_tbl(f, BINARY_TBL, 0, 8, ttype, tform, nullptr, nullptr, &status);
    for (int c = 0; c < 8; ++c) {
        for (int first = 1; first <= g_rows; first += kChunk) {
            // The last chunk may be short: 25000 rows give chunks starting at 1, 10001 and 20001,
            // the last with 5000 rows. CFITSIO counts rows from 1 and the arrays from 0, hence k.
            const int n = std::min(kChunk, g_rows - first + 1);
            const int k = first - 1;
            switch (c) {
            case 0: fits_write_col(f, TDOUBLE, 1, first, 1, n, const_cast<double*>(&x.d[k]), &status); break;
            case 1: fits_write_col(f, TINT, 2, first, 1, n, const_cast<int*>(&x.i[k]), &status); break;
            case 2: fits_write_col(f, TFLOAT, 3, first, 1, n, const_cast<float*>(&x.r[k]), &status); break;
            case 3: fits_write_col(f, TSHORT, 4, first, 1, n, const_cast<short*>(&x.s[k]), &status); break;
            default:
                fits_write_col(f, TSTRING, c + 1, first, 1, n, const_cast<const char**>(&x.ptr[c - 4][k]), &status);
            }
        }
    }
    fits_close_file(f, &status);
    // One test is enough for the whole sequence: CFITSIO calls do nothing once status holds an
    // error, so the first failure is still there at the end.
    if (status) {
        fits_report_error(stderr, status);
        std::exit(1);
    }
    return now() - t0;
}

double cfitsio_read(const std::string& path, Out& o) {
    double t0 = now();
    fitsfile* f = nullptr;
    int status = 0, anynul = 0;
    fits_open_table(&f, path.c_str(), READONLY, &status);
    for (int c = 0; c < 8; ++c) {
        for (int first = 1; first <= g_rows; first += kChunk) {
            const int n = std::min(kChunk, g_rows - first + 1);
            const int k = first - 1;
            // CFITSIO puts these values in place of undefined cells, and the loop below recognises
            // nulls by comparing with them. They have to be values that the data does not contain;
            // make_data yields no negative numbers and none this large.
            double dn = 1.6e308;
            int in = -2147483647;
            float rn = 1.6e38f;
            short sn = -32767;
            switch (c) {
            case 0: fits_read_col(f, TDOUBLE, 1, first, 1, n, &dn, &o.d[k], &anynul, &status); break;
            case 1: fits_read_col(f, TINT, 2, first, 1, n, &in, &o.i[k], &anynul, &status); break;
            case 2: fits_read_col(f, TFLOAT, 3, first, 1, n, &rn, &o.r[k], &anynul, &status); break;
            case 3: fits_read_col(f, TSHORT, 4, first, 1, n, &sn, &o.s[k], &anynul, &status); break;
            default: {
                char empty[] = "";
                fits_read_col(f, TSTRING, c + 1, first, 1, n, empty, &o.ptr[c - 4][k], &anynul, &status);
            }
            }
            // the same null flags the project returns
            for (int j = 0; j < n; ++j) {
                switch (c) {
                case 0: o.nul[k + j] = o.d[k + j] == dn; break;
                case 1: o.nul[k + j] = o.i[k + j] == in; break;
                case 2: o.nul[k + j] = o.r[k + j] == rn; break;
                case 3: o.nul[k + j] = o.s[k + j] == sn; break;
                // For text, a cell whose first byte is zero counts as null.
                default: o.nul[k + j] = o.ptr[c - 4][k + j][0] == '\0';
                }
            }
        }
    }
    fits_close_file(f, &status);
    if (status) {
        fits_report_error(stderr, status);
        std::exit(1);
    }
    return now() - t0;
}

// ---------------------------------------------------------------- the element path, one call per cell
double project_cells(const std::string& path, const Data& x, int rows, Out& o) {
    double t0 = now();
    c_column col[8];
    c_table tp = create(path, col);
    for (int k = 0; k < rows; ++k) {
        c_tbeptd(tp, col[0], k + 1, x.d[k]);
        c_tbepti(tp, col[1], k + 1, x.i[k]);
        c_tbeptt(tp, col[4], k + 1, x.ptr[0][k]);
    }
    for (int k = 0; k < rows; ++k) {
        c_tbegtd(tp, col[0], k + 1, &o.d[k]);
        c_tbegti(tp, col[1], k + 1, &o.i[k]);
        c_tbegtt(tp, col[4], k + 1, o.ptr[0][k], kWidths[0]);
    }
    check(c_iraferr() == 0, "project cells");
    c_tbtclo(tp);
    return now() - t0;
}

// The peer's table has just the three columns used, so the text column is number 3 here, while
// project_cells reaches it as col[4]. The 1, 1 after the row number are the first element and the
// count of elements.
double cfitsio_cells(const std::string& path, const Data& x, int rows, Out& o) {
    double t0 = now();
    std::remove(path.c_str());
    fitsfile* f = nullptr;
    int status = 0, anynul = 0;
    char* ttype[3] = {const_cast<char*>("D"), const_cast<char*>("I"), const_cast<char*>("T26")};
    char* tform[3] = {const_cast<char*>("1D"), const_cast<char*>("1J"), const_cast<char*>("26A")};
    fits_create_file(&f, path.c_str(), &status);
    fits_create_tbl(f, BINARY_TBL, 0, 3, ttype, tform, nullptr, nullptr, &status);
    for (int k = 0; k < rows; ++k) {
        fits_write_col(f, TDOUBLE, 1, k + 1, 1, 1, const_cast<double*>(&x.d[k]), &status);
        fits_write_col(f, TINT, 2, k + 1, 1, 1, const_cast<int*>(&x.i[k]), &status);
        fits_write_col(f, TSTRING, 3, k + 1, 1, 1, const_cast<const char**>(&x.ptr[0][k]), &status);
    }
    double dn = 1.6e308;
    int in = -2147483647;
    char empty[] = "";
    for (int k = 0; k < rows; ++k) {
        fits_read_col(f, TDOUBLE, 1, k + 1, 1, 1, &dn, &o.d[k], &anynul, &status);
        fits_read_col(f, TINT, 2, k + 1, 1, 1, &in, &o.i[k], &anynul, &status);
        fits_read_col(f, TSTRING, 3, k + 1, 1, 1, empty, &o.ptr[0][k], &anynul, &status);
    }
    fits_close_file(f, &status);
    if (status) {
        fits_report_error(stderr, status);
        std::exit(1);
    }
    return now() - t0;
}

// ---------------------------------------------------------------- fwrite / fread of the row-ordered bytes
// The same file the project writes: its records copied from the project's file, then the rows.
struct Layout {
    std::vector<unsigned char> head;  // everything before the first row
    int rowbytes = 0;
    int offset[8] = {};                // byte offset of each column in a row
};

// Reads from a table the project has written and closed where the rows start and where the columns
// lie in them, so the stdio peer can produce the same arrangement. It runs outside the timed
// functions.
Layout layout_of(const std::string& path) {
    Layout l;
    FILE* f = std::fopen(path.c_str(), "rb");
    unsigned char w[48];
    if (!f || std::fread(w, 1, 48, f) != 48) std::exit(1);
    // Builds word k of the header from four bytes, highest first, whatever the byte order of the
    // machine.
    auto be = [&](int k) { return (w[4 * k] << 24) | (w[4 * k + 1] << 16) | (w[4 * k + 2] << 8) | w[4 * k + 3]; };
    const int maxpar = be(1), maxcols = be(5), rowlen = be(7);
    // Row length and column offsets are stored in units of two bytes: a stored 90 means 180 bytes.
    l.rowbytes = rowlen * 2;
    // Before the first row come 48 bytes of header, 80 for each of maxpar entries and 64 for each
    // of maxcols column records. With maxpar 5 and maxcols 8 the rows would start at 48 + 400 +
    // 512 = 960.
    const long start = 48 + 80L * maxpar + 64L * maxcols;
    l.head.resize(start);
    std::fseek(f, 0, SEEK_SET);
    if (std::fread(l.head.data(), 1, start, f) != static_cast<size_t>(start)) std::exit(1);
    for (int c = 0; c < 8; ++c) {
        const unsigned char* rec = &l.head[48 + 80L * maxpar + 64L * c];
        // The second word of a column's 64-byte record is its offset in the row.
        l.offset[c] = 2 * ((rec[4] << 24) | (rec[5] << 16) | (rec[6] << 8) | rec[7]);
    }
    std::fclose(f);
    return l;
}

// Stores v with its bytes reversed, which gives big-endian order on a machine that keeps the low
// byte first. The short 258 lies in memory as 2, 1 and is stored as 1, 2. Going through memcpy
// lets p have any alignment.
template <class T>
void put_be(unsigned char* p, T v) {
    unsigned char b[sizeof(T)];
    std::memcpy(b, &v, sizeof(T));
    for (std::size_t k = 0; k < sizeof(T); ++k) p[k] = b[sizeof(T) - 1 - k];
}
// The reverse of put_be. T cannot be deduced from the argument, so callers name it, and it must
// match the type that was written.
template <class T>
T get_be(const unsigned char* p) {
    unsigned char b[sizeof(T)];
    for (std::size_t k = 0; k < sizeof(T); ++k) b[k] = p[sizeof(T) - 1 - k];
    T v;
    std::memcpy(&v, b, sizeof(T));
    return v;
}

double stdio_write(const std::string& path, const Layout& l, const Data& x) {
    double t0 = now();
    FILE* f = std::fopen(path.c_str(), "wb");
    std::fwrite(l.head.data(), 1, l.head.size(), f);
    std::vector<unsigned char> rows(static_cast<std::size_t>(l.rowbytes) * kChunk);
    for (int first = 0; first < g_rows; first += kChunk) {
        const int n = std::min(kChunk, g_rows - first);
        // The block is reused, so it is cleared for each chunk; bytes of a row that no column
        // covers are then written as zero.
        std::fill(rows.begin(), rows.end(), 0);
        for (int j = 0; j < n; ++j) {
            unsigned char* row = &rows[static_cast<std::size_t>(j) * l.rowbytes];
            const int k = first + j;
            put_be(row + l.offset[0], x.d[k]);
            put_be(row + l.offset[1], x.i[k]);
            put_be(row + l.offset[2], x.r[k]);
            put_be(row + l.offset[3], x.s[k]);
            // Copies the full width without a terminating zero, so a text that fills its column
            // has none in the file.
            for (int c = 0; c < 4; ++c) std::memcpy(row + l.offset[4 + c], x.ptr[c][k], kWidths[c]);
        }
        std::fwrite(rows.data(), 1, static_cast<std::size_t>(n) * l.rowbytes, f);
    }
    std::fclose(f);
    return now() - t0;
}

double stdio_read(const std::string& path, const Layout& l, Out& o) {
    double t0 = now();
    FILE* f = std::fopen(path.c_str(), "rb");
    // Skips the records before the first row. The size taken from the project's file holds for the
    // peer's file too, because stdio_write began it with the same head.
    std::fseek(f, static_cast<long>(l.head.size()), SEEK_SET);
    std::vector<unsigned char> rows(static_cast<std::size_t>(l.rowbytes) * kChunk);
    for (int first = 0; first < g_rows; first += kChunk) {
        const int n = std::min(kChunk, g_rows - first);
        if (std::fread(rows.data(), 1, static_cast<std::size_t>(n) * l.rowbytes, f) != static_cast<std::size_t>(n) * l.rowbytes)
            std::exit(1);
        for (int j = 0; j < n; ++j) {
            const unsigned char* row = &rows[static_cast<std::size_t>(j) * l.rowbytes];
            const int k = first + j;
            o.d[k] = get_be<double>(row + l.offset[0]);
            o.i[k] = get_be<int>(row + l.offset[1]);
            o.r[k] = get_be<float>(row + l.offset[2]);
            o.s[k] = get_be<short>(row + l.offset[3]);
            o.nul[k] = o.d[k] == 1.6e38;
            for (int c = 0; c < 4; ++c) {
                const char* cell = reinterpret_cast<const char*>(row + l.offset[4 + c]);
                // A full cell has no terminating zero, so the search must stop at the column
                // width; the zero is added in the output buffer, which has a byte to spare.
                std::size_t len = strnlen(cell, kWidths[c]);
                std::memcpy(o.ptr[c][k], cell, len);
                o.ptr[c][k][len] = '\0';
            }
        }
    }
    std::fclose(f);
    return now() - t0;
}

// Sorts its own copy, so the caller's times keep their order. For an even number of runs it gives
// the upper of the two middle values: of 1, 2, 3, 4 it returns 3. The list must not be empty,
// which main ensures with at least one run.
double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// A ratio above 1 means the project took longer. The goal is text that is printed beside the
// ratio; nothing is compared with it.
void report(const char* what, const std::vector<double>& ours, const std::vector<double>& peer, const char* peer_name,
            const char* goal) {
    const double a = median(ours), b = median(peer);
    std::printf("%-34s %8.3f s   %-22s %8.3f s   ratio %6.2f   goal %s\n", what, a, peer_name, b, a / b, goal);
}

}  // namespace

int main(int argc, char** argv) {
    // atoi gives 0 for text that is not a number, and max turns that into one row, or one run
    // below.
    if (argc > 1) g_rows = std::max(1, std::atoi(argv[1]));
    const int reps = argc > 2 ? std::max(1, std::atoi(argv[2])) : 3;
    c_irafinit();
    // The process number in the name keeps two runs at the same time from writing to each other's
    // files.
    const std::string dir = std::filesystem::temp_directory_path().string() + "/column_access_bench_" +
                            std::to_string(getpid());
    std::filesystem::create_directories(dir);
    const Data x = make_data(g_rows);
    Out o(g_rows);
    std::printf("%d rows x 8 columns, %d interleaved runs, medians\n", g_rows, reps);

    std::vector<double> pw, pr, cw, cr, xw, xr, sw, sr, pe, ce;
    const std::string fits = dir + "/ours.fits", peerfits = dir + "/peer.fits";
    const std::string tab = dir + "/ours.tab", peertab = dir + "/peer.tab";
    // One call per cell is slow, so a tenth of the rows is used: 100000 of 1000000, and at least
    // one for small tables.
    const int cells = std::max(1, g_rows / 10);
    // The order inside a round matters. The reads need the files just written, layout_of needs the
    // project's finished .tab file, and the cell runs come last because they replace both FITS
    // files with their own; the next round writes the whole columns again.
    for (int k = 0; k < reps; ++k) {
        pw.push_back(project_write(fits, x));
        cw.push_back(cfitsio_write(peerfits, x));
        pr.push_back(project_read(fits, o));
        cr.push_back(cfitsio_read(peerfits, o));
        xw.push_back(project_write(tab, x));
        const Layout l = layout_of(tab);
        sw.push_back(stdio_write(peertab, l, x));
        xr.push_back(project_read(tab, o));
        sr.push_back(stdio_read(peertab, l, o));
        pe.push_back(project_cells(fits, x, cells, o));
        ce.push_back(cfitsio_cells(peerfits, x, cells, o));
    }
    report("FITS write, whole columns", pw, cw, "CFITSIO in chunks", "<= 1.2");
    report("FITS read, whole columns", pr, cr, "CFITSIO in chunks", "<= 1.2");
    report("row-ordered write, whole columns", xw, sw, "fwrite + encode", "<= 1.5");
    report("row-ordered read, whole columns", xr, sr, "fread + decode", "<= 1.5");
    std::printf("element path: %d rows x 3 cells written then read, one call per cell\n", cells);
    report("FITS cells, one call per cell", pe, ce, "CFITSIO per cell", "(report)");
    std::filesystem::remove_all(dir);
    return 0;
}
