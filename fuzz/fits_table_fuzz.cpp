// FITS files: any bytes, opened read-only as the table of extension 1 and as the primary header,
// and read whole through the FITS back end: cell by cell, and column by column in bulk (the
// column reads decode whole rows read as raw bytes).
#include <fitsio.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "fuzz_util.h"
#include "tb_access.h"

namespace {

// An ASCII table extension written straight through CFITSIO (the library writes binary tables).
void write_ascii_table(const std::string& path) {
    std::filesystem::remove(path);
    fitsfile* f = nullptr;
    int status = 0;
    char* ttype[] = {const_cast<char*>("ID"), const_cast<char*>("FLUX"), const_cast<char*>("NAME"),
                     const_cast<char*>("BIG")};
    char* tform[] = {const_cast<char*>("I6"), const_cast<char*>("E12.4"), const_cast<char*>("A8"),
                     const_cast<char*>("I20")};
    char* tunit[] = {const_cast<char*>(""), const_cast<char*>("Jy"), const_cast<char*>(""), const_cast<char*>("")};
    fits_create_file(&f, path.c_str(), &status);
    fits_create_tbl(f, ASCII_TBL, 2, 4, ttype, tform, tunit, "ASCIITAB", &status);
    int ids[] = {1, 2};
    float flux[] = {1.25f, -3e5f};
    const char* names[] = {"alpha", "beta"};
    double big[] = {1234567890.0, -1.0};
    fits_write_col(f, TINT, 1, 1, 1, 2, ids, &status);
    fits_write_col(f, TFLOAT, 2, 1, 1, 2, flux, &status);
    fits_write_col(f, TSTRING, 3, 1, 1, 2, const_cast<char**>(names), &status);
    fits_write_col(f, TDOUBLE, 4, 1, 1, 2, big, &status);
    fits_write_key_null(f, "TNULL1", "", &status);
    fits_close_file(f, &status);
}

void seeds(const std::string& dir) {
    const std::string path = fuzz::scratch() + "seed.fits";
    std::filesystem::remove(path);
    fuzz::write_sample_table(path, tbl::TBL_TYPE_FITS);
    fuzz::seed(dir, "bintable.fits", fuzz::read_bytes(path));
    write_ascii_table(path);
    fuzz::seed(dir, "ascii.fits", fuzz::read_bytes(path));
}

// Every column read whole in each caller type, over at most max_rows rows.
void read_columns_in_bulk(const std::string& name, int max_rows = 2000) {
    using fuzz::attempt;
    tbl::TableDescriptor* tp = fuzz::open_or_null(name);
    if (!tp) return;
    int nrows = 0, ncols = 0;
    attempt([&] {
        nrows = std::min(tbl::tbpsta(tp, tbl::TBL_NROWS), max_rows);
        ncols = tbl::tbpsta(tp, tbl::TBL_NCOLS);
    });
    if (nrows > 0) {
        std::vector<double> d(nrows);
        std::vector<float> r(nrows);
        std::vector<int> i(nrows);
        std::vector<short> s(nrows);
        std::vector<std::string> t(nrows);
        std::unique_ptr<bool[]> nul(new bool[nrows]);
        for (int c = 1; c <= ncols; ++c) {
            tbl::ColumnDescriptor* cp = nullptr;
            attempt([&] { cp = tbl::tbcnum(tp, c); });
            if (cp == nullptr) continue;
            attempt([&] { tbl::tbcgtd(tp, cp, d.data(), nul.get(), 1, nrows); });
            attempt([&] { tbl::tbcgtr(tp, cp, r.data(), nul.get(), 1, nrows); });
            attempt([&] { tbl::tbcgti(tp, cp, i.data(), nul.get(), 1, nrows); });
            attempt([&] { tbl::tbcgts(tp, cp, s.data(), nul.get(), 1, nrows); });
            attempt([&] { tbl::tbcgtt(tp, cp, t.data(), nul.get(), tbl::SZ_LINE, 1, nrows); });
        }
    }
    attempt([&] { tbl::tbtclo(tp); });
}

}  // namespace

MIRN_FUZZ_SEEDS(seeds)

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string path = fuzz::input_file("input.fits", data, size);
    fuzz::read_table_whole(path + "[1]");
    fuzz::read_table_whole(path + "[0]", 0);
    read_columns_in_bulk(path + "[1]");
    return 0;
}
