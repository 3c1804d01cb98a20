// The Fortran module mirn_oqrel against the C header it mirrors: one interface per entry point
// of oqrel_fortran.h, bound to the same name with the same number of arguments, and constants
// with the library's own values.
#include "oqrel.h"
#include "oqrel_test_support.h"

#include <map>
#include <regex>

using namespace oqrel_test;

namespace {

// Entry point name -> number of arguments, from declarations "int name(args);".
std::map<std::string, int> c_entry_points(std::string text) {
    // Comments are cut out before the search: a prototype quoted in one would count as an entry
    // point, and a comma in a parameter's comment would raise its count.
    text = std::regex_replace(text, std::regex(R"(/\*[\s\S]*?\*/)"), "");
    std::map<std::string, int> out;
    // The argument group may run over several lines, since it excludes only the semicolon; it ends
    // at the first ")" followed by ";".
    std::regex decl(R"(\b(?:int|void)\s+(\w+)\(([^;]*?)\);)");
    for (std::sregex_iterator it(text.begin(), text.end(), decl), end; it != end; ++it) {
        std::string args = (*it)[2];
        // Arguments are counted as commas plus one, so "int *a, char *b" gives 2. This holds as
        // long as no parameter's own type contains a comma.
        int count = args == "void" || args.empty() ? 0 : 1 + (int)std::count(args.begin(), args.end(), ',');
        out[(*it)[1]] = count;
    }
    return out;
}

// Interface name -> number of arguments, from "function name(args) ... bind(C, name='name')".
std::map<std::string, int> fortran_interfaces(std::string text) {
    // Fortran breaks long statements with "&" at the line end. Joining the pieces first lets the
    // pattern below see the argument list and its bind clause as one text.
    text = std::regex_replace(text, std::regex(R"(&\s*\n\s*)"), "");
    std::map<std::string, int> out;
    std::regex fn(R"(function\s+(\w+)\(([^)]*)\)\s*bind\(C,\s*name='(\w+)'\))");
    for (std::sregex_iterator it(text.begin(), text.end(), fn), end; it != end; ++it) {
        std::string args = (*it)[2];
        // A mismatch is reported without stopping the scan. The map is keyed by the bound name,
        // because that is the name the linker looks for.
        EXPECT_EQ((*it)[1], (*it)[3]);
        out[(*it)[3]] = args.empty() ? 0 : 1 + (int)std::count(args.begin(), args.end(), ',');
    }
    return out;
}

TEST(FortranModule, InterfacesMatchTheHeader) {
    std::map<std::string, int> c = c_entry_points(read_file(QREL_SOURCE_DIR "/oqrel_fortran.h"));
    std::map<std::string, int> f = fortran_interfaces(read_file(QREL_SOURCE_DIR "/mirn_oqrel.f90"));
    c.erase("qrel_fstr_to_cstr");  // a C helper, not an entry point
    // Two empty maps would compare equal, so this floor catches a pattern that has stopped
    // matching.
    ASSERT_GT(c.size(), 50u);
    EXPECT_EQ(c, f);
}

TEST(FortranModule, ConstantsHaveTheLibrarysValues) {
    // The values come from the C headers at compile time, while the names are typed as text. A
    // constant added to the module needs a row here too.
    const std::map<std::string, int> library = {
        {"QREL_SYBASE", QREL_SYBASE},
        {"QREL_SQL", QREL_SQL},
        {"QREL_OPT_USER", QREL_OPT_USER},
        {"QREL_OPT_PASSWORD", QREL_OPT_PASSWORD},
        {"QREL_OPT_EMPTY_PASSWORD", QREL_OPT_EMPTY_PASSWORD},
        {"QREL_OPT_MARKER", QREL_OPT_MARKER},
        {"QREL_OPT_PROCESS_NAME", QREL_OPT_PROCESS_NAME},
        {"QREL_SUCCESS", QREL_SUCCESS},
        {"QREL_FAILURE", QREL_FAILURE},
        {"QREL_NO_MORE_RESULTS", QREL_NO_MORE_RESULTS},
        {"QREL_SLOT_FREE", QREL_SLOT_FREE},
        {"QREL_SLOT_IN_USE", QREL_SLOT_IN_USE},
        {"QREL_IS_NULL", QREL_IS_NULL},
        {"QREL_NOT_NULL", QREL_NOT_NULL},
        {"QREL_IN_TRANSACTION", QREL_IN_TRANSACTION},
        {"QREL_NOT_IN_TRANSACTION", QREL_NOT_IN_TRANSACTION},
        {"QREL_DUPLICATE_KEY", QREL_DUPLICATE_KEY},
        {"QREL_INFO", QREL_INFO},
        {"QREL_STAT", QREL_STAT},
        {"QREL_WARN", QREL_WARN},
        {"QREL_ERR", QREL_ERR},
        {"QREL_TYPE_SHORT", QREL_TYPE_SHORT},
        {"QREL_TYPE_INT", QREL_TYPE_INT},
        {"QREL_TYPE_CHAR", QREL_TYPE_CHAR},
        {"QREL_TYPE_DOUBLE", QREL_TYPE_DOUBLE},
        {"QREL_TYPE_STRING", QREL_TYPE_STRING},
        {"QREL_TYPE_REAL", QREL_TYPE_REAL},
    };
    std::string text = read_file(QREL_SOURCE_DIR "/mirn_oqrel.f90");
    std::map<std::string, int> module;
    std::regex constant(R"(\b(QREL_\w+)\s*=\s*(-?\d+))");
    for (std::sregex_iterator it(text.begin(), text.end(), constant), end; it != end; ++it)
        module[(*it)[1]] = std::stoi((*it)[2]);
    // Map equality works both ways: a constant missing from the module fails, and so does one that
    // the module has and the table lacks.
    EXPECT_EQ(library, module);
}

}  // namespace
