/*
 * Checks the PairList functions: storing pairs, exact lookup, wildcard lookup in both directions,
 * and loading a list from a text file. A test builds or reads its own list, compares it in list
 * order through the each_alist walk or by single lookups, and then releases it with free_alist.
 * The read that must fail runs in a child process, so that its exit status and error text can be
 * compared.
 */
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "../mirnlib/test_support.h"
#include "loadfile.h"

using testsupport::run_child;
using testsupport::TempDir;
using testsupport::write_file;

namespace {

using Pairs = std::vector<std::pair<std::string, std::string>>;

// Steps through positions from 0 until each_alist stops returning 0, so the result also shows the
// list order.
Pairs pairs(const PairList* list) {
    Pairs all;
    const char *key, *value;
    for (int i = 0; each_alist(list, i, &key, &value) == 0; ++i) all.emplace_back(key, value);
    return all;
}

}  // namespace

TEST(PairLists, KeysAreUniqueAndKeepTheirPlace) {
    PairList* list = create_alist();
    add_alist(list, "b", "1");
    add_alist(list, "a", "2");
    // The key is already at position 0, so only its value changes there; the list stays at two
    // pairs and position 2 is past the end.
    add_alist(list, "b", "3");
    EXPECT_EQ(pairs(list), (Pairs{{"b", "3"}, {"a", "2"}}));
    EXPECT_STREQ(find_alist(list, "a"), "2");
    EXPECT_EQ(find_alist(list, "A"), nullptr);
    // Both start non-null, so the null checks below prove that each_alist clears them when the
    // position is past the end.
    const char *key = "x", *value = "x";
    EXPECT_EQ(each_alist(list, 2, &key, &value), -1);
    EXPECT_EQ(key, nullptr);
    EXPECT_EQ(value, nullptr);
    free_alist(list);
}

TEST(PairLists, WildcardLookups) {
    PairList* list = create_alist();
    add_alist(list, "*.fits", "/fits/");
    add_alist(list, "cr*", "/cr/");
    add_alist(list, "lamp_??.tab", "/lamp/");
    EXPECT_STREQ(patmatch_alist(list, "crx.fits"), "/fits/");  // first match in list order
    EXPECT_STREQ(patmatch_alist(list, "crx.tab"), "/cr/");
    EXPECT_STREQ(patmatch_alist(list, "lamp_01.tab"), "/lamp/");
    EXPECT_EQ(patmatch_alist(list, "other.tab"), nullptr);

    // match_alist walks the keys that a pattern matches.
    add_alist(list, "crab", "/crab/");
    std::vector<std::string> found;
    // Carries the search from call to call: a match leaves it one past the pair found, and a
    // failed search leaves it at the number of pairs, 4 here, even when it started at 9.
    int position = 0;
    while (const char* v = match_alist(list, "cr*", &position)) found.emplace_back(v);
    EXPECT_EQ(found, (std::vector<std::string>{"/cr/", "/crab/"}));
    EXPECT_EQ(position, 4);
    position = 2;
    EXPECT_STREQ(match_alist(list, "*", &position), "/lamp/");
    EXPECT_EQ(position, 3);
    position = 9;
    EXPECT_EQ(match_alist(list, "*", &position), nullptr);
    EXPECT_EQ(position, 4);
    free_alist(list);
}

TEST(PairLists, ReadFromFile) {
    TempDir dir;
    struct Case {
        const char* content;
        Pairs want;
    } cases[] = {
        {"a x\na y\n", {{"a", "y"}}},
        {"# catalogue\n\n*.fits  /data/thru/\n  cr*\t'/quoted dir/'  ignored\nsolo\n",
         {{"*.fits", "/data/thru/"}, {"cr*", "/quoted dir/"}, {"solo", ""}}},
        {"long \\\n   continued\n", {{"long", "continued"}}},
        {"", {}},
        {"last no newline", {{"last", "no"}}},
    };
    // A line gives a key and a value; further words are dropped, quotes keep the blank inside a
    // value, and a key alone gets an empty value.
    for (const Case& c : cases) {
        write_file(dir / "cat.dat", c.content);
        PairList* list = read_alist((dir / "cat.dat").c_str());
        EXPECT_EQ(pairs(list), c.want) << c.content;
        free_alist(list);
    }
}

TEST(PairLists, UnreadableFileIsError1) {
    TempDir dir;
    std::string path = dir / "missing.dat";
    auto o = run_child([&] { read_alist(path.c_str()); });
    EXPECT_EQ(o.status, 1);
    EXPECT_EQ(o.err, "Cannot open file (" + path + ")\n");
}
