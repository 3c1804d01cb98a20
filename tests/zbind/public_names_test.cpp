// The install check compiles a program that names every public name listed in
// scripts/install-check/public-names.txt, so that a name removed from a header is caught.  This test
// keeps that list equal to the names the headers declare: a name added to a header must be listed,
// and a listed name can leave the list only with the header (which the install check refuses).
#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>

namespace {

std::string read_text(const std::string& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// "kind name" for every public name of a header: macros with a value (not include guards),
// enum constants, functions of the c_, qrel_ and oqrel_ families, typedef names, and the one
// attribute macro.
std::set<std::string> declared_names(const std::string& path) {
    std::string s = read_text(path);
    s = std::regex_replace(s, std::regex(R"(/\*[^*]*\*+([^/*][^*]*\*+)*/)"), " ");
    s = std::regex_replace(s, std::regex(R"(//[^\n]*)"), "");
    std::set<std::string> names;
    auto each = [&](const std::string& pattern, auto add) {
        const std::regex re(pattern);
        for (auto it = std::sregex_iterator(s.begin(), s.end(), re); it != std::sregex_iterator(); ++it) add(*it);
    };
    each(R"(#\s*define\s+(\w+))", [&](const std::smatch& m) {
        const std::string n = m[1];
        if (n.size() > 2 && n.ends_with("_H")) return;
        names.insert((n == "QREL_NORETURN" ? "attribute " : "value ") + n);
    });
    each(R"(\benum\s*\w*\s*\{([^}]*)\})", [&](const std::smatch& m) {
        std::stringstream body(m[1].str());
        std::string item;
        std::smatch id;
        while (std::getline(body, item, ','))
            if (std::regex_search(item, id, std::regex(R"(^\s*([A-Za-z_]\w*))"))) names.insert("value " + id[1].str());
    });
    each(R"(\b((c|qrel|oqrel)_\w*)\s*\()", [&](const std::smatch& m) { names.insert("value " + m[1].str()); });
    // A typedef ends at the first ';' outside braces; its name is the (*name) of a function
    // pointer, else the last word.
    for (std::size_t at = s.find("typedef"); at != std::string::npos; at = s.find("typedef", at + 1)) {
        std::size_t end = at;
        for (int depth = 0; end < s.size() && !(s[end] == ';' && depth == 0); ++end)
            depth += s[end] == '{' ? 1 : s[end] == '}' ? -1 : 0;
        const std::string text = s.substr(at + 7, end - at - 7);
        std::smatch m;
        if (std::regex_search(text, m, std::regex(R"(\(\s*\*\s*(\w+)\s*\))"))) names.insert("type " + m[1].str());
        else if (std::regex_search(text, m, std::regex(R"((\w+)\s*$)"))) names.insert("type " + m[1].str());
    }
    return names;
}

TEST(PublicNames, TheInstallChecksListIsEveryNameTheHeadersDeclare) {
    std::set<std::string> declared;
    for (const char* header : {"/lib/zbind/zbind.h", "/lib/zbind/c_tables.h", "/oqrel/oqrel.h"})
        declared.merge(declared_names(std::string(MIRN_SOURCE_DIR) + header));
    std::set<std::string> listed;
    std::stringstream list(read_text(MIRN_SOURCE_DIR "/scripts/install-check/public-names.txt"));
    for (std::string line; std::getline(list, line);)
        if (!line.empty() && line[0] != '#') listed.insert(line);
    ASSERT_GT(declared.size(), 300u);
    for (const std::string& n : declared) EXPECT_TRUE(listed.count(n)) << "not in public-names.txt: " << n;
    for (const std::string& n : listed) EXPECT_TRUE(declared.count(n)) << "listed but not declared: " << n;
    // The codes kept for programs compiled against them are among the names.
    EXPECT_TRUE(listed.count("value C_TBL_ERR_TABLE_TYPE") && listed.count("value C_TBL_ERR_EMPTY_FILE"));
}

}  // namespace
