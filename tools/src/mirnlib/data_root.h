// The installation's data root: the directory that holds tools/data/ (throughput catalogue,
// logical-name dictionary) and the embedded databases.  Header-only so that the database library,
// which does not link the tools library, applies the same rule.
//
// Rule: the environment variable MIRN_ROOT when it is set and not empty, else the build's default
// MIRN_DATA_ROOT.  The result always ends with '/', so "<root>tools/data/..." is a path.
#pragma once

#include <cstdlib>
#include <string>

#ifndef MIRN_DATA_ROOT
#define MIRN_DATA_ROOT "/data/mirn1/"
#endif

namespace {

[[maybe_unused]] std::string mirn_data_root() {
    const char* env = std::getenv("MIRN_ROOT");
    std::string root = (env != nullptr && env[0] != '\0') ? env : MIRN_DATA_ROOT;
    if (root.empty() || root.back() != '/') root += '/';
    return root;
}

}  // namespace
