// Dates: the tools' date texts (dash, slash, the tools' own and the database's forms) and the
// embedded driver's date literals and ISO text; every date read is written back.
#include "embedded.h"
#include "fuzz_util.h"

namespace {

void seeds(const std::string& dir) {
    const char* dates[] = {"Jan-1-2004",
                           "Jan-1-2004-12:30",
                           "2004-01-01",
                           "1/1/04",
                           "12/31/1999 23:59:59",
                           "Jan 1 2000 06:00:00 am",
                           "Apr 1 2000 12:00:00:000PM",
                           "2000-01-01 00:00:00.000",
                           "feb-29-2000-23:59:59",
                           "dec 31 49",
                           "  ",
                           "Jan"};
    int n = 0;
    for (const char* d : dates) fuzz::seed(dir, "date" + std::to_string(++n), d);
}

}  // namespace

MIRN_FUZZ_SEEDS(seeds)

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > 1024) return -1;
    static const bool init = (fuzz::throw_tool_errors(), true);
    (void)init;
    const std::string text(reinterpret_cast<const char*>(data), size);
    const char* s = text.c_str();  // stops at the first NUL, as a C caller's text would
    char out[64];
    for (double (*reader)(const char*) : {get_dash_date, get_mirn_date, get_slash_date, get_sybase_date}) {
        try {
            const double mjd = reader(s);
            if (mjd >= 0) {
                put_short_date(mjd, out, 63);
                put_sybase_date(mjd, out, 63);
            }
        } catch (const fuzz::ToolError&) {}
    }
    EmbDate d;
    if (emb_parse_date(s, d)) {
        emb_iso_text(d);
        emb_dblib_text(d);
        emb_day_of_year(d);
        emb_day_of_week(d);
    }
    if (emb_parse_iso(s, d)) emb_dblib_text(d);
    return 0;
}
