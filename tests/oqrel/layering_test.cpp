// The database library stands below the tools: every header its sources include is its own or one
// of the system's; none comes from the tools (their data-root rule lives here and they use it).
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "../include_scan.h"

namespace fs = std::filesystem;

TEST(Layering, DatabaseLibraryIncludesNoToolHeader) {
    const fs::path src = fs::path(MIRN_SOURCE_DIR);
    const auto includes = include_scan::quoted_includes(src / "oqrel");
    for (const auto& inc : includes)
        EXPECT_TRUE(fs::exists(src / "oqrel" / inc.header) || fs::exists(src / "lib" / "vos" / inc.header))
            << inc.file.filename() << " includes \"" << inc.header << "\" from above the database library";
    EXPECT_GT(includes.size(), 0u);
}
