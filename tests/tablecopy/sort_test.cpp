// Sorting an index of rows by column values on every table type: undefined and NaN numbers last,
// empty texts last, case folding, several key columns, ties kept in order, and an index entry
// beyond the table refused with the index untouched.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <functional>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "../tbtables/tb_test_util.h"
#include "tb_element.h"
#include "tb_sort.h"
#include "tbtables.h"

using namespace tbl;

namespace {

struct Row {
    int i;
    double d;
    const char* s;
};

std::string name_for(const tbtest::TempDir& dir, int type) {
    return type == TBL_TYPE_TEXT ? dir / "s.txt" : type == TBL_TYPE_FITS ? dir / "s.fits" : dir / "s.tab";
}

TableDescriptor* make(const std::string& name, int type, const std::vector<Row>& rows) {
    TableDescriptor* tp = tbtopn(name, NEW_FILE, nullptr);
    if (type == TBL_TYPE_TEXT) {
        tbpset(tp, TBL_WHTYPE, TBL_TYPE_TEXT);
        tbpset(tp, TBL_SUBTYPE, TBL_SUBTYPE_EXPLICIT_TEXT);
    }
    if (type == TBL_TYPE_S_COL) tbpset(tp, TBL_WHTYPE, TBL_TYPE_S_COL);
    ColumnDescriptor *i, *d, *s;
    tbcdef1(tp, i, "i", "", "", TY_INT, 1);
    tbcdef1(tp, d, "d", "", "", TY_DOUBLE, 1);
    tbcdef1(tp, s, "s", "", "", -8, 1);
    tbtcre(tp);
    for (std::size_t r = 0; r < rows.size(); ++r) {
        const int row = static_cast<int>(r) + 1;
        tbepti(tp, i, row, rows[r].i);
        tbeptd(tp, d, row, rows[r].d);
        tbeptt(tp, s, row, rows[r].s);
    }
    return tp;
}

class Sorting : public ::testing::TestWithParam<int> {};

TEST_P(Sorting, TablesOfCases) {
    const int U = vos::INDEFI;
    const double NaN = std::numeric_limits<double>::quiet_NaN();
    tbtest::TempDir dir;
    //                          row 1         2                   3              4              5            6
    TableDescriptor* tp =
        make(name_for(dir, GetParam()), GetParam(),
             {{3, 1.0, "B"}, {U, vos::INDEFD, "a"}, {1, NaN, ""}, {3, -2.0, "c"}, {1, 0.5, "a"}, {3, 1.0, "B"}});
    ColumnDescriptor* i = tbcnum(tp, 1);
    ColumnDescriptor* d = tbcnum(tp, 2);
    ColumnDescriptor* s = tbcnum(tp, 3);
    struct Case {
        const char* what;
        std::vector<ColumnDescriptor*> keys;
        bool fold;
        std::vector<int> expected;
    };
    const std::vector<Case> cases = {
        {"int, undefined last, ties in order", {i}, false, {3, 5, 1, 4, 6, 2}},
        {"double, undefined and NaN last", {d}, false, {4, 5, 1, 6, 2, 3}},
        {"text without fold", {s}, false, {1, 6, 2, 5, 4, 3}},
        {"text with fold", {s}, true, {2, 5, 1, 6, 4, 3}},
        {"int then double", {i, d}, false, {5, 3, 4, 1, 6, 2}},
        {"text folded then int", {s, i}, true, {5, 2, 1, 6, 4, 3}},
    };
    for (const Case& c : cases) {
        std::vector<int> index = {1, 2, 3, 4, 5, 6};
        tbtsrt(tp, static_cast<int>(c.keys.size()), c.keys.data(), c.fold, 6, index.data());
        EXPECT_EQ(index, c.expected) << c.what;
    }
    // An index holding rows more than once: each copy keeps its row's key.
    for (const Case& c : std::vector<Case>{{"text, rows repeated", {s}, false, {1, 1, 6, 4, 4}},
                                           {"int then text, rows repeated", {i, s}, false, {1, 1, 6, 4, 4}}}) {
        std::vector<int> index = {1, 4, 1, 6, 4};
        tbtsrt(tp, static_cast<int>(c.keys.size()), c.keys.data(), c.fold, 5, index.data());
        EXPECT_EQ(index, c.expected) << c.what;
    }
    ColumnDescriptor* all[3] = {i, d, s};
    EXPECT_EQ(tbrcmp(tp, 3, all, false, 1, 6), 0);
    EXPECT_EQ(tbrcmp(tp, 1, all, false, 2, 1), 1);
    EXPECT_EQ(tbrcmp(tp, 1, all, false, 1, 2), -1);
    EXPECT_EQ(tbrcmp(tp, 1, all + 2, true, 3, 2), 1);  // the empty text sorts last

    std::vector<int> index = {2, 1, 7, 3};
    tbtest::expect_error([&] { tbtsrt(tp, 1, &i, false, 4, index.data()); }, ERR_BEYOND_EOF, "");
    EXPECT_EQ(index, (std::vector<int>{2, 1, 7, 3}));
    tbtest::expect_error([&] { tbqcmp(1, 2); }, ERR_GENERAL, "tbqcmp:  no sort in progress");
    tbtclo(tp);
}

// Random keys with ties, undefined values, NaN, signed zeros, extreme numbers, empty texts and texts
// that share long prefixes:
// every sorted neighbour pair is in order by the row comparison, ties in index order.
// Case folding over the whole alphabet: every letter, upper and lower case, and the characters
// next to the letters in ASCII ('@' '[' '_' '`' '{' '~'), in a shuffled order.  Folded, each
// letter sorts with its other case (the two kept in row order) and the neighbours keep their own
// codes; not folded, every upper-case letter comes before every lower-case one.
TEST_P(Sorting, CaseFoldingOverTheWholeAlphabet) {
    std::vector<std::string> texts;
    for (char c = 'A'; c <= 'Z'; ++c) {
        texts.push_back(std::string(1, c) + "x");
        texts.push_back(std::string(1, static_cast<char>(c - 'A' + 'a')) + "X");
    }
    for (const char* other : {"@", "[", "_", "`", "{", "~"}) texts.push_back(other);
    std::mt19937 random(7);
    std::shuffle(texts.begin(), texts.end(), random);
    std::vector<Row> rows;
    for (const std::string& t : texts) rows.push_back({1, 1.0, t.c_str()});
    tbtest::TempDir dir;
    TableDescriptor* tp = make(name_for(dir, GetParam()), GetParam(), rows);
    ColumnDescriptor* s = tbcnum(tp, 3);
    const int n = static_cast<int>(texts.size());
    // The expected order, by ASCII codes of the texts (lower-cased with fold), ties in row order.
    auto expected = [&](bool fold) {
        auto key = [&](int row) {
            std::string k = texts[row - 1];
            if (fold)
                for (char& c : k)
                    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + ('a' - 'A'));
            return k;
        };
        std::vector<int> order(n);
        for (int r = 1; r <= n; ++r) order[r - 1] = r;
        std::stable_sort(order.begin(), order.end(), [&](int a, int b) { return key(a) < key(b); });
        return order;
    };
    for (bool fold : {false, true}) {
        std::vector<int> index(n);
        for (int r = 1; r <= n; ++r) index[r - 1] = r;
        tbtsrt(tp, 1, &s, fold, n, index.data());
        EXPECT_EQ(index, expected(fold)) << (fold ? "folded" : "not folded");
        // ASCII puts '@' first, then (folded) '[' '_' '`', all before 'a', or (not folded) the capitals.
        std::string first;
        for (int k = 0; k < 4; ++k) first += texts[index[k] - 1] + " ";
        EXPECT_EQ(first, fold ? "@ [ _ ` " : "@ Ax Bx Cx ");
    }
    tbtclo(tp);
}

TEST_P(Sorting, AgreesWithTheRowComparisonOnRandomKeys) {
    tbtest::TempDir dir;
    std::vector<Row> rows;
    std::vector<std::string> texts;
    std::mt19937 rng(99);
    const char* words[] = {"", "abcdefgh", "abcdefghi", "abcdefgh1", "ABCDEFGH", "b", "abcdefg", "zz", "a"};
    for (int r = 0; r < 300; ++r) texts.push_back(words[rng() % 9]);
    for (int r = 0; r < 300; ++r) {
        int pick = static_cast<int>(rng() % 10);
        // Among the numbers: 0 and -0 (equal), the extremes and subnormals of both signs.
        const double odd[] = {0.0, -0.0, 1e300, -1e300, 4e-320, -4e-320, 1.0, -1.0};
        double d = pick == 0   ? vos::INDEFD
                   : pick == 1 ? std::numeric_limits<double>::quiet_NaN()
                   : pick == 3 ? odd[rng() % 8]
                               : static_cast<double>(rng() % 7) - 3.5;
        int i = pick == 2 ? vos::INDEFI : static_cast<int>(rng() % 5) - 2;
        rows.push_back({i, d, texts[r].c_str()});
    }
    TableDescriptor* tp = make(name_for(dir, GetParam()), GetParam(), rows);
    for (int c = 1; c <= 3; ++c) {
        for (bool fold : {false, true}) {
            ColumnDescriptor* cp = tbcnum(tp, c);
            std::vector<int> index(300);
            for (int k = 0; k < 300; ++k) index[k] = 300 - k;  // a reversed index: ties keep this order
            std::vector<int> before = index;
            tbtsrt(tp, 1, &cp, fold, 300, index.data());
            std::vector<int> pos(301);
            for (int k = 0; k < 300; ++k) pos[before[k]] = k;
            for (int k = 1; k < 300; ++k) {
                int cmp = tbrcmp(tp, 1, &cp, fold, index[k - 1], index[k]);
                ASSERT_LE(cmp, 0) << "column " << c << " at " << k;
                if (cmp == 0) { ASSERT_LT(pos[index[k - 1]], pos[index[k]]) << "column " << c << " tie at " << k; }
            }
        }
    }
    tbtclo(tp);
}

// Through a row selector with gaps, for an index of every selected row in order, the same shuffled,
// and a sparse one: the order is the stable sort by the row comparison itself.
TEST_P(Sorting, ThroughARowSelectorOrdersAsTheRowComparison) {
    tbtest::TempDir dir;
    std::vector<Row> rows;
    std::vector<std::string> texts;
    std::mt19937 rng(5);
    const char* words[] = {"", "Beta", "alpha", "alphabet", "ALPHA", "b", "gamma ray", "zz"};
    for (int r = 0; r < 3000; ++r) texts.push_back(words[rng() % 8]);
    for (int r = 0; r < 3000; ++r) {
        const int pick = static_cast<int>(rng() % 12);
        const double d = pick == 0   ? vos::INDEFD
                         : pick == 1 ? std::numeric_limits<double>::quiet_NaN()
                                     : static_cast<double>(rng() % 50) - 25.25;
        rows.push_back({static_cast<int>(rng() % 6) - 3, d, texts[r].c_str()});
    }
    const std::string name = name_for(dir, GetParam());
    tbtclo(make(name, GetParam(), rows));
    TableDescriptor* tp =
        tbtopn(name + (GetParam() == TBL_TYPE_FITS ? "[1]" : "") + "[r:i = -2:1]", READ_ONLY, nullptr);
    const int n = tbpsta(tp, TBL_NROWS);
    ASSERT_GT(n, 1000);
    ASSERT_LT(n, 3000);
    std::vector<int> in_order(n), shuffled, sparse;
    for (int k = 0; k < n; ++k) in_order[k] = k + 1;
    shuffled = in_order;
    std::shuffle(shuffled.begin(), shuffled.end(), rng);
    for (int k = n; k >= 1; k -= 9) sparse.push_back(k);
    for (int c = 1; c <= 3; ++c) {
        ColumnDescriptor* cp = tbcnum(tp, c);
        for (bool fold : {false, true}) {
            for (const std::vector<int>* start : {&in_order, &shuffled, &sparse}) {
                std::vector<int> index = *start, expected = *start;
                std::stable_sort(expected.begin(), expected.end(),
                                 [&](int a, int b) { return tbrcmp(tp, 1, &cp, fold, a, b) < 0; });
                tbtsrt(tp, 1, &cp, fold, static_cast<int>(index.size()), index.data());
                ASSERT_EQ(index, expected)
                    << "column " << c << (fold ? " folded" : "") << ", " << index.size() << " entries";
            }
        }
    }
    tbtclo(tp);
}

// A large table, its keys read in many pieces and its sort arrays past 2 MiB: numbers with ties,
// undefined values and NaN, texts with ties, empty texts, letter cases and long shared prefixes; an
// index of every row in order and a shuffled one of part of the rows.  The order must be the stable
// sort by the comparison rules, computed here from the values written.
TEST_P(Sorting, LargeTableReadInManyPieces) {
    const int n = 180000;  // records of 12 bytes: past 2 MiB
    const double NaN = std::numeric_limits<double>::quiet_NaN();
    std::vector<int> iv(n);
    std::vector<double> dv(n);
    std::vector<std::string> sv(n);
    for (int k = 0; k < n; ++k) {
        iv[k] = k % 11 == 4 ? vos::INDEFI : k % 7 - 3;
        dv[k] = k % 97 == 5    ? vos::INDEFD
                : k % 101 == 7 ? NaN
                               : static_cast<double>((k * 7919L) % 100003) * 0.5 - 20000;
        char text[16];
        std::snprintf(text, sizeof text, "%s%08ld", k % 3 == 0 ? "Pre" : "pre", (k * 31L) % 40009);
        sv[k] = k % 89 == 3 ? "" : k % 2 ? text : text + 5;
    }
    tbtest::TempDir dir;
    const std::string name = name_for(dir, GetParam());
    TableDescriptor* tp = tbtopn(name, NEW_FILE, nullptr);
    if (GetParam() == TBL_TYPE_TEXT) {
        tbpset(tp, TBL_WHTYPE, TBL_TYPE_TEXT);
        tbpset(tp, TBL_SUBTYPE, TBL_SUBTYPE_EXPLICIT_TEXT);
    }
    if (GetParam() == TBL_TYPE_S_COL) tbpset(tp, TBL_WHTYPE, TBL_TYPE_S_COL);
    ColumnDescriptor *i, *d, *s;
    tbcdef1(tp, i, "i", "", "", TY_INT, 1);
    tbcdef1(tp, d, "d", "", "", TY_DOUBLE, 1);
    tbcdef1(tp, s, "s", "", "", -12, 1);
    tbtcre(tp);
    tbcpti(tp, i, iv.data(), 1, n);
    tbcptd(tp, d, dv.data(), 1, n);
    tbcptt(tp, s, sv.data(), 12, 1, n);
    tbtclo(tp);
    tp = tbtopn(name, READ_ONLY, nullptr);
    i = tbcnum(tp, 1);
    d = tbcnum(tp, 2);
    s = tbcnum(tp, 3);
    ASSERT_EQ(tbpsta(tp, TBL_NROWS), n);

    // The comparison rules over rows: undefined and NaN last, empty texts last, optionally folded.
    auto by_int = [&](int a, int b) {
        const int x = iv[a - 1], y = iv[b - 1];
        const bool ux = x == vos::INDEFI, uy = y == vos::INDEFI;
        return ux || uy ? int(ux) - int(uy) : (x > y) - (x < y);
    };
    auto by_double = [&](int a, int b) {
        const double x = dv[a - 1], y = dv[b - 1];
        const bool ux = x == vos::INDEFD || std::isnan(x), uy = y == vos::INDEFD || std::isnan(y);
        return ux && uy ? 0 : ux ? 1 : uy ? -1 : (x > y) - (x < y);
    };
    std::vector<std::string> folded = sv;
    for (std::string& t : folded)
        for (char& c : t) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    auto by_text = [&](bool fold) {
        return [&texts = fold ? folded : sv](int a, int b) {
            const std::string &x = texts[a - 1], &y = texts[b - 1];
            if (x.empty() || y.empty()) return int(x.empty()) - int(y.empty());
            const int c = x.compare(y);
            return (c > 0) - (c < 0);
        };
    };
    std::vector<int> every(n), part;
    for (int k = 0; k < n; ++k) every[k] = k + 1;
    for (int k = 1000; k < 1000 + n / 2; ++k) part.push_back(k);
    std::mt19937 rng(3);
    std::shuffle(part.begin(), part.end(), rng);
    struct Case {
        const char* what;
        std::vector<ColumnDescriptor*> keys;
        bool fold;
        const std::vector<int>* index;
        std::function<int(int, int)> compare;
    };
    const std::vector<Case> cases = {
        {"double", {d}, false, &every, by_double},
        {"int", {i}, false, &every, by_int},
        {"text", {s}, false, &every, by_text(false)},
        {"text folded", {s}, true, &every, by_text(true)},
        {"int then double",
         {i, d},
         false,
         &every,
         [&](int a, int b) {
             const int c = by_int(a, b);
             return c != 0 ? c : by_double(a, b);
         }},
        {"double, part of the rows shuffled", {d}, false, &part, by_double},
        {"text folded, part of the rows shuffled", {s}, true, &part, by_text(true)},
    };
    for (const Case& c : cases) {
        std::vector<int> index = *c.index, expected = *c.index;
        std::stable_sort(expected.begin(), expected.end(), [&](int a, int b) { return c.compare(a, b) < 0; });
        tbtsrt(tp, static_cast<int>(c.keys.size()), c.keys.data(), c.fold, static_cast<int>(index.size()),
               index.data());
        EXPECT_TRUE(index == expected) << c.what;
    }
    tbtclo(tp);
}

INSTANTIATE_TEST_SUITE_P(EveryType, Sorting,
                         ::testing::Values(static_cast<int>(TBL_TYPE_S_ROW), static_cast<int>(TBL_TYPE_S_COL),
                                           static_cast<int>(TBL_TYPE_TEXT), static_cast<int>(TBL_TYPE_FITS)));

}  // namespace
