// Physical and logical lines: blank and comment lines skipped, backslash continuations, lines at
// and past the longest physical line, into text buffers of several sizes.
#include "fuzz_util.h"

namespace {

void seeds(const std::string& dir) {
    fuzz::seed(dir, "lines", "# comment\n\n  first line\nsecond \\\n   continued \\\n  again\nlast");
    fuzz::seed(dir, "long", std::string(511, 'x') + "\n" + std::string(600, 'y') + "\n");
    fuzz::seed(dir, "cont", "a\\\n# comment ends it\nb \\\n\n");
}

}  // namespace

MIRN_FUZZ_SEEDS(seeds)

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const bool init = (fuzz::throw_tool_errors(), true);
    (void)init;
    if (size == 0) return 0;
    const int max = data[0] % 2 == 0 ? 1023 : 1 + data[0];  // a small buffer now and then
    std::vector<char> text(static_cast<std::size_t>(max) + 1);
    FILE* f = fmemopen(const_cast<std::uint8_t*>(data + 1), size - 1, "r");
    if (f == nullptr) return 0;
    try {
        for (int i = 0; i < 10000 && rdlines(f, text.data(), max) == 0; ++i) {}
    } catch (const fuzz::ToolError&) {}
    std::fclose(f);
    return 0;
}
