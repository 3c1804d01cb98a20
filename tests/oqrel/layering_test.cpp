// The database library stands below the tools: every header its sources include is its own or one
// of the system's; none comes from the tools (their data-root rule lives here and they use it).
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <string>

namespace fs = std::filesystem;

TEST(Layering, DatabaseLibraryIncludesNoToolHeader) {
    const fs::path src = fs::path(MIRN_SOURCE_DIR);
    const std::regex quoted("^\\s*#\\s*include\\s*\"([^\"]+)\"");
    int seen = 0;
    for (const auto& e : fs::directory_iterator(src / "oqrel")) {
        if (e.path().extension() != ".cpp" && e.path().extension() != ".h") continue;
        std::ifstream in(e.path());
        std::string line;
        std::smatch m;
        while (std::getline(in, line)) {
            if (!std::regex_search(line, m, quoted)) continue;
            ++seen;
            const std::string header = m[1];
            EXPECT_TRUE(fs::exists(src / "oqrel" / header) || fs::exists(src / "lib" / "vos" / header))
                << e.path().filename() << " includes \"" << header << "\" from above the database library";
        }
    }
    EXPECT_GT(seen, 0);
}
