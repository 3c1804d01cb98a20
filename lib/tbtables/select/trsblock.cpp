// Block evaluation of a compiled row selector: the cells the program tests are read a run of
// candidate rows at a time with the column reads, and the program runs on the buffered values for
// the whole run at once, as plain logic without its jumps.  That is what trscalc computes row by
// row: the jumps only skip operands whose value cannot change an AND or an OR, and the check below
// proves that of every jump before the block machine is used.  A program it cannot prove so (or
// one whose stack could reach its limit) is run by trscalc row by row, errors and all.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "row_selector.h"
#include "tb_access.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace tbl {
namespace {

constexpr int kBlockRows = 4096;

bool is_number_test(int op) {
    return op == TRS_EQ_NUM || op == TRS_LE_NUM || op == TRS_GE_NUM || op == TRS_RANGE_NUM || op == TRS_MASK;
}
bool is_string_test(int op) {
    return op == TRS_EQ_STR || op == TRS_LE_STR || op == TRS_GE_STR || op == TRS_RANGE_STR;
}

// True when the program is a post-order boolean program whose jumps are all short cuts of an AND or
// an OR over their right operand, and whose stack never reaches the machine's limit: trscalc then
// gives, for every row, the value of the program run straight through without jumps.
bool runs_as_plain_logic(const std::vector<TrsInstruction>& program) {
    const int n = static_cast<int>(program.size());
    if (n == 0 || program[n - 1].op != TRS_END) return false;
    std::vector<int> before(n), after(n);
    int depth = 0;
    for (int i = 0; i < n; ++i) {
        const int op = program[i].op;
        if (depth >= kTrsStackDepth) return false;
        before[i] = depth;
        if (op == TRS_END) {
            if (i != n - 1) return false;
        } else if (op == TRS_NOT) {
            if (depth < 1) return false;
        } else if (op == TRS_AND || op == TRS_OR) {
            if (depth < 2) return false;
            --depth;
        } else if (is_number_test(op) || is_string_test(op)) {
            ++depth;
        } else if (op != TRS_COLUMN) {
            return false;
        }
        after[i] = depth;
    }
    for (int i = 0; i < n; ++i) {
        const TrsInstruction& in = program[i];
        if (in.on_true == 0 && in.on_false == 0) continue;
        if (in.on_true != 0 && in.on_false != 0) return false;
        const int t = in.on_true != 0 ? in.on_true : in.on_false;
        if (t <= i + 1 || t >= n) return false;
        if (program[t].op != (in.on_true != 0 ? TRS_OR : TRS_AND)) return false;
        // The instructions skipped compute one value above the jump's own and leave it to the target.
        if (before[t] != after[i] + 1) return false;
        for (int k = i + 1; k < t; ++k)
            if (before[k] < after[i] || after[k] < after[i] + 1) return false;
    }
    return true;
}

// What a comparison tests: the row number, or a column read as numbers or as squeezed text.
struct Source {
    ColumnDescriptor* col = nullptr;
    bool text = false;
    std::vector<double> number;
    std::vector<std::string> strings;
    std::unique_ptr<bool[]> null;
};

// The mask operand truncated to an integer; false when it has none (outside the integer range).
bool mask_int(double d, std::int32_t& out) {
    if (std::isnan(d) || vos::is_indef(d)) return false;
    d = std::trunc(d);
    if (d < -2147483648.0 || d > 2147483647.0) return false;
    out = static_cast<std::int32_t>(d);
    return true;
}

// out[k] = lo <= x[k] <= hi, with ordered comparisons: NaN is in no range.  Equal, at most and at
// least are ranges with equal bounds or an infinite one, which give the same results on every
// value, NaN included.
void range_test(const double* __restrict x, int m, double lo, double hi, std::uint8_t* __restrict out) {
    int k = 0;
#if defined(__SSE2__)
    // The compiler does not vectorise a double comparison with a byte result.
    const __m128d vlo = _mm_set1_pd(lo), vhi = _mm_set1_pd(hi);
    for (; k + 2 <= m; k += 2) {
        const __m128d v = _mm_loadu_pd(x + k);
        const int bits = _mm_movemask_pd(_mm_and_pd(_mm_cmpge_pd(v, vlo), _mm_cmple_pd(v, vhi)));
        out[k] = static_cast<std::uint8_t>(bits & 1);
        out[k + 1] = static_cast<std::uint8_t>(bits >> 1);
    }
#endif
    for (; k < m; ++k) out[k] = (x[k] >= lo) & (x[k] <= hi);
}

void number_test(const TrsInstruction& in, const TrsValues& values, const double* __restrict x, int m,
                 std::uint8_t* __restrict out) {
    constexpr double kInf = std::numeric_limits<double>::infinity();
    const double a = values.number[in.a];
    switch (in.op) {
    case TRS_EQ_NUM: return range_test(x, m, a, a, out);
    case TRS_LE_NUM: return range_test(x, m, -kInf, a, out);
    case TRS_GE_NUM: return range_test(x, m, a, kInf, out);
    case TRS_RANGE_NUM: return range_test(x, m, a, values.number[in.b], out);
    default: {
        // Value AND mask equals mask, on the value truncated to an integer: a value whose truncation
        // lies outside the integer range (NaN and the undefined value among them) has no bits.
        std::int32_t mask = 0;
        if (!mask_int(a, mask)) {
            for (int k = 0; k < m; ++k) out[k] = 0;
            return;
        }
        // Written so that the compiler vectorises it.
        for (int k = 0; k < m; ++k) {
            const bool in_range = (x[k] > -2147483649.0) & (x[k] < 2147483648.0);
            const std::int32_t v = static_cast<std::int32_t>(in_range ? x[k] : 0.0);
            out[k] = in_range & ((v & mask) == mask);
        }
    }
    }
}

void string_test(const TrsInstruction& in, const TrsValues& values, const std::string* x, int m, std::uint8_t* out) {
    for (int k = 0; k < m; ++k) out[k] = trs_string_test(in, values, x[k]);
}

struct BlockMachine {
    const RowSelectorCode* code;
    TableDescriptor* tp;
    std::vector<Source> sources;
    std::vector<int> source_of;    // per instruction: its source, -1 for none
    std::vector<std::uint8_t> stack = std::vector<std::uint8_t>(static_cast<std::size_t>(kTrsStackDepth) * kBlockRows);

    BlockMachine(TableDescriptor* t, const RowSelectorCode* c) : code(c), tp(t) {
        const std::vector<TrsInstruction>& program = code->code;
        source_of.assign(program.size(), -1);
        for (std::size_t i = 0; i < program.size(); ++i) {
            const TrsInstruction& in = program[i];
            if (!is_number_test(in.op) && !is_string_test(in.op)) continue;
            const bool text = is_string_test(in.op);
            int s = 0;
            while (s < static_cast<int>(sources.size()) && (sources[s].col != in.col || sources[s].text != text)) ++s;
            if (s == static_cast<int>(sources.size())) {
                Source src;
                src.col = in.col;
                src.text = text;
                if (text) src.strings.resize(kBlockRows);
                else src.number.resize(kBlockRows);
                src.null = std::make_unique<bool[]>(kBlockRows);
                sources.push_back(std::move(src));
            }
            source_of[i] = s;
        }
    }

    // Reads every source for rows first..first+m-1 of the table as trscalc sees them.
    void read(int first, int m) {
        const int last = first + m - 1;
        for (Source& s : sources) {
            if (s.col != nullptr) {
                if (s.text) {
                    tbcgtt(tp, s.col, s.strings.data(), s.null.get(), SZ_LINE, first, last);
                    for (int k = 0; k < m; ++k) s.strings[k] = trs_squeeze(s.strings[k]);
                } else {
                    tbcgtd(tp, s.col, s.number.data(), s.null.get(), first, last);
                }
            } else if (s.text) {
                for (int k = 0; k < m; ++k) s.strings[k] = std::to_string(first + k);
            } else {
                for (int k = 0; k < m; ++k) s.number[k] = first + k;
            }
        }
    }

    // Runs the program over the m buffered rows; the result is one byte per row.
    const std::uint8_t* run(int m) {
        const std::vector<TrsInstruction>& program = code->code;
        int depth = 0;
        auto level = [&](int d) { return &stack[static_cast<std::size_t>(d) * kBlockRows]; };
        for (std::size_t i = 0; i < program.size(); ++i) {
            const TrsInstruction& in = program[i];
            switch (in.op) {
            case TRS_END:
                if (depth == 0) {
                    std::uint8_t* top = level(0);
                    for (int k = 0; k < m; ++k) top[k] = 1;
                }
                return level(0);
            case TRS_COLUMN:
                break;
            case TRS_NOT: {
                std::uint8_t* top = level(depth - 1);
                for (int k = 0; k < m; ++k) top[k] ^= 1;
                break;
            }
            case TRS_AND: case TRS_OR: {
                std::uint8_t* a = level(depth - 2);
                const std::uint8_t* b = level(depth - 1);
                if (in.op == TRS_AND) for (int k = 0; k < m; ++k) a[k] &= b[k];
                else for (int k = 0; k < m; ++k) a[k] |= b[k];
                --depth;
                break;
            }
            default: {
                const Source& s = sources[source_of[i]];
                if (s.text) string_test(in, code->values, s.strings.data(), m, level(depth));
                else number_test(in, code->values, s.number.data(), m, level(depth));
                ++depth;
            }
            }
        }
        return level(0);   // not reached: the program ends with END
    }
};

// Adds the rows first+k where result[k] is set, as runs.  The result bytes are 0 or 1; eight at a
// time are skipped while they all stay the same.
void add_rows(RowSet* set, int first, const std::uint8_t* result, int m) {
    constexpr std::uint64_t kOnes = 0x0101010101010101ull;
    auto word = [&](int k) {
        std::uint64_t w;
        std::memcpy(&w, result + k, 8);
        return w;
    };
    int k = 0;
    while (k < m) {
        while (k + 8 <= m && word(k) == 0) k += 8;
        while (k < m && !result[k]) ++k;
        const int start = k;
        while (k + 8 <= m && word(k) == kOnes) k += 8;
        while (k < m && result[k]) ++k;
        if (k > start) rstadb(set, first + start - 1, k - start);
    }
}

}  // namespace

RowSet* trs_select_rows(TableDescriptor* tp, const RowSelectorCode* code) {
    int lo = 0, hi = 0;
    std::unique_ptr<RowSet, void (*)(RowSet*)> result(rstcre(lo, hi), rstfre);
    RowSet* rows = code->rows;
    if (!runs_as_plain_logic(code->code)) {
        for (int n = 1;; ++n) {
            const int row = rstrom(rows, n);
            if (row == 0) break;
            if (trscalc(tp, row, code)) rstadl(result.get(), row);
        }
        return result.release();
    }
    BlockMachine machine(tp, code);
    for (int r = 1; r <= rows->nrange; ++r) {
        for (int first = rows->lo[r];; first += kBlockRows) {
            const int m = std::min(kBlockRows, rows->hi[r] - first + 1);
            machine.read(first, m);
            add_rows(result.get(), first, machine.run(m), m);
            if (m < kBlockRows || first + m > rows->hi[r]) break;
        }
    }
    return result.release();
}

}  // namespace tbl
