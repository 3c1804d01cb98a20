/*
 * Checks row sets, which hold table row numbers as ordered, disjoint ranges, through their printed
 * form such as "1:5,7,9:12". Sets are built range by range with unions, changed or combined, and
 * then compared as text. Counts and lookups by position are checked beside the text, and one test
 * compares a large set with a std::set. The sets are heap objects of the library, so the tests
 * hold them in owning pointers.
 */
#include <gtest/gtest.h>

#include <memory>
#include <set>

#include "tbtables.h"

using tbl::RowSet;

namespace {

// Hands the set back to rstfre, so a test that returns early on a failed ASSERT still releases it.
struct Freer {
    void operator()(RowSet* s) const { tbl::rstfre(s); }
};
using Set = std::unique_ptr<RowSet, Freer>;

// A set built from ranges "lo:hi,..." through rstcre and rstor.
Set make(std::initializer_list<std::pair<int, int>> ranges) {
    // rstcre takes its bounds by reference and may change them, so they must be variables. The
    // pair 0, 0 gives the empty set, the neutral start for a union.
    int z0 = 0, z1 = 0;
    Set s(tbl::rstcre(z0, z1));
    for (auto [lo, hi] : ranges) {
        Set r(tbl::rstcre(lo, hi));
        // The union is complete before reset frees the old set, so s can be both operand and
        // target.
        s.reset(tbl::rstor(s.get(), r.get()));
    }
    return s;
}

std::string show(RowSet* s) {
    std::string t;
    tbl::rstshw(s, t, 1023);
    return t;
}

}  // namespace

TEST(RowSets, CreationAndShow) {
    int lo = 0, hi = 0;
    Set empty(tbl::rstcre(lo, hi));
    EXPECT_EQ(tbl::rstnem(empty.get()), 0);
    for (int n : {0, 1, 5}) EXPECT_EQ(tbl::rstrom(empty.get(), n), 0);
    EXPECT_EQ(show(empty.get()), "");

    // Reversed bounds are swapped in the caller's variables as well: 7, 3 comes back as 3, 7.
    lo = 7;
    hi = 3;
    Set s(tbl::rstcre(lo, hi));
    EXPECT_EQ(lo, 3);
    EXPECT_EQ(hi, 7);
    EXPECT_EQ(show(s.get()), "3:7");

    Set t = make({{1, 5}, {7, 7}, {9, 12}});
    EXPECT_EQ(show(t.get()), "1:5,7,9:12");
    std::string cut;
    // The text is cut at the length given, even in the middle of the list.
    tbl::rstshw(t.get(), cut, 4);
    EXPECT_EQ(cut, "1:5,");
    Set copy(tbl::rstcoy(t.get()));
    EXPECT_EQ(show(copy.get()), "1:5,7,9:12");

    // Made at once from ranges: the same set as built range by range, and it changes as any other.
    const int los[] = {1, 7, 9, 20}, his[] = {5, 7, 12, 20};
    Set direct(tbl::rst_from_ranges(los, his, 4));
    EXPECT_EQ(show(direct.get()), "1:5,7,9:12,20");
    // 5 + 1 + 4 + 1 members; the seventh, after 1 to 5 and 7, is 9.
    EXPECT_EQ(tbl::rstnem(direct.get()), 11);
    EXPECT_EQ(tbl::rstrom(direct.get(), 7), 9);
    EXPECT_TRUE(tbl::rstint(direct.get(), 10));
    EXPECT_FALSE(tbl::rstint(direct.get(), 6));
    // Row 6 closes the gap between 1:5 and 7. Three rows inserted after row 30 lie beyond the last
    // range, so they join the set as 31:33.
    tbl::rstadl(direct.get(), 6);
    tbl::rstadb(direct.get(), 30, 3);
    EXPECT_EQ(show(direct.get()), "1:7,9:12,20,31:33");
    Set none(tbl::rst_from_ranges(los, his, 0));
    EXPECT_EQ(tbl::rstnem(none.get()), 0);
    // Ranges that touch are joined.
    const int tlos[] = {1, 5, 9}, his2[] = {4, 7, 9};
    // 1:4 and 5:7 are adjacent and become 1:7, while the missing row 8 keeps 9 apart as the eighth
    // member.
    Set joined(tbl::rst_from_ranges(tlos, his2, 3));
    EXPECT_EQ(show(joined.get()), "1:7,9");
    EXPECT_EQ(tbl::rstrom(joined.get(), 8), 9);
}

TEST(RowSets, SetOperations) {
    struct Case {
        Set a, b;
        const char *uni, *inter;
    } cases[] = {
        {make({{1, 3}}), make({{4, 6}}), "1:6", ""},
        {make({{1, 5}}), make({{3, 8}}), "1:8", "3:5"},
        {make({{1, 10}}), make({{5, 6}, {8, 9}, {20, 21}}), "1:10,20:21", "5:6,8:9"},
        {make({{2, 3}, {10, 12}}), make({{1, 1}, {4, 4}, {11, 15}}), "1:4,10:15", "11:12"},
    };
    for (auto& c : cases) {
        Set u(tbl::rstor(c.a.get(), c.b.get())), i(tbl::rstand(c.a.get(), c.b.get()));
        EXPECT_EQ(show(u.get()), c.uni);
        EXPECT_EQ(show(i.get()), c.inter);
    }
    Set s = make({{2, 3}, {7, 7}});
    // The complement is taken within rows 1 to 10.
    Set n(tbl::rstnot(10, s.get()));
    EXPECT_EQ(show(n.get()), "1,4:6,8:10");
}

TEST(RowSets, MembersInOrderAndAtRandom) {
    Set s = make({{5, 10}});
    EXPECT_EQ(tbl::rstrom(s.get(), 1), 5);
    EXPECT_EQ(tbl::rstrom(s.get(), 6), 10);
    // Past the last member the lookup gives 0, which is no row number.
    EXPECT_EQ(tbl::rstrom(s.get(), 7), 0);

    // Many ranges, visited forwards, backwards and by membership, against a plain std::set.
    std::set<int> ref;
    Set big = make({});
    // The start advances by 3, 6 and 5 in turn and a range holds one to three rows, so some ranges
    // touch: 29:31 is followed by 32:34.
    for (int r = 1; r <= 3000; r += (r % 7) + 2) {
        int lo = r, hi = r + (r % 3);
        Set one(tbl::rstcre(lo, hi));
        big.reset(tbl::rstor(big.get(), one.get()));
        for (int k = lo; k <= hi; ++k) ref.insert(k);
    }
    std::vector<int> members(ref.begin(), ref.end());
    ASSERT_EQ(tbl::rstnem(big.get()), static_cast<int>(members.size()));
    for (std::size_t n = 1; n <= members.size(); ++n) ASSERT_EQ(tbl::rstrom(big.get(), n), members[n - 1]);
    for (std::size_t n = members.size(); n >= 1; --n) ASSERT_EQ(tbl::rstrom(big.get(), n), members[n - 1]);
    for (int row = 0; row <= 3100; row += 1) ASSERT_EQ(tbl::rstint(big.get(), row), ref.count(row) == 1) << row;
}

TEST(RowSets, InsertAndDeleteRows) {
    // Operation b inserts n rows after row and makes them members; d deletes n rows starting at
    // row. Both renumber the rows behind: deleting rows 3 to 7 from 1:3,6:8,12:14 moves 8 to 3 and
    // 12:14 to 7:9. Operations a and r add or remove one member without renumbering and ignore n.
    struct Case {
        std::initializer_list<std::pair<int, int>> ranges;
        char op;
        int row, n;
        const char* want;
    } cases[] = {
        {{{1, 3}, {10, 12}}, 'b', 5, 2, "1:3,6:7,12:14"},
        {{{1, 3}, {10, 12}}, 'b', 2, 2, "1:5,12:14"},
        {{{1, 3}}, 'b', 3, 2, "1:5"},
        {{{1, 3}}, 'b', 10, 2, "1:3,11:12"},
        {{{3, 10}}, 'd', 5, 2, "3:8"},
        {{{3, 10}}, 'd', 1, 3, "1:7"},
        {{{1, 3}, {6, 8}, {12, 14}}, 'd', 3, 5, "1:3,7:9"},
        {{{1, 3}, {10, 12}}, 'a', 5, 0, "1:3,5,10:12"},
        {{{1, 3}, {5, 12}}, 'a', 4, 0, "1:12"},
        {{{1, 3}}, 'a', 2, 0, "1:3"},
        {{{1, 5}}, 'r', 3, 0, "1:2,4:5"},
        {{{1, 5}}, 'r', 1, 0, "2:5"},
        {{{1, 5}, {7, 7}}, 'r', 7, 0, "1:5"},
        {{{1, 5}}, 'r', 9, 0, "1:5"},
    };
    for (auto& c : cases) {
        Set s = make(c.ranges);
        switch (c.op) {
        case 'b': tbl::rstadb(s.get(), c.row, c.n); break;
        case 'd': tbl::rstdeb(s.get(), c.row, c.n); break;
        case 'a': tbl::rstadl(s.get(), c.row); break;
        case 'r': tbl::rstdel(s.get(), c.row); break;
        }
        EXPECT_EQ(show(s.get()), c.want) << c.op << " " << c.row;
        // The cumulative counts stay right.
        int total = 0;
        // The range arrays are used from index 1.
        for (int i = 1; i <= s->nrange; ++i) total += s->hi[i] - s->lo[i] + 1;
        EXPECT_EQ(tbl::rstnem(s.get()), total);
    }
}
