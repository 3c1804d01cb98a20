// The row program's machine: trscalc runs a compiled selector's program on one row, reading each
// tested cell through the element routines; trseval adds the test against the candidate rows.
#include <cmath>

#include "selectors.h"
#include "tb_element.h"

namespace tbl {
namespace {

// Value AND mask equals mask, on both truncated to integers; an undefined value, or one outside the
// integer range, has no bits.
bool mask_holds(double value, double mask) {
    auto as_int = [](double d, long long& out) {
        if (std::isnan(d) || vos::is_indef(d)) return false;
        d = std::trunc(d);
        // Checked after truncation and before the cast, which would be undefined for a double that
        // does not fit: 2147483647.9 passes as 2147483647, 2147483648 does not.
        if (d < -2147483648.0 || d > 2147483647.0) return false;
        out = static_cast<long long>(d);
        return true;
    };
    long long v = 0, m = 0;
    if (!as_int(value, v) || !as_int(mask, m)) return false;
    // With mask 5, value 13 holds (13 AND 5 is 5) and 9 does not (1). A mask of 0 holds for any
    // value in range.
    return (v & m) == m;
}

}  // namespace

// Any op not listed is run as a mask test, so callers must pass numeric ops only. The range test
// needs a <= b; emit swaps the two indices to ensure it.
bool trs_number_test(const TrsInstruction& in, const TrsValues& values, double x) {
    const double a = values.number[in.a];
    switch (in.op) {
    case TRS_EQ_NUM: return x == a;
    case TRS_LE_NUM: return x <= a;
    case TRS_GE_NUM: return x >= a;
    case TRS_RANGE_NUM: return x >= a && x <= values.number[in.b];
    default: return mask_holds(x, a);
    }
}

bool trs_string_test(const TrsInstruction& in, const TrsValues& values, const std::string& x) {
    const std::string& a = values.text[in.a];
    switch (in.op) {
    case TRS_EQ_STR: return x == a;
    case TRS_LE_STR: return x <= a;
    case TRS_GE_STR: return x >= a;
    default: return x >= a && x <= values.text[in.b];
    }
}

bool trscalc(TableDescriptor* tp, int row, const RowSelectorCode* code) {
    bool stack[kTrsStackDepth];
    int depth = 0;
    bool jumped = false;
    const std::vector<TrsInstruction>& program = code->code;
    std::size_t pc = 0;
    for (;;) {
        // Checked before each instruction, since one instruction pushes at most one value.
        if (depth == kTrsStackDepth) tb_error(ERR_GENERAL, "trscalc: stack overflow");
        if (pc >= program.size() || program[pc].op < TRS_END || program[pc].op > TRS_MASK)
            tb_error(ERR_GENERAL, "trscalc: bad instruction");
        const TrsInstruction& in = program[pc];
        switch (in.op) {
        case TRS_END:
            // An empty stack means no condition was left in the program, so the candidate rows
            // alone decide.
            if (depth == 0) return true;
            return stack[0];
        // Does nothing itself, but a jump of AND or OR may hang on it, so it must still reach the
        // test below.
        case TRS_COLUMN: break;
        case TRS_NOT:
            if (depth < 1) tb_error(ERR_GENERAL, "trscalc: stack underflow");
            stack[depth - 1] = !stack[depth - 1];
            break;
        case TRS_AND:
        case TRS_OR:
            // Reached by a jump, the right operand was never pushed; the left value on top is
            // already the result, and popping would take a value belonging to an outer operator.
            if (jumped) break;
            if (depth < 2) tb_error(ERR_GENERAL, "trscalc: stack underflow");
            --depth;
            stack[depth - 1] =
                in.op == TRS_AND ? (stack[depth - 1] && stack[depth]) : (stack[depth - 1] || stack[depth]);
            break;
        case TRS_EQ_NUM:
        case TRS_LE_NUM:
        case TRS_RANGE_NUM:
        case TRS_GE_NUM:
        case TRS_MASK: {
            // A null column means the condition tests the row number itself.
            double x = row;
            if (in.col != nullptr) tbegtd(tp, in.col, row, x);
            stack[depth++] = trs_number_test(in, code->values, x);
            break;
        }
        default: {
            std::string x;
            if (in.col != nullptr) tbegtt(tp, in.col, row, x, SZ_LINE);
            else x = std::to_string(row);
            stack[depth++] = trs_string_test(in, code->values, trs_squeeze(x));
        }
        }
        const bool top = depth > 0 && stack[depth - 1];
        // Jumps chain: in A OR B OR C, a true A jumps to the first OR, which leaves it on top and
        // jumps on to the second, so B and C are never read. Target 0 means no jump.
        if (in.on_true != 0 && depth > 0 && top) {
            pc = static_cast<std::size_t>(in.on_true);
            jumped = true;
        } else if (in.on_false != 0 && depth > 0 && !top) {
            pc = static_cast<std::size_t>(in.on_false);
            jumped = true;
        } else {
            ++pc;
            jumped = false;
        }
    }
}

bool trseval(TableDescriptor* tp, int row, RowSelectorCode* code) {
    if (code == nullptr || code->magic != kTrsMagic) tb_error(ERR_GENERAL, "trseval: not pointer to code");
    // Conditions folded into the row set are gone from the program, so trscalc alone would accept
    // rows they exclude.
    if (!rstint(code->rows, row)) return false;
    return trscalc(tp, row, code);
}

}  // namespace tbl
