// The data-root rule (see data_root.h).
#include "data_root.h"

#include <cstdlib>

#ifndef MIRN_DATA_ROOT
// Resolves the root anew on each call, so later changes to MIRN_ROOT count; "/opt/x" becomes
// "/opt/x/".
#define MIRN_DATA_ROOT "/data/mirn1/"
#endif

std::string oqrel::mirn_data_root() {
    const char* env = std::getenv("MIRN_ROOT");
    std::string root = (env != nullptr && env[0] != '\0') ? env : MIRN_DATA_ROOT;
    if (root.empty() || root.back() != '/') root += '/';
    return root;
}
