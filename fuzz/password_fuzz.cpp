// Password files of the database library: lines of a server name and a password, read for a
// user; any text as the file, looked up for several servers.
#include <cstring>

#include "fuzz_util.h"
#include "oqrel.h"

namespace {

void seeds(const std::string& dir) {
    fuzz::seed(dir, "fuzzer.dat", "MIRN secret\nother null\nlone\n  spaced   word  tail\n");
    fuzz::seed(dir, "long.dat", "mirn " + std::string(120, 'p') + "\n" + std::string(150, 's') + " x\n");
}

void init() {
    setenv("ACAREA", fuzz::scratch().c_str(), 1);
    static FILE* null = std::fopen("/dev/null", "w");
    qrel_set_report_destination(null, nullptr);
}

}  // namespace

MIRN_FUZZ_SEEDS(seeds)

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const bool ready = (init(), true);
    (void)ready;
    fuzz::input_file("fuzzer.dat", data, size);
    char password[100];
    for (const char* server : {"MIRN", "other", "lone", "", "spaced"}) {
        qrel_authenticate(server, "fuzzer", password);
        if (std::strlen(password) > 31) std::abort();  // the password is cut to 31 characters
    }
    return 0;
}
