// Query templates and quoting: a template ('^' places, '{' '}' repetitions, '[' ']' separators,
// '\' escapes) built into pieces sent to a capturing sender, and values quoted as string
// literals.  Input: the template on the first line, the text to quote after it.
#include "fuzz_util.h"

namespace {

std::string sent;
int capture(int, const char* text) {
    sent += text;
    return 0;
}

void seeds(const std::string& dir) {
    fuzz::seed(dir, "select", "select ^ from ^ where a = ^\nplain value");
    fuzz::seed(dir, "repeat", "insert t values ({^[, ]})\nit's");
    fuzz::seed(dir, "nested", "where {a = ^ {and b = ^[ or ]}[ and ]} \\^\nboth ' and \"");
    fuzz::seed(dir, "in", "select * from t where x in ({'^'[,]})\n\"quoted\"");
}

}  // namespace

MIRN_FUZZ_SEEDS(seeds)

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > 4096) return -1;
    static const bool init = (fuzz::throw_tool_errors(), mirn_query_sender = capture, true);
    (void)init;
    const auto parts = fuzz::split_lines(data, size, 2);
    const std::string templ = parts[0];
    const std::string value = parts.size() > 1 ? parts[1] : "";
    // A template names its arguments by '^': outside a repetition each is a text, inside one a
    // list ended by "".  The same argument serves both: the list's first bytes, read as a text,
    // end at a zero byte of the first pointer, inside the list.
    static const char* const list[] = {"alpha", "beta", "", ""};
    if (std::count(templ.begin(), templ.end(), '^') <= 8) {
        sent.clear();
        try {
            build_qry(0, templ.c_str(), list, list, list, list, list, list, list, list);
        } catch (const fuzz::ToolError&) {}
    }
    try {
        enquote(value.c_str());
    } catch (const fuzz::ToolError&) {}
    return 0;
}
