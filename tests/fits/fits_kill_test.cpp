// A process killed (SIGKILL) at a random point while it changes a FITS file: adding a column,
// deleting an extension, adding header parameters that need room before the data, appending rows.
// Afterwards the file opens with the library with its old or its new contents, and fitsverify
// accepts it.  Each change is first timed once in a child that is not killed; the kills then fall
// at random points of that span.  A bounded number of runs keeps the test quick.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fitsio.h>

#include <chrono>
#include <functional>
#include <random>
#include <thread>

#include "fits_fixture.h"
#include "tb_access.h"
#include "tb_element.h"
#include "tb_header_params.h"
#include "tb_table_copy.h"
#include "tbtables.h"

using namespace fits_test;

namespace {

constexpr int kRows = 20000;
constexpr int kRuns = 6;

// Three table extensions of kRows rows (x double, s text), extension k holding x = row + k - 1.
void write_fixture(const TempDir& dir, const std::string& file) {
    python(dir,
           "hdus = [fits.PrimaryHDU()]\n"
           "for k in range(3):\n"
           "    x = np.arange(1, " +
               std::to_string(kRows + 1) +
               ") + k * 1.0\n"
               "    s = np.array(['row %d' % r for r in range(1, " +
               std::to_string(kRows + 1) +
               ")])\n"
               "    hdus.append(fits.BinTableHDU.from_columns([fits.Column(name='x', format='D', array=x),\n"
               "        fits.Column(name='s', format='12A', array=s)], name='T%d' % k))\n"
               "fits.HDUList(hdus).writeto('" +
               file + "')\n");
}

// "" when extension ext reads whole through the library: at least kRows rows, x = row + offset in
// every row (the appends write the same), the text of the old rows as written.
std::string table_problem(const std::string& file, int ext, double offset) {
    try {
        tbl::TableDescriptor* tp = tbl::tbtopn(file + "[" + std::to_string(ext) + "]", tbl::READ_ONLY, nullptr);
        tbl::ColumnDescriptor *x = nullptr, *s = nullptr;
        tbl::tbcfnd1(tp, "x", x);
        tbl::tbcfnd1(tp, "s", s);
        const int nrows = tbl::tbpsta(tp, tbl::TBL_NROWS);
        std::string problem;
        if (x == nullptr || s == nullptr) problem = "a column is missing";
        else if (nrows < kRows) problem = std::to_string(nrows) + " rows";
        if (problem.empty()) {
            std::vector<double> v(nrows);
            std::unique_ptr<bool[]> nulls(new bool[nrows]);
            tbl::tbcgtd(tp, x, v.data(), nulls.get(), 1, nrows);
            for (int row = 1; problem.empty() && row <= nrows; ++row)
                if (v[row - 1] != row + offset) problem = "row " + std::to_string(row) + " is wrong";
            std::string t;
            tbl::tbegtt(tp, s, kRows, t, 20);
            if (problem.empty() && t != "row " + std::to_string(kRows)) problem = "the text of the last row is wrong";
        }
        tbl::tbtclo(tp);
        return problem;
    } catch (const vos::Error& e) {
        std::string message = e.what();
        vos::clear_error();
        return "the table no longer opens: " + message;
    }
}

// The number of extensions, as the FITS library counts them (-1 when it cannot open the file).
int extensions(const std::string& file) {
    fitsfile* f = nullptr;
    int status = 0, n = 0;
    if (fits_open_diskfile(&f, file.c_str(), READONLY, &status) != 0) return -1;
    fits_get_num_hdus(f, &n, &status);
    fits_close_file(f, &status);
    return status == 0 ? n - 1 : -1;
}

// Extensions 1.. hold x = row + offsets[ext - 1] and read whole; "" or what is wrong.
std::string tables_problem(const std::string& file, const std::vector<double>& offsets) {
    const int n = extensions(file);
    if (n != static_cast<int>(offsets.size())) return std::to_string(n) + " extensions";
    for (int ext = 1; ext <= n; ++ext) {
        const std::string problem = table_problem(file, ext, offsets[ext - 1]);
        if (!problem.empty()) return "extension " + std::to_string(ext) + ": " + problem;
    }
    return "";
}

std::string unchanged_tables(const std::string& file) { return tables_problem(file, {0, 1, 2}); }

struct Change {
    const char* what;
    std::function<void(const std::string& file)> apply;
    // "" when the file holds the old or the new contents (after the library opened each table).
    std::function<std::string(const std::string& file)> judge;
    // Appends write the rows in place, before the header counts them: a kill in between leaves
    // their bytes after the counted rows, which fitsverify reports as the fill of the last block or
    // bytes after the last HDU.  Nothing else may be wrong.
    bool uncounted_rows_may_follow = false;
};

// fitsverify's verdict, less its reports of bytes after the counted rows of the last table.
std::string fitsverify_problems_but_uncounted_rows(const std::string& file) {
    const std::string out = fitsverify_problems(file);
    std::size_t errors = 0, accepted = 0;
    for (std::size_t at = out.find("*** Error"); at != std::string::npos; at = out.find("*** Error", at + 1)) {
        ++errors;
        const std::string line = out.substr(at, out.find('\n', at) - at);
        if (line.find("Data fill area invalid") != std::string::npos ||
            line.find("extra byte(s) after last HDU") != std::string::npos ||
            line.find("Bad HDU?") != std::string::npos)
            ++accepted;
    }
    return errors > 0 && errors == accepted ? "" : out;
}

void on_table(const std::string& name, const std::function<void(tbl::TableDescriptor*)>& f) {
    tbl::TableDescriptor* tp = tbl::tbtopn(name, tbl::READ_WRITE, nullptr);
    f(tp);
    tbl::tbtclo(tp);
}

std::vector<Change> changes() {
    return {
        {"add a column",
         [](const std::string& file) {
             on_table(file + "[2]", [](tbl::TableDescriptor* tp) {
                 tbl::ColumnDescriptor* y;
                 tbl::tbcdef1(tp, y, "y", "", "", tbl::TY_DOUBLE, 3);
             });
         },
         unchanged_tables},
        {"delete an extension", [](const std::string& file) { tbl::tbtdel(file + "[1]"); },
         [](const std::string& file) {
             // The old three extensions, or the new two: what were extensions 2 and 3.
             return extensions(file) == 2 ? tables_problem(file, {1, 2}) : unchanged_tables(file);
         }},
        {"header room",
         [](const std::string& file) {
             on_table(file + "[1]", [](tbl::TableDescriptor* tp) {
                 for (int k = 1; k <= 120; ++k) tbl::tbhadt(tp, "NOTE" + std::to_string(k), "needs header room");
             });
         },
         unchanged_tables},
        {"append rows",
         [](const std::string& file) {
             on_table(file + "[3]", [](tbl::TableDescriptor* tp) {
                 tbl::ColumnDescriptor* x = nullptr;
                 tbl::tbcfnd1(tp, "x", x);
                 for (int row = kRows + 1; row <= kRows + 5000; ++row) tbl::tbeptd(tp, x, row, row + 2.0);
             });
         },
         unchanged_tables, true},
    };
}

// Runs apply in a child; kills it after delay (none: lets it finish).  The child's exit status, or
// -1 when it was killed.
int run_child(const std::function<void()>& apply, std::chrono::microseconds delay, bool kill_it) {
    const pid_t pid = ::fork();
    if (pid == 0) {
        try {
            apply();
        } catch (const vos::Error&) { ::_exit(3); }
        ::_exit(0);
    }
    if (kill_it) {
        std::this_thread::sleep_for(delay);
        ::kill(pid, SIGKILL);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(FitsKill, AKilledChangeLeavesTheOldOrTheNewFile) {
    TempDir dir;
    const std::string fixture = dir.file("fixture.fits");
    write_fixture(dir, fixture);
    std::mt19937 random(12345);
    for (const Change& change : changes()) {
        SCOPED_TRACE(change.what);
        const std::string file = dir.file("t.fits");
        // The whole change once, timed, and judged as the new contents.
        std::filesystem::copy_file(fixture, file, std::filesystem::copy_options::overwrite_existing);
        const auto start = std::chrono::steady_clock::now();
        ASSERT_EQ(run_child([&] { change.apply(file); }, {}, false), 0);
        const auto span =
            std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - start);
        EXPECT_EQ(change.judge(file), "");
        EXPECT_EQ(fitsverify_problems(file), "");
        for (int run = 0; run < kRuns; ++run) {
            std::filesystem::copy_file(fixture, file, std::filesystem::copy_options::overwrite_existing);
            const auto delay = std::chrono::microseconds(
                std::uniform_int_distribution<long>(0, std::max<long>(span.count(), 1))(random));
            SCOPED_TRACE("killed after " + std::to_string(delay.count()) + " of " + std::to_string(span.count()) +
                         " us");
            run_child([&] { change.apply(file); }, delay, true);
            EXPECT_EQ(change.judge(file), "");
            if (change.uncounted_rows_may_follow) EXPECT_EQ(fitsverify_problems_but_uncounted_rows(file), "");
            else EXPECT_EQ(fitsverify_problems(file), "");
        }
    }
}

}  // namespace
