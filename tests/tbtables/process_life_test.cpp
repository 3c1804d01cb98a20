// What a program around the library may do between a table's open and close.
// - Change its current directory: every later change of the table (a rebuild, a text write-back, a
//   FITS change on a copy) lands on the file it opened, never on a same-named file of the new
//   directory.
// - Call exit() from a signal handler in the middle of a change (a rebuild, a new column, a column
//   write that grows the table): the table then opens with its old contents or its new ones, never
//   a mix, and no work file is left beside it.
#include <signal.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <memory>
#include <thread>

#include "tb_access.h"
#include "tb_header_params.h"
#include "tb_test_util.h"

using namespace tbl;
namespace fs = std::filesystem;

namespace {

using tbtest::files_in;
using tbtest::KeepCwd;
using tbtest::make_int_table;

struct PlaceCase {
    const char* what;
    const char* name;
    int type;
    std::function<void(TableDescriptor*)> change;
    std::function<void(TableDescriptor*)> check;  // on the reopened table
};

}  // namespace

TEST(TablePlace, ChangesAfterAChangeOfDirectoryLandWhereTheTableWasOpened) {
    const std::vector<PlaceCase> cases = {
        {"row-ordered new column", "t.tab", 0,
         [](TableDescriptor* tp) {
             ColumnDescriptor* c;
             tbcdef1(tp, c, "extra", "", "", TY_DOUBLE, 1);
         },
         [](TableDescriptor* tp) { EXPECT_EQ(tbpsta(tp, TBL_NCOLS), 2); }},
        {"column-ordered new column", "t.tab", TBL_TYPE_S_COL,
         [](TableDescriptor* tp) {
             ColumnDescriptor* c;
             tbcdef1(tp, c, "extra", "", "", TY_DOUBLE, 1);
         },
         [](TableDescriptor* tp) { EXPECT_EQ(tbpsta(tp, TBL_NCOLS), 2); }},
        {"column-ordered rows past the allocation", "t.tab", TBL_TYPE_S_COL,
         [](TableDescriptor* tp) {
             const int v[3] = {6, 7, 8};
             tbcpti(tp, column_at(tp, 1), v, 6, 8);
         },
         [](TableDescriptor* tp) { EXPECT_EQ(tbpsta(tp, TBL_NROWS), 8); }},
        {"text write-back", "t.txt", 0,
         [](TableDescriptor* tp) {
             const int v[3] = {6, 7, 8};
             tbcpti(tp, column_at(tp, 1), v, 6, 8);
         },
         [](TableDescriptor* tp) { EXPECT_EQ(tbpsta(tp, TBL_NROWS), 8); }},
        {"FITS new column", "t.fits", 0,
         [](TableDescriptor* tp) {
             ColumnDescriptor* c;
             tbcdef1(tp, c, "extra", "", "", TY_DOUBLE, 1);
         },
         [](TableDescriptor* tp) { EXPECT_EQ(tbpsta(tp, TBL_NCOLS), 2); }},
        {"FITS header room", "t.fits", 0,
         [](TableDescriptor* tp) {
             for (int k = 0; k < 120; ++k) tbhadi(tp, "KEY" + std::to_string(k), k);
         },
         [](TableDescriptor* tp) { EXPECT_GE(tbpsta(tp, TBL_NPAR), 120); }},
    };
    for (const PlaceCase& c : cases) {
        SCOPED_TRACE(c.what);
        tbtest::TempDir root;
        fs::create_directory(root / "a");
        fs::create_directory(root / "b");
        make_int_table(root / ("a/" + std::string(c.name)), c.type, 5);
        make_int_table(root / ("b/" + std::string(c.name)), c.type, 3, 100);
        const std::string other = tbtest::read_file(root / ("b/" + std::string(c.name)));
        {
            KeepCwd keep;
            fs::current_path(root / "a");
            TableDescriptor* tp = tbtopn(c.name, READ_WRITE, nullptr);
            fs::current_path(root / "b");
            c.change(tp);
            tbtclo(tp);
        }
        EXPECT_EQ(tbtest::read_file(root / ("b/" + std::string(c.name))), other) << "the other table was changed";
        EXPECT_EQ(files_in(root / "b"), std::vector<std::string>{c.name});
        EXPECT_EQ(files_in(root / "a"), std::vector<std::string>{c.name});
        std::string opened = root / ("a/" + std::string(c.name));
        if (std::string(c.name) == "t.fits") opened += "[1]";
        TableDescriptor* tp = tbtopn(opened, READ_ONLY, nullptr);
        c.check(tp);
        std::vector<int> v(5);
        std::unique_ptr<bool[]> nulls(new bool[5]);
        tbcgti(tp, column_at(tp, 1), v.data(), nulls.get(), 1, 5);
        EXPECT_EQ(v, (std::vector<int>{1, 2, 3, 4, 5}));
        tbtclo(tp);
    }
}

namespace {

extern "C" void exit_now(int) { std::exit(0); }

constexpr int kRows = 200000;

struct ExitCase {
    const char* what;
    int type;
    std::function<void(TableDescriptor*)> change;
    int new_rows, new_cols;  // what the table holds when the change is complete
};

// Runs the change on the table at path in a child that calls exit() from a SIGALRM handler after
// delay (never, when zero), then closes the table; returns how long the child ran.  hung is set when
// the child had to be killed or died of a signal: an exit() from a handler that interrupted the C library's allocator
// can wait forever on its lock, whatever the library does (exit is not async-signal-safe).
double run_child(const ExitCase& c, const std::string& path, std::chrono::microseconds delay, bool& hung) {
    hung = false;
    std::fflush(nullptr);  // nothing buffered is written twice
    const auto t0 = std::chrono::steady_clock::now();
    const pid_t pid = fork();
    if (pid == 0) {
        try {
            TableDescriptor* tp = tbtopn(path, READ_WRITE, nullptr);
            if (delay.count() > 0) {
                signal(SIGALRM, exit_now);
                itimerval timer{};
                timer.it_value.tv_sec = delay.count() / 1000000;
                timer.it_value.tv_usec = delay.count() % 1000000;
                setitimer(ITIMER_REAL, &timer, nullptr);
            }
            c.change(tp);
            tbtclo(tp);
        } catch (...) { _exit(3); }
        std::exit(0);
    }
    int status = 0;
    // A child that hangs (an exit that met a lock held by the interrupted code) is ended after a
    // while; the table must read whole all the same.
    for (int waited = 0; waitpid(pid, &status, WNOHANG) == 0; ++waited) {
        if (waited == 100) {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            hung = true;
            return 0;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    if (delay.count() > 0 && WIFSIGNALED(status)) {
        // The same hazard the other way: the interrupted allocator's lists were half changed, and
        // the exit's own allocations abort the child.  It died as a killed process does.
        hung = true;
        return 0;
    }
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

// "old", "new", or what is wrong with the table.
std::string state_of(const ExitCase& c, const std::string& path) {
    TableDescriptor* tp = nullptr;
    try {
        tp = tbtopn(path, READ_ONLY, nullptr);
    } catch (const vos::Error& e) {
        vos::clear_error();
        return std::string("does not open: ") + e.what();
    }
    const int nrows = tbpsta(tp, TBL_NROWS), ncols = tbpsta(tp, TBL_NCOLS);
    std::string state = nrows == kRows && ncols == 1 ? "old" : nrows == c.new_rows && ncols == c.new_cols ? "new" : "";
    if (state.empty()) state = std::to_string(nrows) + " rows, " + std::to_string(ncols) + " columns";
    std::vector<int> v(nrows);
    std::unique_ptr<bool[]> nulls(new bool[nrows]);
    tbcgti(tp, column_at(tp, 1), v.data(), nulls.get(), 1, nrows);
    for (int k = 0; k < nrows; ++k) {
        if (nulls[k] || v[k] != k + 1) {
            state = "row " + std::to_string(k + 1) + " of n is " + (nulls[k] ? "undefined" : std::to_string(v[k]));
            break;
        }
    }
    if (ncols == 2) {
        std::vector<double> d(nrows);
        tbcgtd(tp, column_at(tp, 2), d.data(), nulls.get(), 1, nrows);
        for (int k = 0; k < nrows; ++k) {
            if (!nulls[k]) {
                state = "row " + std::to_string(k + 1) + " of the new column is defined";
                break;
            }
        }
    }
    tbtclo(tp);
    return state;
}

}  // namespace

TEST(TableExit, AnExitFromAHandlerInTheMiddleOfAChangeLeavesTheOldTableOrTheNew) {
    auto grow_to = [](int last) {
        return [last](TableDescriptor* tp) {
            std::vector<int> v(last);
            for (int k = 0; k < last; ++k) v[k] = k + 1;
            tbcpti(tp, column_at(tp, 1), v.data(), 1, last);
        };
    };
    const std::vector<ExitCase> cases = {
        {"column-ordered rows past the allocation (a rebuild)", TBL_TYPE_S_COL, grow_to(2 * kRows), 2 * kRows, 1},
        {"row-ordered new column", 0,
         [](TableDescriptor* tp) {
             ColumnDescriptor* c;
             tbcdef1(tp, c, "extra", "", "", TY_DOUBLE, 1);
         },
         kRows, 2},
        {"column-ordered new column", TBL_TYPE_S_COL,
         [](TableDescriptor* tp) {
             ColumnDescriptor* c;
             tbcdef1(tp, c, "extra", "", "", TY_DOUBLE, 1);
         },
         kRows, 2},
        {"row-ordered column write that grows", 0, grow_to(3 * kRows), 3 * kRows, 1},
    };
    for (const ExitCase& c : cases) {
        SCOPED_TRACE(c.what);
        tbtest::TempDir dir;
        const std::string fixture = dir / "fixture", path = dir / "t.tab";
        make_int_table(path, c.type, kRows);
        fs::rename(path, fixture);
        fs::copy_file(fixture, path);
        bool hung = false;
        const double span = run_child(c, path, std::chrono::microseconds(0), hung);
        EXPECT_FALSE(hung);
        EXPECT_EQ(state_of(c, path), "new");
        int old_seen = 0, new_seen = 0, clean_exits = 0;
        for (double at : {0.02, 0.1, 0.25, 0.4, 0.55, 0.7, 0.85, 1.0}) {
            SCOPED_TRACE("exit at " + std::to_string(at) + " of " + std::to_string(span) + " s");
            fs::remove(path);
            fs::copy_file(fixture, path);
            run_child(c, path, std::chrono::microseconds(std::max<long>(1, static_cast<long>(at * span * 1e6))), hung);
            const std::string state = state_of(c, path);
            EXPECT_TRUE(state == "old" || state == "new") << state;
            (state == "old" ? old_seen : new_seen) += 1;
            if (hung) {
                // Killed: the table holds as above, but a kill leaves the work files.
                std::printf("%s: a child hung or died in its exit\n", c.what);
                for (const std::string& f : files_in(dir.path))
                    if (f != "fixture" && f != "t.tab") fs::remove_all(dir / f);
                continue;
            }
            EXPECT_EQ(files_in(dir.path), (std::vector<std::string>{"fixture", "t.tab"}));
            ++clean_exits;
        }
        EXPECT_GT(clean_exits, 0) << "no child left through its exit";
        std::printf("%s: %d old, %d new\n", c.what, old_seen, new_seen);
    }
}
