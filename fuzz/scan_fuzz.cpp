// Scanning: numbers (decimal, exponents e/E/d/D, sexagesimal, INDEF) as double, int and long,
// the word reader (quotes, escapes, octal), the token reader, escape values and the dictionary
// lookup by unique abbreviation, each run over the whole input.
#include "fuzz_util.h"

namespace {

void seeds(const std::string& dir) {
    fuzz::seed(dir, "numbers", "1 -2.5e3 1.5D-2 12:30:45.5 -0:0:1 INDEF 0x1f 99999999999999999999 .5 +.e");
    fuzz::seed(dir, "words", "word \"quoted \\\" word\" 'single' back\\ slash \\101\\t\\n \"open");
    fuzz::seed(dir, "tokens", "x = (a + 1.5) * \"s\" 'c' != $y.z[3]; \\n # ~ @");
}

}  // namespace

MIRN_FUZZ_SEEDS(seeds)

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > 4096) return -1;
    const std::string_view s(reinterpret_cast<const char*>(data), size);
    try {
        std::size_t ip = 0;
        double d;
        int i;
        long long l;
        while (ip < s.size()) {
            const std::size_t start = ip;
            vos::ctod(s, ip, d);
            vos::ctoi(s, ip, i);
            vos::ctol(s, ip, l);
            if (ip == start) ++ip;
        }
        std::string word, full;
        for (ip = 0; ip < s.size() && vos::ctowrd(s, ip, word) > 0;) {
            vos::strdic(word, full, "|yes|no|indef|integer|int|real|double|");
        }
        for (ip = 0; ip < s.size();) {
            const std::size_t start = ip;
            if (vos::ctotok(s, ip, word) == vos::TOK_EOS) break;
            if (ip == start) ++ip;
        }
        for (std::size_t at = 0; at < s.size();) {
            bool known = false;
            const std::size_t start = at;
            vos::escape_value(s, at, known);
            if (at == start) ++at;
        }
        if (!s.empty()) vos::strdic(std::string(s.substr(1)), full, std::string(1, s[0]) + std::string(s.substr(1)));
    } catch (const vos::Error&) {}
    vos::clear_error();
    return 0;
}
