// The quoted #include lines of the project's sources, for the tests that hold each part of the
// layout to the headers it may use.
#pragma once

#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

namespace include_scan {

struct Include {
    std::filesystem::path file;  // the source or header that includes
    std::string header;  // what it names, as written between the quotes
};

// The quoted includes of every .cpp, .c and .h file in dir (and its subfolders when recursive).
inline std::vector<Include> quoted_includes(const std::filesystem::path& dir, bool recursive = false) {
    static const std::regex quoted("^\\s*#\\s*include\\s*\"([^\"]+)\"");
    std::vector<std::filesystem::path> files;
    auto take = [&](const std::filesystem::directory_entry& e) {
        const auto ext = e.path().extension();
        if (e.is_regular_file() && (ext == ".cpp" || ext == ".c" || ext == ".h")) files.push_back(e.path());
    };
    if (recursive)
        for (const auto& e : std::filesystem::recursive_directory_iterator(dir)) take(e);
    else
        for (const auto& e : std::filesystem::directory_iterator(dir)) take(e);
    std::vector<Include> found;
    for (const auto& f : files) {
        std::ifstream in(f);
        std::string line;
        std::smatch m;
        while (std::getline(in, line))
            if (std::regex_search(line, m, quoted)) found.push_back({f, m[1]});
    }
    return found;
}

}  // namespace include_scan
