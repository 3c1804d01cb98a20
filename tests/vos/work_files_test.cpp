// Work files and the sweep of stale ones: a work file is known as live by the lock its maker holds,
// never by a host and pid in its name, and a sweep removes only unlocked entries that carry the
// library's mark, of this user, without ever following a link.  The other side of each case is a
// forked process (killed, still running, in another PID namespace, or racing the sweep).
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "test_files.h"
#include "vos.h"

namespace fs = std::filesystem;

namespace {

using testfiles::TempDir;

// The mark a work file's name carries.
constexpr const char* kMark = "~mirnwork~";

std::vector<std::string> files_in(const std::string& dir) {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

bool present(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0;
}

std::string host_tag() {
    char host[256] = "";
    ::gethostname(host, sizeof host - 1);
    std::string tag;
    for (const char* p = host; *p && tag.size() < 32; ++p)
        tag += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '-';
    return tag.empty() ? "host" : tag;
}

// The pid of a process that has ended (and been reaped).
pid_t dead_pid() {
    const pid_t pid = ::fork();
    if (pid == 0) ::_exit(0);
    ::waitpid(pid, nullptr, 0);
    return pid;
}

// One line from fd (without its newline), "" at end of file or after 10 s.
std::string read_line(int fd) {
    std::string line;
    char c = 0;
    for (;;) {
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, 10000) != 1 || ::read(fd, &c, 1) != 1) return "";
        if (c == '\n') return line;
        line += c;
    }
}

void write_line(int fd, const std::string& line) {
    const std::string text = line + "\n";
    (void)!::write(fd, text.data(), text.size());
}

// A forked process with a pipe each way.
struct Child {
    pid_t pid = -1;
    int to = -1, from = -1;
    template <class Body> static Child start(Body body) {
        int down[2], up[2];
        if (::pipe(down) != 0 || ::pipe(up) != 0) return {};
        Child c;
        c.pid = ::fork();
        if (c.pid == 0) {
            ::close(down[1]);
            ::close(up[0]);
            body(down[0], up[1]);
            ::_exit(0);
        }
        ::close(down[0]);
        ::close(up[1]);
        c.to = down[1];
        c.from = up[0];
        return c;
    }
    int finish() {
        if (to >= 0) ::close(to);
        int status = 0;
        if (pid > 0) ::waitpid(pid, &status, 0);
        if (from >= 0) ::close(from);
        pid = to = from = -1;
        return status;
    }
    void kill() {
        ::kill(pid, SIGKILL);
        finish();
    }
};

}  // namespace

// The names made carry the mark after their prefix; the maker's host and pid follow for people
// reading a listing.
TEST(WorkFiles, NamesCarryTheMark) {
    TempDir dir;
    const std::string file = vos::make_file_beside(dir.file("out.tab"), ".cpy", ".fits");
    const std::string sub = vos::make_dir_beside(dir.file("out.tab"), ".cpy");
    for (const std::string& path : {file, sub}) {
        const std::string name = fs::path(path).filename().string();
        EXPECT_EQ(name.rfind(std::string(".cpy") + kMark + host_tag() + "." + std::to_string(::getpid()) + ".", 0), 0u)
            << name;
    }
    EXPECT_EQ(fs::path(file).extension(), ".fits");
    vos::discard_file(file);
    vos::discard_dir(sub);
    EXPECT_TRUE(files_in(dir.path).empty());
}

// What a sweep never touches: files a user named as work files used to be named (with a dead pid),
// a marked link (the entry it points to is not followed), a marked pipe, and a marked file of
// another user.  What it removes: a marked, unlocked file and directory of this user.
TEST(WorkFiles, SweepTouchesOnlyUnlockedMarkedEntriesOfThisUser) {
    TempDir dir, victim;
    victim.write("keep.dat", "victim");
    const std::string tag = host_tag() + "." + std::to_string(dead_pid()) + ".";
    const std::string link = std::string(".lnk") + kMark + tag + "abcdef";
    const std::string fifo = std::string(".fifo") + kMark + tag + "abcdef";
    const std::string others = std::string(".other") + kMark + tag + "abcdef";
    std::vector<std::string> kept = {
        ".cpy" + tag + "abcdef",
        ".texttbl." + tag + "abcdef",
        ".tbl" + tag + "x1y2z3",
        ".mkparttab." + tag + "qqqqqq",
        ".ren" + tag + "abcdef",
        std::string("visible") + kMark + tag + "abcdef",
        ".fitstbl." + tag + "abcdef",
        link,
        fifo,
    };
    for (std::size_t k = 0; k < 6; ++k) dir.write(kept[k], "mine");
    fs::create_directory(dir.file(kept[6]));
    dir.write(kept[6] + "/inside", "mine too");
    fs::create_symlink(victim.path, dir.file(link));
    ASSERT_EQ(::mkfifo(dir.file(fifo).c_str(), 0600), 0);
    dir.write(others, "theirs");
    if (::chown(dir.file(others).c_str(), 65534, 65534) == 0) kept.push_back(others);
    else fs::remove(dir.file(others));  // not permitted here: not tried
    const std::string stale_file = dir.file(std::string(".cpy") + kMark + tag + "stale1");
    const std::string stale_dir = dir.file(std::string(".cpy") + kMark + tag + "stale2");
    dir.write(fs::path(stale_file).filename().string(), "left by a killed copy");
    fs::create_directory(stale_dir);
    testfiles::write_file(stale_dir + "/out.tab", "half written");
    fs::create_symlink(victim.path, stale_dir + "/link");

    vos::sweep_work_files(dir.path);
    for (const std::string& name : kept) EXPECT_TRUE(present(dir.file(name))) << name;
    EXPECT_EQ(dir.read(kept[6] + "/inside"), "mine too");
    EXPECT_FALSE(present(stale_file));
    EXPECT_FALSE(present(stale_dir));
    EXPECT_EQ(files_in(victim.path), std::vector<std::string>{"keep.dat"});
    // A change in the directory sweeps it the same way.
    vos::discard_file(vos::make_file_beside(dir.file("out.tab"), ".cpy"));
    for (const std::string& name : kept) EXPECT_TRUE(present(dir.file(name))) << name;
}

// A process killed in the middle of a change leaves its work file and directory; the next sweep
// removes them, even where its pid now names a running process (a reused pid), and even while a
// child it forked still runs.  Those of a running process stay.
TEST(WorkFiles, KilledOnesAreSweptLiveOnesStay) {
    TempDir dir;
    const std::string target = dir.file("out.tab");
    const auto maker = [&](int in, int out) {
        const std::string file = vos::make_file_beside(target, ".cpy");
        const std::string sub = vos::make_dir_beside(target, ".cpy");
        testfiles::write_file(sub + "/out.tab", "half written");
        // A child forked in the middle of the change keeps running after its parent is killed.
        const pid_t grandchild = ::fork();
        if (grandchild == 0) {
            char c;
            (void)!::read(in, &c, 1);  // until the test ends
            ::_exit(0);
        }
        write_line(out, file);
        write_line(out, sub);
        char c;
        (void)!::read(in, &c, 1);
        vos::discard_work_files();
    };
    Child killed = Child::start(maker);
    Child live = Child::start(maker);
    const std::string killed_file = read_line(killed.from), killed_dir = read_line(killed.from);
    const std::string live_file = read_line(live.from), live_dir = read_line(live.from);
    ASSERT_TRUE(present(killed_file) && present(killed_dir) && present(live_file) && present(live_dir));
    ::kill(killed.pid, SIGKILL);
    int status = 0;
    ::waitpid(killed.pid, &status, 0);
    // The killed process's pid reused: its work file's name now names this running process.
    const std::string dead_pid = "." + std::to_string(killed.pid) + ".";
    std::string reused = killed_file;
    reused.replace(reused.rfind(dead_pid), dead_pid.size(), "." + std::to_string(::getpid()) + ".");
    ASSERT_EQ(::rename(killed_file.c_str(), reused.c_str()), 0);

    vos::sweep_work_files(dir.path);
    EXPECT_FALSE(present(reused));
    EXPECT_FALSE(present(killed_dir));
    EXPECT_TRUE(present(live_file));
    EXPECT_EQ(testfiles::read_file(live_dir + "/out.tab"), "half written");
    write_line(live.to, "end");
    live.finish();
    EXPECT_TRUE(files_in(dir.path).empty());
    killed.finish();  // its orphaned grandchild reads the end of the pipe and ends
}

// A forked child that ends (exit, with its clean-up) while its parent has a change in progress
// leaves the parent's work files, and their locks: another process's sweep still keeps them.
TEST(WorkFiles, ForkedChildLeavesItsParentsWork) {
    TempDir dir;
    const std::string target = dir.file("out.tab");
    const std::string file = vos::make_file_beside(target, ".t.");
    const std::string sub = vos::make_dir_beside(target, ".t.");
    testfiles::write_file(sub + "/out.tab", "in progress");
    const pid_t child = ::fork();
    if (child == 0) {
        vos::discard_work_files();
        vos::sweep_work_files(dir.path);
        std::exit(0);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    EXPECT_TRUE(present(file));
    EXPECT_EQ(testfiles::read_file(sub + "/out.tab"), "in progress");
    Child sweeper = Child::start([&](int, int) { vos::sweep_work_files(dir.path); });
    sweeper.finish();
    EXPECT_TRUE(present(file));
    EXPECT_EQ(testfiles::read_file(sub + "/out.tab"), "in progress");
    vos::discard_file(file);
    vos::discard_dir(sub);
    EXPECT_TRUE(files_in(dir.path).empty());
}

// A local user who may write the directory swaps a stale work directory for a symbolic link to a
// victim's directory while the sweep runs: the sweep never follows it.
TEST(WorkFiles, SweepNeverFollowsAPlantedLink) {
    TempDir dir, victim;
    for (int k = 0; k < 8; ++k) victim.write("f" + std::to_string(k), "victim");
    const std::string tag = host_tag() + "." + std::to_string(dead_pid()) + ".";
    const std::string entry = dir.file(".cpy" + tag + kMark + "stale");  // stale by any reading
    const std::string aside = dir.file("aside");
    Child swapper = Child::start([&](int in, int) {
        ::fcntl(in, F_SETFL, O_NONBLOCK);
        char c;
        while (::read(in, &c, 1) < 0) {
            if (::mkdir(entry.c_str(), 0700) == 0) testfiles::write_file(entry + "/x", "stale");
            if (::rename(entry.c_str(), aside.c_str()) != 0) continue;
            if (::symlink(victim.path.c_str(), entry.c_str()) == 0) {
                sched_yield();
                ::unlink(entry.c_str());
            }
            ::rename(aside.c_str(), entry.c_str());
        }
    });
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(2000);
    int sweeps = 0;
    while (std::chrono::steady_clock::now() < until && files_in(victim.path).size() == 8) {
        vos::sweep_work_files(dir.path);
        ++sweeps;
    }
    swapper.finish();
    EXPECT_EQ(files_in(victim.path).size(), 8u) << "after " << sweeps << " sweeps";
}

// Two processes in PID namespaces of their own (one host name, pids that may be anything in the
// other's namespace), each with a live work file, each sweeping the directory: both survive.
TEST(WorkFiles, LiveInAnotherPidNamespace) {
    TempDir dir;
    const std::string target = dir.file("out.tab");
    // Side k's worker has pid 2 + k in its namespace: the other side's worker pid is no process
    // of its own namespace.
    const auto side = [&](int k) {
        return Child::start([&, k](int in, int out) {
            if (::unshare(CLONE_NEWPID) != 0) {
                write_line(out, "unshare: " + std::string(std::strerror(errno)));
                ::_exit(77);
            }
            const pid_t init = ::fork();
            if (init != 0) {
                int status = 0;
                ::waitpid(init, &status, 0);
                ::_exit(WIFEXITED(status) ? WEXITSTATUS(status) : 1);
            }
            for (int d = 0; d < k; ++d) dead_pid();
            const pid_t worker = ::fork();
            if (worker != 0) {
                int status = 0;
                ::waitpid(worker, &status, 0);
                ::_exit(WIFEXITED(status) ? WEXITSTATUS(status) : 1);
            }
            const std::string work = vos::make_file_beside(target, ".cpy");
            write_line(out, work);
            if (read_line(in) != "sweep") ::_exit(2);
            vos::sweep_work_files(dir.path);
            write_line(out, "swept");
            read_line(in);
            vos::discard_work_files();
            ::_exit(0);
        });
    };
    Child a = side(0), b = side(1);
    const std::string work_a = read_line(a.from), work_b = read_line(b.from);
    if (work_a.rfind("unshare", 0) == 0 || work_b.rfind("unshare", 0) == 0) {
        a.finish();
        b.finish();
        GTEST_SKIP() << "no new PID namespace here (" << work_a << ")";
    }
    ASSERT_TRUE(present(work_a) && present(work_b)) << work_a << " " << work_b;
    write_line(a.to, "sweep");
    EXPECT_EQ(read_line(a.from), "swept");
    write_line(b.to, "sweep");
    EXPECT_EQ(read_line(b.from), "swept");
    EXPECT_TRUE(present(work_a));
    EXPECT_TRUE(present(work_b));
    write_line(a.to, "end");
    write_line(b.to, "end");
    EXPECT_EQ(a.finish(), 0);
    EXPECT_EQ(b.finish(), 0);
    EXPECT_TRUE(files_in(dir.path).empty());
}

// A saved copy made by copying over a work file (a rename's copy of its old output) stays locked
// under its name: another process's sweep leaves it while the work lives.
TEST(WorkFiles, WorkFileReplacedByACopyStaysLocked) {
    TempDir dir;
    dir.write("out.tab", "old output");
    const std::string copy = vos::make_file_beside(dir.file("out.tab"), ".ren");
    vos::copy_file(dir.file("out.tab"), copy);
    Child sweeper = Child::start([&](int, int) { vos::sweep_work_files(dir.path); });
    sweeper.finish();
    EXPECT_EQ(testfiles::read_file(copy), "old output");
    vos::discard_file(copy);
    EXPECT_EQ(files_in(dir.path), std::vector<std::string>{"out.tab"});
}

// Processes making work files and directories in one directory, each make sweeping it: none loses
// a live one of its own to another's sweep (made, then locked, then checked to be still there).
TEST(WorkFiles, ConcurrentMakersKeepTheirLiveOnes) {
    TempDir dir;
    const std::string target = dir.file("out.tab");
    std::vector<pid_t> makers;
    for (int k = 0; k < 4; ++k) {
        const pid_t pid = ::fork();
        if (pid == 0) {
            int lost = 0;
            const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(1000);
            while (std::chrono::steady_clock::now() < until) {
                const std::string file = vos::make_file_beside(target, ".cpy");
                const std::string sub = vos::make_dir_beside(target, ".cpy");
                testfiles::write_file(sub + "/out.tab", "x");
                ::sched_yield();
                if (!present(file) || testfiles::read_file(sub + "/out.tab") != "x") ++lost;
                vos::discard_file(file);
                vos::discard_dir(sub);
            }
            ::_exit(lost == 0 ? 0 : 1);
        }
        makers.push_back(pid);
    }
    for (const pid_t pid : makers) {
        int status = 0;
        ::waitpid(pid, &status, 0);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "a maker lost a live work file";
    }
    EXPECT_TRUE(files_in(dir.path).empty());
}
