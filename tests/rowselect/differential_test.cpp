// Differential test: random selectors drawn from the grammar (nesting, negation, conditions on the
// row number, strings, masks, INDEF, empty expressions) are compiled and run by the library over a
// 50-row table with undefined cells, and compared with a plain recursive evaluator of the language's
// meaning written here, which works on the generated tree and reads each cell itself.  trsrows
// evaluates block by block; the per-cell path (trseval row by row) must give the same rows, and the
// same error where one is raised.
#include <cmath>
#include <memory>
#include <random>

#include "rowselect_fixture.h"

using namespace tbl;
using namespace rowselect_test;

namespace {

// ---------------------------------------------------------------- generated selectors
struct Term {
    // GROUP and NOT keep their operand in l, OR uses l and r, and the others are leaves. RANGE
    // needs both values; EQ, LE, GE and MASK read the first one only.
    enum Kind { GROUP, OR, NOT, EQ, LE, GE, RANGE, MASK } kind;
    // Decides whether the reference evaluator compares s1 and s2 with the cell's text or n1 and n2
    // with its number.
    bool text = false;  // a string comparison
    // Spelling and meaning are stored side by side, so the reference evaluator never has to parse
    // what the renderer writes.
    std::string v1, v2;  // spellings of the values
    double n1 = 0, n2 = 0;  // their numbers
    std::string s1, s2;  // their strings (squeezed)
    std::unique_ptr<Term> l, r;
};

struct Expr {
    enum Kind { EMPTY, GROUP, AND, NOT, COND } kind;
    // Both separators mean AND, so this affects the rendered text and not the expected rows.
    char sep = ',';
    std::string column;  // spelling of the column reference
    int colnum = 0;  // 1..5 (id a x name flags), 0 for the row number
    std::unique_ptr<Term> term;
    std::unique_ptr<Expr> l, r;
};

// One entry gives what is written into the selector and what the reference compares with: number
// for number_values, text for string_values.
struct Value {
    std::string spelling;
    double number;
    std::string text;
};

// 10 and 1e1 are one number in two spellings, INDEF counts as a number, and 1e20 lies beyond the
// integers a mask can use.
const std::vector<Value>& number_values() {
    static const std::vector<Value> v = {
        {"1", 1, ""},       {"2", 2, ""},
        {"3", 3, ""},       {"0", 0, ""},
        {"-1", -1, ""},     {"5", 5, ""},
        {"10", 10, ""},     {"12", 12, ""},
        {"2.5", 2.5, ""},   {"1e1", 10, ""},
        {"-3.5", -3.5, ""}, {"40", 40, ""},
        {"25", 25, ""},     {"INDEF", vos::INDEFD, ""},
        {"7", 7, ""},       {"1e20", 1e20, ""},
        {"13", 13, ""},
    };
    return v;
}

// The text is the spelling after unquoting and squeezing: " m   31 " becomes m 31. Quotes make 12,
// 3 and INDEF strings, so they are compared with the cell's text.
const std::vector<Value>& string_values() {
    static const std::vector<Value> v = {
        {"m31", 0, "m31"},
        {"'M 31'", 0, "M 31"},
        {"\" m   31 \"", 0, "m 31"},
        {"zeta", 0, "zeta"},
        {"abc", 0, "abc"},
        {"'12'", 0, "12"},
        {"caf\xc3\xa9", 0, "caf\xc3\xa9"},
        {"b", 0, "b"},
        {"'INDEF'", 0, "INDEF"},
        {"ngc", 0, "ngc"},
        {"''", 0, ""},
        {"Z", 0, "Z"},
        {"'3'", 0, "3"},
    };
    return v;
}

struct Generator {
    // All draws come from this one sequence, so adding or removing a pick changes every selector
    // generated after it.
    std::mt19937 rng;
    explicit Generator(unsigned seed) : rng(seed) {}
    // Gives 0 to n - 1; n must be at least 1.
    int pick(int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng); }

    void number(Term& t, int which) {
        const Value& v = number_values()[pick(static_cast<int>(number_values().size()))];
        (which == 1 ? t.v1 : t.v2) = v.spelling;
        (which == 1 ? t.n1 : t.n2) = v.number;
    }
    void string(Term& t, int which) {
        const Value& v = string_values()[pick(static_cast<int>(string_values().size()))];
        (which == 1 ? t.v1 : t.v2) = v.spelling;
        (which == 1 ? t.s1 : t.s2) = v.text;
    }

    // A term; on the row number only numeric comparisons (strings and masks cannot be folded).
    std::unique_ptr<Term> term(int depth, bool row) {
        auto t = std::make_unique<Term>();
        // At depth 0 only 0 to 6 can come up, all of them leaves, so the recursion ends. Above
        // that, 7, 8 and 9 add NOT, OR and GROUP.
        int k = pick(depth > 0 ? 10 : 7);
        switch (k) {
        case 0:
        case 1: t->kind = Term::EQ; break;
        case 2: t->kind = Term::LE; break;
        case 3: t->kind = Term::GE; break;
        case 4:
        case 5: t->kind = Term::RANGE; break;
        // A mask as a folded row condition raises an error instead of selecting rows, so a range
        // takes its place.
        case 6: t->kind = row ? Term::RANGE : Term::MASK; break;
        case 7: t->kind = Term::NOT; break;
        case 8: t->kind = Term::OR; break;
        default: t->kind = Term::GROUP; break;
        }
        switch (t->kind) {
        case Term::NOT: t->l = term(depth - 1, row); return t;
        case Term::GROUP: t->l = term(depth - 1, row); return t;
        case Term::OR:
            t->l = term(depth - 1, row);
            t->r = term(depth - 1, row);
            return t;
        case Term::MASK: number(*t, 1); return t;
        default: break;
        }
        // About one comparison in three is on text, but none on the row number.
        t->text = !row && pick(3) == 0;
        if (t->text) {
            // Two values are drawn whatever the kind; only RANGE uses the second.
            string(*t, 1);
            string(*t, 2);
        } else {
            number(*t, 1);
            number(*t, 2);
        }
        return t;
    }

    std::unique_ptr<Expr> expr(int depth) {
        auto e = std::make_unique<Expr>();
        // As in term, depth 0 allows only kinds without operands: 0 is the empty expression and 1
        // to 5 are conditions.
        int k = pick(depth > 0 ? 10 : 6);
        if (k == 0) e->kind = Expr::EMPTY;
        else if (k <= 5) e->kind = Expr::COND;
        else if (k <= 7) e->kind = Expr::AND;
        else if (k == 8) e->kind = Expr::NOT;
        else e->kind = Expr::GROUP;
        switch (e->kind) {
        case Expr::EMPTY: break;
        case Expr::GROUP:
        case Expr::NOT: e->l = expr(depth - 1); break;
        case Expr::AND:
            e->sep = pick(2) ? ',' : ';';
            e->l = expr(depth - 1);
            e->r = expr(depth - 1);
            break;
        case Expr::COND: {
            // The two arrays run in parallel and must stay in step. Column 3.7 is truncated to 3,
            // NAME finds name in another case, and row stands twice, so two conditions in ten are
            // on the row number.
            static const char* names[] = {"row", "a", "x", "name", "flags", "2", "3.7", "NAME", "row", "id"};
            static const int numbers[] = {0, 2, 3, 4, 5, 2, 3, 4, 0, 1};
            int c = pick(10);
            e->column = names[c];
            e->colnum = numbers[c];
            // Terms get their own depth of 2, so each condition holds at most four comparisons.
            e->term = term(2, e->colnum == 0);
            break;
        }
        }
        return e;
    }
};

// ---------------------------------------------------------------- rendering
std::string render_term(const Term& t, bool in_list);

// A term where only one primary may stand: a list goes into parentheses.
std::string render_primary_term(const Term& t) {
    // Without the parentheses a negation would take just the first value: NOT over 1 and 2 must
    // read !(1, 2), since !1, 2 means something else.
    if (t.kind == Term::OR) return "(" + render_term(t, true) + ")";
    return render_term(t, false);
}

std::string render_term(const Term& t, bool in_list) {
    switch (t.kind) {
    case Term::GROUP: return "(" + render_term(*t.l, true) + ")";
    // A list on the left runs on without parentheses, while one on the right is wrapped: (1 or 2)
    // or 3 gives "1, 2, 3", and 1 or (2 or 3) gives "1, (2, 3)".
    case Term::OR: return render_term(*t.l, in_list) + ", " + render_primary_term(*t.r);
    case Term::NOT: return "!" + render_primary_term(*t.l);
    case Term::EQ: return t.v1;
    case Term::LE: return ":" + t.v1;
    case Term::GE: return t.v1 + ":";
    case Term::RANGE: return t.v1 + ":" + t.v2;
    case Term::MASK: return "%" + t.v1;
    }
    return "";
}

std::string render_primary(const Expr& e);

std::string render(const Expr& e) {
    // Chains are treated like value lists: an AND on the left stays flat and one on the right gets
    // parentheses. An empty operand adds no text, so two of them leave only the separator and its
    // blanks.
    if (e.kind == Expr::AND) return render(*e.l) + " " + e.sep + " " + render_primary(*e.r);
    return render_primary(e);
}

std::string render_primary(const Expr& e) {
    switch (e.kind) {
    case Expr::EMPTY: return "";
    case Expr::GROUP: return "(" + render(*e.l) + ")";
    case Expr::AND: return "(" + render(e) + ")";
    // Since ! takes only the condition after it, render_primary puts an AND below it into
    // parentheses.
    case Expr::NOT: return "!" + render_primary(*e.l);
    case Expr::COND: return e.column + " = " + render_primary_term(*e.term);
    }
    return "";
}

// ---------------------------------------------------------------- the reference evaluator
struct Reference {
    TableDescriptor* tp;
    int row;

    double number_of(int colnum) {
        if (colnum == 0) return row;
        double v = 0;
        tbegtd(tp, column_at(tp, colnum), row, v);
        return v;
    }
    std::string text_of(int colnum) {
        if (colnum == 0) return std::to_string(row);
        std::string v;
        tbegtt(tp, column_at(tp, colnum), row, v, 1023);
        // The generated strings are already squeezed, so the cell must be squeezed too before the
        // two can be compared.
        return trs_squeeze(v);
    }
    // True when every bit of m is set in v, both truncated to integers: 6 passes mask 2 since 6 &
    // 2 is 2, and mask 0 passes on any value in range. An undefined value, or one beyond 32 bits
    // such as 1e20, gives false.
    static bool mask(double v, double m) {
        auto ok = [](double d) {
            return !vos::is_indef(d) && std::trunc(d) >= -2147483648.0 && std::trunc(d) <= 2147483647.0;
        };
        // This has to come before the casts, because converting a double that does not fit the
        // integer type is undefined behaviour.
        if (!ok(v) || !ok(m)) return false;
        long long iv = static_cast<long long>(std::trunc(v)), im = static_cast<long long>(std::trunc(m));
        return (iv & im) == im;
    }

    // A term does not know its column, so colnum is handed down unchanged to each operand.
    bool term(const Term& t, int colnum) {
        switch (t.kind) {
        case Term::GROUP: return term(*t.l, colnum);
        case Term::OR: return term(*t.l, colnum) || term(*t.r, colnum);
        case Term::NOT: return !term(*t.l, colnum);
        case Term::MASK: return mask(number_of(colnum), t.n1);
        default: break;
        }
        if (t.text) {
            // std::string orders by unsigned bytes: Z comes before a, and the bytes of caf\xc3\xa9
            // above 127 come after all ASCII letters.
            const std::string x = text_of(colnum);
            switch (t.kind) {
            case Term::EQ: return x == t.s1;
            case Term::LE: return x <= t.s1;
            case Term::GE: return x >= t.s1;
            // Bounds may stand in either order, so zeta:abc means the same as abc:zeta.
            default: return std::min(t.s1, t.s2) <= x && x <= std::max(t.s1, t.s2);
            }
        }
        // Undefined cells get no special case here: they equal INDEF and pass a lower bound such
        // as 3:, as the language has it. Only mask turns them away.
        const double x = number_of(colnum);
        switch (t.kind) {
        case Term::EQ: return x == t.n1;
        case Term::LE: return x <= t.n1;
        case Term::GE: return x >= t.n1;
        default: return std::min(t.n1, t.n2) <= x && x <= std::max(t.n1, t.n2);
        }
    }

    bool expr(const Expr& e) {
        switch (e.kind) {
        // An empty expression holds for every row, so its negation holds for none.
        case Expr::EMPTY: return true;
        case Expr::GROUP: return expr(*e.l);
        case Expr::AND: return expr(*e.l) && expr(*e.r);
        case Expr::NOT: return !expr(*e.l);
        case Expr::COND: return term(*e.term, e.colnum);
        }
        return false;
    }
};

std::vector<Row> fifty_rows(unsigned seed) {
    std::mt19937 rng(seed);
    auto pick = [&](int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng); };
    const char* names[] = {"m31", "M 31", "m 31", "zeta", "abc", "12", "caf\xc3\xa9", "b", "ngc", "Z", "3", "alpha"};
    std::vector<Row> rows;
    for (int r = 0; r < 50; ++r) {
        Row row;
        row.a = pick(8) == 0 ? U : pick(14) - 2;
        row.x = pick(8) == 0 ? UD : (pick(60) - 10) / 2.0;
        row.name = names[pick(12)];
        row.flags = pick(8) == 0 ? U : pick(20) - 3;
        rows.push_back(row);
    }
    return rows;
}

void run_differential(Kind kind, int count, unsigned seed) {
    TempDir dir;
    const std::string path = make_table(dir, kind, fifty_rows(seed));
    TableDescriptor* tp = tbtopn(path, READ_ONLY, nullptr);
    // The table came from a separate engine with the same seed, so changing how the rows are drawn
    // leaves the selectors as they were.
    Generator gen(seed);
    int failures = 0;
    // Stops after ten failures to keep the report readable.
    for (int i = 0; i < count && failures < 10; ++i) {
        // Depth 3 allows at most eight conditions. Deeper trees could run into the library's
        // limits on instructions and pending values, which would count as failures here.
        std::unique_ptr<Expr> e = gen.expr(3);
        const std::string text = render(*e);
        std::vector<int> expected;
        for (int row = 1; row <= 50; ++row)
            if (Reference{tp, row}.expr(*e)) expected.push_back(row);
        std::vector<int> got, by_cell;
        const std::string error = error_of([&] { got = selected(tp, text); });
        const std::string cell_error = error_of([&] { by_cell = selected_cell_by_cell(tp, text); });
        // Every generated selector is meant to be valid, so an error on either path is a failure
        // even when both raise the same one.
        if (!error.empty() || got != expected || !cell_error.empty() || by_cell != expected) {
            ++failures;
            ADD_FAILURE() << kind_name(kind) << " selector [" << text << "]: " << error << " got "
                          << ::testing::PrintToString(got) << "; cell by cell " << cell_error << " "
                          << ::testing::PrintToString(by_cell) << "; expected " << ::testing::PrintToString(expected);
        }
    }
    tbtclo(tp);
}

}  // namespace

TEST(RowSelectorDifferential, TenThousandRandomSelectorsOnARowOrderedTable) {
    // The seed fixes both the table and the selectors, so a failure can be repeated by running the
    // test again.
    run_differential(ROW_ORDERED, 10000, 16);
}

TEST(RowSelectorDifferential, RandomSelectorsOnTextAndFitsTables) {
    // Other seeds give these two kinds their own tables and selectors.
    run_differential(TEXT, 1000, 17);
    run_differential(FITS, 1000, 18);
}
