// The row-selector parser: recursive descent over the selector grammar, building the parse tree.
//
//   stmt: expr END
//   expr: (nothing) | "(" expr ")" | expr "," expr | expr ";" expr | "!" expr | NUM "=" term | STR "=" term
//   term: "(" term ")" | term "," term | "!" term | NUM | STR | ":" NUM | ":" STR | NUM ":" NUM
//       | STR ":" STR | NUM ":" | STR ":" | "%" NUM
//
// "," and ";" group from the left, "!" takes only the condition or group after it, and a comma
// joins values only inside parentheses after "=" (at the outer level it starts the next condition).
// The parser counts the states a shift-reduce parser of this grammar would stack and fails with
// "yacc stack overflow" where that parser would pass 64.  An empty expression holds for every row:
// an AND with an empty side is its other side, and the negation of an empty expression selects no
// row (kTrsFalse), which the constant-folding here carries to the root.
#include <cmath>

#include "trs_compile.h"

namespace tbl {
namespace {

struct SyntaxError {};  // a token that cannot be used, or an error token
struct StackOverflow {};
struct ConditionError {};  // a condition naming no column; errtext already set

struct Parser {
    TrsContext& c;
    int tok = TK_END;
    int val = 0;
    int depth = 0;  // symbols on the equivalent parser's stack

    void next() { tok = trslex(c, val); }
    void push() {
        if (++depth + 1 > kTrsMaxParserStates) throw StackOverflow{};
    }
    void shift() {
        push();
        next();
    }
    void reduce(int n) {
        depth -= n;
        push();
    }
    void expect(int kind) {
        if (tok != kind) throw SyntaxError{};
        shift();
    }

    int node(int op, int left = 0, int right = 0) {
        if (static_cast<int>(c.nodes.size()) - 1 >= kTrsMaxNodes)
            tb_error(ERR_GENERAL, "Table row selection expression too complex");
        TrsNode n;
        n.op = op;
        n.left = left;
        n.right = right;
        c.nodes.push_back(n);
        const int id = static_cast<int>(c.nodes.size()) - 1;
        if (left > 0) c.nodes[left].parent = id;
        if (right > 0) c.nodes[right].parent = id;
        return id;
    }
    int comparison(int op, int va, int vb) {
        int id = node(op);
        c.nodes[id].va = va;
        c.nodes[id].vb = vb;
        return id;
    }

    int make_and(int left, int right) {
        if (left == kTrsFalse || right == kTrsFalse) return kTrsFalse;
        if (left == 0) return right;
        if (right == 0) return left;
        return node(TRS_AND, left, right);
    }
    int make_not(int operand) {
        if (operand == 0) return kTrsFalse;
        if (operand == kTrsFalse) return 0;
        return node(TRS_NOT, operand);
    }

    // The COLUMN node of a condition: a column by number (truncated) or by name; the name "row",
    // when no column has it, is the row number.
    int column(int kind, int value, int term) {
        ColumnDescriptor* cp = nullptr;
        bool row_number = false;
        if (kind == TK_NUM) {
            double n = std::trunc(c.code->values.number[value]);
            if (n >= 1 && n <= 2147483647.0) cp = tbcnum(c.tp, static_cast<int>(n));
        } else {
            const std::string& name = c.code->values.text[value];
            if (name.size() <= static_cast<std::size_t>(SZ_COLNAME)) tbcfnd1(c.tp, name, cp);
            row_number = cp == nullptr && name == "row";
        }
        if (cp == nullptr && !row_number) {
            c.errtext = "column not found";
            throw ConditionError{};
        }
        int id = node(TRS_COLUMN, term);
        c.nodes[id].col = cp;
        c.nodes[id].row_number = row_number;
        return id;
    }

    int stmt() {
        int e = expr();
        if (tok != TK_END) throw SyntaxError{};
        push();  // nothing is read after the end
        reduce(2);
        if (e == kTrsFalse) {
            c.selects_nothing = true;
            e = 0;
        }
        return node(TRS_END, e);
    }

    int expr() {
        int left = primary();
        while (tok == TK_COMMA || tok == TK_SEMI) {
            shift();
            int right = primary();
            reduce(3);
            left = make_and(left, right);
        }
        return left;
    }

    // One condition, group, negation or the empty expression.
    int primary() {
        switch (tok) {
        case TK_OPEN: {
            shift();
            int e = expr();
            expect(TK_CLOSE);
            reduce(3);
            return e;
        }
        case TK_NOT: {
            shift();
            int e = primary();
            reduce(2);
            return make_not(e);
        }
        case TK_NUM:
        case TK_STR: {
            const int kind = tok, value = val;
            shift();
            expect(TK_EQUALS);
            int t = term_primary();
            reduce(3);
            return column(kind, value, t);
        }
        case TK_COMMA:
        case TK_SEMI:
        case TK_END:
        case TK_CLOSE: push(); return 0;
        default: throw SyntaxError{};
        }
    }

    // Values joined by commas (only inside parentheses).
    int term_list() {
        int left = term_primary();
        while (tok == TK_COMMA) {
            shift();
            int right = term_primary();
            reduce(3);
            left = node(TRS_OR, left, right);
        }
        return left;
    }

    int term_primary() {
        switch (tok) {
        case TK_OPEN: {
            shift();
            int t = term_list();
            expect(TK_CLOSE);
            reduce(3);
            return t;
        }
        case TK_NOT: {
            shift();
            int t = term_primary();
            reduce(2);
            return node(TRS_NOT, t);
        }
        case TK_NUM:
        case TK_STR: {
            const bool number = tok == TK_NUM;
            const int first = val;
            shift();
            if (tok != TK_COLON) {
                reduce(1);
                return comparison(number ? TRS_EQ_NUM : TRS_EQ_STR, first, first);
            }
            shift();
            if (tok == (number ? TK_NUM : TK_STR)) {
                const int second = val;
                shift();
                reduce(3);
                return comparison(number ? TRS_RANGE_NUM : TRS_RANGE_STR, first, second);
            }
            reduce(2);
            return comparison(number ? TRS_GE_NUM : TRS_GE_STR, first, first);
        }
        case TK_COLON: {
            shift();
            if (tok != TK_NUM && tok != TK_STR) throw SyntaxError{};
            const bool number = tok == TK_NUM;
            const int bound = val;
            shift();
            reduce(2);
            return comparison(number ? TRS_LE_NUM : TRS_LE_STR, bound, bound);
        }
        case TK_MASK: {
            shift();
            if (tok != TK_NUM) throw SyntaxError{};
            const int mask = val;
            shift();
            reduce(2);
            return comparison(TRS_MASK, mask, mask);
        }
        default: throw SyntaxError{};
        }
    }
};

}  // namespace

int trs_parse(TrsContext& c) {
    Parser p{c};
    try {
        p.next();
        return p.stmt();
    } catch (const SyntaxError&) {
        // The fault is told once, by the error trsopen raises with errtext.
    } catch (const StackOverflow&) { c.errtext = "expression nested too deep"; } catch (const ConditionError&) {
    }
    return 0;
}

}  // namespace tbl
