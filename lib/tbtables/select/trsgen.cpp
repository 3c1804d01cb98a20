// Row-selector compilation: trsopen and trsclose, and the code generation that turns the parse tree
// into a candidate row set and a program: negated column conditions become conditions with a negated
// value, conditions on the row number are folded into the candidate set when no negation covers
// them, and the rest is emitted in post-order with the short-circuit jumps of AND and OR.
#include <algorithm>
#include <cmath>
#include <memory>

#include "trs_compile.h"

namespace tbl {
namespace {

constexpr int kFoldStack = 32;

RowSet* empty_set() {
    int lo = 0, hi = 0;
    return rstcre(lo, hi);
}

RowSet* range_set(int lo, int hi) {
    if (lo > hi || hi < 1) return empty_set();
    return rstcre(lo, hi);
}

// Rows lo..hi of 1..nrow given by real bounds: lo rounded up, hi down, both clamped to the table.
RowSet* clamped_set(double lo, double hi, int nrow) {
    if (std::isnan(lo) || std::isnan(hi)) return empty_set();
    lo = std::max(std::ceil(lo), 1.0);
    hi = std::min(std::floor(hi), static_cast<double>(nrow));
    if (lo > hi) return empty_set();
    return range_set(static_cast<int>(lo), static_cast<int>(hi));
}

void post_order(const TrsContext& c, int n, std::vector<int>& out) {
    if (n <= 0) return;
    post_order(c, c.nodes[n].left, out);
    post_order(c, c.nodes[n].right, out);
    out.push_back(n);
}

// Puts `to` in place of `from` under from's parent.
void relink(TrsContext& c, int from, int to, const char* message) {
    const int p = c.nodes[from].parent;
    if (p <= 0) tb_error(ERR_GENERAL, message);
    if (c.nodes[p].left == from) c.nodes[p].left = to;
    else if (c.nodes[p].right == from) c.nodes[p].right = to;
    else tb_error(ERR_GENERAL, message);
    if (to > 0) c.nodes[to].parent = p;
}

// A NOT over a COLUMN node changes places with it: COLUMN(NOT(term)).
void exchange_not_column(TrsContext& c, int n) {
    if (n <= 0) return;
    exchange_not_column(c, c.nodes[n].left);
    exchange_not_column(c, c.nodes[n].right);
    if (c.nodes[n].op != TRS_NOT) return;
    const int col = c.nodes[n].left;
    if (col <= 0 || c.nodes[col].op != TRS_COLUMN) return;
    if (c.nodes[col].parent != n) tb_error(ERR_GENERAL, "trs_xcg_tree: bad links in binary tree");
    relink(c, n, col, "trs_xcg_tree: bad links in binary tree");
    const int term = c.nodes[col].left;
    c.nodes[col].left = n;
    c.nodes[n].parent = col;
    c.nodes[n].left = term;
    if (term > 0) c.nodes[term].parent = n;
}

bool is_row_column(const TrsContext& c, int n) { return c.nodes[n].op == TRS_COLUMN && c.nodes[n].row_number; }

// Folding is allowed when some condition tests the row number and no negation that stayed above a
// condition reaches one: for each NOT, the nodes a post-order walk visits from the first node of its
// operand up to its parent must hold no row-number condition.
bool can_fold(const TrsContext& c, const std::vector<int>& order) {
    bool has_row = false;
    for (int n : order) has_row = has_row || is_row_column(c, n);
    if (!has_row) return false;
    for (std::size_t i = 0; i < order.size(); ++i) {
        const int n = order[i];
        if (c.nodes[n].op != TRS_NOT) continue;
        std::vector<int> operand;
        post_order(c, c.nodes[n].left, operand);
        std::size_t first = i - operand.size();
        for (std::size_t k = first; k < order.size() && order[k] != c.nodes[n].parent; ++k)
            if (is_row_column(c, order[k])) return false;
    }
    return true;
}

bool under_row_column(const TrsContext& c, int n) {
    for (int p = c.nodes[n].parent; p > 0; p = c.nodes[p].parent)
        if (is_row_column(c, p)) return true;
    return false;
}

// Cuts node n out of the tree; an AND or OR left with no operand goes too.
void snip(TrsContext& c, int n) {
    const char* message = "trs_snip_tree: bad links in binary tree";
    for (;;) {
        const int p = c.nodes[n].parent;
        relink(c, n, 0, message);
        c.nodes[n].parent = 0;
        const TrsNode& pn = c.nodes[p];
        if ((pn.op != TRS_AND && pn.op != TRS_OR) || pn.left != 0 || pn.right != 0) return;
        n = p;
    }
}

struct SetStack {
    std::vector<RowSet*> sets;
    ~SetStack() {
        for (RowSet* s : sets) rstfre(s);
    }
    RowSet* pop() {
        RowSet* s = sets.back();
        sets.pop_back();
        return s;
    }
    void push(RowSet* s) { sets.push_back(s); }
};

RowSet* row_comparison_set(const TrsContext& c, const TrsNode& n, int nrow) {
    const std::vector<double>& v = c.code->values.number;
    const double a = v[n.va], b = v[n.vb];
    switch (n.op) {
    case TRS_EQ_NUM:
        if (a != std::floor(a)) return empty_set();
        return clamped_set(a, a, nrow);
    case TRS_LE_NUM: return clamped_set(1, a, nrow);
    case TRS_GE_NUM: return clamped_set(a, static_cast<double>(nrow), nrow);
    case TRS_RANGE_NUM: return clamped_set(std::min(a, b), std::max(a, b), nrow);
    default: tb_error(ERR_GENERAL, "trs_roweval: bad instruction");
    }
}

// Evaluates every node under a row-number condition into a row set, cuts those conditions out of
// the tree, and returns the intersection of the sets.
RowSet* fold_row_conditions(TrsContext& c, int root, int nrow) {
    std::vector<int> order;
    post_order(c, root, order);
    SetStack stack;
    for (int n : order) {
        if (is_row_column(c, n)) {
            snip(c, n);
            continue;
        }
        if (!under_row_column(c, n)) continue;
        const TrsNode& node = c.nodes[n];
        switch (node.op) {
        case TRS_OR: {
            if (stack.sets.size() < 2) tb_error(ERR_GENERAL, "trs_roweval: bad instruction");
            std::unique_ptr<RowSet, void (*)(RowSet*)> b(stack.pop(), rstfre);
            std::unique_ptr<RowSet, void (*)(RowSet*)> a(stack.pop(), rstfre);
            stack.push(rstor(a.get(), b.get()));
            break;
        }
        case TRS_NOT: {
            if (stack.sets.empty()) tb_error(ERR_GENERAL, "trs_roweval: bad instruction");
            std::unique_ptr<RowSet, void (*)(RowSet*)> a(stack.pop(), rstfre);
            stack.push(rstnot(nrow, a.get()));
            break;
        }
        default:
            if (static_cast<int>(stack.sets.size()) + 1 >= kFoldStack)
                tb_error(ERR_GENERAL, "trs_roweval: stack overflow");
            stack.push(row_comparison_set(c, node, nrow));
        }
    }
    if (stack.sets.empty()) return range_set(1, nrow);
    while (stack.sets.size() > 1) {
        std::unique_ptr<RowSet, void (*)(RowSet*)> b(stack.pop(), rstfre);
        std::unique_ptr<RowSet, void (*)(RowSet*)> a(stack.pop(), rstfre);
        stack.push(rstand(a.get(), b.get()));
    }
    return stack.pop();
}

ColumnDescriptor* column_of(const TrsContext& c, int n) {
    for (int p = n; p > 0; p = c.nodes[p].parent)
        if (c.nodes[p].op == TRS_COLUMN) return c.nodes[p].col;
    return nullptr;
}

bool is_comparison(int op) { return op >= TRS_EQ_NUM && op <= TRS_MASK; }

void emit(TrsContext& c, int root) {
    std::vector<int> order;
    post_order(c, root, order);
    std::vector<TrsInstruction>& code = c.code->code;
    code.clear();
    for (int n : order) {
        TrsNode& node = c.nodes[n];
        if ((node.op == TRS_AND || node.op == TRS_OR) && (node.left == 0 || node.right == 0)) {
            node.instr = -1;
            continue;
        }
        if (static_cast<int>(code.size()) >= kTrsMaxInstructions)
            tb_error(ERR_GENERAL, "Table row selection expression too complex");
        TrsInstruction in;
        in.op = node.op;
        if (is_comparison(node.op)) {
            in.col = column_of(c, n);
            in.a = node.va;
            in.b = node.vb;
            const TrsValues& v = c.code->values;
            if (node.op == TRS_RANGE_NUM && v.number[in.b] < v.number[in.a]) std::swap(in.a, in.b);
            if (node.op == TRS_RANGE_STR && v.text[in.b] < v.text[in.a]) std::swap(in.a, in.b);
        }
        node.instr = static_cast<int>(code.size());
        code.push_back(in);
    }
    for (int n : order) {
        const TrsNode& node = c.nodes[n];
        if (node.instr < 0 || (node.op != TRS_AND && node.op != TRS_OR)) continue;
        const int left = node.left;
        if (left <= 0 || c.nodes[left].instr < 0) continue;
        if (node.op == TRS_AND) code[c.nodes[left].instr].on_false = node.instr;
        else code[c.nodes[left].instr].on_true = node.instr;
    }
}

}  // namespace

void trs_gencode(TrsContext& c, int root) {
    const int nrow = tbpsta(c.tp, TBL_NROWS);
    if (c.selects_nothing) {
        c.code->rows = empty_set();
        c.code->code.assign(1, TrsInstruction{TRS_END});
        return;
    }
    exchange_not_column(c, root);
    std::vector<int> order;
    post_order(c, root, order);
    c.code->rows = can_fold(c, order) ? fold_row_conditions(c, root, nrow) : range_set(1, nrow);
    emit(c, root);
}

RowSelectorCode* trsopen(TableDescriptor* tp, std::string_view selector) {
    std::unique_ptr<RowSelectorCode, void (*)(RowSelectorCode*)> code(new RowSelectorCode, [](RowSelectorCode* r) {
        if (r->rows) rstfre(r->rows);
        delete r;
    });
    TrsContext c;
    c.tp = tp;
    c.code = code.get();
    trs_open_text(c, selector);
    const int root = trs_parse(c);
    if (root == 0) trserr(c);
    trs_gencode(c, root);
    return code.release();
}

void trsclose(RowSelectorCode* code) {
    if (code == nullptr || code->magic != kTrsMagic) tb_error(ERR_GENERAL, "trsclose: not pointer to code");
    code->magic = 0;
    if (code->rows) rstfre(code->rows);
    delete code;
}

}  // namespace tbl
