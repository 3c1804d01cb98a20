// Sorting an index of rows by column values.  Every key cell is read once, into memory (whole-column
// reads where the index allows), before the sort; the comparison of two positions then works on
// those values with exactly the rules of the row comparison (tbrcmp): numbers with undefined values
// (and NaN) last, texts with empty texts last, optionally folded to lower case.  The index is
// sorted as a copy, written back on success.
#include "tb_sort.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <numeric>
#include <string>
#include <vector>

#include "tb_access.h"
#include "tb_element.h"

namespace tbl {
namespace {

enum class Kind { Short, Int, Real, Double, Text };

Kind kind_of(ColumnDescriptor* cp) {
    switch (tbcigi(cp, TBL_COL_DATATYPE)) {
    case TY_BOOL:
    case TY_SHORT: return Kind::Short;
    case TY_INT: return Kind::Int;
    case TY_REAL: return Kind::Real;
    case TY_DOUBLE: return Kind::Double;
    default: return Kind::Text;
    }
}

template <class T> bool undefined(T v) {
    if constexpr (std::is_floating_point_v<T>) return vos::is_indef(v) || std::isnan(v);
    else return vos::is_indef(v);
}

template <class T> int compare_numbers(T a, T b) {
    if (a == b) return 0;
    const bool ua = undefined(a), ub = undefined(b);
    if (ua && ub) return 0;
    if (ua) return 1;
    if (ub) return -1;
    return a > b ? 1 : -1;
}

int compare_texts(const char* a, const char* b) {
    const auto ca = static_cast<unsigned char>(a[0]), cb = static_cast<unsigned char>(b[0]);
    if (ca == cb) {
        int c = std::strcmp(a, b);
        return c > 0 ? 1 : c < 0 ? -1 : 0;
    }
    if (ca == 0) return 1;
    if (cb == 0) return -1;
    return ca < cb ? -1 : 1;
}

void fold_text(std::string& s) {
    for (char& c : s)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
}

// One key column's cells for every index position, each cell nelem values.
struct Keys {
    Kind kind;
    int nelem = 1;
    int slot = 0;  // text: bytes per element (width + 1)
    std::vector<short> s;
    std::vector<int> i;
    std::vector<float> r;
    std::vector<double> d;
    std::vector<char> t;
};

int text_width(ColumnDescriptor* cp) {
    int type = tbcigi(cp, TBL_COL_DATATYPE);
    return type < 0 ? std::min(-type, SZ_LINE) : SZ_LINE;
}

// Stores one text read as a key slot: cut at its first zero byte and at the slot, folded if asked.
void store_text(Keys& k, std::size_t at, std::string& text, bool fold) {
    if (fold) fold_text(text);
    std::size_t n = std::min(text.size(), static_cast<std::size_t>(k.slot - 1));
    n = std::min(n, std::strlen(text.c_str()));
    char* slot = &k.t[at * k.slot];
    std::memcpy(slot, text.data(), n);
    slot[n] = '\0';
}

// Reads the cell of `row` (all nelem elements) into position `at` of the key, as the key's type.
void read_cell(TableDescriptor* tp, ColumnDescriptor* cp, int row, Keys& k, std::size_t at, bool fold,
               std::string& text) {
    const std::size_t e0 = at * k.nelem;
    if (k.kind == Kind::Text) {
        for (int e = 0; e < k.nelem; ++e) {
            if (k.nelem == 1) tbegtt(tp, cp, row, text, SZ_LINE);
            else if (tbagtt(tp, cp, row, &text, SZ_LINE, e + 1, 1) < 1) text.clear();
            store_text(k, e0 + e, text, fold);
        }
        return;
    }
    if (k.nelem == 1) {
        switch (k.kind) {
        case Kind::Short: tbegts(tp, cp, row, k.s[e0]); break;
        case Kind::Int: tbegti(tp, cp, row, k.i[e0]); break;
        case Kind::Real: tbegtr(tp, cp, row, k.r[e0]); break;
        default: tbegtd(tp, cp, row, k.d[e0]); break;
        }
        return;
    }
    int got = 0;
    switch (k.kind) {
    case Kind::Short: got = tbagts(tp, cp, row, &k.s[e0], 1, k.nelem); break;
    case Kind::Int: got = tbagti(tp, cp, row, &k.i[e0], 1, k.nelem); break;
    case Kind::Real: got = tbagtr(tp, cp, row, &k.r[e0], 1, k.nelem); break;
    default: got = tbagtd(tp, cp, row, &k.d[e0], 1, k.nelem); break;
    }
    if (got < k.nelem) tb_error(ERR_GENERAL, "tbtsrt:  can't read array entry");
}

// Reads a scalar key's cells with whole-column reads of the rows the index spans, then picks the
// index's rows out of them (straight into the key when the index is that run of rows in order).
template <class T, class Get> void gather(std::vector<T>& key, int nindex, const int* index, int lo, int hi, Get get) {
    const std::size_t span = static_cast<std::size_t>(hi - lo + 1);
    std::unique_ptr<bool[]> null(new bool[span]);
    bool in_order = static_cast<std::size_t>(nindex) == span;
    for (int p = 0; in_order && p < nindex; ++p) in_order = index[p] == lo + p;
    if (in_order) {
        get(key.data(), null.get(), lo, hi);
        return;
    }
    std::vector<T> cells(span);
    get(cells.data(), null.get(), lo, hi);
    // Copied, not moved: the index may hold a row more than once.
    for (int p = 0; p < nindex; ++p) key[p] = cells[static_cast<std::size_t>(index[p] - lo)];
}

void read_column_keys(TableDescriptor* tp, ColumnDescriptor* cp, bool fold, int nindex, const int* index, int lo,
                      int hi, Keys& k) {
    switch (k.kind) {
    case Kind::Short:
        gather(k.s, nindex, index, lo, hi, [&](short* b, bool* n, int a, int z) { tbcgts(tp, cp, b, n, a, z); });
        break;
    case Kind::Int:
        gather(k.i, nindex, index, lo, hi, [&](int* b, bool* n, int a, int z) { tbcgti(tp, cp, b, n, a, z); });
        break;
    case Kind::Real:
        gather(k.r, nindex, index, lo, hi, [&](float* b, bool* n, int a, int z) { tbcgtr(tp, cp, b, n, a, z); });
        break;
    case Kind::Double:
        gather(k.d, nindex, index, lo, hi, [&](double* b, bool* n, int a, int z) { tbcgtd(tp, cp, b, n, a, z); });
        break;
    case Kind::Text: {
        std::vector<std::string> texts(static_cast<std::size_t>(nindex));
        gather(texts, nindex, index, lo, hi,
               [&](std::string* b, bool* n, int a, int z) { tbcgtt(tp, cp, b, n, SZ_LINE, a, z); });
        for (int p = 0; p < nindex; ++p) store_text(k, static_cast<std::size_t>(p), texts[p], fold);
        break;
    }
    }
}

// Every index position's cell of one key column.  A scalar column whose index rows all exist and lie
// close together is read with whole-column reads; else (arrays, scattered or missing rows, which
// then raise the cell read's error) cell by cell.
Keys read_keys(TableDescriptor* tp, ColumnDescriptor* cp, bool fold, int nindex, const int* index, bool whole_columns) {
    Keys k;
    k.kind = kind_of(cp);
    k.nelem = std::max(tbcigi(cp, TBL_COL_LENDATA), 1);
    const std::size_t n = static_cast<std::size_t>(nindex) * k.nelem;
    switch (k.kind) {
    case Kind::Short: k.s.resize(n); break;
    case Kind::Int: k.i.resize(n); break;
    case Kind::Real: k.r.resize(n); break;
    case Kind::Double: k.d.resize(n); break;
    case Kind::Text:
        k.slot = text_width(cp) + 1;
        k.t.assign(n * k.slot, '\0');
        break;
    }
    if (whole_columns && k.nelem == 1 && nindex > 0) {
        const auto [lo, hi] = std::minmax_element(index, index + nindex);
        const std::int64_t span = std::int64_t(*hi) - *lo + 1;
        if (*lo >= 1 && *hi <= tbpsta(tp, TBL_NROWS) && span <= 2 * std::int64_t(nindex) + 1024) {
            read_column_keys(tp, cp, fold, nindex, index, *lo, *hi, k);
            return k;
        }
    }
    std::string text;
    for (int p = 0; p < nindex; ++p) read_cell(tp, cp, index[p], k, static_cast<std::size_t>(p), fold, text);
    return k;
}

// Compares the cells of positions a and b of one key column, element by element.
int compare_keys(const Keys& k, std::size_t a, std::size_t b) {
    for (int e = 0; e < k.nelem; ++e) {
        const std::size_t x = a * k.nelem + e, y = b * k.nelem + e;
        int c = 0;
        switch (k.kind) {
        case Kind::Short: c = compare_numbers(k.s[x], k.s[y]); break;
        case Kind::Int: c = compare_numbers(k.i[x], k.i[y]); break;
        case Kind::Real: c = compare_numbers(k.r[x], k.r[y]); break;
        case Kind::Double: c = compare_numbers(k.d[x], k.d[y]); break;
        case Kind::Text: c = compare_texts(&k.t[x * k.slot], &k.t[y * k.slot]); break;
        }
        if (c != 0) return c;
    }
    return 0;
}

// Several keys or array cells: the general comparison, positions as the final tie-break.
void sort_keys(const std::vector<Keys>& keys, std::vector<int>& order) {
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
        for (const Keys& k : keys) {
            int r = compare_keys(k, a, b);
            if (r != 0) return r < 0;
        }
        return false;
    });
}

// A defined number as an unsigned key that orders as the number does (equal numbers, 0 and -0
// included, give equal keys): the sign bit flipped for positive values, every bit for negative ones.
std::uint64_t order_key(double v) {
    if (v == 0) v = 0.0;
    std::uint64_t bits;
    std::memcpy(&bits, &v, sizeof bits);
    return bits & (std::uint64_t(1) << 63) ? ~bits : bits | (std::uint64_t(1) << 63);
}

struct KeyPos {
    std::uint64_t key;
    int pos;
};

// Sorts by key, equal keys in their present order: a least-significant-digit radix sort, 11 bits a
// pass, skipping the passes whose digit is the same in every key.
void radix_sort(std::vector<KeyPos>& a) {
    constexpr int kBits = 11, kPasses = 6;
    constexpr std::size_t kBuckets = std::size_t(1) << kBits;
    const std::size_t n = a.size();
    if (n < 2) return;
    std::vector<std::uint32_t> counts(kPasses * kBuckets, 0);
    for (const KeyPos& e : a)
        for (int pass = 0; pass < kPasses; ++pass)
            ++counts[pass * kBuckets + ((e.key >> (pass * kBits)) & (kBuckets - 1))];
    std::vector<KeyPos> b(n);
    for (int pass = 0; pass < kPasses; ++pass) {
        std::uint32_t* c = &counts[pass * kBuckets];
        const int shift = pass * kBits;
        if (c[(a[0].key >> shift) & (kBuckets - 1)] == n) continue;
        std::uint32_t sum = 0;
        for (std::size_t d = 0; d < kBuckets; ++d) {
            const std::uint32_t here = c[d];
            c[d] = sum;
            sum += here;
        }
        for (const KeyPos& e : a) b[c[(e.key >> shift) & (kBuckets - 1)]++] = e;
        a.swap(b);
    }
}

// One scalar key, the common case: each value becomes a sort record that orders exactly as the
// comparison does, ties in position order.  Numbers: defined values by an unsigned key that every
// caller type converts to exactly, radix-sorted; the undefined after them.  Texts: (empty?, first 8
// bytes as one big-endian number, position), with the rest of the text compared only when the first
// 8 bytes tie.
void sort_one_key(const Keys& k, std::vector<int>& order) {
    const std::size_t n = order.size();
    if (k.kind != Kind::Text) {
        // Defined values as sort keys, in position order; undefined positions after them, in order.
        std::vector<KeyPos> keyed;
        keyed.reserve(n);
        std::vector<int> undefined_at;
        for (std::size_t p = 0; p < n; ++p) {
            double v = 0;
            bool u = false;
            switch (k.kind) {
            case Kind::Short:
                v = k.s[p];
                u = undefined(k.s[p]);
                break;
            case Kind::Int:
                v = k.i[p];
                u = undefined(k.i[p]);
                break;
            case Kind::Real:
                v = k.r[p];
                u = undefined(k.r[p]);
                break;
            default:
                v = k.d[p];
                u = undefined(k.d[p]);
                break;
            }
            if (u) undefined_at.push_back(static_cast<int>(p));
            else keyed.push_back(KeyPos{order_key(v), static_cast<int>(p)});
        }
        radix_sort(keyed);
        std::size_t at = 0;
        for (const KeyPos& e : keyed) order[at++] = e.pos;
        for (int p : undefined_at) order[at++] = p;
        return;
    }
    struct Rec {
        std::uint64_t prefix;
        int empty;
        int pos;
    };
    std::vector<Rec> recs(n);
    for (std::size_t p = 0; p < n; ++p) {
        const unsigned char* t = reinterpret_cast<const unsigned char*>(&k.t[p * k.slot]);
        std::uint64_t prefix = 0;
        bool ended = false;
        for (int b = 0; b < 8; ++b) {
            unsigned char c = ended || b >= k.slot ? 0 : t[b];
            if (c == 0) ended = true;
            prefix = (prefix << 8) | c;
        }
        recs[p] = Rec{prefix, t[0] == 0 ? 1 : 0, static_cast<int>(p)};
    }
    const char* base = k.t.data();
    const int slot = k.slot;
    std::sort(recs.begin(), recs.end(), [&](const Rec& a, const Rec& b) {
        if (a.empty != b.empty) return a.empty < b.empty;
        if (a.prefix != b.prefix) return a.prefix < b.prefix;
        // The first 8 bytes tie: when they held the whole text (a zero among them) the texts are equal.
        if ((a.prefix & 0xff) != 0 && slot > 8) {
            int c = std::strcmp(base + static_cast<std::size_t>(a.pos) * slot + 8,
                                base + static_cast<std::size_t>(b.pos) * slot + 8);
            if (c != 0) return c < 0;
        }
        return a.pos < b.pos;
    });
    for (std::size_t p = 0; p < n; ++p) order[p] = recs[p].pos;
}

struct SortContext {
    TableDescriptor* tp = nullptr;
    std::vector<ColumnDescriptor*> columns;
    bool fold = false;
    bool active = false;
};
SortContext& context() {
    static SortContext c;
    return c;
}

}  // namespace

int tbrcmp(TableDescriptor* tp, int numcols, ColumnDescriptor* const* colptr, bool fold, int row1, int row2) {
    const int rows[2] = {row1, row2};
    for (int c = 0; c < numcols; ++c) {
        Keys k = read_keys(tp, colptr[c], fold, 2, rows, false);
        int r = compare_keys(k, 0, 1);
        if (r != 0) return r;
    }
    return 0;
}

int tbqcmp(int row1, int row2) {
    SortContext& c = context();
    if (!c.active) tb_error(ERR_GENERAL, "tbqcmp:  no sort in progress");
    return tbrcmp(c.tp, static_cast<int>(c.columns.size()), c.columns.data(), c.fold, row1, row2);
}

void tbtsrt(TableDescriptor* tp, int numcols, ColumnDescriptor* const* colptr, bool fold, int nindex, int* index) {
    if (nindex < 2 || numcols < 1) return;
    for (int c = 0; c < numcols; ++c)
        if (!colptr || !colptr[c]) tb_error(ERR_GENERAL, "tbtsrt:  column pointer is null");
    SortContext& ctx = context();
    ctx.tp = tp;
    ctx.columns.assign(colptr, colptr + numcols);
    ctx.fold = fold;
    ctx.active = true;
    struct Done {
        ~Done() {
            context().active = false;
            context().columns.clear();
        }
    } done;

    std::vector<Keys> keys;
    keys.reserve(numcols);
    for (int c = 0; c < numcols; ++c) keys.push_back(read_keys(tp, colptr[c], fold, nindex, index, true));
    std::vector<int> order(nindex);
    if (numcols == 1 && keys[0].nelem == 1) sort_one_key(keys[0], order);
    else sort_keys(keys, order);
    std::vector<int> sorted(nindex);
    for (int p = 0; p < nindex; ++p) sorted[p] = index[order[p]];
    std::copy(sorted.begin(), sorted.end(), index);
}

}  // namespace tbl
