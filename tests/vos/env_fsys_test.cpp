/*
 * Checks how names resolve, from statements in an environment file or direct sets, with the
 * process environment as fallback, and how those values expand as `$` prefixes in file names. Such
 * prefixed names then drive the copy, rename, delete and temporary-file calls inside a scratch
 * directory. Set values are shared state that outlives a call, so the fixture resets them after
 * each of its tests. Expected failures leave an error pending, which the tests clear themselves.
 */
#include <gtest/gtest.h>

#include <cstdlib>

#include "test_files.h"
#include "vos.h"

namespace {

using testfiles::TempDir;

struct EnvFixture : ::testing::Test {
    TempDir dir;
    // gtest runs TearDown even when a failed assertion ends the body early. The reset drops only
    // values made with env_set or a scanned file; a test that calls setenv has to undo that
    // itself.
    void TearDown() override { vos::env_reset(); }
};

TEST_F(EnvFixture, SetStatementsOfAnEnvironmentFile) {
    // The malformed lines stand before `set after`, so finding `after` proves that a bad statement
    // is skipped without ending the scan. `reset` defines a value just as `set` does.
    dir.write("zz.def",
              "# a comment line\n"
              "set plain = /data/x/\n"
              "  set   quoted = \"a value # with hash\"   # trailing comment\n"
              "set single='it''s'\n"
              "set esc = \"say \\\"hi\\\"\"\n"
              "reset again = 2\n"
              "set empty = \"\"\n"
              "this line is not a statement\n"
              "set broken = \"no end\n"
              "set = nameless\n"
              "set after = ok\n"
              "\n");
    vos::env_scan_file(dir.file("zz.def"));
    struct {
        const char* name;
        bool found;
        const char* value;
    } cases[] = {
        {"plain", true, "/data/x/"}, {"quoted", true, "a value # with hash"},
        {"esc", true, "say \"hi\""}, {"again", true, "2"},
        {"empty", true, ""},         {"broken", false, ""},
        {"after", true, "ok"},       {"single", false, ""},  // 'it' followed by 's' is not a whole statement
    };
    for (const auto& c : cases) {
        std::string v;
        EXPECT_EQ(vos::env_find(c.name, v), c.found) << c.name;
        // `empty` is found with the value "", while `broken` is not found at all, so the found
        // flag has to be checked apart from the text.
        if (c.found) { EXPECT_EQ(v, c.value) << c.name; }
    }
    EXPECT_THROW(vos::env_scan_file(dir.file("absent.def")), vos::Error);
    vos::clear_error();
}

TEST_F(EnvFixture, RuntimeValuesComeBeforeTheProcessEnvironment) {
    ::setenv("MIRN_VOS_TEST_VAR", "from-process", 1);
    EXPECT_EQ(vos::env_get("MIRN_VOS_TEST_VAR"), "from-process");
    vos::env_set("MIRN_VOS_TEST_VAR", "from-set");
    EXPECT_EQ(vos::env_get("MIRN_VOS_TEST_VAR"), "from-set");
    // The set value only shadowed the process variable; dropping it brings the process value back.
    vos::env_reset();
    EXPECT_EQ(vos::env_get("MIRN_VOS_TEST_VAR"), "from-process");
    ::unsetenv("MIRN_VOS_TEST_VAR");
    std::string v;
    // env_get gives "" for a missing name, so only env_find can tell missing from empty.
    EXPECT_FALSE(vos::env_find("MIRN_VOS_TEST_VAR", v));
    EXPECT_EQ(vos::env_get("MIRN_VOS_TEST_VAR"), "");
}

TEST_F(EnvFixture, LogicalDirectoriesExpand) {
    vos::env_set("top", "/data/top/");
    // Expansion repeats on its own result: `sub$a.tab` goes through `top$sub` to /data/top/sub,
    // and a slash is put before a.tab because the value does not end in one.
    vos::env_set("sub", "top$sub");  // defined through another logical directory
    vos::env_set("noslash", "/plain");
    // Each of these two leads back to the other, so no real directory is ever reached. The check
    // at the end requires only that the call returns with a `$` still in the name.
    vos::env_set("loop1", "loop2$");
    vos::env_set("loop2", "loop1$");
    struct {
        const char* name;
        const char* expanded;
    } cases[] = {
        {"top$a.tab", "/data/top/a.tab"},
        {"sub$a.tab", "/data/top/sub/a.tab"},
        {"noslash$a.tab", "/plain/a.tab"},
        {"top$", "/data/top/"},
        {"plain/name.tab", "plain/name.tab"},
        {"unknownldir$a.tab", "unknownldir$a.tab"},
        {"dir/x$y", "dir/x$y"},  // a '$' after a '/' is not a logical directory
        {"$HOME", "$HOME"},
        {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(vos::expand_vfn(c.name), c.expanded) << c.name;
    // A loop of definitions ends instead of running forever.
    EXPECT_NE(vos::expand_vfn("loop1$x").find('$'), std::string::npos);
}

TEST_F(EnvFixture, TmpDefaultsToTmpdirOrSlashTmp) {
    const char* saved = std::getenv("TMPDIR");
    // The text is copied because setenv and unsetenv may change the storage getenv pointed to;
    // `saved` itself serves later only as a null test.
    std::string keep = saved ? saved : "";
    ::setenv("TMPDIR", dir.path.c_str(), 1);
    EXPECT_EQ(vos::expand_vfn("tmp$x"), dir.path + "/x");
    ::unsetenv("TMPDIR");
    EXPECT_EQ(vos::expand_vfn("tmp$x"), "/tmp/x");
    vos::env_set("tmp", dir.path + "/");
    EXPECT_EQ(vos::expand_vfn("tmp$x"), dir.path + "/x");
    // When TMPDIR was not set at the start, the unsetenv above has already restored that state.
    if (saved) ::setenv("TMPDIR", keep.c_str(), 1);
}

TEST_F(EnvFixture, FileOperations) {
    vos::env_set("work", dir.path);
    dir.write("a.txt", "alpha");
    EXPECT_TRUE(vos::file_exists("work$a.txt"));
    EXPECT_FALSE(vos::file_exists("work$b.txt"));
    EXPECT_FALSE(vos::file_exists(""));

    vos::copy_file("work$a.txt", "work$b.txt");
    EXPECT_EQ(dir.read("b.txt"), "alpha");
    // The old text is longer than "alpha" on purpose: a copy that did not truncate would leave
    // "alphaontents that are longer".
    dir.write("c.txt", "old contents that are longer");
    vos::copy_file("work$a.txt", "work$c.txt");  // replaces the target whole
    EXPECT_EQ(dir.read("c.txt"), "alpha");

    vos::rename_file("work$b.txt", "work$d.txt");
    EXPECT_FALSE(vos::file_exists("work$b.txt"));
    EXPECT_EQ(dir.read("d.txt"), "alpha");

    vos::delete_file("work$d.txt");
    EXPECT_FALSE(vos::file_exists("work$d.txt"));

    // The missing source is called `nothing` in each operation, so one check on the message covers
    // all three.
    for (auto op : std::initializer_list<std::function<void()>>{
             [] { vos::delete_file("work$nothing"); },
             [] { vos::rename_file("work$nothing", "work$x"); },
             [] { vos::copy_file("work$nothing", "work$x"); },
         }) {
        try {
            op();
            ADD_FAILURE() << "no error";
        } catch (const vos::Error& e) {
            EXPECT_EQ(e.code, 1);
            EXPECT_NE(std::string(e.what()).find("nothing"), std::string::npos) << e.what();
        }
    }
    vos::clear_error();
    // A failed copy leaves no partial file behind.
    EXPECT_FALSE(vos::file_exists("work$x"));
    // A default-constructed directory_iterator is the end iterator, so this says the directory is
    // not empty.
    EXPECT_EQ(std::filesystem::directory_iterator(dir.path) != std::filesystem::directory_iterator(), true);
    int files = 0;
    // Each true adds one. b.txt became d.txt, which was deleted, so neither counts.
    for (auto& e : std::filesystem::directory_iterator(dir.path)) files += e.is_regular_file();
    EXPECT_EQ(files, 2);  // a.txt and c.txt
}

TEST_F(EnvFixture, TemporaryFilesAreUniqueAndCreated) {
    vos::env_set("tmp", dir.path + "/");
    std::string a = vos::make_temp_file("tmp$", "tbl");
    std::string b = vos::make_temp_file("tmp$", "tbl");
    EXPECT_NE(a, b);
    for (const auto& p : {a, b}) {
        // Searching backwards from position 0 can match only at the start, which makes this a
        // prefix test.
        EXPECT_EQ(p.rfind(dir.path + "/tbl", 0), 0u) << p;
        EXPECT_TRUE(std::filesystem::is_regular_file(p));
        EXPECT_EQ(std::filesystem::file_size(p), 0u);
    }
    // Here the directory comes without a trailing slash, and the file must still land inside it
    // rather than beside it.
    std::string here = vos::make_temp_file(dir.path, "texttbl");
    EXPECT_EQ(vos::directory_of(here), dir.path + "/");
    EXPECT_THROW(vos::make_temp_file(dir.file("no/such/dir"), "x"), vos::Error);
    vos::clear_error();
}

// The cut falls just after the last `/` or `$`, which stays in the result, so directory plus file
// name gives the path back. A logical directory is not expanded.
TEST(DirectoryOf, Paths) {
    EXPECT_EQ(vos::directory_of("/a/b/c.tab"), "/a/b/");
    EXPECT_EQ(vos::directory_of("c.tab"), "");
    EXPECT_EQ(vos::directory_of("tmp$c.tab"), "tmp$");
    EXPECT_EQ(vos::directory_of("/c.tab"), "/");
}

}  // namespace
