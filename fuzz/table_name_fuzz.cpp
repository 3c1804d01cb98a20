// Table names: the full parse (file name, extension name or number, EXTVER, overwrite, row and
// column selectors), the short parse, the bracket groups and the default extension; a name that
// is only brackets also opens a small FITS file with them (extension search by name and number).
#include "fuzz_util.h"

namespace {

std::string fits_path() { return fuzz::scratch() + "t.fits"; }

void seeds(const std::string& dir) {
    const char* names[] = {"t.fits[1]",
                           "t.fits[sci,2]",
                           "t.fits[sci,2,overwrite+]",
                           "dir$t.tab",
                           "t.fits[events][r:row=(1:10)][c:x,y]",
                           "t[0]",
                           "[2147483646]",
                           "[sci]",
                           "t.tab[c:-a b \"c d\"]",
                           "/a/b.c/t.fit[ 3 ]",
                           "STDOUT",
                           "t.fits[sci][noinherit]"};
    int n = 0;
    for (const char* name : names) fuzz::seed(dir, "name" + std::to_string(++n), name);
}

void open_with_brackets(const std::string& brackets) {
    static const bool made = [] {
        fuzz::write_sample_table(fits_path(), tbl::TBL_TYPE_FITS);
        return true;
    }();
    (void)made;
    tbl::TableDescriptor* tp = nullptr;
    try {
        tp = tbl::tbtopn(fits_path() + brackets, tbl::READ_ONLY, nullptr);
        tbl::tbtclo(tp);
    } catch (const vos::Error&) {}
    vos::clear_error();
}

}  // namespace

MIRN_FUZZ_SEEDS(seeds)

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > 4096) return -1;
    const std::string name(reinterpret_cast<const char*>(data), size);
    try {
        std::string filename, extname, brackets, rowselect, colselect, outname, group;
        int extver = 0, hdu = 0, overwrite = 0;
        tbl::tbnparse(name, filename, extname, brackets, tbl::SZ_LINE, extver, hdu, overwrite, rowselect, colselect,
                      tbl::SZ_LINE);
        tbl::tbparse(name, filename, brackets, tbl::SZ_FNAME, hdu);
        tbl::rdselect(name, filename, rowselect, colselect, tbl::SZ_LINE);
        std::size_t pos = 0;
        for (int i = 0; i < 100 && tbl::nextbk(name, pos, group, tbl::SZ_LINE) == 1; ++i) {
            tbl::tbnexr(group, extname, tbl::SZ_FNAME, extver, hdu, overwrite);
        }
        tbl::tbtext(name, outname, tbl::SZ_FNAME);
    } catch (const vos::Error&) {}
    vos::clear_error();
    if (!name.empty() && name[0] == '[') open_with_brackets(name);
    return 0;
}
