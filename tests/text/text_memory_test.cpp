// Text tables when memory runs out: a growth that fails leaves every count and buffer as it was,
// the failure is the library's error "out of memory" (never an escaped exception, also for the C
// interface's own buffers), and the table
// goes on working, closes and opens again with its rows.  Run in a child process under an
// address-space limit, which the address sanitizer cannot run with: skipped there.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <new>
#include <string>

#include "c_tables.h"
#include "tb_row_edit.h"
#include "tbtables.h"
#include "text_fixture.h"

#if defined(__SANITIZE_ADDRESS__)
#define TEXT_MEMORY_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define TEXT_MEMORY_ASAN 1
#endif
#endif

#ifndef TEXT_MEMORY_ASAN
namespace {

constexpr int kRows = 10;

// An explicit-column text table: int n = row, a 40-character string "r<row>", double x = row / 2.
std::string small_table(const texttest::TempDir& dir) {
    std::string text = "#c n i %6d\n#c name ch*40 %-40s\n#c x d %8.2f\n";
    for (int r = 1; r <= kRows; ++r)
        text += std::to_string(r) + " r" + std::to_string(r) + " " + std::to_string(r / 2.0) + "\n";
    const std::string name = dir.file("t.txt");
    texttest::write_file(name, text);
    return name;
}

// Checks made in the child: each failure is printed and counted into the exit status.
int g_failures = 0;
void check(bool ok, const std::string& what) {
    if (ok) return;
    std::fprintf(stderr, "check failed: %s\n", what.c_str());
    ++g_failures;
}
void check_error(const std::string& what) {
    check(c_iraferr() == 1 && std::string(c_iraferrmsg()) == "out of memory",
          what + ": got " + std::to_string(c_iraferr()) + " \"" + c_iraferrmsg() + "\"");
}

// The address space in use now plus `room` bytes becomes the limit.
void limit_address_space(rlim_t room) {
    long pages = 0;
    if (std::FILE* f = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(f, "%ld", &pages) != 1) pages = 0;
        std::fclose(f);
    }
    rlimit rl{};
    rl.rlim_cur = rl.rlim_max = static_cast<rlim_t>(pages) * static_cast<rlim_t>(::sysconf(_SC_PAGESIZE)) + room;
    check(pages > 0 && ::setrlimit(RLIMIT_AS, &rl) == 0, "address-space limit set");
}

void expect_row(c_table tp, int row, int n, const std::string& name, double x) {
    c_column cn = c_tbcnum(tp, 1), cname = c_tbcnum(tp, 2), cx = c_tbcnum(tp, 3);
    int gn = 0;
    double gx = 0;
    char text[64] = "";
    c_tbegti(tp, cn, row, &gn);
    c_tbegtt(tp, cname, row, text, 63);
    c_tbegtd(tp, cx, row, &gx);
    check(c_iraferr() == 0 && gn == n && text == name && gx == x,
          "row " + std::to_string(row) + ": " + std::to_string(gn) + " \"" + text + "\" " + std::to_string(gx));
}

void grow_beyond_memory(const std::string& name) {
    c_table tp = c_tbtopn(name.c_str(), C_TBL_READ_WRITE, nullptr);
    check(tp != nullptr, "open");
    if (!tp) return;
    auto* t = reinterpret_cast<tbl::TableDescriptor*>(tp);
    const int allrows = t->allrows;
    // 300 million rows: not even the first column grows.
    limit_address_space(rlim_t{400} << 20);
    c_tbrswp(tp, 1, 300000000);
    check_error("exchange with row 300000000");
    check(t->nrows == kRows && t->allrows == allrows, "counts after the exchange: " + std::to_string(t->allrows));
    // The C interface's own buffers (2 billion Booleans) are refused the same way, the caller's
    // values never read.
    const int values[1] = {1};
    c_tbcptb(tp, c_tbcnum(tp, 1), values, 1, 2000000000);
    check_error("Booleans of 2 billion rows");
    // 20 million rows: the int column grows, the 40-character column cannot; the int column is
    // taken back, and the generic shift raises the library's error.
    try {
        tbl::tbrsft(t, 1, 20000000);
        check(false, "the shift by 20000000 rows succeeded");
    } catch (const vos::Error& e) {
        check(e.code == 1 && std::string(e.what()) == "out of memory", std::string("shift: ") + e.what());
    } catch (const std::bad_alloc&) { check(false, "the shift let std::bad_alloc escape"); }
    vos::clear_error();
    check(t->nrows == kRows && t->allrows == allrows, "counts after the shift: " + std::to_string(t->allrows));
    for (int c = 0; c < t->ncols; ++c) {
        const tbl::TextColumnBuffer* b = t->columns[c]->text;
        check(b->allocated == allrows, "column " + std::to_string(c + 1) + " buffer " + std::to_string(b->allocated));
    }
    expect_row(tp, 1, 1, "r1", 0.5);  // the exchange never happened
    // The table still works: row 3000 is written and read, the old rows are kept.
    c_tbepti(tp, c_tbcnum(tp, 1), 3000, 3000);
    c_tbeptt(tp, c_tbcnum(tp, 2), 3000, "row 3000");
    c_tbeptd(tp, c_tbcnum(tp, 3), 3000, 1500.5);
    check(c_iraferr() == 0, std::string("write row 3000: ") + c_iraferrmsg());
    expect_row(tp, 3000, 3000, "row 3000", 1500.5);
    c_tbtclo(tp);
    check(c_iraferr() == 0, std::string("close: ") + c_iraferrmsg());
}

}  // namespace
#endif

TEST(TextMemory, AFailedGrowthLeavesTheTableAsItWas) {
#ifdef TEXT_MEMORY_ASAN
    GTEST_SKIP() << "the address sanitizer cannot run under an address-space limit";
#else
    texttest::TempDir dir;
    const std::string name = small_table(dir);
    EXPECT_EXIT(
        {
            grow_beyond_memory(name);
            std::_Exit(g_failures);
        },
        ::testing::ExitedWithCode(0), "");
    c_table tp = c_tbtopn(name.c_str(), C_TBL_READ_ONLY, nullptr);
    ASSERT_NE(tp, nullptr) << c_iraferrmsg();
    EXPECT_EQ(c_tbpsta(tp, C_TBL_NROWS), 3000);
    for (int r = 1; r <= kRows; ++r) {
        int n = 0;
        char text[64];
        c_tbegti(tp, c_tbcnum(tp, 1), r, &n);
        c_tbegtt(tp, c_tbcnum(tp, 2), r, text, 63);
        EXPECT_EQ(n, r);
        EXPECT_EQ(std::string(text), "r" + std::to_string(r));
    }
    int n = 0;
    c_tbegti(tp, c_tbcnum(tp, 1), 3000, &n);
    EXPECT_EQ(n, 3000);
    c_tbegti(tp, c_tbcnum(tp, 1), 2999, &n);
    EXPECT_EQ(n, vos::INDEFI);
    c_tbtclo(tp);
#endif
}

// Cells keep their values while their column grows from malloc's memory into a mapped block and
// on past the address range that block reserved (the pages are moved to a larger range).
TEST(TextMemory, CellsKeepTheirValuesAsTheirColumnGrows) {
    texttest::TempDir dir;
    texttest::Table t;
    t.prepare(dir.file("big.txt"), tbl::TBL_SUBTYPE_EXPLICIT_TEXT);
    t.define("wide", -1000);
    t.define("n", tbl::TY_INT);
    t.create();
    constexpr int kManyRows = 50000;  // 50 MB of the wide column
    const auto text_of = [](int r) { return "row " + std::to_string(r) + std::string(r % 900, 'w'); };
    for (int r = 1; r <= kManyRows; r += 97) t.put_row(r, {text_of(r), std::to_string(r)});
    t.put_row(kManyRows, {text_of(kManyRows), std::to_string(kManyRows)});
    for (int r = 1; r <= kManyRows; r += 97) {
        ASSERT_EQ(t.cell(1, r), text_of(r)) << r;
        ASSERT_EQ(t.dcell(2, r), r) << r;
    }
    EXPECT_EQ(t.cell(1, kManyRows), text_of(kManyRows));
    EXPECT_EQ(t.cell(1, 2), "");
    EXPECT_EQ(t.dcell(2, 2), vos::INDEFD);
    t.release();
}
