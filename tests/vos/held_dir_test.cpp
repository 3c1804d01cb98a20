// Held directories: the name handed out for a file keeps leading to the directory it was held in
// (after a change of directory, a rename of the directory and a new one made under its old name,
// and in a forked child), a replacement through it lands there, tables of one name share one
// descriptor while a link gets its own, the descriptor is closed with its last place, and raised
// messages show the caller's names instead.  Without /proc the place is the absolute path.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>

#include "test_files.h"
#include "vos.h"

namespace fs = std::filesystem;

namespace {

struct KeepCwd {
    fs::path was = fs::current_path();
    ~KeepCwd() { fs::current_path(was); }
};

bool is_open(int fd) { return ::fcntl(fd, F_GETFD) != -1; }

}  // namespace

TEST(HeldDir, ANameLeadsToTheDirectoryHeldWhateverBecomesOfItsPath) {
    testfiles::TempDir root;
    KeepCwd keep;
    fs::current_path(root.path);
    fs::create_directory("D");
    testfiles::write_file("D/f", "old");
    fs::create_symlink("D/f", "link");
    vos::HeldPlace place = vos::hold_place("D/f", "D/f");
    vos::HeldPlace again = vos::hold_place("D/f", "D/f");
    vos::HeldPlace linked = vos::hold_place("link", "link");
    ASSERT_GE(place.dir, 0);
    EXPECT_EQ(again.dir, place.dir) << "one name, one descriptor";
    EXPECT_EQ(again.name, place.name);
    ASSERT_GE(linked.dir, 0);
    EXPECT_NE(linked.dir, place.dir) << "a link and its target are told apart";
    EXPECT_EQ(linked.name.substr(linked.name.size() - 2), "/f") << "the link's target is held";

    fs::current_path("/");
    fs::rename(root / "D", root / "E");
    fs::create_directory(root / "D");
    EXPECT_EQ(testfiles::read_file(place.name), "old");
    // A replacement through the name lands in the directory held.
    const std::string target = vos::replacement_target(place.name);
    const std::string work = vos::make_file_beside(target, ".tbl");
    testfiles::write_file(work, "new");
    vos::replace_with(work, target, "D/f");
    EXPECT_EQ(testfiles::read_file(root / "E/f"), "new");
    EXPECT_TRUE(fs::is_empty(root / "D"));

    // A forked child reaches it through the same name.
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) std::_Exit(testfiles::read_file(place.name) == "new" ? 0 : 1);
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);

    // Messages show the caller's names, for the file and for work files beside it.
    const std::string shown =
        vos::show_held_names("Cannot write file (" + place.name + "): x; (" + vos::directory_of(place.name) + ".w)");
    EXPECT_EQ(shown, "Cannot write file (D/f): x; (D/.w)");
    try {
        vos::raise_error(1, "Cannot open file (" + linked.name + ")");
    } catch (const vos::Error& e) {
        EXPECT_STREQ(e.what(), "Cannot open file (link)");
        vos::clear_error();
    }

    const int fd = place.dir;
    vos::release_place(place);
    EXPECT_TRUE(is_open(fd)) << "still held for the other place";
    vos::release_place(again);
    EXPECT_FALSE(is_open(fd));
    vos::release_place(linked);
    EXPECT_EQ(vos::show_held_names("(" + again.name + ")"), "(" + again.name + ")");
}

TEST(HeldDir, ANameThatNoLongerReachesItsDirectoryIsRefused) {
    testfiles::TempDir root;
    vos::HeldPlace place = vos::hold_place(root / "f", "f");
    ASSERT_GE(place.dir, 0);
    EXPECT_NO_THROW(vos::check_held(place.name, "f"));
    // The descriptor's number now names another directory.
    const int other = ::open("/", O_PATH | O_DIRECTORY | O_CLOEXEC);
    ASSERT_EQ(::dup3(other, place.dir, O_CLOEXEC), place.dir);
    ::close(other);
    try {
        vos::check_held(place.name, "f");
        ADD_FAILURE() << "not refused";
    } catch (const vos::Error& e) {
        EXPECT_STREQ(e.what(), "Cannot open file (f): its directory can no longer be reached");
        vos::clear_error();
    }
    EXPECT_THROW(vos::replacement_target(place.name), vos::Error);
    vos::clear_error();
    vos::release_place(place);
}

TEST(HeldDir, WithoutProcThePlaceIsTheAbsolutePath) {
    testfiles::TempDir root;
    testfiles::write_file(root / "f", "old");
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        // A mount namespace of its own, with nothing on /proc.
        if (::unshare(CLONE_NEWNS) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
            ::mount("none", "/proc", "tmpfs", 0, nullptr) != 0)
            std::_Exit(77);
        vos::HeldPlace place = vos::hold_place(root / "f", "f");
        if (place.dir != -1 || place.name != root / "f") std::_Exit(1);
        if (testfiles::read_file(place.name) != "old") std::_Exit(2);
        if (vos::show_held_names("(" + place.name + ")") != "(f)") std::_Exit(3);
        vos::release_place(place);
        std::_Exit(0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status));
    if (WEXITSTATUS(status) == 77) GTEST_SKIP() << "no mount namespace may be made here";
    EXPECT_EQ(WEXITSTATUS(status), 0);
}
