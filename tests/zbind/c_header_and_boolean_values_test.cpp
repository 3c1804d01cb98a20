// Values that the four table types must treat alike through the C interface: header ints over
// the whole int range, header texts a FITS header cannot hold, and Booleans copied or numbers
// written into a text table's Boolean column.
#include <gtest/gtest.h>
#include <unistd.h>

#include <climits>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "c_tables.h"
#include "test_files.h"

namespace {

namespace fs = std::filesystem;

using Dir = testfiles::TempDir;

struct Kind {
    const char* ext;
    int type;
};
const Kind kKinds[] = {
    {".tab", C_TBL_TYPE_S_ROW}, {".tab", C_TBL_TYPE_S_COL}, {".txt", C_TBL_TYPE_TEXT}, {".fits", C_TBL_TYPE_FITS}};

c_table new_table(const std::string& path, int type) {
    c_table tp = c_tbtopn(path.c_str(), C_TBL_NEW_FILE, nullptr);
    c_tbpset(tp, C_TBL_WHTYPE, type);
    c_column col = nullptr;
    c_tbcdef1(tp, &col, "X", "", "", C_TBL_TY_INT, 1);
    c_tbtcre(tp);
    EXPECT_EQ(c_iraferr(), 0) << c_iraferrmsg();
    return tp;
}

}  // namespace

// Every int written with c_tbhadi reads back as itself through c_tbhgti, INT_MIN included; a value
// no int holds reads back as the undefined int; halves round away from zero.
TEST(CHeaderValues, IntsReadBackAsWrittenOnEveryType) {
    Dir dir;
    for (const Kind& k : kKinds) {
        SCOPED_TRACE(std::to_string(k.type));
        const std::string path = dir.path + "/h" + std::to_string(k.type) + k.ext;
        c_table tp = new_table(path, k.type);
        c_tbhadi(tp, "MIN", INT_MIN);
        c_tbhadi(tp, "MAX", INT_MAX);
        c_tbhadi(tp, "NEG", -7);
        c_tbhadi(tp, "UNDEF", C_INDEFI);
        c_tbhadd(tp, "BIG", 3e9);
        c_tbhadd(tp, "LOW", -2147483648.5);
        c_tbhadd(tp, "HALF", -7.5);
        EXPECT_EQ(c_iraferr(), 0) << c_iraferrmsg();
        c_tbtclo(tp);
        tp = c_tbtopn(path.c_str(), C_TBL_READ_ONLY, nullptr);
        EXPECT_EQ(c_tbhgti(tp, "MIN"), INT_MIN);
        EXPECT_EQ(c_tbhgti(tp, "MAX"), INT_MAX);
        EXPECT_EQ(c_tbhgti(tp, "NEG"), -7);
        EXPECT_EQ(c_tbhgti(tp, "UNDEF"), C_INDEFI);
        EXPECT_EQ(c_tbhgti(tp, "BIG"), C_INDEFI);
        EXPECT_EQ(c_tbhgti(tp, "LOW"), C_INDEFI);
        EXPECT_EQ(c_tbhgti(tp, "HALF"), -8);
        EXPECT_EQ(c_tbhgtd(tp, "MIN"), -2147483648.0);
        EXPECT_EQ(c_iraferr(), 0) << c_iraferrmsg();
        c_tbtclo(tp);
    }
}

// A double keeps the digits of its format: 16 significant digits ("%-25.16g") in a binary or text
// header and in a string cell of a text or FITS table, 17 ("%-25.17g") in a string cell of a
// binary table, 15 ("%-25.15g") in a FITS header.  pi, 1/3 and e read back as text with all
// those digits, and 16 or 17 digits read back as the same double.
TEST(CHeaderValues, DoublesKeepTheDigitsOfTheirFormat) {
    Dir dir;
    struct Value {
        const char* key;
        double v;
        const char* seventeen;
        const char* sixteen;
        const char* fifteen;
    };
    const Value values[] = {
        {"PI", M_PI, "3.1415926535897931", "3.141592653589793", "3.14159265358979"},
        {"THIRD", 1.0 / 3, "0.33333333333333331", "0.3333333333333333", "0.333333333333333"},
        {"E", M_E, "2.7182818284590451", "2.718281828459045", "2.71828182845905"},
    };
    auto trimmed = [](const char* t) {
        std::string s(t);
        s.erase(s.find_last_not_of(' ') + 1);
        return s.substr(std::min(s.size(), s.find_first_not_of(' ')));
    };
    for (const Kind& k : kKinds) {
        SCOPED_TRACE(std::to_string(k.type));
        const bool fits = k.type == C_TBL_TYPE_FITS;
        const bool binary = k.type == C_TBL_TYPE_S_ROW || k.type == C_TBL_TYPE_S_COL;
        const std::string path = dir.path + "/d" + std::to_string(k.type) + k.ext;
        c_table tp = c_tbtopn(path.c_str(), C_TBL_NEW_FILE, nullptr);
        c_tbpset(tp, C_TBL_WHTYPE, k.type);
        c_column s = nullptr;
        c_tbcdef1(tp, &s, "S", "", "", -30, 1);
        c_tbtcre(tp);
        int row = 0;
        for (const Value& v : values) {
            c_tbhadd(tp, v.key, 0.0);
            c_tbhptd(tp, v.key, v.v);  // a put replaces the value just added
            c_tbeptd(tp, s, ++row, v.v);
        }
        c_tbhadd(tp, "ADDED", M_PI);
        ASSERT_EQ(c_iraferr(), 0) << c_iraferrmsg();
        c_tbtclo(tp);
        tp = c_tbtopn(path.c_str(), C_TBL_READ_ONLY, nullptr);
        ASSERT_EQ(c_iraferr(), 0) << c_iraferrmsg();
        c_tbcfnd1(tp, "S", &s);
        char text[81];
        row = 0;
        for (const Value& v : values) {
            SCOPED_TRACE(v.key);
            c_tbhgtt(tp, v.key, text, 80);
            EXPECT_EQ(trimmed(text), fits ? v.fifteen : v.sixteen);
            if (!fits) { EXPECT_EQ(c_tbhgtd(tp, v.key), v.v); }
            c_tbegtt(tp, s, ++row, text, 80);
            EXPECT_EQ(trimmed(text), binary ? v.seventeen : v.sixteen);
            double d = 0;
            c_tbegtd(tp, s, row, &d);
            EXPECT_EQ(d, v.v);
        }
        c_tbhgtt(tp, "ADDED", text, 80);
        EXPECT_EQ(trimmed(text), fits ? "3.14159265358979" : "3.141592653589793");
        EXPECT_EQ(c_iraferr(), 0) << c_iraferrmsg();
        c_tbtclo(tp);
    }
}

// c_tbhadb and c_tbhptb take any int: every value but 0 is true, and is stored as true (1), on
// every table type.
TEST(CHeaderValues, BooleansFromAnyInt) {
    Dir dir;
    const std::pair<const char*, int> values[] = {{"TWO", 2},       {"MINUS", -1}, {"MIN", INT_MIN},
                                                  {"MAX", INT_MAX}, {"ZERO", 0},   {"ONE", 1}};
    for (const Kind& k : kKinds) {
        SCOPED_TRACE(std::to_string(k.type));
        const std::string path = dir.path + "/b" + std::to_string(k.type) + k.ext;
        c_table tp = new_table(path, k.type);
        for (const auto& [key, v] : values) {
            c_tbhadb(tp, key, v);
            c_tbhadb(tp, (std::string("P") + key).c_str(), v == 0);  // then put over
            c_tbhptb(tp, (std::string("P") + key).c_str(), v);
        }
        ASSERT_EQ(c_iraferr(), 0) << c_iraferrmsg();
        c_tbtclo(tp);
        tp = c_tbtopn(path.c_str(), C_TBL_READ_ONLY, nullptr);
        for (const auto& [key, v] : values) {
            SCOPED_TRACE(key);
            for (const std::string& name : {std::string(key), std::string("P") + key}) {
                EXPECT_EQ(c_tbhgtb(tp, name.c_str()), v != 0 ? 1 : 0);
                EXPECT_EQ(c_tbhgti(tp, name.c_str()), v != 0 ? 1 : 0);
            }
        }
        EXPECT_EQ(c_iraferr(), 0) << c_iraferrmsg();
        c_tbtclo(tp);
    }
}

// A FITS header holds printable ASCII only: a text value or comment with a tab or a byte above 126
// is refused, and the header is as it was.  Binary and text tables keep such bytes.
TEST(CHeaderValues, FitsRefusesTextItCannotHold) {
    Dir dir;
    const char* bad[] = {"caf\xe9 au lait", "a\tb", "bell\x07"};
    for (const Kind& k : kKinds) {
        SCOPED_TRACE(std::to_string(k.type));
        const bool fits = k.type == C_TBL_TYPE_FITS;
        const std::string path = dir.path + "/s" + std::to_string(k.type) + k.ext;
        c_table tp = new_table(path, k.type);
        c_tbhadt(tp, "NAME", "plain");
        c_tbhpcm(tp, "NAME", "fine");
        EXPECT_EQ(c_iraferr(), 0) << c_iraferrmsg();
        const int npar = c_tbpsta(tp, C_TBL_NPAR);
        // (A text table has its own rule for control characters: the bell is for FITS only.)
        for (int j = 0; j < (fits ? 3 : 2); ++j) {
            const std::string key = "NEW" + std::to_string(j);
            c_tbhadt(tp, key.c_str(), bad[j]);
            const int add_err = c_iraferr();
            const std::string add_msg = c_iraferrmsg();
            if (fits) {
                EXPECT_EQ(add_err, 1);
                EXPECT_NE(add_msg.find("not printable ASCII"), std::string::npos) << add_msg;
                EXPECT_NE(add_msg.find(key), std::string::npos) << add_msg;
                c_tbhptt(tp, "NAME", bad[j]);
                EXPECT_EQ(c_iraferr(), 1);
                c_tbhpcm(tp, "NAME", bad[j]);
                EXPECT_EQ(c_iraferr(), 1);
            } else {
                EXPECT_EQ(add_err, 0) << add_msg;
            }
        }
        c_tbtclo(tp);
        EXPECT_EQ(c_iraferr(), 0) << c_iraferrmsg();
        tp = c_tbtopn(path.c_str(), C_TBL_READ_ONLY, nullptr);
        char value[81], comment[81];
        c_tbhgtt(tp, "NAME", value, 80);
        c_tbhgcm(tp, "NAME", comment, 80);
        EXPECT_STREQ(value, "plain");
        EXPECT_STREQ(comment, "fine");
        if (fits) {
            EXPECT_EQ(c_tbpsta(tp, C_TBL_NPAR), npar);
            c_tbhgtt(tp, "NEW0", value, 80);
            EXPECT_EQ(c_iraferr(), 202) << "nothing was added";
        } else {
            for (int j = 0; j < 2; ++j) {
                c_tbhgtt(tp, ("NEW" + std::to_string(j)).c_str(), value, 80);
                EXPECT_STREQ(value, bad[j]);
            }
        }
        c_tbtclo(tp);
    }
}

// A FITS keyword name with a byte outside printable ASCII is refused by every call that writes a
// keyword by name, before anything changes: the file is byte for byte as it was (no HIERARCH card).
TEST(CHeaderValues, FitsRefusesKeywordNamesItCannotHold) {
    Dir dir;
    const std::string path = dir.path + "/names.fits";
    c_table tp = new_table(path, C_TBL_TYPE_FITS);
    c_tbhadt(tp, "KEPT", "v");
    c_tbtclo(tp);
    ASSERT_EQ(c_iraferr(), 0) << c_iraferrmsg();
    auto bytes = [&] {
        std::ifstream in(path, std::ios::binary);
        std::stringstream ss;
        ss << in.rdbuf();
        return ss.str();
    };
    const std::string before = bytes();

    struct Call {
        const char* what;
        void (*call)(c_table, const char*);
    };
    const Call calls[] = {
        {"c_tbhadt", [](c_table t, const char* k) { c_tbhadt(t, k, "v"); }},
        {"c_tbhptt", [](c_table t, const char* k) { c_tbhptt(t, k, "v"); }},
        {"c_tbhadd", [](c_table t, const char* k) { c_tbhadd(t, k, 1.5); }},
        {"c_tbhptd", [](c_table t, const char* k) { c_tbhptd(t, k, 1.5); }},
        {"c_tbhadr", [](c_table t, const char* k) { c_tbhadr(t, k, 1.5f); }},
        {"c_tbhadi", [](c_table t, const char* k) { c_tbhadi(t, k, 3); }},
        {"c_tbhpti", [](c_table t, const char* k) { c_tbhpti(t, k, 3); }},
        {"c_tbhadb", [](c_table t, const char* k) { c_tbhadb(t, k, 1); }},
        {"c_tbhptb", [](c_table t, const char* k) { c_tbhptb(t, k, 0); }},
        {"c_tbhpcm", [](c_table t, const char* k) { c_tbhpcm(t, k, "a comment"); }},
    };
    tp = c_tbtopn(path.c_str(), C_TBL_READ_WRITE, nullptr);
    ASSERT_EQ(c_iraferr(), 0) << c_iraferrmsg();
    for (const char* name : {"K\xe9Y", "A\tB", "KEP\x7fT"}) {
        for (const Call& c : calls) {
            SCOPED_TRACE(std::string(c.what) + " " + name);
            c.call(tp, name);
            EXPECT_EQ(c_iraferr(), 1);
            EXPECT_NE(std::string(c_iraferrmsg()).find("name of FITS header keyword"), std::string::npos)
                << c_iraferrmsg();
        }
    }
    c_tbtclo(tp);
    EXPECT_EQ(c_iraferr(), 0) << c_iraferrmsg();
    EXPECT_TRUE(bytes() == before) << "the file changed";

    // Copied from a binary table, which holds such a name, by c_tbhcal.
    const std::string bin = dir.path + "/names.tab";
    c_table from = new_table(bin, C_TBL_TYPE_S_ROW);
    c_tbhadt(from, "K\xe9Y", "v");
    ASSERT_EQ(c_iraferr(), 0) << c_iraferrmsg();
    tp = c_tbtopn(path.c_str(), C_TBL_READ_WRITE, nullptr);
    c_tbhcal(from, tp);
    EXPECT_EQ(c_iraferr(), 1);
    EXPECT_NE(std::string(c_iraferrmsg()).find("name of FITS header keyword"), std::string::npos) << c_iraferrmsg();
    c_tbtclo(tp);
    c_tbtclo(from);
    EXPECT_TRUE(bytes() == before) << "the file changed";
}

// An undefined cell read as text carries the null flag on every table type, in a column read and
// in a row read, while the table is open and after it is reopened: a string cell never written,
// one set undefined, and the numbers of an undefined row.
TEST(CCellValues, UndefinedCellsReadAsTextCarryTheNullFlag) {
    Dir dir;
    for (const Kind& k : kKinds) {
        SCOPED_TRACE(std::to_string(k.type));
        const std::string path = dir.path + "/n" + std::to_string(k.type) + k.ext;
        c_table tp = c_tbtopn(path.c_str(), C_TBL_NEW_FILE, nullptr);
        c_tbpset(tp, C_TBL_WHTYPE, k.type);
        c_column col[3] = {};
        c_tbcdef1(tp, &col[0], "S", "", "", -10, 1);
        c_tbcdef1(tp, &col[1], "D", "", "", C_TBL_TY_DOUBLE, 1);
        c_tbcdef1(tp, &col[2], "I", "", "", C_TBL_TY_INT, 1);
        c_tbtcre(tp);
        c_tbeptt(tp, col[0], 1, "abc");
        c_tbeptd(tp, col[1], 1, 1.5);
        c_tbepti(tp, col[2], 1, 7);
        c_tbeptt(tp, col[0], 2, "set");
        c_tbeptd(tp, col[1], 2, 2.5);
        c_tbepti(tp, col[2], 2, 8);
        c_tbrudf(tp, col, 3, 2);  // row 2 made undefined
        c_tbeptt(tp, col[0], 3, "x");  // row 3: only S written
        c_tbeptd(tp, col[1], 4, 4.5);  // row 4: S never written
        ASSERT_EQ(c_iraferr(), 0) << c_iraferrmsg();
        // Null flags of S, D and I in rows 1..4, from column reads, then from row reads.
        const std::string want = "0101 0110 0111 | 0101 0110 0111";
        auto flags = [&] {
            char buf[4][32];
            char* texts[4] = {buf[0], buf[1], buf[2], buf[3]};
            int nul[4] = {};
            std::string cols, rows = "???? ???? ????";
            for (int c = 0; c < 3; ++c) {
                c_tbcgtt(tp, col[c], texts, nul, 31, 1, 4);
                cols += c > 0 ? " " : "";
                for (int r = 0; r < 4; ++r) cols += nul[r] ? '1' : '0';
            }
            for (int r = 0; r < 4; ++r) {
                c_tbrgtt(tp, col, texts, nul, 31, 3, r + 1);
                for (int c = 0; c < 3; ++c) rows[c * 5 + r] = nul[c] ? '1' : '0';
            }
            EXPECT_EQ(c_iraferr(), 0) << c_iraferrmsg();
            return cols + " | " + rows;
        };
        EXPECT_EQ(flags(), want);
        c_tbtclo(tp);
        tp = c_tbtopn(path.c_str(), C_TBL_READ_ONLY, nullptr);
        ASSERT_EQ(c_iraferr(), 0) << c_iraferrmsg();
        for (int c = 0; c < 3; ++c) c_tbcfnd1(tp, c == 0 ? "S" : c == 1 ? "D" : "I", &col[c]);
        EXPECT_EQ(flags(), want) << "reopened";
        c_tbtclo(tp);
    }
}

// A Boolean copied with c_tbrcsc from a binary or FITS table into the Boolean column of a text
// table read from a file ("#c flag b") is spelled yes/no and reads back as written; numbers
// written into that column keep their own text.
TEST(CTextBoolean, CopiedBooleansAndWrittenNumbers) {
    Dir dir;
    for (const Kind& src : {kKinds[0], kKinds[3]}) {
        SCOPED_TRACE(std::to_string(src.type));
        const std::string in_path = dir.path + "/in" + src.ext;
        c_table in = c_tbtopn(in_path.c_str(), C_TBL_NEW_FILE, nullptr);
        c_tbpset(in, C_TBL_WHTYPE, src.type);
        c_column ib = nullptr;
        c_tbcdef1(in, &ib, "B", "", "", C_TBL_TY_BOOL, 1);
        c_tbtcre(in);
        const int flags[2] = {1, 0};
        c_tbcptb(in, ib, flags, 1, 2);

        const std::string out_path = dir.path + "/flags.txt";
        std::ofstream(out_path) << "#c flag b\n#c n i\nno 1\nyes 2\n";
        c_table out = c_tbtopn(out_path.c_str(), C_TBL_READ_WRITE, nullptr);
        c_column ob = nullptr;
        c_tbcfnd1(out, "flag", &ob);
        ASSERT_NE(ob, nullptr);
        const c_column icols[1] = {ib}, ocols[1] = {ob};
        c_tbrcsc(in, out, icols, ocols, 1, 1, 1);
        c_tbrcsc(in, out, icols, ocols, 2, 2, 1);
        c_tbrcsc(in, out, icols, ocols, 1, 3, 1);
        c_tbepti(out, ob, 4, -5);
        c_tbepts(out, ob, 5, 3);
        c_tbeptd(out, ob, 6, 1e300);
        c_tbeptb(out, ob, 7, 1);
        EXPECT_EQ(c_iraferr(), 0) << c_iraferrmsg();
        c_tbtclo(out);
        c_tbtclo(in);
        EXPECT_EQ(c_iraferr(), 0) << c_iraferrmsg();

        out = c_tbtopn(out_path.c_str(), C_TBL_READ_ONLY, nullptr);
        c_tbcfnd1(out, "flag", &ob);
        const char* texts[7] = {"yes", "no", "yes", "-5", "3", "1e+300", "yes"};
        const int truths[7] = {1, 0, 1, 0, 0, 0, 1};
        for (int row = 1; row <= 7; ++row) {
            char text[21];
            int b = -1;
            c_tbegtt(out, ob, row, text, 20);
            c_tbegtb(out, ob, row, &b);
            std::string t = text;
            t.erase(0, t.find_first_not_of(' '));
            t.erase(t.find_last_not_of(' ') + 1);
            EXPECT_EQ(t, texts[row - 1]) << "row " << row;
            EXPECT_EQ(b, truths[row - 1]) << "row " << row;
        }
        EXPECT_EQ(c_iraferr(), 0) << c_iraferrmsg();
        c_tbtclo(out);
    }
}
