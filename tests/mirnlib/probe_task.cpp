// A tool body for testing the shared entry point: prints the argument list and the options it
// received, then does what PROBE_ACTION asks.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "mirnlib.h"

int task(int argc, char** argv) {
    std::printf("nparam=%d\n", argc);
    for (int i = 0; i < argc; ++i) std::printf("param[%d]=%s\n", i, argv[i]);
    std::printf("end=%s\n", argv[argc] == nullptr ? "null" : "set");
    const char *name, *value;
    for (int n = 0; each_option(n, &name, &value) == 0; ++n) std::printf("option %s=%s\n", name, value);
    const char* action = std::getenv("PROBE_ACTION");
    if (action == nullptr) return 0;
    if (std::strcmp(action, "warn") == 0) mirn_warn(25, "%s", "probe");
    if (std::strcmp(action, "error") == 0) mirn_error(30, "%s", "probe");
    if (std::strcmp(action, "get") == 0) std::printf("get=%s\n", get_option(std::getenv("PROBE_OPTION")));
    if (std::strcmp(action, "fail") == 0) return 1;
    return 0;
}
