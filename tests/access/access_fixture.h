// A table of one column per type (double, real, int, short, Boolean, string of 8 and of 30, and a
// 5-element double array and 4-element real, short and string arrays) in a fresh directory, of any
// type; the independent checks (astropy, a reader of the binary format written here); and a small
// disk for tests of a full disk.
#pragma once

#include <sys/mount.h>
#include <sys/statvfs.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "tb_access.h"
#include "tb_element.h"
#include "tbtables.h"
#include "test_files.h"

namespace access_test {

using testfiles::TempDir;

// A small tmpfs mounted on a fresh directory for the test (mounted false where that is not
// permitted: the test then skips, saying so), filled by fill() until about room_kb are free.
struct SmallDisk {
    TempDir dir;
    bool mounted = false;
    long size_kb = 0;
    explicit SmallDisk(const std::string& size) {
        mounted = ::mount("tmpfs", dir.file("").c_str(), "tmpfs", 0, ("size=" + size).c_str()) == 0;
    }
    ~SmallDisk() {
        if (mounted) ::umount2(dir.file("").c_str(), MNT_DETACH);
    }
    // Leaves about room_kb free (in whole 4 KiB pages) with a file named filler.
    void fill(long room_kb) const {
        const std::string filler = dir.file("filler");
        std::filesystem::remove(filler);
        struct statvfs vfs {};
        if (::statvfs(dir.file("").c_str(), &vfs) != 0) return;
        const long free_kb = static_cast<long>(vfs.f_bavail * vfs.f_frsize / 1024);
        std::FILE* f = std::fopen(filler.c_str(), "wb");
        const std::string kb(1024, 'x');
        for (long k = 0; f && k < free_kb - room_kb; ++k) std::fwrite(kb.data(), 1, kb.size(), f);
        if (f) std::fclose(f);
    }
};

enum Col { D, R, I, S, B, T8, T30, AD, AR, AS, AT, NCOL };

struct Table {
    TempDir dir;
    std::string path;
    tbl::TableDescriptor* tp = nullptr;
    tbl::ColumnDescriptor* col[NCOL] = {};

    // type: 11 row-ordered, 12 column-ordered, 13 text, 14 FITS.  Column-ordered and text tables
    // take no array columns.
    explicit Table(int type, int rows = 0) {
        path = dir.file(type == tbl::TBL_TYPE_FITS ? "t.fits" : type == tbl::TBL_TYPE_TEXT ? "t.txt" : "t.tab");
        tp = tbl::tbtopn(path, tbl::NEW_FILE, nullptr);
        if (type == tbl::TBL_TYPE_TEXT || type == tbl::TBL_TYPE_S_COL) tbl::tbpset(tp, tbl::TBL_WHTYPE, type);
        struct Def {
            const char* name;
            int type, nelem;
        };
        const Def defs[NCOL] = {{"D", tbl::TY_DOUBLE, 1},
                                {"R", tbl::TY_REAL, 1},
                                {"I", tbl::TY_INT, 1},
                                {"S", tbl::TY_SHORT, 1},
                                {"B", tbl::TY_BOOL, 1},
                                {"T8", -8, 1},
                                {"T30", -30, 1},
                                {"AD", tbl::TY_DOUBLE, 5},
                                {"AR", tbl::TY_REAL, 4},
                                {"AS", tbl::TY_SHORT, 4},
                                {"AT", -8, 4}};
        const int ncols = type == tbl::TBL_TYPE_TEXT || type == tbl::TBL_TYPE_S_COL ? AD : NCOL;
        for (int c = 0; c < ncols; ++c) tbl::tbcdef1(tp, col[c], defs[c].name, "", "", defs[c].type, defs[c].nelem);
        tbl::tbtcre(tp);
        EXPECT_EQ(tp->type, type);
        for (int r = 1; r <= rows; ++r) tbl::tbepti(tp, col[I], r, r * 10);
    }
    ~Table() {
        if (tp) tbl::tbtclo(tp);
    }
    void close() {
        tbl::tbtclo(tp);
        tp = nullptr;
    }
    void reopen(int mode = tbl::READ_WRITE) {
        tp = tbl::tbtopn(path, mode, nullptr);
        for (int c = 0; c < NCOL; ++c) col[c] = c < tp->ncols ? tbl::tbcnum(tp, c + 1) : nullptr;
    }
    // Selects the given table rows (ascending).
    void select(const std::vector<int>& rows) {
        int lo = rows.front(), hi = rows.front();
        tp->rowset = tbl::rstcre(lo, hi);
        for (std::size_t k = 1; k < rows.size(); ++k) tbl::rstadl(tp->rowset, rows[k]);
        tp->row_selector = true;
        tp->selected_rows = static_cast<int>(rows.size());
    }
};

// Runs f and returns the code of the table-library error it raised (0 when none).
template <class F> int error_of(F f, std::string* message = nullptr) {
    try {
        f();
    } catch (const vos::Error& e) {
        if (message) *message = e.what();
        return e.code;
    }
    return 0;
}

// Runs a Python script (astropy, struct) with the file as its argument; returns its output, status in
// status.
inline std::string run_python(const TempDir& dir, const std::string& script, const std::string& file, int& status) {
    const std::string py = dir.file("check.py");
    FILE* f = std::fopen(py.c_str(), "w");
    std::fputs(script.c_str(), f);
    std::fclose(f);
    const std::string cmd = "/usr/bin/python3 " + py + " " + file + " 2>&1";
    FILE* p = popen(cmd.c_str(), "r");
    std::string out;
    char buf[512];
    while (p && std::fgets(buf, sizeof buf, p)) out += buf;
    status = p ? pclose(p) : -1;
    return out;
}

// A reader of row-ordered binary files written from the format alone: prints "name row: values" for
// every cell (strings up to their first zero byte; undefined values as stored).
inline const char* kBinaryReader = R"PY(
import struct, sys
data = open(sys.argv[1], 'rb').read()
npar, maxpar, nrows, allrows, ncols, maxcols, colused, rowlen = struct.unpack('>8i', data[:32])
base = 48 + 80 * maxpar
start = base + 64 * maxcols
codes = {1: ('i', 4), 3: ('h', 2), 4: ('i', 4), 6: ('f', 4), 7: ('d', 8)}
cols = []
for n in range(ncols):
    rec = data[base + 64 * n: base + 64 * (n + 1)]
    num, off, length, dtype = struct.unpack('>4i', rec[:16])
    cols.append((rec[16:36].split(b'\0')[0].decode(), off, length, dtype))
for r in range(nrows):
    row = data[start + 2 * rowlen * r: start + 2 * rowlen * (r + 1)]
    for name, off, length, dtype in cols:
        raw = row[2 * off: 2 * (off + length)]
        if dtype < 0:
            size = ((-dtype + 1) // 2) * 2
            vals = [raw[k:k + size].split(b'\0')[0].decode('latin-1') for k in range(0, len(raw), size)]
        else:
            code, size = codes[dtype]
            vals = [repr(v) for v in struct.unpack('>' + code * (len(raw) // size), raw)]
        print(name, r + 1, ':', '|'.join(vals))
)PY";

}  // namespace access_test
