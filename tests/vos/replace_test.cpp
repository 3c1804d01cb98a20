// Replacing a file whole: which file a name designates (links followed), the new file made beside
// it, and the replacement keeping permissions, syncing in the right order and failing cleanly.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "sync_log.h"
#include "test_files.h"
#include "vos.h"

namespace fs = std::filesystem;

namespace {

using testfiles::TempDir;

// The mask drops the file type bits and keeps the permissions with the set-id and sticky bits. A
// file that cannot be examined gives 0, because st starts out zeroed.
unsigned mode_of(const std::string& path) {
    struct stat st {};
    ::stat(path.c_str(), &st);
    return st.st_mode & 07777;
}

// Names that begin with a dot are listed too, so a work file left behind shows up. They are sorted
// because a directory is read in no particular order.
std::vector<std::string> files_in(const std::string& dir) {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

}  // namespace

TEST(ReplaceFile, TargetFollowsLinksToTheFileTheyName) {
    TempDir dir;
    // The temporary directory may itself be reached through a link, so the expected targets are
    // built from its real path.
    const std::string real = fs::canonical(dir.path).string();
    fs::create_directory(dir.file("sub"));
    dir.write("sub/t.dat", "x");
    fs::create_symlink(real + "/sub/t.dat", dir.file("abs"));
    // A relative link is resolved from the directory that holds it, not from the current directory
    // of the test.
    fs::create_symlink("sub/t.dat", dir.file("rel"));
    fs::create_symlink("rel", dir.file("chain"));
    fs::create_symlink("sub/none.dat", dir.file("dangling"));
    fs::create_symlink("../sub", dir.file("sub/loop"));  // a linked directory on the way
    // The value ends in a slash, so "rdir$rel" comes to the same link as dir.file("rel") and must
    // give the same target.
    vos::env_set("rdir", dir.path + "/");
    struct {
        std::string name, target;
    } cases[] = {
        {dir.file("sub/t.dat"), real + "/sub/t.dat"},
        {dir.file("abs"), real + "/sub/t.dat"},
        {dir.file("rel"), real + "/sub/t.dat"},
        {dir.file("chain"), real + "/sub/t.dat"},
        {dir.file("dangling"), real + "/sub/none.dat"},  // a write through it creates this file
        {dir.file("new.dat"), real + "/new.dat"},
        {dir.file("sub/loop/t.dat"), real + "/sub/t.dat"},
        {"rdir$rel", real + "/sub/t.dat"},
    };
    for (const auto& c : cases) EXPECT_EQ(vos::replacement_target(c.name), c.target) << c.name;
    vos::env_reset();
}

TEST(ReplaceFile, NewFileBesideTheTarget) {
    TempDir dir;
    const std::string target = vos::replacement_target(dir.file("out.fits"));
    const std::string a = vos::make_file_beside(target, ".new.", ".fits");
    const std::string b = vos::make_file_beside(target, ".new.", ".fits");
    EXPECT_NE(a, b);
    for (const auto& p : {a, b}) {
        EXPECT_EQ(fs::path(p).parent_path(), fs::path(target).parent_path());
        // rfind with position 0 looks at the start of the name alone, so this asks whether the
        // name begins with the prefix.
        EXPECT_EQ(fs::path(p).filename().string().rfind(".new.", 0), 0u) << p;
        EXPECT_EQ(fs::path(p).extension(), ".fits");
        // file_size throws for a missing file, so this also shows that the file was created and
        // not merely named.
        EXPECT_EQ(fs::file_size(p), 0u);
    }
    vos::discard_file(a);
    vos::discard_file(b);
    EXPECT_TRUE(files_in(dir.path).empty());
    EXPECT_THROW(vos::make_file_beside(dir.file("no/such/x"), "p"), vos::Error);
    vos::clear_error();
}

TEST(ReplaceFile, KeepsPermissionsSyncsAndRenames) {
    TempDir dir;
    const std::string real = fs::canonical(dir.path).string();
    for (unsigned mode : {0664u, 0640u, 0600u, 0755u}) {
        // The trace prints the mode in decimal: 0664 appears as 436.
        SCOPED_TRACE(mode);
        const std::string target = real + "/t.dat";
        dir.write("t.dat", "old");
        ::chmod(target.c_str(), mode);
        const std::string temp = vos::make_file_beside(target, ".t.");
        // The unnamed stream closes at the end of this statement, so the text is in the file
        // before it replaces the target.
        std::ofstream(temp) << "new";
        // Recording starts after the new file is written, so the log holds only what replace_with
        // does. It must still be alive when that call runs.
        synclog::SyncLog log;
        vos::replace_with(temp, target);
        EXPECT_EQ(log.check_replacement(target, real), "");
        EXPECT_EQ(dir.read("t.dat"), "new");
        EXPECT_EQ(mode_of(target), mode);
        EXPECT_EQ(files_in(dir.path), std::vector<std::string>{"t.dat"});
    }
    // A new target gets the permissions of any new file.
    mode_t mask = ::umask(022);
    const std::string fresh = real + "/fresh.dat";
    vos::replace_with(vos::make_file_beside(fresh, ".f."), fresh);
    ::umask(mask);
    // New files ask for 0666, and the mask 022 takes away write permission for group and others,
    // leaving 0644.
    EXPECT_EQ(mode_of(fresh), 0644u);
}

TEST(ReplaceFile, FailureLeavesTheTargetAndRemovesTheNewFile) {
    TempDir dir;
    const std::string real = fs::canonical(dir.path).string();
    dir.write("t.dat", "old");
    // Renaming a file over a non-empty directory fails.
    fs::create_directory(dir.file("d"));
    dir.write("d/x", "keep");
    const std::string temp = vos::make_file_beside(real + "/d", ".t.");
    try {
        vos::replace_with(temp, real + "/d");
        // Reached only when replace_with returns normally; without it a missing error would pass
        // unnoticed.
        ADD_FAILURE() << "no error";
    } catch (const vos::Error& e) {
        EXPECT_EQ(e.code, 1);
        EXPECT_NE(std::string(e.what()).find(real + "/d"), std::string::npos) << e.what();
    }
    vos::clear_error();
    EXPECT_EQ(dir.read("d/x"), "keep");
    EXPECT_FALSE(fs::exists(temp));
    // A new file that vanished cannot replace anything.
    EXPECT_THROW(vos::replace_with(real + "/gone", real + "/t.dat"), vos::Error);
    vos::clear_error();
    EXPECT_EQ(dir.read("t.dat"), "old");
    // The extra parentheses keep the comma inside the braces from splitting the macro's arguments.
    EXPECT_EQ(files_in(dir.path), (std::vector<std::string>{"d", "t.dat"}));
}
