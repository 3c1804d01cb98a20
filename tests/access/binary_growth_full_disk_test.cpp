// Row- and column-ordered tables that grow on a disk that fills up or against the file-size limit,
// that are edited past the limit, created on a full disk, or cut by another process.  Every call
// that adds rows either succeeds, and every row reads back, or reports the error (at the latest
// at the close), and the table then opens with all its old rows.  The disk is a small tmpfs
// mounted for the test (skipped where that is not permitted); the file-size limit (its signal
// ignored) runs in a child process.
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstring>
#include <functional>

#include "access_fixture.h"
#include "tb_row_copy.h"
#include "tb_row_edit.h"

using namespace access_test;
using namespace tbl;

namespace {

constexpr int kOld = 300, kMore = 2000, kAll = kOld + kMore;

double old_x(int r) { return r * 0.5; }
std::string old_s(int r) { return "old " + std::to_string(r); }

void write_old_table(const std::string& path, int type, int rows = kOld) {
    TableDescriptor* tp = tbtopn(path, NEW_FILE, nullptr);
    tbpset(tp, TBL_WHTYPE, type);
    ColumnDescriptor *x, *s;
    tbcdef1(tp, x, "x", "", "", TY_DOUBLE, 1);
    tbcdef1(tp, s, "s", "", "", -40, 1);
    tbtcre(tp);
    std::vector<double> v(rows);
    std::vector<std::string> t(rows);
    for (int r = 1; r <= rows; ++r) {
        v[r - 1] = old_x(r);
        t[r - 1] = old_s(r);
    }
    tbcptd(tp, x, v.data(), 1, rows);
    tbcptt(tp, s, t.data(), 40, 1, rows);
    tbtclo(tp);
}

// One way of adding rows.  Where the old row r lies after a success (0: overwritten); whether a
// failure may leave some of the new rows (appends one call per row).
struct Growth {
    const char* what;
    std::function<void(TableDescriptor*, ColumnDescriptor* x, ColumnDescriptor* s)> apply;
    std::function<int(int)> old_row_at = [](int r) { return r; };
    bool partial = false;
};

const std::vector<Growth>& growths() {
    static const std::vector<Growth> all = {
        {"element write past the end", [](auto* tp, auto* x, auto*) { tbeptd(tp, x, kAll, 1.5); }},
        {"column write past the end",
         [](auto* tp, auto* x, auto*) {
             std::vector<double> v(kAll);
             for (int r = 1; r <= kAll; ++r) v[r - 1] = old_x(r);
             tbcptd(tp, x, v.data(), 1, kAll);
         }},
        {"row write past the end",
         [](auto* tp, auto* x, auto*) {
             const double v = 2.5;
             tbrptd(tp, &x, &v, 1, kAll);
         }},
        {"array write past the end",
         [](auto* tp, auto* x, auto*) {
             const double v = 3.5;
             tbaptd(tp, x, kAll, &v, 1, 1);
         }},
        {"row exchange past the end", [](auto* tp, auto*, auto*) { tbrswp(tp, 1, kAll); },
         [](int r) { return r == 1 ? kAll : r; }},
        {"row copy past the end", [](auto* tp, auto*, auto*) { tbrcpy(tp, tp, 1, kAll); }},
        {"undefine past the end", [](auto* tp, auto* x, auto*) { tbrudf(tp, &x, 1, kAll); }},
        {"shift opening a gap", [](auto* tp, auto*, auto*) { tbrsft(tp, 1, kMore); }, [](int r) { return r + kMore; }},
        {"rows appended one at a time",
         [](auto* tp, auto* x, auto* s) {
             for (int r = kOld + 1; r <= kAll; ++r) {
                 tbeptt(tp, s, r, "new " + std::to_string(r));
                 tbeptd(tp, x, r, r * 0.5);
             }
         },
         [](int r) { return r; }, true},
        {"rows appended through a row selector",
         [](auto* tp, auto* x, auto*) {
             int lo = 1, hi = kOld;
             tp->rowset = rstcre(lo, hi);
             tp->row_selector = true;
             tp->selected_rows = kOld;
             for (int r = kOld + 1; r <= kAll; ++r) {
                 const double v = r * 0.5;
                 tbrptd(tp, &x, &v, 1, r);
             }
         },
         [](int r) { return r; }, true},
    };
    return all;
}

// Opens the table read-write, applies the growth and closes; the first error raised, "" for none.
std::string grow(const std::string& path, const Growth& g) {
    TableDescriptor* tp = nullptr;
    std::string message;
    error_of(
        [&] {
            tp = tbtopn(path, READ_WRITE, nullptr);
            g.apply(tp, tbcnum(tp, 1), tbcnum(tp, 2));
        },
        &message);
    if (tp) error_of([&] { tbtclo(tp); }, message.empty() ? &message : nullptr);
    vos::clear_error();
    return message;
}

// What is wrong with the table after the growth ("" when nothing): it must open; after a success
// it holds kAll rows with every old row where the growth puts it; after a failure it holds its
// old rows unchanged (appends: and what was appended before the failure, read back whole).
std::string table_problem(const std::string& path, const Growth& g, bool failed) {
    std::string problem;
    error_of(
        [&] {
            TableDescriptor* tp = tbtopn(path, READ_ONLY, nullptr);
            ColumnDescriptor *x = tbcnum(tp, 1), *s = tbcnum(tp, 2);
            const int nrows = tp->nrows;
            if (!failed && nrows != kAll) problem = "the table holds " + std::to_string(nrows) + " rows";
            if (failed && (nrows < kOld || (!g.partial && nrows != kOld) || nrows > kAll))
                problem = "after the failure the table holds " + std::to_string(nrows) + " rows";
            for (int r = 1; problem.empty() && r <= kOld; ++r) {
                const int at = failed ? r : g.old_row_at(r);
                double v = 0;
                std::string t;
                tbegtd(tp, x, at, v);
                tbegtt(tp, s, at, t, 40);
                if (v != old_x(r) || t != old_s(r)) problem = "old row " + std::to_string(r) + " reads " + t;
            }
            for (int r = kOld + 1; problem.empty() && g.partial && r <= nrows; ++r) {
                double v = 0;
                tbegtd(tp, x, r, v);
                if (v != r * 0.5) problem = "new row " + std::to_string(r) + " is not whole";
            }
            tbtclo(tp);
        },
        &problem);
    vos::clear_error();
    return problem;
}

const char* type_name(int type) { return type == TBL_TYPE_S_ROW ? "row-ordered" : "column-ordered"; }

}  // namespace

TEST(BinaryGrowthFullDisk, EveryGrowthSucceedsWholeOrLeavesTheOldTable) {
    SmallDisk disk("2m");
    if (!disk.mounted) GTEST_SKIP() << "mounting a tmpfs is not permitted here: " << std::strerror(errno);
    const std::string file = disk.dir.file("t.tab");
    for (int type : {TBL_TYPE_S_ROW, TBL_TYPE_S_COL}) {
        for (const Growth& g : growths()) {
            int reported = 0, done = 0;
            for (long room_kb : {0, 8, 40, 100, 600}) {
                SCOPED_TRACE(std::string(type_name(type)) + ", " + g.what + ", free kB about " +
                             std::to_string(room_kb));
                std::filesystem::remove(disk.dir.file("filler"));
                std::filesystem::remove(file);
                write_old_table(file, type);
                disk.fill(room_kb);
                const std::string error = grow(file, g);
                if (error.empty()) {
                    ++done;
                    // The room taken ahead of the file's end is given back when it closes.
                    struct stat st {};
                    ASSERT_EQ(::stat(file.c_str(), &st), 0);
                    EXPECT_LE(st.st_blocks * 512, st.st_size + 4096);
                } else {
                    ++reported;
                    EXPECT_NE(error.find("Cannot write file"), std::string::npos) << error;
                }
                EXPECT_EQ(table_problem(file, g, !error.empty()), "");
            }
            EXPECT_GT(reported, 0) << g.what << ": the disk never filled";
            EXPECT_GT(done, 0) << g.what << ": the table never had room";
        }
    }
}

// The same under the file-size limit, a little above the table's size (no room for the new rows)
// and far above it.
TEST(BinaryGrowthFullDisk, EveryGrowthAgainstTheFileSizeLimitLeavesTheOldTable) {
    TempDir dir;
    const std::string file = dir.file("t.tab");
    for (int type : {TBL_TYPE_S_ROW, TBL_TYPE_S_COL}) {
        for (const Growth& g : growths()) {
            for (rlim_t above : {rlim_t{0}, rlim_t{8192}, rlim_t{4} << 20}) {
                SCOPED_TRACE(std::string(type_name(type)) + ", " + g.what + ", limit " + std::to_string(above) +
                             " bytes above the file");
                write_old_table(file, type);
                const auto size = static_cast<rlim_t>(std::filesystem::file_size(file));
                auto run_limited = [&] {
                    std::signal(SIGXFSZ, SIG_IGN);
                    rlimit limit{size + above, size + above};
                    setrlimit(RLIMIT_FSIZE, &limit);
                    std::_Exit(grow(file, g).empty() ? 0 : 3);
                };
                const int status = above > 1 << 20 ? 0 : 3;
                EXPECT_EXIT(run_limited(), testing::ExitedWithCode(status), "");
                EXPECT_EQ(table_problem(file, g, status != 0), "");
            }
        }
    }
}

// A limit below the file's size: an edit whose writes cross it reports the error (the edit call
// or the close, never success), and the table opens afterwards with the row count it had.
TEST(BinaryGrowthFullDisk, AnEditPastTheFileSizeLimitIsReported) {
    TempDir dir;
    const std::string file = dir.file("t.tab");
    struct Edit {
        const char* what;
        int rows_after;  // rows of the reopened table
        std::function<void(TableDescriptor*)> apply;
    };
    const Edit edits[] = {
        {"delete the first row", kAll, [](TableDescriptor* tp) { tbrdel(tp, 1, 1); }},
        {"undefine the last rows", kAll, [](TableDescriptor* tp) { tbrnll(tp, kAll - 10, kAll); }},
        {"change a cell of the last row", kAll, [](TableDescriptor* tp) { tbeptt(tp, tbcnum(tp, 2), kAll, "z"); }},
    };
    for (int type : {TBL_TYPE_S_ROW, TBL_TYPE_S_COL}) {
        for (const Edit& e : edits) {
            SCOPED_TRACE(std::string(type_name(type)) + ", " + e.what);
            write_old_table(file, type, kAll);
            const auto size = static_cast<rlim_t>(std::filesystem::file_size(file));
            auto run_limited = [&] {
                std::signal(SIGXFSZ, SIG_IGN);
                rlimit limit{size / 2, size / 2};
                setrlimit(RLIMIT_FSIZE, &limit);
                TableDescriptor* tp = tbtopn(file, READ_WRITE, nullptr);
                int status = error_of([&] { e.apply(tp); }) != 0 ? 3 : 0;
                if (error_of([&] { tbtclo(tp); }) != 0 && status == 0) status = 4;
                std::_Exit(status);
            };
            // The cell change is buffered: its error comes with the close.
            const int status = std::strcmp(e.what, "change a cell of the last row") == 0 ? 4 : 3;
            EXPECT_EXIT(run_limited(), testing::ExitedWithCode(status), "");
            TableDescriptor* tp = nullptr;
            EXPECT_EQ(error_of([&] { tp = tbtopn(file, READ_ONLY, nullptr); }), 0);
            if (tp) {
                EXPECT_EQ(tp->nrows, e.rows_after);
                tbtclo(tp);
            }
        }
    }
}

// A new table that does not fit is refused at its creation and leaves no file behind.
TEST(BinaryGrowthFullDisk, CreationOnAFullDiskIsRefusedAndLeavesNoFile) {
    SmallDisk disk("1m");
    if (!disk.mounted) GTEST_SKIP() << "mounting a tmpfs is not permitted here: " << std::strerror(errno);
    const std::string file = disk.dir.file("new.tab");
    for (int type : {TBL_TYPE_S_ROW, TBL_TYPE_S_COL}) {
        int reported = 0, done = 0;
        for (long room_kb : {0, 4, 40, 400}) {
            SCOPED_TRACE(std::string(type_name(type)) + ", free kB about " + std::to_string(room_kb));
            std::filesystem::remove(disk.dir.file("filler"));
            disk.fill(room_kb);
            TableDescriptor* tp = tbtopn(file, NEW_FILE, nullptr);
            tbpset(tp, TBL_WHTYPE, type);
            tbpset(tp, TBL_ALLROWS, 4000);
            tbpset(tp, TBL_MAXPAR, 1000);
            ColumnDescriptor *x, *y;
            tbcdef1(tp, x, "x", "", "", TY_DOUBLE, 1);
            tbcdef1(tp, y, "y", "", "", TY_DOUBLE, 1);
            std::string message;
            if (error_of([&] { tbtcre(tp); }, &message) != 0) {
                ++reported;
                EXPECT_NE(message.find("Cannot write file"), std::string::npos) << message;
                EXPECT_FALSE(std::filesystem::exists(file));
                tbtclo(tp);
            } else {
                ++done;
                EXPECT_EQ(error_of([&] { tbtclo(tp); }), 0);
                TableDescriptor* back = tbtopn(file, READ_ONLY, nullptr);
                EXPECT_EQ(back->ncols, 2);
                tbtclo(back);
                std::filesystem::remove(file);
            }
            vos::clear_error();
        }
        EXPECT_GT(reported, 0);
        EXPECT_GT(done, 0);
    }
}

// Another process cuts the file: passes through the mapping that it had made, whole-column reads
// and writes, and the close of a writer all report an error; none ends the process with a signal,
// not even when the caller has SIGBUS blocked, and the caller's signal mask is as it was after.
TEST(BinaryFileCut, APassOverACutFileIsAnErrorNotASignal) {
    TempDir dir;
    const std::string name = dir.file("f.bin");
    for (bool blocked : {false, true})
        for (bool writing : {false, true}) {
            SCOPED_TRACE(std::string(writing ? "stores" : "loads") + (blocked ? ", SIGBUS blocked" : ""));
            sigset_t caller, bus;
            sigemptyset(&bus);
            sigaddset(&bus, SIGBUS);
            sigaddset(&bus, SIGUSR2);
            pthread_sigmask(blocked ? SIG_BLOCK : SIG_UNBLOCK, &bus, nullptr);
            pthread_sigmask(SIG_SETMASK, nullptr, &caller);
            {
                std::FILE* f = std::fopen(name.c_str(), "wb");
                const std::string block(1 << 20, 'a');
                std::fwrite(block.data(), 1, block.size(), f);
                std::fclose(f);
            }
            vos::BinaryFile* f = vos::open_binary(name, vos::READ_WRITE);
            unsigned char* p = writing ? vos::map_for_write(f, 1, 1 << 19)
                                       : const_cast<unsigned char*>(vos::map_for_read(f, 1, 1 << 19));
            ASSERT_NE(p, nullptr);
            ASSERT_EQ(::truncate(name.c_str(), 4096), 0);
            struct sigaction before {};
            sigaction(SIGBUS, nullptr, &before);
            long sum = 0;
            const std::string message = [&] {
                try {
                    vos::pass_mapped(f, writing, [&] {
                        for (std::size_t k = 0; k < (1u << 20); k += 4096) {
                            if (writing) p[k] = 'b';
                            else sum += p[k];
                        }
                    });
                } catch (const vos::Error& e) { return std::string(e.what()); }
                return std::string();
            }();
            EXPECT_NE(message.find("cut short by another process"), std::string::npos) << message;
            // The handler that was there before the pass is there again after it.
            struct sigaction now {};
            sigaction(SIGBUS, nullptr, &now);
            EXPECT_TRUE(now.sa_handler == before.sa_handler);
            sigset_t after;
            pthread_sigmask(SIG_SETMASK, nullptr, &after);
            for (int sig : {SIGBUS, SIGUSR2, SIGINT})
                EXPECT_EQ(sigismember(&after, sig), sigismember(&caller, sig)) << "signal " << sig;
            pthread_sigmask(SIG_UNBLOCK, &bus, nullptr);
            error_of([&] { vos::close_binary(f); });
            vos::clear_error();
        }
}

TEST(BinaryFileCut, ATableCutByAnotherProcessGivesErrors) {
    for (int type : {TBL_TYPE_S_ROW, TBL_TYPE_S_COL}) {
        SCOPED_TRACE(type_name(type));
        TempDir dir;
        const std::string file = dir.file("t.tab");
        write_old_table(file, type, 20000);
        TableDescriptor* tp = tbtopn(file, READ_WRITE, nullptr);
        ColumnDescriptor* x = tbcnum(tp, 1);
        std::vector<double> v(20000);
        bool* flags = reinterpret_cast<bool*>(new bool[20000]);
        tbcgtd(tp, x, v.data(), flags, 1, 20000);  // the mapping is made and kept
        const pid_t child = fork();
        if (child == 0) {
            ::truncate(file.c_str(), 4096);
            std::_Exit(0);
        }
        int status = 0;
        ::waitpid(child, &status, 0);
        EXPECT_NE(error_of([&] { tbcgtd(tp, x, v.data(), flags, 1, 20000); }), 0);
        EXPECT_NE(error_of([&] { tbcptd(tp, x, v.data(), 1, 20000); }) + error_of([&] { tbtclo(tp); }), 0);
        vos::clear_error();
        delete[] flags;
    }
}
