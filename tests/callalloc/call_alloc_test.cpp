// Steady runs of element, column, row and array calls through the C interface allocate nothing
// after the first, strings included: the global operator new of this test program counts every
// allocation made while counting is on.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <execinfo.h>
#include <unistd.h>
#include <filesystem>
#include <new>
#include <string>

#include "c_tables.h"

namespace {
std::atomic<bool> g_counting{false};
std::atomic<long> g_allocations{0};
}  // namespace

// GCC takes the replaced pair below for a mismatch; it is not one.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

// With CALL_ALLOC_TRACE set, every counted allocation prints the stack that made it.
void* operator new(std::size_t n) {
    if (g_counting.load(std::memory_order_relaxed)) {
        g_allocations.fetch_add(1, std::memory_order_relaxed);
        static const bool trace = std::getenv("CALL_ALLOC_TRACE") != nullptr;
        if (trace) {
            void* frames[12];
            backtrace_symbols_fd(frames, backtrace(frames, 12), 2);
            write(2, "--\n", 3);
        }
    }
    if (void* p = std::malloc(n ? n : 1)) return p;
    throw std::bad_alloc();
}
void* operator new[](std::size_t n) { return operator new(n); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }

void start_counting_allocations() {
    g_allocations = 0;
    g_counting = true;
}
long stop_counting_allocations() {
    g_counting = false;
    return g_allocations.load();
}

namespace {

constexpr int kRows = 50;
// Whole columns longer than one chunk of string slots and one block of rows.
constexpr int kLongRows = 6000;
double g_long_d[kLongRows];
int g_long_nul[kLongRows];
char g_long_text[kLongRows][40];
char* g_long_texts[kLongRows];
const char* g_long_in[kLongRows];

// One pass of every family over the table: writes then reads, strings of 20 to 30 characters.
void pass(c_table tp, c_column* col, int round) {
    double d[kRows], dg[kRows];
    int nul[kRows];
    char text[kRows][40], *texts[kRows];
    const char* in[kRows];
    for (int k = 0; k < kRows; ++k) {
        d[k] = k * 0.5 + round;
        texts[k] = text[k];
        in[k] = k % 2 ? "twenty characters...." : "a text of thirty characters...";
    }
    for (int k = 1; k <= kRows; ++k) {
        c_tbeptd(tp, col[0], k, d[k - 1]);
        c_tbegtd(tp, col[0], k, &dg[0]);
        c_tbeptt(tp, col[1], k, in[k - 1]);
        c_tbegtt(tp, col[1], k, text[0], 35);
    }
    c_tbcptd(tp, col[0], d, 1, kRows);
    c_tbcgtd(tp, col[0], dg, nul, 1, kRows);
    c_tbcptt(tp, col[1], in, 35, 1, kRows);
    c_tbcgtt(tp, col[1], texts, nul, 35, 1, kRows);
    for (int k = 0; k < kLongRows; ++k) {
        g_long_d[k] = k + round;
        g_long_texts[k] = g_long_text[k];
        g_long_in[k] = in[k % kRows];
    }
    c_tbcptd(tp, col[0], g_long_d, 1, kLongRows);
    c_tbcgtd(tp, col[0], g_long_d, g_long_nul, 1, kLongRows);
    c_tbcptt(tp, col[1], g_long_in, 35, 1, kLongRows);
    c_tbcgtt(tp, col[1], g_long_texts, g_long_nul, 35, 1, kLongRows);
    for (int k = 1; k <= kRows; ++k) {
        c_tbrptd(tp, col, d, 1, k);
        c_tbrgtd(tp, col, dg, nul, 1, k);
        c_tbrptt(tp, col + 1, in, 35, 1, k);
        c_tbrgtt(tp, col + 1, texts, nul, 35, 1, k);
        c_tbaptd(tp, col[2], k, d, 1, 3);
        c_tbagtd(tp, col[2], k, dg, 2, 2);
        c_tbaptt(tp, col[3], k, in, 35, 1, 2);
        c_tbagtt(tp, col[3], k, texts, 35, 1, 2);
    }
    ASSERT_EQ(c_iraferr(), 0) << c_iraferrmsg();
}

// The same calls on a table of the given file name (its extension picks the table type).
void steady_runs_allocate_nothing(const char* name) {
    c_irafinit();
    const std::string path =
        (std::filesystem::temp_directory_path() / ("call_alloc_" + std::to_string(getpid()) + name)).string();
    std::remove(path.c_str());
    c_table tp = c_tbtopn(path.c_str(), C_TBL_NEW_FILE, nullptr);
    c_column col[4] = {};
    c_tbcdef1(tp, &col[0], "D", "", "", C_TBL_TY_DOUBLE, 1);
    c_tbcdef1(tp, &col[1], "T", "", "", -32, 1);
    c_tbcdef1(tp, &col[2], "AD", "", "", C_TBL_TY_DOUBLE, 3);
    c_tbcdef1(tp, &col[3], "AT", "", "", -32, 2);
    c_tbtcre(tp);
    ASSERT_EQ(c_iraferr(), 0) << c_iraferrmsg();

    g_counting = true;
    pass(tp, col, 0);  // the first run grows the buffers (and shows the counter counts)
    g_counting = false;
    EXPECT_GT(g_allocations.load(), 0);
    pass(tp, col, 1);
    g_allocations = 0;
    g_counting = true;
    pass(tp, col, 2);
    pass(tp, col, 3);
    g_counting = false;
    EXPECT_EQ(g_allocations.load(), 0);

    c_tbtclo(tp);
    std::remove(path.c_str());
}

}  // namespace

TEST(CallAllocations, SteadyRunsAllocateNothingAfterTheFirst) { steady_runs_allocate_nothing(".tab"); }

// FITS tables: the cell routines and the bridge to CFITSIO keep their work buffers too.
TEST(CallAllocations, SteadyRunsOnAFitsTableAllocateNothingAfterTheFirst) { steady_runs_allocate_nothing(".fits"); }
