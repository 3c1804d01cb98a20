// Every error code that c_tables.h names is one a caller can meet: each is given by the call its
// comment names.  The header is read as a caller sees it, so a code named there without a case
// here fails the test.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <regex>
#include <sstream>
#include <string>

#include "c_tables.h"
#include "test_files.h"

namespace {

namespace fs = std::filesystem;

using Dir = testfiles::TempDir;

// The named codes of c_tables.h: name -> value; those documented as never given only when
// `never_given` is set, the others only when it is not.
std::map<std::string, int> named_codes(bool never_given = false) {
    std::ifstream in(MIRN_SOURCE_DIR "/lib/zbind/c_tables.h");
    std::stringstream text;
    text << in.rdbuf();
    const std::string s = text.str();
    std::map<std::string, int> codes;
    const std::regex code(R"((C_TBL_ERR_[A-Z_]+)\s*=\s*(\d+),?\s*/\*\s*(never given)?)");
    for (auto it = std::sregex_iterator(s.begin(), s.end(), code); it != std::sregex_iterator(); ++it)
        if ((*it)[3].matched == never_given) codes[(*it)[1]] = std::stoi((*it)[2]);
    return codes;
}

TEST(CErrorCodes, EveryNamedCodeIsGivenByTheCallItNames) {
    Dir dir;
    const std::string name = dir.path + "/t.tab";
    c_irafinit();
    // A prepared table (not created), a created one with an int column and a row, then the same
    // table reopened read-only.
    c_column col = nullptr;
    c_table fresh = c_tbtopn((dir.path + "/fresh.tab").c_str(), C_TBL_NEW_FILE, nullptr);
    c_table tp = c_tbtopn(name.c_str(), C_TBL_NEW_FILE, nullptr);
    c_tbcdef1(tp, &col, "N", "", "", C_TBL_TY_INT, 1);
    c_tbtcre(tp);
    c_tbepti(tp, col, 1, 7);
    c_tbhadt(tp, "KEY", "value");
    ASSERT_EQ(c_iraferr(), 0) << c_iraferrmsg();

    struct Case {
        const char* name;
        int code;
        std::function<void()> call;
    };
    c_table ro = nullptr;
    c_column bad = nullptr;
    double d = 0;
    const Case cases[] = {
        {"C_TBL_ERR_GENERAL", 1, [&] { c_tbtopn((dir.path + "/missing.tab").c_str(), C_TBL_READ_ONLY, nullptr); }},
        {"C_TBL_ERR_IOMODE", 2, [&] { c_tbtopn((dir.path + "/m.tab").c_str(), 3, nullptr); }},
        {"C_TBL_ERR_TYPE_AFTER_OPEN", 31, [&] { c_tbpset(tp, C_TBL_WHTYPE, C_TBL_TYPE_S_COL); }},
        {"C_TBL_ERR_NOT_OPEN", 32, [&] { c_tbtflu(fresh); }},
        {"C_TBL_ERR_NOT_OPEN", 32, [&] { c_tbpsta(fresh, C_TBL_BUFSIZE); }},
        {"C_TBL_ERR_NOT_OPEN", 32, [&] { c_tbhadd(fresh, "X", 1.0); }},
        {"C_TBL_ERR_BAD_SET_PARAM", 33, [&] { c_tbpset(tp, 99, 1); }},
        {"C_TBL_ERR_BAD_GET_PARAM", 34, [&] { c_tbpsta(tp, 99); }},
        {"C_TBL_ERR_BAD_GET_PARAM", 34, [&] { c_tbcigi(col, 99); }},
        {"C_TBL_ERR_BAD_DATATYPE", 42, [&] { c_tbcdef1(fresh, &bad, "B", "", "", 5, 1); }},
        {"C_TBL_ERR_BAD_DATATYPE", 42, [&] { c_tbcdef1(fresh, &bad, "B", "", "", -100000, 1); }},
        {"C_TBL_ERR_BEYOND_EOF", 51, [&] { c_tbegtd(tp, col, 2, &d); }},
        {"C_TBL_ERR_PARAM_NOT_FOUND", 61, [&] { c_tbhgtd(tp, "NOPE"); }},
        {"C_TBL_ERR_PARAM_NOT_FOUND", 61, [&] { c_tbhptt(tp, "NOPE", "x"); }},
        {"C_TBL_ERR_PUT_COMMENT", 62, [&] { c_tbhptt(tp, "HISTORY", "x"); }},
        {"C_TBL_ERR_NUMERIC_COMMENT", 63, [&] { c_tbhadd(tp, "COMMENT", 1.0); }},
        {"C_TBL_ERR_NUMERIC_COMMENT", 63, [&] { c_tbhpti(tp, "HISTORY", 1); }},
        // Last: these close the table and reopen it read-only.
        {"C_TBL_ERR_READONLY", 3,
         [&] {
             c_tbtclo(tp);
             tp = nullptr;
             ro = c_tbtopn(name.c_str(), C_TBL_READ_ONLY, nullptr);
             c_tbepti(ro, c_tbcnum(ro, 1), 1, 8);
         }},
        {"C_TBL_ERR_READONLY", 3, [&] { c_tbtflu(ro); }},
        {"C_TBL_ERR_READONLY", 3, [&] { c_tbhadt(ro, "KEY2", "v"); }},
    };
    const std::map<std::string, int> named = named_codes();
    std::map<std::string, int> met;
    for (const Case& c : cases) {
        c.call();
        EXPECT_EQ(c_iraferr(), c.code) << c.name << ": " << c_iraferrmsg();
        EXPECT_NE(std::string(c_iraferrmsg()), "") << c.name;
        met[c.name] = c.code;
    }
    // Every code the header names has a case that meets it, with the value the header gives.
    EXPECT_EQ(named, met);
    if (ro) c_tbtclo(ro);
    c_tbtclo(fresh);
}

// Codes once named by c_tables.h stay named with their values, for programs compiled against them,
// although no call gives them any more.
TEST(CErrorCodes, CodesNoCallGivesKeepTheirNamesAndValues) {
    const std::map<std::string, int> kept = {{"C_TBL_ERR_TABLE_TYPE", 81}, {"C_TBL_ERR_EMPTY_FILE", 83}};
    EXPECT_EQ(named_codes(true), kept);
    static_assert(C_TBL_ERR_TABLE_TYPE == 81 && C_TBL_ERR_EMPTY_FILE == 83);
}

// A header keyword that is not there: 61 on binary and text tables, the FITS library's 202 on FITS
// tables, each message naming the keyword.
TEST(CErrorCodes, MissingKeywordCodeByTableTypeWithTheKeywordNamed) {
    Dir dir;
    c_irafinit();
    const struct {
        const char* file;
        int type;
        int code;
    } cases[] = {
        {"k.tab", C_TBL_TYPE_S_ROW, C_TBL_ERR_PARAM_NOT_FOUND},
        {"k.tab", C_TBL_TYPE_S_COL, C_TBL_ERR_PARAM_NOT_FOUND},
        {"k.txt", C_TBL_TYPE_TEXT, C_TBL_ERR_PARAM_NOT_FOUND},
        {"k.fits", 0, 202},
    };
    for (const auto& c : cases) {
        const std::string name = dir.path + "/" + c.file;
        fs::remove(name);
        c_column col = nullptr;
        c_table tp = c_tbtopn(name.c_str(), C_TBL_NEW_FILE, nullptr);
        if (c.type != 0) c_tbpset(tp, C_TBL_WHTYPE, c.type);
        c_tbcdef1(tp, &col, "N", "", "", C_TBL_TY_INT, 1);
        c_tbtcre(tp);
        c_tbhadt(tp, "THERE", "value");
        ASSERT_EQ(c_iraferr(), 0) << c.file << ": " << c_iraferrmsg();
        for (const char* call : {"d", "t"}) {
            char text[80];
            if (std::string(call) == "d") c_tbhgtd(tp, "MISSKEY");
            else c_tbhgtt(tp, "MISSKEY", text, 79);
            EXPECT_EQ(c_iraferr(), c.code) << c.file << " " << call;
            const std::string message = c_iraferrmsg();
            EXPECT_NE(message.find("MISSKEY"), std::string::npos) << c.file << " " << call << ": " << message;
        }
        c_tbtclo(tp);
    }
}

}  // namespace
