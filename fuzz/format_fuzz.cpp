// Formatted output: any format text (conversions, flags, widths, precisions, sexagesimal %h and
// %m, tabs %Nt, %b) applied to arguments of every kind, some of them undefined.  Input: the
// format on the first line; the bytes after it give the argument values.
#include <cstring>

#include "fuzz_util.h"

namespace {

void seeds(const std::string& dir) {
    fuzz::seed(dir, "numbers", std::string("%d %5.2f %-12.4e %g %x %o %+08d\n") + std::string(24, '\x41'));
    fuzz::seed(dir, "sexagesimal", std::string("%12.2h %10.1m %h %.3m %b %c %s\n") + std::string(24, '\x7f'));
    fuzz::seed(dir, "tabs", std::string("%s%20t%d%%%-*d %# x %0#12.3G\n") + std::string(24, '\xff'));
    fuzz::seed(dir, "indef", std::string("%11d %6.3f %s %h\n") + "INDEF");
}

template <typename T> T take(const std::string& bytes, std::size_t& at) {
    T v{};
    if (at + sizeof v <= bytes.size()) std::memcpy(&v, bytes.data() + at, sizeof v);
    at += sizeof v;
    return v;
}

}  // namespace

MIRN_FUZZ_SEEDS(seeds)

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > 2048) return -1;
    const auto parts = fuzz::split_lines(data, size, 2);
    const std::string& fmt = parts[0];
    const std::string values = parts.size() > 1 ? parts[1] : "";
    std::size_t at = 0;
    const int i = take<int>(values, at);
    const double d = take<double>(values, at);
    const short s = take<short>(values, at);
    const float r = take<float>(values, at);
    const long long l = take<long long>(values, at);
    const std::string text = values.substr(std::min(at, values.size()));
    try {
        vos::format(fmt, {i, d, text, s, r, l, true, vos::FmtArg::character(i)});
        vos::format(fmt, {d, r, i, s});
        vos::format(fmt, {vos::INDEFI, vos::INDEFD, vos::INDEFS, vos::INDEFR, "INDEFI"});
        vos::format(fmt, {});
    } catch (const vos::Error&) {}
    vos::clear_error();
    return 0;
}
