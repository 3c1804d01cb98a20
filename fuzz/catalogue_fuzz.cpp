// The throughput catalogue and the logical-name dictionary: lines of a key and a value read into
// a pair list, then looked up the ways the tool does (exact key, a file name against the
// catalogue's wildcard keys, a pattern against the keys).
#include "fuzz_util.h"

namespace {

void seeds(const std::string& dir) {
    fuzz::seed(dir, "thrucat", "acs_* crrefer$acs/\nwfc3_uvis* crrefer$wfc3/\n*_syn.fits crrefer$comp/\n");
    fuzz::seed(dir, "directory", "crrefer /data/refer/\ncrwfpc2comp crrefer$wfpc2/\n# comment\n\nlone\n");
}

}  // namespace

MIRN_FUZZ_SEEDS(seeds)

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const bool init = (fuzz::throw_tool_errors(), true);
    (void)init;
    const std::string path = fuzz::input_file("input.dat", data, size);
    PairList* list = nullptr;
    try {
        list = read_alist(path.c_str());
    } catch (const fuzz::ToolError&) { return 0; }
    for (const char* name : {"acs_f555w_003_syn.fits", "crrefer", "", "wfc3_uvis_f475w.fits"}) {
        find_alist(list, name);
        patmatch_alist(list, name);
    }
    int position = 0;
    for (int i = 0; i < 100 && match_alist(list, "*a*", &position) != nullptr; ++i) ++position;
    const char *key = nullptr, *value = nullptr;
    for (int i = 0; i < 10000 && each_alist(list, i, &key, &value); ++i) { patmatch_alist(list, value); }
    free_alist(list);
    return 0;
}
