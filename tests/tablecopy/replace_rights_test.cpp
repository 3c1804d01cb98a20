// What a change that replaces a table's file keeps: devices and pipes are written through and never
// removed; an output the caller may not write is refused with the file unchanged; in a directory
// the caller may not write, a sticky directory or through a hard link the new contents go into the
// existing file (same inode, both names see them); messages name the table, never a work file;
// work files of dead processes are swept; room reserved ahead by a killed process is given back.
// The second user is a forked child that drops to uid/gid 65534.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "../tbtables/tb_test_util.h"
#include "c_tables.h"
#include "other_user.h"
#include "small_tables.h"
#include "vos.h"

namespace fs = std::filesystem;

namespace {

struct Outcome {
    int code = 0;
    std::string message;
};

Outcome last_call() { return {c_iraferr(), c_iraferrmsg()}; }

struct stat status_of(const std::string& path) {
    struct stat st {};
    ::stat(path.c_str(), &st);
    return st;
}

// Runs op in a forked child as uid/gid 65534 and brings back the library's error; code -77 when the
// child could not drop privileges (the test is then skipped).
Outcome as_other_user(const std::function<void()>& op) {
    const testusers::ChildReport child = testusers::as_other_user([&] {
        op();
        return std::to_string(c_iraferr()) + "\n" + c_iraferrmsg();
    });
    if (child.status == testusers::kCannotSwitch) return {-77, ""};
    const std::size_t nl = child.text.find('\n');
    if (nl == std::string::npos) return {-1, "child died: " + std::to_string(child.status)};
    return {std::atoi(child.text.substr(0, nl).c_str()), child.text.substr(nl + 1)};
}

// A name as work files were once named in dir, with this process's host and pid but without the
// library's mark: a user's own file, which no sweep may take.
std::string old_style_work_name(const std::string& dir) {
    char host[256] = "";
    ::gethostname(host, sizeof host - 1);
    std::string tag;
    for (const char* p = host; *p && tag.size() < 32; ++p)
        tag += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '-';
    return dir + "/.cpy" + tag + "." + std::to_string(::getpid()) + ".abcdef";
}

// The hidden entries of a directory (work files and directories).
std::vector<std::string> hidden_in(const std::string& dir) {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir))
        if (e.path().filename().string()[0] == '.') names.push_back(e.path().filename().string());
    return names;
}

// One change that replaces a table's file: it prepares its files in dir, changes `target`, and
// says what the target then holds.
struct Change {
    const char* what;
    std::string target;  // relative to dir
    std::function<void(const std::string& dir)> prepare;
    std::function<void(const std::string& dir)> run;
    std::string expected;  // summary of the target (its table part in `table`) afterwards
    std::string table;  // the table name to summarise ("" = target)
};

std::vector<Change> changes() {
    auto src = [](const std::string& d) { make_table(d + "/src.tab", 3); };
    return {
        {"raw copy over a table", "out.tab",
         [=](const std::string& d) {
             src(d);
             make_table(d + "/out.tab", 1);
         },
         [](const std::string& d) { c_tbtcpy((d + "/src.tab").c_str(), (d + "/out.tab").c_str()); },
         "rows=3 last=4.500000 cols=2", ""},
        {"copy into a column-ordered table", "out.tab",
         [=](const std::string& d) {
             src(d);
             make_table(d + "/out.tab", 1, C_TBL_TYPE_S_COL);
         },
         [](const std::string& d) { c_tbtcpy((d + "/src.tab").c_str(), (d + "/out.tab").c_str()); },
         "rows=3 last=4.500000 cols=2", ""},
        {"copy over a text table", "out.txt",
         [=](const std::string& d) {
             src(d);
             make_table(d + "/out.txt", 1, C_TBL_TYPE_TEXT);
         },
         [](const std::string& d) { c_tbtcpy((d + "/src.tab").c_str(), (d + "/out.txt").c_str()); },
         "rows=3 last=4.500000 cols=2", ""},
        {"overwrite of a FITS extension", "x.fits",
         [=](const std::string& d) {
             src(d);
             make_table(d + "/x.fits", 1);
         },
         [](const std::string& d) { c_tbtcpy((d + "/src.tab").c_str(), (d + "/x.fits[1,overwrite]").c_str()); },
         "rows=3 last=4.500000 cols=2", "x.fits[1]"},
        {"FITS column added", "x.fits", [](const std::string& d) { make_table(d + "/x.fits", 2); },
         [](const std::string& d) {
             c_table t = c_tbtopn((d + "/x.fits[1]").c_str(), C_TBL_READ_WRITE, nullptr);
             c_column y;
             c_tbcdef1(t, &y, "y", "", "", C_TBL_TY_INT, 1);
             if (c_iraferr() == 0) c_tbtclo(t);
         },
         "rows=2 last=3.000000 cols=3", "x.fits[1]"},
        {"FITS extension deleted", "x.fits",
         [=](const std::string& d) {
             src(d);
             make_table(d + "/x.fits", 1);
             c_tbtcpy((d + "/src.tab").c_str(), (d + "/x.fits").c_str());
         },
         [](const std::string& d) { c_tbtdel((d + "/x.fits[1]").c_str()); }, "rows=3 last=4.500000 cols=2",
         "x.fits[1]"},
        {"text write-back", "t.txt", [](const std::string& d) { make_table(d + "/t.txt", 2, C_TBL_TYPE_TEXT); },
         [](const std::string& d) {
             c_table t = c_tbtopn((d + "/t.txt").c_str(), C_TBL_READ_WRITE, nullptr);
             c_column x;
             c_tbcfnd1(t, "x", &x);
             c_tbeptd(t, x, 3, 9.0);
             if (c_iraferr() == 0) c_tbtclo(t);
         },
         "rows=3 last=9.000000 cols=2", ""},
        {"row-ordered rebuild", "r.tab", [](const std::string& d) { make_table(d + "/r.tab", 2); },
         [](const std::string& d) {
             c_table t = c_tbtopn((d + "/r.tab").c_str(), C_TBL_READ_WRITE, nullptr);
             for (int k = 0; k < 40 && c_iraferr() == 0; ++k) c_tbhadi(t, ("KEY" + std::to_string(k)).c_str(), k);
             if (c_iraferr() == 0) c_tbtclo(t);
         },
         "rows=2 last=3.000000 cols=2", ""},
        {"column-ordered rebuild", "c.tab", [](const std::string& d) { make_table(d + "/c.tab", 2, C_TBL_TYPE_S_COL); },
         [](const std::string& d) {
             c_table t = c_tbtopn((d + "/c.tab").c_str(), C_TBL_READ_WRITE, nullptr);
             c_column x;
             c_tbcfnd1(t, "x", &x);
             c_tbeptd(t, x, 500, 7.0);  // past the allocated rows
             if (c_iraferr() == 0) c_tbtclo(t);
         },
         "rows=500 last=7.000000 cols=2", ""},
    };
}

class ReplaceRights : public ::testing::Test {
protected:
    tbtest::TempDir tmp;
    std::string dir;
    void SetUp() override {
        dir = tmp / "d";
        fs::create_directory(dir);
        ::chmod(tmp.path.c_str(), 0755);
    }
    void TearDown() override { ::chmod(dir.c_str(), 0755); }
};

// Both names of a hard-linked output see the new contents, and they stay one file.
TEST_F(ReplaceRights, HardLinksStayOneFile) {
    for (const Change& c : changes()) {
        SCOPED_TRACE(c.what);
        fs::remove_all(dir);
        fs::create_directory(dir);
        c.prepare(dir);
        const std::string target = dir + "/" + c.target, alias = dir + "/alias." + c.target;
        ASSERT_EQ(::link(target.c_str(), alias.c_str()), 0);
        const ino_t ino = status_of(target).st_ino;
        c.run(dir);
        EXPECT_EQ(last_call().code, 0) << last_call().message;
        EXPECT_EQ(status_of(target).st_ino, ino);
        EXPECT_EQ(status_of(target).st_nlink, 2u);
        EXPECT_EQ(testfiles::read_file(alias), testfiles::read_file(target));
        const std::string table = c.table.empty() ? target : dir + "/" + c.table;
        EXPECT_EQ(summary(table), c.expected);
        EXPECT_TRUE(hidden_in(dir).empty());
    }
}

// New contents shorter than the old, written into a hard-linked output in place: the file is cut
// to them, and both names see only the new table.
TEST_F(ReplaceRights, ShorterContentsWrittenInPlaceCutTheFile) {
    make_table(dir + "/src.tab", 3);
    make_table(dir + "/out.tab", 20000);
    const std::string target = dir + "/out.tab", alias = dir + "/alias.tab";
    ASSERT_EQ(::link(target.c_str(), alias.c_str()), 0);
    const ino_t ino = status_of(target).st_ino;
    c_tbtcpy((dir + "/src.tab").c_str(), target.c_str());
    EXPECT_EQ(last_call().code, 0) << last_call().message;
    EXPECT_EQ(status_of(target).st_ino, ino);
    EXPECT_EQ(testfiles::read_file(alias), testfiles::read_file(dir + "/src.tab"));
    EXPECT_EQ(summary(alias), "rows=3 last=4.500000 cols=2");
    EXPECT_TRUE(hidden_in(dir).empty());
}

// A second user who may write the file but not its directory (or whose directory is sticky and
// owned by another) gets the change, made in the existing file; the file's owner and mode stay.
TEST_F(ReplaceRights, WritableFileInADirectoryTheUserMayNotWrite) {
    for (const mode_t dir_mode : {mode_t(0755), mode_t(01777)}) {
        for (const Change& c : changes()) {
            SCOPED_TRACE(std::string(c.what) + (dir_mode == 0755 ? " (directory 0755)" : " (sticky 1777)"));
            ::chmod(dir.c_str(), 0755);
            fs::remove_all(dir);
            fs::create_directory(dir);
            c.prepare(dir);
            for (const auto& e : fs::directory_iterator(dir)) ::chmod(e.path().c_str(), 0666);
            ::chmod(dir.c_str(), dir_mode);
            const std::string target = dir + "/" + c.target;
            const ino_t ino = status_of(target).st_ino;
            const Outcome got = as_other_user([&] { c.run(dir); });
            if (got.code == -77) GTEST_SKIP() << "cannot switch to uid 65534 here";
            EXPECT_EQ(got.code, 0) << got.message;
            EXPECT_EQ(status_of(target).st_ino, ino);
            EXPECT_EQ(status_of(target).st_uid, 0u);
            EXPECT_EQ(status_of(target).st_mode & 07777, 0666u);
            EXPECT_EQ(summary(c.table.empty() ? target : dir + "/" + c.table), c.expected);
            EXPECT_TRUE(hidden_in(dir).empty());
        }
    }
}

// An output the caller may not write is refused, as opening it for writing would be, and stays.
TEST_F(ReplaceRights, OutputTheUserMayNotWriteIsRefused) {
    ::chmod(dir.c_str(), 0777);
    make_table(dir + "/src.tab", 3);
    ::chmod((dir + "/src.tab").c_str(), 0644);
    struct Case {
        const char* what;
        std::string out;
        uid_t owner;
        mode_t mode;
        bool fits;
    } cases[] = {
        {"0444 row table of the user", "ro.tab", testusers::kOtherUser, 0444, false},
        {"root's 0644 row table", "root.tab", 0, 0644, false},
        {"0444 FITS file of the user", "ro.fits", testusers::kOtherUser, 0444, true},
        {"root's 0644 text table", "root.txt", 0, 0644, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string out = dir + "/" + c.out;
        make_table(out, 1, c.out.ends_with(".txt") ? C_TBL_TYPE_TEXT : C_TBL_TYPE_S_ROW);
        ASSERT_EQ(::chown(out.c_str(), c.owner, c.owner), 0);
        ASSERT_EQ(::chmod(out.c_str(), c.mode), 0);
        const std::string before = testfiles::read_file(out);
        const std::string name = c.fits ? out + "[1,overwrite]" : out;
        const Outcome got = as_other_user([&] { c_tbtcpy((dir + "/src.tab").c_str(), name.c_str()); });
        if (got.code == -77) GTEST_SKIP() << "cannot switch to uid 65534 here";
        EXPECT_NE(got.code, 0);
        EXPECT_NE(got.message.find(out), std::string::npos) << got.message;
        EXPECT_EQ(testfiles::read_file(out), before);
        EXPECT_EQ(status_of(out).st_mode & 07777, c.mode);
        EXPECT_TRUE(hidden_in(dir).empty());
    }
}

// A device node or a FIFO named as an output is written through and is still there afterwards.
TEST_F(ReplaceRights, DevicesAndPipesAreWrittenThroughNeverRemoved) {
    make_table(dir + "/src.tab", 3);
    make_table(dir + "/src.txt", 3, C_TBL_TYPE_TEXT);
    make_table(dir + "/srcc.tab", 3, C_TBL_TYPE_S_COL);
    const struct stat null = status_of("/dev/null");
    struct Case {
        const char* what;
        std::string node;
        std::function<void(const std::string&)> run;
    } cases[] = {
        {"row table created", "n.tab", [](const std::string& p) { make_table(p, 2); }},
        {"column table created", "n.tab", [](const std::string& p) { make_table(p, 2, C_TBL_TYPE_S_COL); }},
        {"text table created", "n.txt", [](const std::string& p) { make_table(p, 2, C_TBL_TYPE_TEXT); }},
        {"raw copy of a row table", "n.tab",
         [&](const std::string& p) { c_tbtcpy((dir + "/src.tab").c_str(), p.c_str()); }},
        {"raw copy of a text table", "n.txt",
         [&](const std::string& p) { c_tbtcpy((dir + "/src.txt").c_str(), p.c_str()); }},
        {"column-ordered table copied", "n.tab",
         [&](const std::string& p) { c_tbtcpy((dir + "/srcc.tab").c_str(), p.c_str()); }},
        {"row to text copy", "n.txt", [&](const std::string& p) { c_tbtcpy((dir + "/src.tab").c_str(), p.c_str()); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string node = dir + "/" + c.node;
        fs::remove(node);
        if (::mknod(node.c_str(), S_IFCHR | 0666, null.st_rdev) != 0)
            GTEST_SKIP() << "mknod is not permitted here: " << std::strerror(errno);
        c.run(node);
        EXPECT_EQ(last_call().code, 0) << last_call().message;
        EXPECT_TRUE(S_ISCHR(status_of(node).st_mode));
        EXPECT_EQ(status_of(node).st_rdev, null.st_rdev);
        EXPECT_TRUE(hidden_in(dir).empty());
    }
    // A FIFO with a reader gets the text; a binary table, which must seek, fails; neither removes it.
    for (const bool text : {true, false}) {
        SCOPED_TRACE(text ? "text table into a FIFO" : "row table into a FIFO");
        const std::string fifo = dir + (text ? "/p.txt" : "/p.tab");
        ASSERT_EQ(::mkfifo(fifo.c_str(), 0666), 0);
        const std::string got_file = dir + "/from_fifo";
        const pid_t reader = ::fork();
        if (reader == 0) {
            const int in = ::open(fifo.c_str(), O_RDONLY), out = ::open(got_file.c_str(), O_WRONLY | O_CREAT, 0644);
            char buf[4096];
            for (ssize_t n; (n = ::read(in, buf, sizeof buf)) > 0;)
                (void)!::write(out, buf, static_cast<std::size_t>(n));
            ::_exit(0);
        }
        c_tbtcpy((dir + (text ? "/src.txt" : "/src.tab")).c_str(), fifo.c_str());
        const Outcome got = last_call();
        // The reader ends when the writer closes.  One that never saw a writer is met by a writer here,
        // however late it reaches its open (a writer's open fails while no reader is there yet).
        int status = 0;
        while (::waitpid(reader, &status, WNOHANG) == 0) {
            const int poke = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
            if (poke >= 0) ::close(poke);
            ::usleep(1000);
        }
        if (text) {
            EXPECT_EQ(got.code, 0) << got.message;
            EXPECT_EQ(testfiles::read_file(got_file), testfiles::read_file(dir + "/src.txt"));
        }
        EXPECT_TRUE(S_ISFIFO(status_of(fifo).st_mode));
        fs::remove(got_file);
    }
}

// Messages name the output as the caller gave it, never a work file.
TEST_F(ReplaceRights, MessagesNameTheTable) {
    make_table(dir + "/src.tab", 3);
    make_table(dir + "/x.fits", 1);
    struct Case {
        std::string out;
        std::string says;  // a part of the message
        int code;  // 0: any
    } cases[] = {
        {dir + "/n.fits[2]", "extension number in new FITS file (" + dir + "/n.fits) can't be greater than one", 0},
        {dir + "/x.fits[NOPE,overwrite]", "x.fits", 0},
        {dir + "/x.fits[0,overwrite]", "can't overwrite the primary header of `" + dir + "/x.fits", 0},
        {dir + "/nodir/out.fits", "(" + dir + "/nodir/out.fits)", 105},
        {dir + "/nodir/out.tab", "(" + dir + "/nodir/out.tab): No such file or directory", 0},
        {dir + "/nodir/out.txt", dir + "/nodir/out.txt", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.out);
        c_tbtcpy((dir + "/src.tab").c_str(), c.out.c_str());
        const Outcome got = last_call();
        EXPECT_NE(got.code, 0);
        if (c.code) { EXPECT_EQ(got.code, c.code); }
        EXPECT_NE(got.message.find(c.says), std::string::npos) << got.message;
        EXPECT_EQ(got.message.find("/."), std::string::npos) << got.message;
        EXPECT_TRUE(hidden_in(dir).empty());
    }
    EXPECT_EQ(summary(dir + "/x.fits[1]"), "rows=1 last=1.500000 cols=2");
}

// A copy killed part-way leaves its work file (marked, no longer locked); the next change in the
// directory removes it, and leaves a running process's work file (locked) and a user's file named
// as work files once were.
TEST_F(ReplaceRights, KilledWorkFilesAreSweptByTheNextChange) {
    make_table(dir + "/big.tab", 200000);
    make_table(dir + "/out.tab", 1);
    make_table(dir + "/x.fits", 1);
    make_table(dir + "/t.txt", 1, C_TBL_TYPE_TEXT);
    // A child copying over and over, killed once its work file exists, a little later, and again
    // only once a work file exists (the kill may otherwise land between two copies).
    const auto kill_a_copy = [&](const std::string& out, int delay_ms) {
        const pid_t pid = ::fork();
        if (pid == 0) {
            for (;;) c_tbtcpy((dir + "/big.tab").c_str(), (dir + "/" + out).c_str());
        }
        for (int k = 0; k < 20000 && hidden_in(dir).empty(); ++k) ::usleep(250);
        ::usleep(static_cast<useconds_t>(delay_ms) * 1000);
        for (int k = 0; k < 20000 && hidden_in(dir).empty(); ++k) ::usleep(50);
        ::kill(pid, SIGKILL);
        int status = 0;
        ::waitpid(pid, &status, 0);
    };
    const std::vector<std::string> outs = {"out.tab", "x.fits[1,overwrite]", "out2.fits", "t.txt"};
    for (const std::string& out : outs) {
        SCOPED_TRACE(out);
        for (int delay_ms : {2, 10, 40}) kill_a_copy(out, delay_ms);
    }
    // Each new copy sweeps what the killed ones left: only the last kill's work file can be left.
    // A kill can still meet the moment between a rename and the next copy; try again then.
    for (int tries = 0; tries < 10 && hidden_in(dir).empty(); ++tries) kill_a_copy("t.txt", 2);
    const std::size_t left = hidden_in(dir).size();
    EXPECT_GT(left, 0u) << "no kill landed inside a copy";
    // A work file of a running process (this one, made elsewhere and moved here with its lock).
    const std::string elsewhere = tmp / "elsewhere";
    fs::create_directory(elsewhere);
    const std::string made = vos::make_file_beside(elsewhere + "/out.tab", ".cpy");
    const std::string live = dir + "/" + fs::path(made).filename().string();
    fs::rename(made, live);
    const std::string users = old_style_work_name(dir);
    std::ofstream(users) << "mine";
    c_tbtcpy((dir + "/src_missing.tab").c_str(), (dir + "/out.tab").c_str());  // fails at once: no sweep
    make_table(dir + "/src.tab", 2);
    c_tbtcpy((dir + "/src.tab").c_str(), (dir + "/out.tab").c_str());
    ASSERT_EQ(c_iraferr(), 0) << c_iraferrmsg();
    std::vector<std::string> left_now = hidden_in(dir);
    std::sort(left_now.begin(), left_now.end());
    std::vector<std::string> kept = {fs::path(live).filename().string(), fs::path(users).filename().string()};
    std::sort(kept.begin(), kept.end());
    EXPECT_EQ(left_now, kept);
    EXPECT_EQ(summary(dir + "/out.tab"), "rows=2 last=3.000000 cols=2");
    fs::rename(live, made);
    vos::discard_file(made);
}

}  // namespace

namespace {

// A table growing row by row reserves room ahead of its end; a process killed while it grows
// leaves that room allocated, and the next read-write open and close of the table gives it back.
TEST_F(ReplaceRights, RoomReservedByAKilledProcessIsGivenBack) {
    for (const char* name : {"grow.tab", "grow.fits"}) {
        SCOPED_TRACE(name);
        const std::string path = dir + "/" + name;
        make_table(path, 1);
        const std::string table = std::string(name).ends_with(".fits") ? path + "[1]" : path;
        const pid_t pid = ::fork();
        if (pid == 0) {
            c_table t = c_tbtopn(table.c_str(), C_TBL_READ_WRITE, nullptr);
            c_column x;
            c_tbcfnd1(t, "x", &x);
            for (int r = 2; r <= 3000 && c_iraferr() == 0; ++r) c_tbeptd(t, x, r, r);
            // Grown a little (and room taken ahead of it): stopped here, to be killed.
            ::raise(SIGSTOP);
            ::_exit(1);
        }
        int status = 0;
        ::waitpid(pid, &status, WUNTRACED);
        ::kill(pid, SIGKILL);
        ::waitpid(pid, &status, 0);
        const struct stat killed = status_of(path);
        ASSERT_GT(killed.st_size, 0);
        EXPECT_GT(killed.st_blocks * 512, killed.st_size + 128 * 1024) << "no room was reserved ahead";
        c_table t = c_tbtopn(table.c_str(), C_TBL_READ_WRITE, nullptr);
        ASSERT_EQ(c_iraferr(), 0) << c_iraferrmsg();
        // (The close's check may report the bytes of rows a killed FITS append did not count.)
        c_tbtclo(t);
        const struct stat after = status_of(path);
        EXPECT_LE(after.st_blocks * 512, after.st_size + 64 * 1024);
    }
}

}  // namespace
