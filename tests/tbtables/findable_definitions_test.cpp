// Every routine the table library's headers declare has a line in lib/ that a search for its name
// finds as its definition: a definition written out at the start of a line, or the use of a macro
// that names it on its line (as its argument, or in the comment listing what the use defines).
// Without that, a member made by pasting a stem and a type letter cannot be found by its name.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

namespace fs = std::filesystem;

namespace {

std::vector<std::string> lines_of(const fs::path& file) {
    std::ifstream in(file);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

bool is_source(const fs::path& p) { return p.extension() == ".cpp" || p.extension() == ".h"; }

// The statement that starts at line i, up to its first ';' or '{' (comments dropped); "" when it
// runs past a few lines without either.
std::string statement_from(const std::vector<std::string>& lines, std::size_t i) {
    std::string text;
    for (std::size_t k = i; k < lines.size() && k < i + 8; ++k) {
        std::string line = lines[k];
        if (std::size_t c = line.find("//"); c != std::string::npos) line.resize(c);
        text += line + " ";
        if (line.find_first_of(";{") != std::string::npos) return text;
    }
    return "";
}

// A line at namespace level that starts a function declaration or definition: a return type, then
// a name and its opening parenthesis.
const std::regex& function_head() {
    static const std::regex head(
        "^(?:(?:inline|static|constexpr|extern)\\s+)*[A-Za-z_][\\w:<>,]*[\\s*&]+\\**&?(\\w+)\\(");
    return head;
}

// Routines declared (ending in ';') by the headers under dir.
std::set<std::string> declared_routines(const fs::path& dir) {
    std::set<std::string> names;
    for (const auto& e : fs::recursive_directory_iterator(dir)) {
        if (e.path().extension() != ".h") continue;
        const std::vector<std::string> lines = lines_of(e.path());
        for (std::size_t i = 0; i < lines.size(); ++i) {
            std::smatch m;
            if (!std::regex_search(lines[i], m, function_head())) continue;
            const std::string statement = statement_from(lines, i);
            const std::size_t end = statement.find_first_of(";{");
            if (end != std::string::npos && statement[end] == ';') names.insert(m[1]);
        }
    }
    return names;
}

// Names whose definition a search finds: a definition written out (a function head at the start of
// a line whose statement opens a body), or any word on the line of a macro use at the start of a
// line (its arguments and the comment listing what it defines).
std::set<std::string> findable_definitions(const fs::path& dir) {
    static const std::regex macro_use("^[A-Z][A-Z0-9_]*\\(");
    static const std::regex word("\\w+");
    std::set<std::string> names;
    for (const auto& e : fs::recursive_directory_iterator(dir)) {
        if (!is_source(e.path())) continue;
        const std::vector<std::string> lines = lines_of(e.path());
        for (std::size_t i = 0; i < lines.size(); ++i) {
            std::smatch m;
            if (std::regex_search(lines[i], m, function_head())) {
                const std::string statement = statement_from(lines, i);
                const std::size_t end = statement.find_first_of(";{");
                if (end != std::string::npos && statement[end] == '{') names.insert(m[1]);
            } else if (std::regex_search(lines[i], macro_use)) {
                for (std::sregex_iterator w(lines[i].begin(), lines[i].end(), word), stop; w != stop; ++w)
                    names.insert(w->str());
            }
        }
    }
    return names;
}

}  // namespace

TEST(FindableDefinitions, EveryDeclaredTableRoutineHasADefinitionItsNameFinds) {
    const fs::path src = fs::path(MIRN_SOURCE_DIR);
    const std::set<std::string> declared = declared_routines(src / "lib" / "tbtables");
    const std::set<std::string> defined = findable_definitions(src / "lib");
    // The typed families alone declare over a hundred members; far fewer means the scan broke.
    EXPECT_GT(declared.size(), 300u);
    for (const char* member : {"tbfcgd", "tbxrpt", "tbagtb", "tbyrgs", "tbcpti"})
        EXPECT_TRUE(declared.count(member)) << member << " not seen among the declarations";
    std::ostringstream missing;
    for (const std::string& name : declared)
        if (!defined.count(name)) missing << ' ' << name;
    EXPECT_EQ(missing.str(), "") << "declared, but no definition that a search for the name finds";
}

// The scan itself: a pasted member is found only through the list on its macro use's line.
TEST(FindableDefinitions, ScanTellsDefinitionsFromDeclarationsAndCalls) {
    const fs::path dir = fs::temp_directory_path() / ("findable_" + std::to_string(::getpid()));
    fs::create_directories(dir);
    {
        std::ofstream h(dir / "a.h");
        h << "void plain(int x);\nvoid pasted_listedd(int x);\nvoid pasted_unlistedd(int x);\n"
             "int called(int x,\n           int y);\n";
        std::ofstream c(dir / "a.cpp");
        c << "void plain(int x) {\n    called(x, x);\n}\n"
             "MEMBERS(pasted_listed)  // defines pasted_listedd\nMEMBERS(pasted_unlisted)\n";
    }
    const std::set<std::string> declared = declared_routines(dir);
    const std::set<std::string> defined = findable_definitions(dir);
    fs::remove_all(dir);
    EXPECT_EQ(declared, (std::set<std::string>{"called", "pasted_listedd", "pasted_unlistedd", "plain"}));
    EXPECT_TRUE(defined.count("plain"));
    EXPECT_TRUE(defined.count("pasted_listedd"));
    EXPECT_FALSE(defined.count("pasted_unlistedd"));
    EXPECT_FALSE(defined.count("called"));
}
