// A table copied onto an existing FITS file of any bytes, which the copy appends an extension to:
// when the copy fails the file must be byte for byte what it was, and no work file may be left
// beside it, whatever its headers say.
#include <cstdlib>
#include <filesystem>
#include <string>

#include "fuzz_util.h"
#include "tb_table_copy.h"

namespace {

void seeds(const std::string& dir) {
    const std::string path = fuzz::scratch() + "seed.fits";
    std::filesystem::remove(path);
    fuzz::write_sample_table(path, tbl::TBL_TYPE_FITS);
    fuzz::seed(dir, "bintable.fits", fuzz::read_bytes(path));
}

// The table copied, made once per process.
const std::string& input_table() {
    static const std::string path = [] {
        const std::string p = fuzz::scratch() + "in.tab";
        fuzz::write_sample_table(p, tbl::TBL_TYPE_S_ROW);
        return p;
    }();
    return path;
}

}  // namespace

MIRN_FUZZ_SEEDS(seeds)

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string& in = input_table();
    const std::string out = fuzz::input_file("out.fits", data, size);
    bool failed = true;
    fuzz::attempt([&] {
        tbl::tbtcpy(in, out);
        failed = false;
    });
    if (failed && fuzz::read_bytes(out) != std::string_view(reinterpret_cast<const char*>(data), size)) std::abort();
    for (const auto& e : std::filesystem::directory_iterator(fuzz::scratch()))
        if (e.path().filename().string().rfind(".cpy", 0) == 0) std::abort();
    return 0;
}
