// FITS files: any bytes, opened read-only as the table of extension 1 and as the primary header,
// and read whole through the FITS back end.
#include <fitsio.h>

#include "fuzz_util.h"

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
    char* tunit[] = {const_cast<char*>(""), const_cast<char*>("Jy"), const_cast<char*>(""),
                     const_cast<char*>("")};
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

}  // namespace

MIRN_FUZZ_SEEDS(seeds)

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string path = fuzz::input_file("input.fits", data, size);
    fuzz::read_table_whole(path + "[1]");
    fuzz::read_table_whole(path + "[0]", 0);
    return 0;
}
