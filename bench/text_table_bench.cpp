// Writes a text table of 10^6 rows (a double, an int, a string and a real column, with column
// definitions), reads it back, and times both; then times astropy's fast reader on the same file
// when /usr/bin/python3 has astropy.  Usage: text_table_bench [rows] [directory]
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "tbtables.h"
#include "text_tables.h"

namespace {

double seconds_since(std::chrono::steady_clock::time_point t0) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

tbl::ColumnDescriptor* define(tbl::TableDescriptor* tp, const char* name, int type, const char* fmt) {
    auto* cp = new tbl::ColumnDescriptor;
    int dtype = 0, dlen = 0;
    tbl::tbbaln(type, dtype, dlen);
    cp->colnum = tp->ncols + 1;
    cp->datatype = cp->stored_type = dtype;
    cp->length = dlen;
    cp->nelem = 1;
    cp->name = name;
    cp->format = fmt;
    tp->columns.push_back(cp);
    tp->ncols += 1;
    tp->maxcols = tp->ncols;
    return cp;
}

void release(tbl::TableDescriptor* tp) {
    for (int c = 0; c < tp->ncols; ++c) delete tp->columns[c];
    delete tp;
}

}  // namespace

int main(int argc, char** argv) {
    const int rows = argc > 1 ? std::atoi(argv[1]) : 1000000;
    const std::string dir = argc > 2 ? argv[2] : "/tmp";
    const std::string path = dir + "/text_table_bench_" + std::to_string(::getpid()) + ".txt";

    // Write.
    auto t0 = std::chrono::steady_clock::now();
    auto* tp = new tbl::TableDescriptor;
    tp->name = path;
    tp->type = tbl::TBL_TYPE_TEXT;
    tp->iomode = tbl::NEW_FILE;
    auto* flux = define(tp, "FLUX", tbl::TY_DOUBLE, "%15.7g");
    auto* count = define(tp, "COUNT", tbl::TY_INT, "%8d");
    auto* name = define(tp, "NAME", -12, "%-12s");
    auto* wave = define(tp, "WAVE", tbl::TY_REAL, "%10.3f");
    tbl::tbznew(tp);
    tp->open = true;
    tp->modified = true;
    std::string text;
    for (int r = 1; r <= rows; ++r) {
        if (r > tp->nrows) tbl::tbzwer(tp, r);
        tbl::tbzptd(tp, flux, r, r % 97 == 0 ? vos::INDEFD : r * 1.25e-3);
        tbl::tbzpti(tp, count, r, r % 89 == 0 ? vos::INDEFI : r);
        text = "star " + std::to_string(r % 1000);
        tbl::tbzptt(tp, name, r, text);
        tbl::tbzptr(tp, wave, r, 1000.0f + static_cast<float>(r % 5000) * 0.5f);
    }
    tbl::tbzclo(tp);
    release(tp);
    const double write_s = seconds_since(t0);

    // Read.
    t0 = std::chrono::steady_clock::now();
    tp = new tbl::TableDescriptor;
    tp->name = path;
    tp->type = tbl::TBL_TYPE_TEXT;
    tp->iomode = tbl::READ_ONLY;
    tp->readonly = true;
    tp->open = true;
    tbl::tbzopn(tp);
    const double read_s = seconds_since(t0);
    double sum = 0;
    for (int r = 1; r <= tp->nrows; ++r) {
        double v = 0;
        tbl::tbzgtd(tp, tp->columns[0], r, v);
        if (v != vos::INDEFD) sum += v;
    }
    std::printf("rows %d, columns %d, checksum %.6g\n", tp->nrows, tp->ncols, sum);
    tbl::tbzclo(tp);
    release(tp);

    std::printf("text table write: %.3f s\n", write_s);
    std::printf("text table read:  %.3f s\n", read_s);

    // astropy's fast reader on the same data lines, names from the #c lines.
    const std::string script =
        "import sys, time\n"
        "from astropy.io import ascii\n"
        "names = []\n"
        "with open(sys.argv[1]) as f:\n"
        "    for line in f:\n"
        "        if not line.startswith('#'): break\n"
        "        if line.startswith('#c '): names.append(line.split()[1])\n"
        "t0 = time.perf_counter()\n"
        "t = ascii.read(sys.argv[1], format='no_header', names=names, guess=False, comment='#',\n"
        "               fast_reader=True, fill_values=[('INDEF', '0'), ('INDEFI', '0')])\n"
        "print('astropy fast reader: %.3f s (%d rows)' % (time.perf_counter() - t0, len(t)))\n";
    const std::string py = dir + "/text_table_bench_" + std::to_string(::getpid()) + ".py";
    std::fflush(stdout);
    if (std::FILE* f = std::fopen(py.c_str(), "w")) {
        std::fputs(script.c_str(), f);
        std::fclose(f);
        const std::string cmd = "/usr/bin/python3 " + py + " " + path;
        if (std::system(cmd.c_str()) != 0) std::printf("astropy fast reader: not available\n");
        std::remove(py.c_str());
    }
    std::remove(path.c_str());
    return 0;
}
