// The installation's data root: the directory that holds tools/data/ (throughput catalogue,
// logical-name dictionary) and the embedded databases.  The database library owns the rule; the
// tools use it from here.
//
// Rule: the environment variable MIRN_ROOT when it is set and not empty, else the build's default
// MIRN_DATA_ROOT.  The result always ends with '/', so "<root>tools/data/..." is a path.
#pragma once

#include <string>

namespace oqrel {
std::string mirn_data_root();
}  // namespace oqrel
using oqrel::mirn_data_root;
