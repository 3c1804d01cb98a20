/*
 * Checks the string helpers of mirnlib.h through tables of inputs and expected results, from
 * bounded copying to wildcard matching and file-name splitting. Helpers that edit text in place
 * get a writable copy of each literal first. For strsplit the split function does this, and it
 * turns the field pointers into strings before the buffer they point into is destroyed.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "mirnlib.h"

namespace {

std::vector<std::string> split(char separator, const std::string& text, int max) {
    std::vector<char> work(text.begin(), text.end());
    work.push_back('\0');
    // Slots start as null so that the check below shows strsplit filling each one, even when the
    // text has fewer fields than max.
    std::vector<char*> fields(static_cast<size_t>(max), nullptr);
    strsplit(separator, work.data(), fields.data(), max);
    std::vector<std::string> result;
    for (char* f : fields) {
        EXPECT_NE(f, nullptr);
        result.emplace_back(f);
    }
    return result;
}

}  // namespace

TEST(Strings, BoundedCopyAndAppend) {
    char buf[16];
    // The limit counts characters without the NUL, so a limit of 3 writes up to four bytes.
    EXPECT_STREQ(safecopy(buf, "abcdef", 3), "abc");
    EXPECT_STREQ(safecopy(buf, "ab", 3), "ab");
    EXPECT_STREQ(safecopy(buf, "abcdef", 0), "");

    struct Case {
        const char* dst;
        const char* src;
        // Bounds the whole result, not the appended part: "ab" + "xyz" with 4 has room for two
        // more characters and gives "abxy".
        int max;
        const char* want;
    } cases[] = {
        {"ab", "xyz", 4, "abxy"},       {"ab", "xyz", 10, "abxyz"}, {"abcd", "xyz", 4, "abcd"},  // already at the bound
        {"abcdef", "xyz", 4, "abcdef"},  // beyond the bound: left unchanged
        {"", "xyz", 2, "xy"},
    };
    for (const Case& c : cases) {
        safecopy(buf, c.dst, 15);
        EXPECT_STREQ(safecat(buf, c.src, c.max), c.want) << c.dst << "+" << c.src;
    }
}

TEST(Strings, CaseFoldingTouchesAsciiLettersOnly) {
    // The bytes c3 a9 are one accented letter in UTF-8 and must pass through both calls unchanged.
    char text[] = "Ab-Z\xc3\xa9z9";
    EXPECT_STREQ(strlcase(text), "ab-z\xc3\xa9z9");
    EXPECT_STREQ(strucase(text), "AB-Z\xc3\xa9Z9");
    // The clone is heap memory owned by the caller, hence the free below.
    char* clone = strclone("Hello");
    EXPECT_STREQ(clone, "Hello");
    free(clone);
}

TEST(Strings, CleanSqueezesBlankLikeBytes) {
    struct Case {
        const char* in;
        const char* want;
    } cases[] = {
        {"\tfirst  second\n", "first second"},
        {"  a \t\r b  ", "a b"},
        {"", ""},
        {" \t\n", ""},
        {"x\x01y", "x y"},  // control bytes are blanks
        {"x\xe9y", "x y"},  // and so are bytes above 127
        {"one", "one"},
    };
    for (const Case& c : cases) {
        std::string work = c.in;
        EXPECT_STREQ(strclean(work.data()), c.want) << c.in;
    }
    EXPECT_EQ(first_char("  \tx"), 3);
    // With nothing but blanks the result is the index of the closing NUL, here 3.
    EXPECT_EQ(first_char("   "), 3);
    EXPECT_EQ(first_char("x"), 0);
}

TEST(Strings, ContinuationLines) {
    struct Case {
        const char* in;
        int want;
        // The buffer after the call. On a match it is cut at the backslash, which also drops
        // blanks after it but keeps those before it; without a match it stays as it was.
        const char* after;
    } cases[] = {
        {"abc \\", 1, "abc "}, {"abc\\  \t\n", 1, "abc"}, {"abc", 0, "abc"}, {"a\\b", 0, "a\\b"}, {"\\", 1, ""},
        {"", 0, ""},
    };
    for (const Case& c : cases) {
        std::string work = c.in;
        EXPECT_EQ(is_continued(work.data()), c.want) << c.in;
        EXPECT_STREQ(work.c_str(), c.after) << c.in;
    }
}

// A blank separator also accepts tabs, and runs of separators count as one, so "a,,b" has two
// fields. Quotes protect separators and are removed; an unclosed quote runs to the end of the
// text. Missing fields come back empty and surplus ones are dropped.
TEST(Strings, SplitFields) {
    using V = std::vector<std::string>;
    struct Case {
        char sep;
        const char* text;
        int max;
        V want;
    } cases[] = {
        {',', "a,,b", 4, {"a", "b", "", ""}},
        {' ', "key value extra", 2, {"key", "value"}},
        {' ', "key\tvalue", 3, {"key", "value", ""}},
        {' ', "a \"b c\" d", 3, {"a", "b c", "d"}},
        {' ', "'x y'z w", 3, {"x y", "z", "w"}},
        {',', "\"a,b\",c", 2, {"a,b", "c"}},
        {',', ",,,", 2, {"", ""}},
        {',', "", 3, {"", "", ""}},
        {'-', "Jan-1-2000-12:30", 5, {"Jan", "1", "2000", "12:30", ""}},
        {' ', "'open quote", 2, {"open quote", ""}},
        {',', "a,b,c", 2, {"a", "b"}},
    };
    for (const Case& c : cases) EXPECT_EQ(split(c.sep, c.text, c.max), c.want) << c.text;
}

TEST(Strings, SplitStopsAfterMaxFieldsLeavingTheRestUntouched) {
    char text[] = "a b c\td";
    char* fields[2];
    strsplit(' ', text, fields, 2);
    EXPECT_STREQ(fields[0], "a");
    EXPECT_STREQ(fields[1], "b");
    // Offset 4 is where "c" starts, after two one-letter fields and their separators.
    EXPECT_EQ(std::string(text + 4, 3), "c\td");  // beyond the scan: not converted
}

TEST(Strings, WordLists) {
    const char* months = "january|february|march|april|may|june|july|august|september|october|november|december";
    struct Case {
        const char* word;
        // Position of the word counted from 1, or 0 when nothing or more than one word fits: "ju"
        // could be june or july, while "d" can only be december, 12. Case is ignored.
        int abbrev;
        // Same numbering, but the full word is required, so "jun" gives 0.
        int exact;
    } cases[] = {
        {"ju", 0, 0},      {"ma", 0, 0},       {"jun", 6, 0}, {"dec", 12, 0}, {"May", 5, 5},
        {"JANUARY", 1, 1}, {"januaryx", 0, 0}, {"", 0, 0},    {"x", 0, 0},    {"d", 12, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(strabbrev(c.word, months), c.abbrev) << c.word;
        EXPECT_EQ(strmatch(c.word, months), c.exact) << c.word;
    }
    EXPECT_EQ(strmatch("PM", "am|pm"), 2);
    EXPECT_EQ(strmatch("p", "am|pm"), 0);
    EXPECT_EQ(strmatch("am", "am|pm"), 1);
}

TEST(Strings, WildcardMatch) {
    struct Case {
        const char* pattern;
        const char* text;
        int want;
    } cases[] = {
        {"*.fits", ".fits", 1},
        {"*.fits", "a.fits", 1},
        {"*.fits", "a.FITS", 0},
        {"a?c", "abc", 1},
        {"a?c", "ac", 0},
        {"*", "", 1},
        {"", "", 1},
        {"", "a", 0},
        {"cr*", "crx.fits", 1},
        {"*a*b*c", "xxaxxbxxc", 1},
        {"*a*b*c", "xxaxxcxxb", 0},
        {"a*", "a", 1},
        {"?", "", 0},
        {"*x", "abx", 1},
        {"**y", "y", 1},
        {"a*b*a", "abba", 1},
        {"a*b", "aab", 1},
        {"abc", "abcd", 0},
    };
    // The pattern must cover the whole text and case counts. A star may match nothing or many
    // characters: in "a*b" against "aab" it takes the second a.
    for (const Case& c : cases) EXPECT_EQ(patmatch(c.pattern, c.text), c.want) << c.pattern << " ~ " << c.text;
}

TEST(Strings, BreakFileName) {
    struct Case {
        const char* name;
        const char* dir;
        const char* root;
        const char* ext;
    } cases[] = {
        {"dir/x.fits", "dir/", "x", ".fits"},
        {"x.tar.gz", "", "x.tar", ".gz"},
        {"x.fits;2", "", "x", ".fits"},
        {"noext", "", "noext", ""},
        {"/x.fits", "", "/x", ".fits"},  // a separator at the start is not seen
        {"/a/b/c.d", "/a/b/", "c", ".d"},
        {"crthru$lamp.fits", "crthru$", "lamp", ".fits"},
        {"a.b/c", "a.b/", "c", ""},  // a dot before the directory's end
        {"x.;2", "", "x.;2", ""},  // a dot directly before the version
        {"x.", "", "x", "."},
        {"d/*.fits", "d/", "*", ".fits"},
        {"", "", "", ""},
    };
    // The directory keeps its closing separator and the extension its dot, while a version such as
    // ";2" is dropped after an extension.
    for (const Case& c : cases) {
        char dir[128], root[128], ext[128];
        breakfname(c.name, dir, root, ext, 127);
        EXPECT_STREQ(dir, c.dir) << c.name;
        EXPECT_STREQ(root, c.root) << c.name;
        EXPECT_STREQ(ext, c.ext) << c.name;
    }
    // Null skips an output part, and the limit of 3 leaves the fourth byte for the NUL.
    char root[4];
    breakfname("dir/abcdefg.fits", nullptr, root, nullptr, 3);
    EXPECT_STREQ(root, "abc");
}
