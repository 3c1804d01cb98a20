// The runtime environment file zzsetenv.def: set and reset statements, quoted values with escapes
// and comments, then every line of the file expanded as a file name through the logical
// directories it set (recursive expansion, unknown directories, tmp$).
#include "fuzz_util.h"

namespace {

void seeds(const std::string& dir) {
    fuzz::seed(dir, "zzsetenv.def",
               "# runtime settings\nset home = /home/mirn/\nset hlib = home$lib/\n"
               "reset tmp = \"/tmp/a dir/\"  # comment\nset q = 'single \\' quote'\n"
               "set esc = \"a\\\\b\\\"c\"\nset loop = loop$x\nhlib$zzsetenv.def\nloop$y\ntmp$file\n");
}

}  // namespace

MIRN_FUZZ_SEEDS(seeds)

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > 8192) return -1;
    const std::string path = fuzz::input_file("zzsetenv.def", data, size);
    vos::env_reset();
    try {
        vos::env_scan_file(path);
        for (const std::string& line : fuzz::split_lines(data, size, 64)) vos::expand_vfn(line);
    } catch (const vos::Error&) {}
    vos::clear_error();
    return 0;
}
