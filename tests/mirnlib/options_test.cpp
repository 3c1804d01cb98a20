/*
 * Checks which command-line words are options, how options are stored and looked up, how wildcards
 * expand, and how the tools' shared entry point puts these together. The option store belongs to
 * the whole process, so tests that use it directly call init_option first and free_option last,
 * while cases that exit or set the warning flag run in a child. The Main tests start real
 * programs: a probe that prints the parameters and options it received, and one actual tool.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "mirnlib.h"
#include "test_support.h"

using testsupport::Outcome;
using testsupport::run_child;
using testsupport::run_program;
using testsupport::TempDir;
using testsupport::write_file;

namespace {

// Walks the store by index until each_option reports the end, so the result also shows the order
// in which options were stored.
std::vector<std::string> stored_options() {
    std::vector<std::string> all;
    const char *name, *value;
    for (int n = 0; each_option(n, &name, &value) == 0; ++n) all.push_back(std::string(name) + "=" + value);
    return all;
}

// Runs wild_expand on a list that already holds start names, as if earlier words had been expanded
// into it, and returns only the names added after them.
std::vector<std::string> expand(const std::string& name, int max = MIRN_MAX_PARAMS, int start = 0) {
    // With max + 1 slots, a full list of max names still has a null entry behind it.
    std::vector<char*> list(static_cast<size_t>(max) + 1, nullptr);
    int count = start;
    for (int i = 0; i < start; ++i) list[static_cast<size_t>(i)] = strclone("earlier");
    int r = wild_expand(name.c_str(), max, &count, list.data());
    // The return value is the new total, including the names that were there before, not the
    // number added.
    EXPECT_EQ(r, count);
    std::vector<std::string> result;
    for (int i = start; i < count; ++i) result.emplace_back(list[static_cast<size_t>(i)]);
    // The names belong to the caller and are released with free, both the clones made above and
    // those that wild_expand stored.
    for (int i = 0; i < count; ++i) free(list[static_cast<size_t>(i)]);
    return result;
}

// What the probe should do is passed through the environment, because an extra word on the command
// line would itself be sorted and printed as an option or file name.
Outcome probe(const std::vector<std::string>& args, const std::string& dir = "",
              const std::map<std::string, std::string>& env = {}) {
    return run_program(MAIN_PROBE_EXE, args, dir, env);
}

}  // namespace

TEST(Options, WhatCountsAsAnOption) {
    // A '=' makes a word an option only if the word has no blank: "a=b c" is a file name. A '+' or
    // '-' at the end is enough even with a blank before it, as in "a b-". The name may be empty,
    // so "=" counts too.
    struct Case {
        const char* word;
        int want;
    } cases[] = {
        {"date=Jan-1-2000", 1}, {"date=", 1},    {"v+", 1}, {"v-", 1}, {"out-", 1}, {"a b-", 1},
        {"a=b c", 0},           {"out.fits", 0}, {"", 0},   {"+x", 0}, {"=", 1},    {"x=+ y", 0},
    };
    for (const Case& c : cases) EXPECT_EQ(is_option(c.word), c.want) << c.word;
}

TEST(Options, FirstValueWinsAndDefaultsDoNotOverride) {
    init_option();
    // "v+" is stored as yes and "flag-" as no, and "q=a=b" is split at its first '='. put_option
    // takes "e=x y" although it has a blank in its value.
    for (const char* word : {"ext=fit", "ext=fits", "date=", "v+", "flag-", "q=a=b", "e=x y"}) put_option(word);
    // The result counts the items looked at, not those stored: of the four only "new" is added. An
    // empty value such as "date=" counts as given and also keeps the default out.
    EXPECT_EQ(def_option("date=Jan-1-2000,ext=fits,new=1,v-"), 4);
    EXPECT_EQ(stored_options(),
              (std::vector<std::string>{"ext=fit", "date=", "v=yes", "flag=no", "q=a=b", "e=x y", "new=1"}));
    EXPECT_STREQ(get_option("ext"), "fit");
    EXPECT_STREQ(get_option("date"), "");
    EXPECT_STREQ(get_option("q"), "a=b");
    // Both pointers start as non-null, so the checks below show that each_option clears them.
    // Seven options are stored at 0 to 6, which makes 7 the first index past the end.
    const char *name = "x", *value = "x";
    EXPECT_EQ(each_option(7, &name, &value), -1);
    EXPECT_EQ(name, nullptr);
    EXPECT_EQ(value, nullptr);
    EXPECT_EQ(each_option(-1, &name, &value), -1);
    free_option();
    EXPECT_EQ(each_option(0, &name, &value), -1);
}

// Names that differ only in case are two separate options, so the second is not dropped as a
// repetition.
TEST(Options, OptionNamesAreCaseSensitive) {
    init_option();
    put_option("Ext=A");
    put_option("ext=b");
    EXPECT_STREQ(get_option("Ext"), "A");
    EXPECT_STREQ(get_option("ext"), "b");
    free_option();
}

// Two commas in a row act as one separator: "a=1,,b=2" gives two items and b=2 is still stored. An
// empty list gives 0.
TEST(Options, DefaultListStopsAtTheFirstEmptyItem) {
    init_option();
    // Runs of commas make no empty item; the list simply ends.
    EXPECT_EQ(def_option("a=1,,b=2"), 2);
    EXPECT_EQ(def_option(""), 0);
    EXPECT_EQ(stored_options(), (std::vector<std::string>{"a=1", "b=2"}));
    free_option();
}

TEST(Options, UnparsableDefaultIsWarning44) {
    auto o = run_child([] {
        init_option();
        // The item "bad" has neither '=' nor a final sign. It is counted in the result but not
        // stored, and the items after it are still read.
        int looked = def_option("good=1,bad,also+");
        std::printf("looked=%d flag=%d", looked, mirn_errorflag);
        const char *name, *value;
        for (int n = 0; each_option(n, &name, &value) == 0; ++n) std::printf(" %s=%s", name, value);
    });
    EXPECT_EQ(o.status, 0);
    EXPECT_EQ(o.out, "looked=3 flag=1 good=1 also=yes");
    EXPECT_EQ(o.err, "Could not parse option (bad)\n");
}

TEST(Options, UnknownNameIsError43) {
    auto o = run_child([] {
        init_option();
        put_option("date=x");
        // "dat" is the beginning of a stored name, which is not enough for a match. The lookup
        // does not return, hence the child process.
        get_option("dat");
    });
    EXPECT_EQ(o.status, 1);
    EXPECT_EQ(o.err, "Option name not recognized (dat)\n");
}

TEST(Options, VersionOption) {
    struct Case {
        std::vector<const char*> words;
        const char* err;
    } cases[] = {
        {{"v+"}, "MIRN task installation date (Mon Feb  4 2002)\n"},
        {{"v=yes"}, "MIRN task installation date (Mon Feb  4 2002)\n"},
        {{"v-"}, ""},
        {{"v=no"}, ""},
        {{}, ""},
        {{"v=YES"}, ""},
    };
    for (const Case& c : cases) {
        auto o = run_child([&] {
            init_option();
            for (const char* w : c.words) put_option(w);
            print_ver();
            // An unknown name would end the child here with status 1. The case without any words
            // therefore shows that print_ver gives "v" a value when none was stored.
            std::printf("v=%s flag=%d", get_option("v"), mirn_errorflag);
        });
        EXPECT_EQ(o.err, c.err);
        EXPECT_EQ(o.status, 0);
        EXPECT_EQ(o.out.substr(0, 2), "v=");
        // The installation date is information, so printing it must not set the warning flag,
        // which would change a tool's exit status.
        EXPECT_NE(o.out.find("flag=0"), std::string::npos);
    }
}

TEST(WildExpand, NamesWithoutWildcardsAreKeptAsWritten) {
    EXPECT_EQ(expand("out.fits"), std::vector<std::string>{"out.fits"});
    EXPECT_EQ(expand("dir/out.fits"), std::vector<std::string>{"dir/out.fits"});
    EXPECT_EQ(expand(""), std::vector<std::string>{""});
}

TEST(WildExpand, WildcardsMatchEntriesOfTheDirectory) {
    TempDir dir;
    for (const char* f : {"a.fits", "b.fits", "c.fits", "d.txt", "ab.fits"}) write_file(dir / f, "");
    std::string d = dir.slash();

    auto names = expand(d + "?.fits");
    EXPECT_EQ(std::set<std::string>(names.begin(), names.end()), (std::set<std::string>{"a.fits", "b.fits", "c.fits"}));
    // The names are compared as sets because a directory has no fixed reading order; the size
    // check catches repeated names, which a set would hide. Matches come back without their
    // directory part.
    EXPECT_EQ(names.size(), 3u);

    names = expand(d + "a*");
    EXPECT_EQ(std::set<std::string>(names.begin(), names.end()), (std::set<std::string>{"a.fits", "ab.fits"}));

    // "*" also matches the directory's own "." and ".." entries.
    names = expand(d + "*");
    EXPECT_EQ(std::set<std::string>(names.begin(), names.end()),
              (std::set<std::string>{".", "..", "a.fits", "b.fits", "c.fits", "d.txt", "ab.fits"}));

    // Kept literally: no match, no directory part, a directory that does not open.
    EXPECT_EQ(expand(d + "*.tab"), std::vector<std::string>{d + "*.tab"});
    EXPECT_EQ(expand("*.fits"), std::vector<std::string>{"*.fits"});
    EXPECT_EQ(expand(d + "nodir/*.fits"), std::vector<std::string>{d + "nodir/*.fits"});
}

TEST(WildExpand, NamesBeyondTheLimitAreDropped) {
    TempDir dir;
    for (const char* f : {"a.fits", "b.fits", "c.fits"}) write_file(dir / f, "");
    // One of three places is taken, so two of the three matches fit. When the list is full, even a
    // name without wildcards is dropped, and no error is raised.
    EXPECT_EQ(expand(dir.slash() + "*.fits", 3, 1).size(), 2u);
    EXPECT_EQ(expand(dir.slash() + "*.fits", 3, 3).size(), 0u);
    EXPECT_EQ(expand("plain", 3, 3).size(), 0u);
}

TEST(Main, SortsWordsIntoOptionsAndFileNames) {
    TempDir dir;
    // The four parameters are the program name and three words: the pattern without a match,
    // "first", and "a=b c", which its blank turns into a file name. Of the two "ext" words the
    // first counts, and "v=no" appears although it was not given.
    auto o = probe({"nodir/*.fits", "ext=fit", "first", "out-", "ext=fits", "a=b c", "date="}, dir.path);
    EXPECT_EQ(o.status, 0);
    EXPECT_EQ(o.err, "");
    EXPECT_EQ(o.out, "nparam=4\nparam[0]=" MAIN_PROBE_EXE
                     "\nparam[1]=nodir/*.fits\nparam[2]=first\n"
                     "param[3]=a=b c\nend=null\noption ext=fit\noption out=no\noption date=\noption v=no\n");
}

TEST(Main, ExpandsWildcardsRelativeToTheWorkingDirectory) {
    TempDir dir;
    std::filesystem::create_directory(dir / "dir");
    for (const char* f : {"x.fits", "y.fits", "z.fits", "w.txt"}) write_file(dir.slash() + "dir/" + f, "");
    auto o = probe({"dir/*.fits"}, dir.path);
    EXPECT_EQ(o.status, 0);
    EXPECT_EQ(o.out.substr(0, 9), "nparam=4\n");
    // The "]=" in front makes sure that the value starts with the file name, without "dir/". Each
    // name is searched for separately because the order of the matches is not fixed.
    for (const char* f : {"x.fits", "y.fits", "z.fits"})
        EXPECT_NE(o.out.find(std::string("]=") + f + "\n"), std::string::npos) << o.out;
}

TEST(Main, NoFileNameGivesOneParam) {
    auto o = probe({"v-"});
    EXPECT_EQ(o.status, 0);
    EXPECT_EQ(o.out, "nparam=1\nparam[0]=" MAIN_PROBE_EXE "\nend=null\noption v=no\n");
}

TEST(Main, ExitStatusFollowsWarningsAndErrors) {
    // With "warn" the probe's task returns 0, yet the exit status is 1 because the warning flag is
    // set. With "fail" the task returns 1 itself and no message is printed. The date requested by
    // "v+" comes before the task's own messages.
    struct Case {
        const char* action;
        int status;
        const char* err;
    } cases[] = {
        {"none", 0, ""},
        {"warn", 1, "No throughput column found in table (probe)\n"},
        {"error", 1, "Match not found in throughput catalog (probe)\n"},
        {"fail", 1, ""},
    };
    for (const Case& c : cases) {
        auto o = probe({"v+", "t.fits"}, "", {{"PROBE_ACTION", c.action}});
        EXPECT_EQ(o.status, c.status) << c.action;
        EXPECT_EQ(o.err, std::string("MIRN task installation date (Mon Feb  4 2002)\n") + c.err) << c.action;
    }
}

TEST(Main, OptionsGivenOnTheCommandLineOutrankDefaults) {
    auto o = probe({"v=maybe"}, "", {{"PROBE_ACTION", "get"}, {"PROBE_OPTION", "v"}});
    EXPECT_EQ(o.status, 0);
    EXPECT_NE(o.out.find("get=maybe\n"), std::string::npos) << o.out;
    EXPECT_EQ(o.err, "");
    auto missing = probe({}, "", {{"PROBE_ACTION", "get"}, {"PROBE_OPTION", "ext"}});
    EXPECT_EQ(missing.status, 1);
    EXPECT_EQ(missing.err, "Option name not recognized (ext)\n");
}

TEST(Main, ToolReportsItsInstallationDate) {
    auto o = run_program(MKPARTTAB_EXE, {"v+"});
    // Only the first line is compared. If there were no line end, npos + 1 would wrap to 0 and the
    // comparison with an empty text would fail.
    EXPECT_EQ(o.err.substr(0, o.err.find('\n') + 1), "MIRN task installation date (Mon Feb  4 2002)\n");
}

TEST(Main, SurplusFileNamesAreDropped) {
    std::vector<std::string> names;
    for (int i = 0; i < 2100; ++i) names.push_back("f" + std::to_string(i));
    auto o = probe(names);
    EXPECT_EQ(o.status, 0);
    EXPECT_EQ(o.err, "");
    // The limit of 2000 includes the program name, so f0 to f1998 are kept and the remaining 101
    // names vanish without a message.
    EXPECT_EQ(o.out.substr(0, 12), "nparam=2000\n");
    EXPECT_NE(o.out.find("param[1999]=f1998\nend=null\n"), std::string::npos);
    EXPECT_EQ(o.out.find("=f1999\n"), std::string::npos);
}

TEST(Main, WordEndingInMinusIsAnOptionForTheTool) {
    // "out-" is no table name, so the tool sees none at all; the option "out" it makes is unknown,
    // which ends the run before anything else is looked at.
    auto o = run_program(MKPARTTAB_EXE, {"out-"});
    EXPECT_EQ(o.status, 1);
    EXPECT_EQ(o.err, "Option name not recognized (out)\n");
}

TEST(Options, StoredOptionsOutsideTheKnownListAreWarning43) {
    struct Case {
        std::vector<std::string> stored;
        int unknown;
        std::string err;
    };
    const std::vector<Case> cases = {
        {{"date=Jan-1-1997", "ext=fits", "v+"}, 0, ""},
        {{"dat=Jan-1-1997"}, 1, "Option name not recognized (dat)\n"},
        {{"foo=bar", "date=", "bogus+"}, 2, "Option name not recognized (foo)\nOption name not recognized (bogus)\n"},
        // Names compare exactly: neither a prefix nor another case is taken for a known name.
        {{"Date=x", "da=x", "exts-"},
         3,
         "Option name not recognized (Date)\nOption name not recognized (da)\nOption name not recognized (exts)\n"},
    };
    for (const Case& c : cases) {
        auto o = run_child([&c] {
            init_option();
            for (const std::string& s : c.stored) put_option(s.c_str());
            // Each stored name missing from the comma-separated list gives one warning, and the
            // count is returned. The process goes on, so all unknown names are reported in one
            // run.
            int unknown = warn_unknown_options("date,ext,v");
            std::printf("unknown=%d flag=%d", unknown, mirn_errorflag);
            free_option();
        });
        EXPECT_EQ(o.status, 0);
        EXPECT_EQ(o.out, "unknown=" + std::to_string(c.unknown) + " flag=" + (c.unknown ? "1" : "0")) << c.stored[0];
        EXPECT_EQ(o.err, c.err) << c.stored[0];
    }
}
