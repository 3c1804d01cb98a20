// The layout's dependencies point down (tools -> call interface -> table library -> runtime, tools
// -> database library), and inside the table library each back end keeps its folder to itself: the
// headers each part's sources include are held to what that part may use.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <string>

#include "../include_scan.h"

namespace fs = std::filesystem;

namespace {

const fs::path kSrc = fs::path(MIRN_SOURCE_DIR);
const fs::path kTables = kSrc / "lib" / "tbtables";
const fs::path kRuntime = kSrc / "lib" / "vos";
const fs::path kCalls = kSrc / "lib" / "zbind";

// Each back end's folder and the one header of it that the rest of the library includes.
const std::map<std::string, std::string> kBackEnds = {
    {"row", "row/row_tables.h"},    {"column", "column/column_tables.h"}, {"text", "text/text_tables.h"},
    {"fits", "fits/fits_tables.h"}, {"select", "select/selectors.h"},
};

// The call interface's headers for programs: the installed ones and the tools' staged output.
const std::set<std::string> kCallsForTools = {"c_tables.h", "zbind.h", "staged_output.h"};

// A header named by its bare name that lies in dir.
bool in(const fs::path& dir, const std::string& header) {
    return header.find('/') == std::string::npos && fs::exists(dir / header);
}

// A header of the table library's top folder that says it is not for the library's users.
bool internal(const std::string& header) {
    std::ifstream in(kTables / header);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return text.find("Internal to lib/tbtables") != std::string::npos;
}

std::string where(const include_scan::Include& inc) {
    return fs::relative(inc.file, kSrc).string() + " includes \"" + inc.header + "\"";
}

}  // namespace

TEST(Layering, RuntimeIncludesNothingOfTheProject) {
    const auto includes = include_scan::quoted_includes(kRuntime);
    for (const auto& inc : includes) EXPECT_TRUE(in(kRuntime, inc.header)) << where(inc);
    EXPECT_GT(includes.size(), 0u);
}

TEST(Layering, CallInterfaceIncludesOnlyTheTableLibrarysPublicHeaders) {
    const auto includes = include_scan::quoted_includes(kCalls);
    for (const auto& inc : includes) {
        const bool ok =
            in(kCalls, inc.header) || in(kRuntime, inc.header) || (in(kTables, inc.header) && !internal(inc.header));
        EXPECT_TRUE(ok) << where(inc);
    }
    EXPECT_GT(includes.size(), 0u);
}

TEST(Layering, TheCoreNamesEachBackEndByItsOneHeader) {
    std::set<std::string> public_headers;
    for (const auto& [folder, header] : kBackEnds) public_headers.insert(header);
    const auto includes = include_scan::quoted_includes(kTables);
    for (const auto& inc : includes) {
        const bool ok = in(kTables, inc.header) || in(kRuntime, inc.header) || public_headers.count(inc.header);
        EXPECT_TRUE(ok) << where(inc);
    }
    EXPECT_GT(includes.size(), 0u);
}

// A back end uses its own headers, the core's and the runtime's; the selectors, which read tables
// as the core does, may also use the back ends' own headers.
TEST(Layering, BackEndsIncludeNoOtherBackEnd) {
    for (const auto& [folder, header] : kBackEnds) {
        const auto includes = include_scan::quoted_includes(kTables / folder);
        for (const auto& inc : includes) {
            bool ok = in(kTables / folder, inc.header) || in(kTables, inc.header) || in(kRuntime, inc.header);
            if (folder == "select")
                for (const auto& [other, other_header] : kBackEnds) ok = ok || inc.header == other_header;
            EXPECT_TRUE(ok) << where(inc);
        }
        EXPECT_GT(includes.size(), 0u) << folder;
    }
}

TEST(Layering, TheToolUsesNothingBelowTheCallInterfaceAndTheDatabaseLibrary) {
    const fs::path tools = kSrc / "tools" / "src";
    const auto includes = include_scan::quoted_includes(tools, true);
    for (const auto& inc : includes) {
        bool ok = kCallsForTools.count(inc.header) && in(kCalls, inc.header);
        ok = ok || in(kSrc / "oqrel", inc.header);
        for (const auto& e : fs::directory_iterator(tools)) ok = ok || (e.is_directory() && in(e.path(), inc.header));
        EXPECT_TRUE(ok) << where(inc);
    }
    EXPECT_GT(includes.size(), 0u);
}
