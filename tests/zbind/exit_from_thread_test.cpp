// exit() called on a second thread while the main thread is changing a table through the C
// interface.  The library is for one thread, but such an exit must leave the table as a kill
// would: old or new, never destroyed.  Each round runs in a forked child whose second thread calls
// exit(0) after a delay that falls at a different point of the change (or after it); the table must
// then open with its old rows or its new ones.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "c_tables.h"
#include "test_files.h"

namespace {

using testfiles::TempDir;

constexpr int kOld = 1000, kNew = 100000;

struct Case {
    const char* what;
    const char* file;
    int type;
    // FITS rows are written before the header counts them, and a growing FITS table counts the
    // first new row early: a kill in between leaves every row the header counts.
    bool prefix_may_stay;
};

void make_table(const std::string& path, int type) {
    c_table tp = c_tbtopn(path.c_str(), C_TBL_NEW_FILE, nullptr);
    if (type) c_tbpset(tp, C_TBL_WHTYPE, type);
    c_column n = nullptr;
    c_tbcdef1(tp, &n, "n", "", "", C_TBL_TY_INT, 1);
    c_tbtcre(tp);
    std::vector<int> v(kOld);
    for (int k = 0; k < kOld; ++k) v[k] = k + 1;
    c_tbcpti(tp, n, v.data(), 1, kOld);
    c_tbtclo(tp);
    ASSERT_EQ(c_iraferr(), 0) << c_iraferrmsg();
}

// The change: one call that grows the table to kNew rows (a column-ordered table is rebuilt for
// them), then the close (a text table is written back there).  After delay (none when negative) a
// second thread calls exit(0).  Without one, the time the change took is written to `timing`.
// Never returns.
[[noreturn]] void child(const std::string& path, std::chrono::microseconds delay, int timing) {
    ::alarm(20);
    c_irafinit();
    std::vector<int> v(kNew);
    for (int k = 0; k < kNew; ++k) v[k] = k + 1;
    c_table tp = c_tbtopn(path.c_str(), C_TBL_READ_WRITE, nullptr);
    c_column n = nullptr;
    c_tbcfnd1(tp, "n", &n);
    const auto t0 = std::chrono::steady_clock::now();
    if (delay.count() >= 0) {
        std::thread([delay] {
            std::this_thread::sleep_for(delay);
            std::exit(0);
        }).detach();
    }
    c_tbcpti(tp, n, v.data() + kOld, kOld + 1, kNew);
    c_tbtclo(tp);
    if (c_iraferr() != 0) std::_Exit(3);
    if (delay.count() < 0) {
        const double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        std::_Exit(::write(timing, &took, sizeof took) == sizeof took ? 0 : 4);
    }
    for (;;) ::pause();  // the other thread's exit ends the process
}

// Runs a child; its exit status (-1 when it died of a signal), and how long its change took when
// it had no exit to wait for.
int run_child(const std::string& path, std::chrono::microseconds delay, double& seconds) {
    std::fflush(nullptr);
    int timing[2];
    if (::pipe(timing) != 0) return -2;
    const pid_t pid = ::fork();
    if (pid == 0) child(path, delay, timing[1]);
    ::close(timing[1]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    if (delay.count() < 0 && ::read(timing[0], &seconds, sizeof seconds) != sizeof seconds) seconds = 0;
    ::close(timing[0]);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// "old", "new", "prefix" (more rows than the old, fewer than the new, all right), or what is wrong
// with the table.
std::string state_of(const std::string& path) {
    c_table tp = c_tbtopn(path.c_str(), C_TBL_READ_ONLY, nullptr);
    if (c_iraferr() != 0 || tp == nullptr) return std::string("does not open: ") + c_iraferrmsg();
    const int nrows = c_tbpsta(tp, C_TBL_NROWS);
    std::string state = nrows == kOld ? "old" : nrows == kNew ? "new" : std::to_string(nrows) + " rows";
    if (nrows > kOld && nrows < kNew) state = "prefix";
    std::vector<int> v(nrows > 0 ? nrows : 1), nulls(v.size());
    c_column n = nullptr;
    c_tbcfnd1(tp, "n", &n);
    if (nrows > 0) c_tbcgti(tp, n, v.data(), nulls.data(), 1, nrows);
    for (int k = 0; k < nrows; ++k) {
        if (nulls[k] || v[k] != k + 1) {
            state = "row " + std::to_string(k + 1) + " is " + (nulls[k] ? "undefined" : std::to_string(v[k]));
            break;
        }
    }
    if (c_iraferr() != 0) state = std::string("does not read: ") + c_iraferrmsg();
    c_tbtclo(tp);
    return state;
}

}  // namespace

TEST(ExitFromAnotherThread, LeavesTheTableInACallOldOrNew) {
    const Case cases[] = {{"row-ordered growth", "t.tab", 0, false},
                          {"column-ordered rebuild", "t.tab", C_TBL_TYPE_S_COL, false},
                          {"text write-back", "t.txt", C_TBL_TYPE_TEXT, false},
                          {"FITS append", "t.fits", 0, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        const std::string fixture = dir.file("fixture"), path = dir.file(c.file);
        make_table(path, c.type);
        std::filesystem::rename(path, fixture);
        std::filesystem::copy_file(fixture, path);
        double span = 0;
        ASSERT_EQ(run_child(path, std::chrono::microseconds(-1), span), 0);
        ASSERT_EQ(state_of(path), "new");
        int old_seen = 0, new_seen = 0, prefix_seen = 0;
        for (double at : {0.0, 0.1, 0.25, 0.4, 0.55, 0.7, 0.85, 1.2}) {
            SCOPED_TRACE("exit at " + std::to_string(at) + " of " + std::to_string(span) + " s");
            std::filesystem::remove(path);
            std::filesystem::copy_file(fixture, path);
            double ran = 0;
            const int status = run_child(path, std::chrono::microseconds(static_cast<long>(at * span * 1e6)), ran);
            EXPECT_EQ(status, 0);
            const std::string state = state_of(path);
            EXPECT_TRUE(state == "old" || state == "new" || (c.prefix_may_stay && state == "prefix")) << state;
            (state == "old" ? old_seen : state == "new" ? new_seen : prefix_seen) += 1;
        }
        std::printf("%s: %d old, %d new, %d with a prefix of the new rows\n", c.what, old_seen, new_seen, prefix_seen);
    }
}
