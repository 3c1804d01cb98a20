/*
 * Checks the growing buffers, the string lists and the cell tables, from the plainest container to
 * the one with the most rules. The tests look at returned indices, at the public counters and at
 * the stored texts, and they put the list and table texts under growth, sharing and replacement.
 * Failing calls report through their return value and through the global lod_error, which tests
 * clear before provoking an error. Each container is initialised or created in its test and
 * released at the end.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "loadfile.h"

namespace {

// Copies each text into a std::string, so the comparison holds the contents and not pointers into
// the list.
std::vector<std::string> texts(const StringList& list) {
    std::vector<std::string> all;
    for (int i = 0; i < list.count; ++i) all.emplace_back(get_text(&list, i));
    return all;
}

// Reads one column from row 0 to nrows - 1; the column must exist, since a std::string cannot be
// built from the null that a failed lookup returns.
std::vector<std::string> column(const CellTable* t, const char* name) {
    std::vector<std::string> cells;
    for (int r = 0; r < t->nrows; ++r) cells.emplace_back(get_tab_cell(t, name, r));
    return cells;
}

using V = std::vector<std::string>;

}  // namespace

TEST(Buffers, GrowByTheirIncrement) {
    CharBuffer chars;
    // A size of zero or below falls back to 100, as the -3 given to the integer buffer shows too.
    init_char_buf(&chars, 0);
    EXPECT_EQ(chars.capacity, 100);
    EXPECT_EQ(chars.increment, 100);
    std::free(chars.data);
    init_char_buf(&chars, 4);
    EXPECT_EQ(put_char_buf(&chars, "abc"), 0);
    EXPECT_EQ(chars.used, 4);
    // The result is the offset where the text starts. "abc" took 4 characters with its terminator,
    // and "defghij" needs 8 more, so the capacity goes from 4 in steps of 4 to 12.
    EXPECT_EQ(put_char_buf(&chars, "defghij"), 4);
    EXPECT_EQ(chars.used, 12);
    EXPECT_EQ(chars.capacity, 12);
    EXPECT_STREQ(chars.data + 4, "defghij");
    // Gives the offset of the terminator of the last string: it starts at 4 and has 7 characters,
    // so 11. Offset 0 belongs to an earlier string and 12 is past the used part, so both give -1.
    EXPECT_EQ(top_char_buf(&chars, 4), 11);
    EXPECT_EQ(top_char_buf(&chars, 0), -1);
    EXPECT_EQ(top_char_buf(&chars, 12), -1);
    std::free(chars.data);

    OffsetBuffer ints;
    init_int_buf(&ints, -3);
    EXPECT_EQ(ints.capacity, 100);
    std::free(ints.items);
    init_int_buf(&ints, 2);
    for (int i = 0; i < 5; ++i) EXPECT_EQ(put_int_buf(&ints, i * 10), i);
    // Five items with an increment of 2 take the capacity from 2 through 4 to 6.
    EXPECT_EQ(ints.capacity, 6);
    EXPECT_EQ(ints.items[4], 40);
    std::free(ints.items);
}

TEST(StringLists, AddPutGetFindCopy) {
    StringList list;
    init_text(&list, 2, 8);
    EXPECT_EQ(add_text(&list, "zero"), 0);
    EXPECT_EQ(add_text(&list, "one"), 1);
    EXPECT_EQ(add_text(&list, "two"), 2);
    EXPECT_EQ(put_text(&list, 3, "three"), 3);  // at count: appended
    EXPECT_EQ(put_text(&list, 2, "TWO"), 2);  // replaced, others unchanged
    EXPECT_EQ(texts(list), (V{"zero", "one", "TWO", "three"}));
    EXPECT_EQ(find_text(&list, "one"), 1);
    EXPECT_EQ(find_text(&list, "ONE"), -1);
    EXPECT_EQ(find_text(&list, "two"), -1);  // the replaced text is no longer found

    EXPECT_EQ(copy_text(&list, 0, 4), 4);  // appends a slot sharing "zero"
    // The source slot comes first and the target second, so slot 1 now shows "three" and slot 3
    // keeps it.
    EXPECT_EQ(copy_text(&list, 3, 1), 1);
    EXPECT_EQ(texts(list), (V{"zero", "three", "TWO", "three", "zero"}));

    // Cleared before the failing calls, which run while the array below is being initialised, so
    // an earlier message cannot satisfy the check on lod_error.
    lod_error = nullptr;
    struct Failure {
        int r;
    } failures[] = {
        {put_text(&list, 6, "x")}, {put_text(&list, -1, "x")}, {copy_text(&list, 5, 0)},
        {copy_text(&list, 0, 6)},  {copy_text(&list, -1, 0)},  {cat_text(&list, 5, "x")},
    };
    // The list has five slots. put_text and the target of copy_text may go one past the last, to
    // 5, but the source of copy_text and the slot of cat_text must already exist, so 5 fails
    // there.
    for (const Failure& f : failures) EXPECT_EQ(f.r, -1);
    EXPECT_EQ(get_text(&list, 5), nullptr);
    EXPECT_EQ(get_text(&list, -1), nullptr);
    EXPECT_STREQ(lod_error, "Text line index out of bounds");
    EXPECT_EQ(list.count, 5);
    free_text(&list);
}

TEST(StringLists, CatCopiesAStringThatIsNotLast) {
    StringList list;
    init_text(&list, 1, 4);
    add_text(&list, "ab");
    add_text(&list, "cd");
    EXPECT_EQ(cat_text(&list, 1, "ef"), 1);  // last string: grows in place
    // Noted after the append in place, so the difference below is the cost of the copy alone:
    // "abxy" and its terminator, 5 characters. The room of the old "ab" is not reused.
    int used = list.chars.used;
    EXPECT_EQ(cat_text(&list, 0, "xy"), 0);  // copied to the end first
    EXPECT_EQ(list.chars.used, used + 5);
    EXPECT_EQ(texts(list), (V{"abxy", "cdef"}));
    EXPECT_EQ(cat_text(&list, 0, ""), 0);
    EXPECT_EQ(texts(list), (V{"abxy", "cdef"}));
    free_text(&list);
}

TEST(StringLists, TextsTakenFromTheListItselfSurviveGrowth) {
    StringList list;
    init_text(&list, 1, 4);
    add_text(&list, "first");
    add_text(&list, "second");
    // The source lies in the buffer that moves as it grows.
    EXPECT_EQ(add_text(&list, get_text(&list, 0)), 2);
    EXPECT_EQ(put_text(&list, 0, get_text(&list, 1)), 0);
    // Source and target are the same string, so the append must take the length before it writes,
    // or it would run after its own moving end.
    EXPECT_EQ(cat_text(&list, 1, get_text(&list, 1)), 1);  // a string onto itself
    EXPECT_EQ(cat_text(&list, 2, get_text(&list, 1)), 2);
    // Slot 0 was replaced by "second", slot 1 was doubled, and slot 2 held the copied "first"
    // before the doubled text was appended to it.
    EXPECT_EQ(texts(list), (V{"second", "secondsecond", "firstsecondsecond"}));
    free_text(&list);
}

TEST(StringLists, CatOfASharedTextLeavesTheOtherSlots) {
    StringList list;
    init_text(&list, 1, 4);
    add_text(&list, "s");
    // All three slots now share one stored "s". It is the last string in the buffer, yet growing
    // it in place would change slots 0 and 2 as well, so the append has to give slot 1 its own
    // copy.
    copy_text(&list, 0, 1);
    copy_text(&list, 0, 2);
    EXPECT_EQ(cat_text(&list, 1, "+"), 1);
    EXPECT_EQ(texts(list), (V{"s", "s+", "s"}));
    free_text(&list);
}

TEST(CellTables, ColumnsAddARowOfEmptyCells) {
    CellTable* t = create_table();
    EXPECT_EQ(t->nrows, 0);
    EXPECT_EQ(t->ncols, 0);
    // The first column also brings the table from no rows to one, which is why row 0 can be read
    // below without a put.
    EXPECT_EQ(add_tab_col(t, "A"), 0);
    EXPECT_EQ(add_tab_col(t, "B"), 1);
    EXPECT_EQ(add_tab_col(t, "A"), 0);  // existing: unchanged
    EXPECT_EQ(t->nrows, 1);
    EXPECT_EQ(t->ncols, 2);
    EXPECT_STREQ(get_tab_cell(t, "B", 0), "");
    EXPECT_STREQ(get_tab_colname(t, 1), "B");
    EXPECT_EQ(get_tab_colnum(t, "B"), 1);

    // Appending to an empty cell must not change the cells that share the empty text.
    EXPECT_EQ(cat_tab_cell(t, "A", 0, "x"), 0);
    EXPECT_STREQ(get_tab_cell(t, "A", 0), "x");
    EXPECT_STREQ(get_tab_cell(t, "B", 0), "");
    // Row 1 equals nrows, so the put appends a row, and the other column gets an empty cell in it.
    EXPECT_EQ(put_tab_cell(t, "A", 1, "y"), 0);
    EXPECT_STREQ(get_tab_cell(t, "B", 1), "");
    free_table(t);
}

TEST(CellTables, RowsAreAddedOnlyAfterTheLast) {
    CellTable* t = create_table();
    add_tab_col(t, "A");
    EXPECT_EQ(put_tab_cell(t, "A", 0, "r0"), 0);
    EXPECT_EQ(put_tab_cell(t, "A", 1, "r1"), 0);
    lod_error = nullptr;
    // With two rows the next one is 2; row 3 would leave a gap, so the put is refused and nrows
    // stays as it was.
    EXPECT_EQ(put_tab_cell(t, "A", 3, "r3"), -1);
    EXPECT_STREQ(lod_error, "Cannot create table row");
    EXPECT_EQ(put_tab_cell(t, "A", -1, "x"), -1);
    EXPECT_EQ(t->nrows, 2);
    EXPECT_EQ(column(t, "A"), (V{"r0", "r1"}));

    // Columns only while there is at most one row.
    lod_error = nullptr;
    EXPECT_EQ(add_tab_col(t, "B"), -1);
    EXPECT_STREQ(lod_error, "Cannot create table column");
    lod_error = nullptr;
    // A put to an unknown column tries to create it first, so with two rows it fails with the
    // column message even though row 0 exists.
    EXPECT_EQ(put_tab_cell(t, "B", 0, "x"), -1);
    EXPECT_STREQ(lod_error, "Cannot create table column");
    EXPECT_EQ(t->ncols, 1);
    free_table(t);
}

TEST(CellTables, NewColumnByPutOnAOneRowTable) {
    CellTable* t = create_table();
    put_tab_cell(t, "A", 0, "a0");
    EXPECT_EQ(t->nrows, 1);
    // Needs a new column and a new row at once. It works because the column is added while the
    // table still has one row; with the row added first, the column would be refused.
    EXPECT_EQ(put_tab_cell(t, "B", 1, "b1"), 0);
    EXPECT_EQ(t->ncols, 2);
    EXPECT_EQ(t->nrows, 2);
    EXPECT_EQ(column(t, "A"), (V{"a0", ""}));
    EXPECT_EQ(column(t, "B"), (V{"", "b1"}));
    EXPECT_STREQ(get_tab_cell_bynum(t, 1, 1), "b1");
    EXPECT_EQ(cat_tab_cell(t, "B", 1, "+"), 0);
    // This cell was filled in as empty when the put to "B" added the row, so the append must not
    // reach other empty cells.
    EXPECT_EQ(cat_tab_cell(t, "A", 1, "+"), 0);
    EXPECT_EQ(column(t, "A"), (V{"a0", "+"}));
    EXPECT_EQ(column(t, "B"), (V{"", "b1+"}));
    free_table(t);
}

TEST(CellTables, LookupFailures) {
    CellTable* t = create_table();
    // Leaves one column, one row of an empty cell and no keywords, so column 1, row 1 and keyword
    // 0 are the first indices that must fail.
    add_tab_col(t, "A");
    struct Case {
        std::function<bool()> fails;
        const char* error;
    } cases[] = {
        {[&] { return get_tab_cell(t, "Z", 0) == nullptr; }, "Table column not found"},
        {[&] { return get_tab_cell(t, "A", 1) == nullptr; }, "Table row not found"},
        {[&] { return get_tab_cell(t, "A", -1) == nullptr; }, "Table row not found"},
        {[&] { return get_tab_cell_bynum(t, 1, 0) == nullptr; }, "Table column not found"},
        {[&] { return get_tab_cell_bynum(t, 0, 5) == nullptr; }, "Table row not found"},
        {[&] { return get_tab_colname(t, 1) == nullptr; }, "Table column not found"},
        {[&] { return get_tab_colnum(t, "Z") == -1; }, "Table column not found"},
        {[&] { return cat_tab_cell(t, "A", 1, "x") == -1; }, "Table row not found"},
        {[&] { return cat_tab_cell(t, "Z", 0, "x") == -1; }, "Table column not found"},
        {[&] { return get_tab_key(t, "NONE") == nullptr; }, "Header keyword not found"},
        {[&] { return cat_tab_key(t, "NONE", "x") == -1; }, "Header keyword not found"},
        {[&] { return get_tab_keyname_bynum(t, 0) == nullptr; }, "Header keyword not found"},
        {[&] { return get_tab_keyval_bynum(t, -1) == nullptr; }, "Header keyword not found"},
    };
    int n = 0;
    for (const Case& c : cases) {
        // Reset for each case, since neighbouring cases expect the same message and a stale one
        // would pass.
        lod_error = nullptr;
        EXPECT_TRUE(c.fails()) << n;
        EXPECT_STREQ(lod_error, c.error) << n++;
    }
    free_table(t);
}

TEST(CellTables, KeywordsKeepTheOrderOfFirstInsertion) {
    CellTable* t = create_table();
    for (const char* k : {"INSTRUME", "DBTABLE", "DESCRIP", "HISTORY", "USEAFTER"}) put_tab_key(t, k, "v");
    // Replaces a value from the middle of the list; the keyword keeps position 1 and is not moved
    // to the end.
    EXPECT_EQ(put_tab_key(t, "DBTABLE", "CRCOMPLIST"), 0);
    EXPECT_EQ(cat_tab_key(t, "HISTORY", " more"), 0);
    EXPECT_EQ(cat_tab_key(t, "INSTRUME", "x"), 0);
    V names, values;
    for (int i = 0; get_tab_keyname_bynum(t, i) != nullptr; ++i) {
        names.emplace_back(get_tab_keyname_bynum(t, i));
        values.emplace_back(get_tab_keyval_bynum(t, i));
    }
    EXPECT_EQ(names, (V{"INSTRUME", "DBTABLE", "DESCRIP", "HISTORY", "USEAFTER"}));
    EXPECT_EQ(values, (V{"vx", "CRCOMPLIST", "v", "v more", "v"}));
    EXPECT_STREQ(get_tab_key(t, "USEAFTER"), "v");
    free_table(t);
}

TEST(CellTables, TruncatedRowsComeBackEmpty) {
    CellTable* t = create_table();
    add_tab_col(t, "A");
    add_tab_col(t, "B");
    for (int r = 0; r < 3; ++r) {
        put_tab_cell(t, "A", r, ("a" + std::to_string(r)).c_str());
        put_tab_cell(t, "B", r, ("b" + std::to_string(r)).c_str());
    }
    // Cutting to more rows than there are changes nothing.
    trunc_table(t, 5);
    EXPECT_EQ(t->nrows, 3);
    trunc_table(t, 1);
    EXPECT_EQ(t->nrows, 1);
    // Brings row 1 back by naming only "A"; the "b1" that stood in "B" before the cut must not
    // show up again.
    put_tab_cell(t, "A", 1, "new");
    EXPECT_EQ(column(t, "A"), (V{"a0", "new"}));
    EXPECT_EQ(column(t, "B"), (V{"b0", ""}));

    // Cut to no rows, a new column brings back one row of empty cells.
    trunc_table(t, 0);
    EXPECT_EQ(add_tab_col(t, "C"), 2);
    EXPECT_EQ(t->nrows, 1);
    EXPECT_EQ(column(t, "A"), V{""});
    EXPECT_EQ(column(t, "C"), V{""});
    // Row 1 is appended through the newest column, and the older ones must gain a cell too so that
    // all columns keep the same length.
    put_tab_cell(t, "C", 1, "c1");
    EXPECT_EQ(column(t, "A"), (V{"", ""}));
    EXPECT_EQ(column(t, "C"), (V{"", "c1"}));
    free_table(t);
}

TEST(CellTables, ManyRowsAndLongCells) {
    CellTable* t = create_table();
    for (const char* c : {"TIME", "COMPNAME", "FILENAME", "COMMENT"}) add_tab_col(t, c);
    // Goes into every hundredth row, 20 in all, so 100,000 characters of long cells are mixed with
    // short and empty ones.
    std::string long_text(5000, 'c');
    for (int r = 0; r < 2000; ++r) {
        std::string n = std::to_string(r);
        put_tab_cell(t, "TIME", r, n.c_str());
        put_tab_cell(t, "COMPNAME", r, ("comp" + n).c_str());
        put_tab_cell(t, "FILENAME", r, ("file" + n + ".fits").c_str());
        put_tab_cell(t, "COMMENT", r, r % 100 == 0 ? long_text.c_str() : "");
    }
    ASSERT_EQ(t->nrows, 2000);
    // Compared only after the table is complete, so a cell lost or shifted by later growth is
    // found.
    for (int r = 0; r < 2000; ++r) {
        std::string n = std::to_string(r);
        ASSERT_STREQ(get_tab_cell_bynum(t, 0, r), n.c_str());
        ASSERT_STREQ(get_tab_cell(t, "COMPNAME", r), ("comp" + n).c_str());
        ASSERT_STREQ(get_tab_cell(t, "FILENAME", r), ("file" + n + ".fits").c_str());
        ASSERT_EQ(get_tab_cell(t, "COMMENT", r), r % 100 == 0 ? long_text : "");
    }
    free_table(t);
}
