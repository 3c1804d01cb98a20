// Shared pieces of the FITS tests: a fresh temporary directory per test, fixtures written with
// astropy, verdicts of fitsverify and astropy, and descriptors prepared by hand so the back end
// can be driven directly.
#pragma once

#include <gtest/gtest.h>

#include <sys/mount.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "fits_tables.h"
#include "test_files.h"
#include "vos.h"

namespace fits_test {

namespace fs = std::filesystem;

using testfiles::TempDir;

// Runs a shell command, returns its standard output (and the exit status in rc).
inline std::string run(const std::string& command, int* rc = nullptr) {
    std::string out;
    FILE* p = popen(command.c_str(), "r");
    if (!p) return out;
    char buf[4096];
    std::size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    int status = pclose(p);
    if (rc) *rc = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return out;
}

// patch(path, hdu, key, card): replaces the first card of keyword key in HDU number hdu (0 is
// the primary header) by card, in place, for headers astropy would not write itself.
inline const char* kPatchCard = R"(
def patch(path, hdu, key, card):
    b = bytearray(open(path, 'rb').read())
    with fits.open(path) as hl:
        start = hl.fileinfo(hdu)['hdrLoc']
    i = start
    while not b[i:i+80].decode().startswith('END     '):
        if b[i:i+80].decode()[:8] == key.ljust(8):
            b[i:i+80] = card.ljust(80).encode()
            open(path, 'wb').write(b)
            return
        i += 80
    raise KeyError(key)
)";

// Runs a Python script with astropy available; the script's stdout is returned.  The script is
// written to a file in dir so that quoting stays simple.
inline std::string python(const TempDir& dir, const std::string& script) {
    static int counter = 0;
    std::string name = dir.file("script" + std::to_string(++counter) + ".py");
    std::ofstream(name) << "import sys\nimport numpy as np\nfrom astropy.io import fits\n"
                        << kPatchCard << script << "\n";
    int rc = 0;
    std::string out = run("/usr/bin/python3 " + name + " 2>&1", &rc);
    EXPECT_EQ(rc, 0) << out;
    return out;
}

// fitsverify's verdict: empty when the file has no error and no warning, else its report.
inline std::string fitsverify_problems(const std::string& file) {
    int rc = 0;
    std::string out = run("fitsverify -e " + file + " 2>&1", &rc);
    if (out.find("0 warning(s) and 0 error(s)") != std::string::npos) return "";
    return out.empty() ? "fitsverify did not run" : out;
}

// A table descriptor prepared as the core's open step prepares it.
inline std::unique_ptr<tbl::TableDescriptor> descriptor(const std::string& file, int iomode, int extnum = -1,
                                                        const std::string& extname = "", int extver = -1,
                                                        bool overwrite = false) {
    auto tp = std::make_unique<tbl::TableDescriptor>();
    tp->name = file;
    tp->expanded_name = file;
    tp->type = tbl::TBL_TYPE_FITS;
    tp->iomode = iomode;
    tp->readonly = iomode == tbl::READ_ONLY;
    tp->extnum = extnum;
    tp->extname = extname;
    tp->extver = extver;
    tp->overwrite = overwrite;
    return tp;
}

// An open FITS table driven through the back end only; closed (and its columns freed) at the end.
struct OpenTable {
    std::unique_ptr<tbl::TableDescriptor> tp;
    std::vector<std::unique_ptr<tbl::ColumnDescriptor>> cols;
    OpenTable(const std::string& file, int iomode, int extnum = -1, const std::string& extname = "", int extver = -1)
        : tp(descriptor(file, iomode, extnum, extname, extver)) {
        try {
            tbl::tbfopn(tp.get());
            tp->open = true;
            tbl::tbfrsi(tp.get());
            for (int i = 0; i < tp->ncols; ++i) {
                cols.push_back(std::make_unique<tbl::ColumnDescriptor>());
                tp->columns.push_back(cols.back().get());
            }
            tbl::tbfrcd(tp.get(), tp->columns.data(), tp->ncols);
        } catch (const vos::Error&) {
            // As the core does: a failed open closes what was opened.
            try {
                tbl::tbfclo(tp.get());
            } catch (const vos::Error&) {}
            throw;
        }
    }
    ~OpenTable() {
        try {
            tbl::tbfclo(tp.get());
        } catch (const vos::Error&) {}
    }
    tbl::TableDescriptor* operator->() { return tp.get(); }
    tbl::TableDescriptor* get() { return tp.get(); }
    tbl::ColumnDescriptor* col(int n) { return tp->columns[n - 1]; }
};

// A new table built through the back end: columns given as (name, datatype, nelem, format, units).
struct ColumnSpec {
    std::string name;
    int datatype;
    int nelem;
    std::string format;
    std::string units;
    ColumnSpec(std::string n, int type, int count = 1, std::string fmt = "", std::string u = "")
        : name(std::move(n)), datatype(type), nelem(count), format(std::move(fmt)), units(std::move(u)) {}
};

inline std::string default_format(int datatype) {
    switch (datatype) {
    case tbl::TY_BOOL: return "%6b";
    case tbl::TY_SHORT:
    case tbl::TY_INT: return "%11d";
    case tbl::TY_REAL: return "%15.7g";
    case tbl::TY_DOUBLE: return "%25.16g";
    default: return "%-" + std::to_string(-datatype) + "s";
    }
}

struct NewTable {
    std::unique_ptr<tbl::TableDescriptor> tp;
    std::vector<std::unique_ptr<tbl::ColumnDescriptor>> cols;
    NewTable(const std::string& file, const std::vector<ColumnSpec>& specs, int extnum = -1,
             const std::string& extname = "", int extver = -1, bool overwrite = false)
        : tp(descriptor(file, tbl::NEW_FILE, extnum, extname, extver, overwrite)) {
        for (const auto& s : specs) {
            auto cp = std::make_unique<tbl::ColumnDescriptor>();
            cp->colnum = static_cast<int>(cols.size()) + 1;
            cp->datatype = cp->stored_type = s.datatype;
            cp->nelem = s.nelem;
            cp->name = s.name;
            cp->units = s.units;
            cp->format = s.format.empty() ? default_format(s.datatype) : s.format;
            tp->columns.push_back(cp.get());
            cols.push_back(std::move(cp));
        }
        tp->ncols = static_cast<int>(specs.size());
    }
    void create() {
        tbl::tbfnew(tp.get());
        tp->open = true;
    }
    // New rows up to row filled with undefined values first, as the core does before a write.
    void extend(int row) {
        if (row > tp->nrows) {
            tbl::tbfwer(tp.get(), tp->nrows, row);
            tp->nrows = row;
        }
    }
    void close() {
        if (tp->modified) tbl::tbfwsi(tp.get());
        tbl::tbfclo(tp.get());
    }
    ~NewTable() {
        try {
            tbl::tbfclo(tp.get());
        } catch (const vos::Error&) {}
    }
    tbl::TableDescriptor* operator->() { return tp.get(); }
    tbl::TableDescriptor* get() { return tp.get(); }
    tbl::ColumnDescriptor* col(int n) { return tp->columns[n - 1]; }
};

// The error a call raises: its code and message; code 0 when it raised nothing.
struct Raised {
    int code = 0;
    std::string message;
};
inline Raised raised(const std::function<void()>& f) {
    Raised r;
    try {
        f();
    } catch (const vos::Error& e) {
        r.code = e.code;
        r.message = e.what();
    }
    return r;
}

// Runs f on a table opened by open(); the table is closed whatever happens.  Returns the message
// of the error raised (by f or by the close), "" when there was none.
inline std::string error_of_change(const std::function<tbl::TableDescriptor*()>& open,
                                   const std::function<void(tbl::TableDescriptor*)>& f) {
    tbl::TableDescriptor* tp = nullptr;
    try {
        tp = open();
        f(tp);
        tbl::TableDescriptor* t = tp;
        tp = nullptr;
        tbl::tbtclo(t);
    } catch (const vos::Error& e) {
        std::string message = e.what();
        vos::clear_error();
        if (tp) {
            try {
                tbl::tbtclo(tp);
            } catch (const vos::Error&) { vos::clear_error(); }
        }
        return message.empty() ? "error without a message" : message;
    }
    return "";
}

// A tmpfs of the given size mounted on a fresh directory for the life of the object (mounted is
// false where mounting is not permitted).
struct SmallDisk {
    TempDir dir;
    bool mounted = false;
    explicit SmallDisk(const std::string& size) {
        mounted = ::mount("tmpfs", dir.path.c_str(), "tmpfs", 0, ("size=" + size).c_str()) == 0;
    }
    ~SmallDisk() {
        if (mounted) ::umount2(dir.path.c_str(), MNT_DETACH);
    }
};

// An ext2 file system of the given size in kB (no space allocation ahead: the free space is all
// there is to check), in an image file mounted on a fresh directory for the life of the object
// (mounted is false where that is not permitted or the tools are missing).
struct SmallExt2Disk {
    TempDir image, dir;
    bool mounted = false;
    explicit SmallExt2Disk(int kb) {
        const std::string img = image.file("ext2.img");
        int rc = -1;
        run("truncate -s " + std::to_string(kb) + "K " + img + " && mkfs.ext2 -q -F " + img + " && mount -o loop " +
                img + " " + dir.path + " 2>&1",
            &rc);
        mounted = rc == 0;
    }
    ~SmallExt2Disk() {
        if (mounted) run("umount " + dir.path + " 2>&1");
    }
};

}  // namespace fits_test
