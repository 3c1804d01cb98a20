/*
 * Checks how file names are resolved: the data root taken from MIRN_ROOT, the joining of a
 * directory to it, logical names such as "name$file" looked up in a dictionary, and the test for
 * FITS names. The dictionary tests write their entries into a temporary DataRoot, and translate()
 * then runs xlate_fname in a child process with MIRN_ROOT set to that directory. The child matters
 * twice: a translation error ends the process, and each test needs its own dictionary. Printed
 * lines, exit status and error text come back for comparison.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "data_root.h"
#include "mirnlib.h"
#include "test_support.h"

using testsupport::run_child;
using testsupport::TempDir;
using testsupport::write_file;

namespace {

// A data root holding a logical-name dictionary.
struct DataRoot {
    TempDir dir;
    explicit DataRoot(const std::string& dictionary) {
        std::filesystem::create_directories(std::filesystem::path(dir.path) / "tools" / "data");
        write_file(dir.slash() + "tools/data/directory.dat", dictionary);
    }
    std::string root() const { return dir.slash(); }
};

// Translates each name in one child process (the dictionary is read once per process) and
// returns what it printed: one translation per line.
testsupport::Outcome translate(const DataRoot& data, const std::vector<std::string>& names, int max = 127) {
    return run_child(
        [&] {
            for (const std::string& name : names) {
                // The extra byte leaves room for the terminator after max characters. The '#'
                // filling makes a result that was not terminated show up in the output, while the
                // string's own terminator still stops printf.
                std::string result(static_cast<size_t>(max) + 1, '#');
                xlate_fname(name.c_str(), result.data(), max);
                std::printf("%s\n", result.c_str());
            }
        },
        {{"MIRN_ROOT", data.root()}});
}

}  // namespace

TEST(FileNames, DataRootFollowsTheEnvironment) {
    // A null env removes the variable in the child, so the built-in root is seen even if the tests
    // themselves run with MIRN_ROOT set.
    auto root = [](const char* env) {
        auto o = run_child([&] {
            if (env == nullptr) unsetenv("MIRN_ROOT");
            else setenv("MIRN_ROOT", env, 1);
            std::printf("%s", mirn_data_root().c_str());
        });
        return o.out;
    };
    std::string build_default = MIRN_DATA_ROOT;
    // The root is expected to end in '/', so the built-in value gets one here if it has none.
    if (build_default.back() != '/') build_default += '/';
    EXPECT_EQ(root(nullptr), build_default);
    EXPECT_EQ(root(""), build_default);
    EXPECT_EQ(root("/srv/mirn/"), "/srv/mirn/");
    EXPECT_EQ(root("/srv/mirn"), "/srv/mirn/");

    // The library looks for its dictionary under the same root.
    auto o = run_child([] {
        unsetenv("MIRN_ROOT");
        char result[128];
        xlate_fname("x.fits", result, 127);
    });
    // The outcome can be foretold only if no dictionary is installed under the built-in root;
    // otherwise nothing is checked here.
    if (!std::filesystem::exists(build_default + "tools/data/directory.dat")) {
        EXPECT_EQ(o.status, 1);
        EXPECT_EQ(o.err, "Cannot open file (" + build_default + "tools/data/directory.dat)\n");
    }
}

TEST(FileNames, JoinRootAndRelativeDirectory) {
    // The number in used is the expected return value: the parts of relative that were worked
    // through. A ".." counts and removes a directory, an empty part does not count, and no more
    // than eight are taken, so "1/2/.../9" stops after 8. The result holds at most max characters:
    // "/root/" plus "abcdef" with max 9 gives "/root/abc".
    struct Case {
        const char* root;
        const char* relative;
        int max;
        const char* want;
        int used;
    } cases[] = {
        {"/data/mirn1/", "sub/", 127, "/data/mirn1/sub/", 1},
        {"/data/mirn1", "sub/deeper", 127, "/data/mirn1/sub/deeper/", 2},
        {"/data/mirn1/", "", 127, "/data/mirn1/", 0},
        {"/data/mirn1/", "sub/../x/", 127, "/data/mirn1/x/", 3},
        {"/data/mirn1/", "../../../..", 127, "/", 4},
        {"rel", "..", 127, "rel/", 1},  // no '/' left to cut at
        {"/a/", "b//c", 127, "/a/b/c/", 2},
        {"/a", "1/2/3/4/5/6/7/8/9", 127, "/a/1/2/3/4/5/6/7/8/", 8},
        {"/data/mirn1/", "sub/", 10, "/data/mirn", 1},
        {"/root/", "abcdef", 9, "/root/abc", 1},
    };
    for (const Case& c : cases) {
        char result[128];
        EXPECT_EQ(addsubdir(c.root, c.relative, result, c.max), c.used) << c.relative;
        EXPECT_STREQ(result, c.want) << c.root << " + " << c.relative;
    }
}

TEST(FileNames, LogicalNamesAndRelativeNamesTranslate) {
    // A name defined twice takes its last entry. "nested" needs two steps: nested$lamp.fits
    // becomes crthru$deeper/lamp.fits, then /data/x/deeper/lamp.fits. A result without a leading
    // '/' is placed under the root, and there a ";3" suffix is dropped, while an absolute name
    // keeps it.
    DataRoot data(
        "# logical names\n"
        "crthru /data/x/\n"
        "nested crthru$deeper/\n"
        "rel sub/\n"
        "twice /old/\n"
        "twice /new/\n"
        "quoted \"/with blank/\"\n");
    auto o = translate(data, {"crthru$lamp_001.fits", "nested$lamp.fits", "rel$x.fits", "twice$t.fits", "quoted$q.fits",
                              "sub/x.fits", "sub/../x.fits", "x.fits;3", "/abs/x.fits", "/abs/x.fits;3", "plain"});
    EXPECT_EQ(o.status, 0) << o.err;
    std::string root = data.root();
    EXPECT_EQ(o.out,
              "/data/x/lamp_001.fits\n"
              "/data/x/deeper/lamp.fits\n" +
                  root +
                  "sub/x.fits\n"
                  "/new/t.fits\n"
                  "/with blank/q.fits\n" +
                  root + "sub/x.fits\n" + root + "x.fits\n" + root + "x.fits\n" + "/abs/x.fits\n/abs/x.fits;3\n" +
                  root + "plain\n");
}

TEST(FileNames, TranslationIsCutAtTheBounds) {
    // The full translation has 208 characters, so with max 127 only the '/' and 126 of the letters
    // remain.
    DataRoot data("long /" + std::string(200, 'd') + "/\n");
    auto o = translate(data, {"long$x.fits"});
    EXPECT_EQ(o.out, "/" + std::string(126, 'd') + "\n");
    auto small = translate(data, {"/abs/name.fits"}, 8);
    EXPECT_EQ(small.out, "/abs/nam\n");
}

TEST(FileNames, TranslationErrors) {
    // "a" leads back to itself. From "b" the chain runs through c, d, e, f, g and h, which makes
    // seven translations; "i" adds an eighth and "j" a ninth, which is one too many.
    DataRoot data(
        "a a$\n"
        "b c$\n"
        "c d$\n"
        "d e$\n"
        "e f$\n"
        "f g$\n"
        "g h$\n"
        "h /end/\n"
        "i b$\n"
        "j i$\n");
    struct Case {
        const char* name;
        int status;
        const char* out;
        const char* err;
    } cases[] = {
        {"missing$x.fits", 1, "", "No translation for logical name (missing)\n"},
        {"$x.fits", 1, "", "No translation for logical name ()\n"},
        {"a$x.fits", 1, "", "Recursive logical name translation (a$x.fits)\n"},
        {"b$x.fits", 0, "/end/x.fits\n", ""},
        {"i$x.fits", 0, "/end/x.fits\n", ""},  // eight translations are allowed
        {"j$x.fits", 1, "", "Recursive logical name translation (j$x.fits)\n"},
        {"h$g$x", 1, "", "No translation for logical name (/end/g)\n"},
    };
    for (const Case& c : cases) {
        // Each case needs a child of its own, because an error would keep the cases after it from
        // running.
        auto o = translate(data, {c.name});
        EXPECT_EQ(o.status, c.status) << c.name;
        EXPECT_EQ(o.out, c.out) << c.name;
        EXPECT_EQ(o.err, c.err) << c.name;
    }
}

TEST(FileNames, MissingDictionaryIsError1) {
    TempDir empty;
    auto o = run_child(
        [] {
            char result[128];
            // The name holds no '$', yet the dictionary is still opened and its absence is fatal.
            xlate_fname("x.fits", result, 127);
        },
        {{"MIRN_ROOT", empty.slash()}});
    EXPECT_EQ(o.status, 1);
    EXPECT_EQ(o.err, "Cannot open file (" + empty.slash() + "tools/data/directory.dat)\n");
}

TEST(FileNames, FitsNames) {
    // A ";2" suffix is ignored, but a name without a stem, such as ".fits", and text after the
    // extension, such as "[0]", are refused. Case matters, and three-letter extensions ending in
    // 'f', such as "c1f", are accepted.
    struct Case {
        const char* name;
        int want;
    } cases[] = {
        {"t.fits", 1},  {"t.fit", 1},    {"t.c1f", 1},  {"dir/t.fits", 1}, {"t.fits;2", 1},
        {"t.abf", 1},   {"t.FITS", 0},   {"t.tab", 0},  {"t", 0},          {"t.ff", 0},
        {"t.fitsf", 0}, {"t.fits/x", 0}, {"STDOUT", 0}, {".fits", 0},      {"t.fits[0]", 0},
    };
    for (const Case& c : cases) EXPECT_EQ(is_fitsname(c.name), c.want) << c.name;
}
