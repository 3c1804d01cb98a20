// Steady runs of calls that convert between the caller's type and the column's type allocate
// nothing after the first either: every caller type (Boolean, short, int, real, double, text) into
// and out of every column type, through the element, column, row and array families, on every table
// type.  The global operator new of this test program (call_alloc_test.cpp) counts the allocations.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <type_traits>
#include <vector>

#include "c_tables.h"

// Defined with the counting operator new in call_alloc_test.cpp.
void start_counting_allocations();
long stop_counting_allocations();

namespace {

constexpr int kRows = 40;
constexpr int kElems = 3;
constexpr int kTextMax = 24;

// Column types of the table: one scalar and one array column of each.
constexpr int kTypes[] = {C_TBL_TY_BOOL, C_TBL_TY_SHORT, C_TBL_TY_INT, C_TBL_TY_REAL, C_TBL_TY_DOUBLE, -20};
constexpr int kNTypes = sizeof kTypes / sizeof kTypes[0];

// The caller's buffers of one type, with values every column type can take: 0 and 1 for Booleans,
// numbers up to 8.75 for the others (whole numbers for short and int), and texts of those numbers
// longer than a string's inner room, with blanks around them.
template <typename T> struct CallerValues {
    std::vector<T> values;
    std::vector<T> got;
    std::vector<int> nulls = std::vector<int>(kRows);
    explicit CallerValues(int round) : values(kRows), got(kRows) {
        for (int k = 0; k < kRows; ++k) {
            if constexpr (std::is_floating_point_v<T>) values[k] = static_cast<T>((k + round) % 8 + 0.75);
            else values[k] = static_cast<T>((k + round) % 2);
        }
    }
};

struct TextValues {
    std::vector<std::string> words;
    std::vector<const char*> in;
    std::vector<std::vector<char>> slots;
    std::vector<char*> out;
    std::vector<int> nulls = std::vector<int>(kRows);
    explicit TextValues(int round)
        : words(kRows), in(kRows), slots(kRows, std::vector<char>(kTextMax + 1)), out(kRows) {
        for (int k = 0; k < kRows; ++k) {
            words[k] = "  " + std::to_string((k + round) % 2) + ".000000000000  ";
            in[k] = words[k].c_str();
            out[k] = slots[k].data();
        }
    }
};

// The entry points of one numeric caller type.
template <typename T, typename Put> struct Family {
    void (*egt)(c_table, c_column, int, T*);
    Put ept;
    void (*cgt)(c_table, c_column, T*, int*, int, int);
    void (*cpt)(c_table, c_column, const T*, int, int);
    void (*rgt)(c_table, const c_column*, T*, int*, int, int);
    void (*rpt)(c_table, const c_column*, const T*, int, int);
    int (*agt)(c_table, c_column, int, T*, int, int);
    void (*apt)(c_table, c_column, int, const T*, int, int);
};

// The first failed call of a pass (every call clears the error state, so each is looked at).
const char* g_failed_call = nullptr;
std::string g_failure;
void note(const char* call) {
    if (c_iraferr() != 0 && g_failed_call == nullptr) {
        g_failed_call = call;
        g_failure = c_iraferrmsg();
    }
}

template <typename T, typename Put> void numeric_pass(c_table tp, const c_column* scalar, const c_column* array,
                                                      const Family<T, Put>& f, CallerValues<T>& v) {
    for (int c = 0; c < kNTypes; ++c) {
        for (int k = 1; k <= 4; ++k) {
            f.ept(tp, scalar[c], k, v.values[k - 1]);
            note("element put");
            f.egt(tp, scalar[c], k, &v.got[0]);
            note("element get");
        }
        f.cpt(tp, scalar[c], v.values.data(), 1, kRows);
        note("column put");
        f.cgt(tp, scalar[c], v.got.data(), v.nulls.data(), 1, kRows);
        note("column get");
        for (int k = 1; array != nullptr && k <= 4; ++k) {
            f.apt(tp, array[c], k, v.values.data(), 1, kElems);
            note("array put");
            f.agt(tp, array[c], k, v.got.data(), 1, kElems);
            note("array get");
        }
    }
    for (int k = 1; k <= 4; ++k) {
        f.rpt(tp, scalar, v.values.data(), kNTypes, k);
        note("row put");
        f.rgt(tp, scalar, v.got.data(), v.nulls.data(), kNTypes, k);
        note("row get");
    }
}

void text_pass(c_table tp, const c_column* scalar, const c_column* array, TextValues& v) {
    for (int c = 0; c < kNTypes; ++c) {
        for (int k = 1; k <= 4; ++k) {
            c_tbeptt(tp, scalar[c], k, v.in[k - 1]);
            note("text element put");
            c_tbegtt(tp, scalar[c], k, v.out[0], kTextMax);
            note("text element get");
        }
        c_tbcptt(tp, scalar[c], v.in.data(), kTextMax, 1, kRows);
        note("text column put");
        c_tbcgtt(tp, scalar[c], v.out.data(), v.nulls.data(), kTextMax, 1, kRows);
        note("text column get");
        for (int k = 1; array != nullptr && k <= 4; ++k) {
            c_tbaptt(tp, array[c], k, v.in.data(), kTextMax, 1, kElems);
            note("text array put");
            c_tbagtt(tp, array[c], k, v.out.data(), kTextMax, 1, kElems);
            note("text array get");
        }
    }
    for (int k = 1; k <= 4; ++k) {
        c_tbrptt(tp, scalar, v.in.data(), kTextMax, kNTypes, k);
        note("text row put");
        c_tbrgtt(tp, scalar, v.out.data(), v.nulls.data(), kTextMax, kNTypes, k);
        note("text row get");
    }
}

const Family<int, void (*)(c_table, c_column, int, int)> kBool{c_tbegtb, c_tbeptb, c_tbcgtb, c_tbcptb,
                                                               c_tbrgtb, c_tbrptb, c_tbagtb, c_tbaptb};
const Family<short, void (*)(c_table, c_column, int, short)> kShort{c_tbegts, c_tbepts, c_tbcgts, c_tbcpts,
                                                                    c_tbrgts, c_tbrpts, c_tbagts, c_tbapts};
const Family<int, void (*)(c_table, c_column, int, int)> kInt{c_tbegti, c_tbepti, c_tbcgti, c_tbcpti,
                                                              c_tbrgti, c_tbrpti, c_tbagti, c_tbapti};
const Family<float, void (*)(c_table, c_column, int, float)> kReal{c_tbegtr, c_tbeptr, c_tbcgtr, c_tbcptr,
                                                                   c_tbrgtr, c_tbrptr, c_tbagtr, c_tbaptr};
const Family<double, void (*)(c_table, c_column, int, double)> kDouble{c_tbegtd, c_tbeptd, c_tbcgtd, c_tbcptd,
                                                                       c_tbrgtd, c_tbrptd, c_tbagtd, c_tbaptd};

struct AllCallers {
    CallerValues<int> b, i;
    CallerValues<short> s;
    CallerValues<float> r;
    CallerValues<double> d;
    TextValues t;
    explicit AllCallers(int round) : b(round), i(round), s(round), r(round), d(round), t(round) {}
};

void pass(c_table tp, const c_column* scalar, const c_column* array, AllCallers& v) {
    numeric_pass(tp, scalar, array, kBool, v.b);
    numeric_pass(tp, scalar, array, kShort, v.s);
    numeric_pass(tp, scalar, array, kInt, v.i);
    numeric_pass(tp, scalar, array, kReal, v.r);
    numeric_pass(tp, scalar, array, kDouble, v.d);
    text_pass(tp, scalar, array, v.t);
}

struct TableKind {
    const char* label;
    const char* suffix;
    int type;  // 0: the type the name gives
    bool arrays;  // column-ordered and text tables hold no arrays
};

class ConvertingCalls : public testing::TestWithParam<TableKind> {};

TEST_P(ConvertingCalls, SteadyRunsAllocateNothingAfterTheFirst) {
    const TableKind& kind = GetParam();
    c_irafinit();
    const std::string path = (std::filesystem::temp_directory_path() /
                              ("convert_alloc_" + std::to_string(getpid()) + "_" + kind.label + kind.suffix))
                                 .string();
    std::remove(path.c_str());
    c_table tp = c_tbtopn(path.c_str(), C_TBL_NEW_FILE, nullptr);
    if (kind.type != 0) c_tbpset(tp, C_TBL_WHTYPE, kind.type);
    c_column scalar[kNTypes] = {}, array[kNTypes] = {};
    for (int c = 0; c < kNTypes; ++c) {
        const std::string n = std::to_string(c);
        c_tbcdef1(tp, &scalar[c], ("S" + n).c_str(), "", "", kTypes[c], 1);
        if (kind.arrays) c_tbcdef1(tp, &array[c], ("A" + n).c_str(), "", "", kTypes[c], kElems);
    }
    c_tbtcre(tp);
    ASSERT_EQ(c_iraferr(), 0) << c_iraferrmsg();

    const c_column* arrays = kind.arrays ? array : nullptr;
    AllCallers first(0), second(1);
    g_failed_call = nullptr;
    pass(tp, scalar, arrays, first);  // grows the work buffers
    pass(tp, scalar, arrays, second);
    start_counting_allocations();
    pass(tp, scalar, arrays, first);
    pass(tp, scalar, arrays, second);
    const long allocations = stop_counting_allocations();
    ASSERT_EQ(g_failed_call, nullptr) << g_failed_call << ": " << g_failure;
    EXPECT_EQ(allocations, 0);

    c_tbtclo(tp);
    std::remove(path.c_str());
}

INSTANTIATE_TEST_SUITE_P(EveryTableType, ConvertingCalls,
                         testing::Values(TableKind{"row", ".tab", 0, true},
                                         TableKind{"column", ".tab", C_TBL_TYPE_S_COL, false},
                                         TableKind{"text", ".txt", C_TBL_TYPE_TEXT, false},
                                         TableKind{"fits", ".fits", 0, true}),
                         [](const testing::TestParamInfo<TableKind>& info) { return std::string(info.param.label); });

}  // namespace
