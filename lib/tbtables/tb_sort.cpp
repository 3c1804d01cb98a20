// Sorting an index of rows by column values.  Every key cell is read once, into memory (whole-column
// reads, a few hundred KiB of the table at a time, where the index allows), before the sort; the
// comparison of two positions then works on those values with exactly the rules of the row
// comparison (tbrcmp): numbers with undefined values (and NaN) last, texts with empty texts last,
// optionally folded to lower case.  The index changes only once the sort can no longer fail.
#include "tb_sort.h"

#include <sys/mman.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>
#include <numeric>
#include <string>
#include <vector>

#include "tb_access.h"
#include "tb_element.h"
#include "tbx_cells.h"

namespace tbl {
namespace {

// Memory for a sort's large arrays: from 2 MiB on, mapped on its own and asked for in large pages,
// so that first touching it costs a fault per 2 MiB instead of one per 4 KiB page (on a virtual
// machine those faults can take longer than the sort); smaller arrays come from the heap.
constexpr std::size_t kLargePage = vos::kLargePage;
template <class T> struct LargePages {
    using value_type = T;
    LargePages() = default;
    template <class U> LargePages(const LargePages<U>&) {}
    static std::size_t mapped_bytes(std::size_t n) {
        return (n * sizeof(T) + kLargePage - 1) / kLargePage * kLargePage;
    }
    T* allocate(std::size_t n) {
        if (n * sizeof(T) < kLargePage) return std::allocator<T>().allocate(n);
        void* p = vos::map_large_pages(mapped_bytes(n), PROT_READ | PROT_WRITE);
        if (!p) throw std::bad_alloc();
        return static_cast<T*>(p);
    }
    void deallocate(T* p, std::size_t n) {
        if (n * sizeof(T) < kLargePage) std::allocator<T>().deallocate(p, n);
        else ::munmap(p, mapped_bytes(n));
    }
    template <class U> bool operator==(const LargePages<U>&) const { return true; }
};
template <class T> using Array = std::vector<T, LargePages<T>>;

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
    Array<short> s;
    Array<int> i;
    Array<float> r;
    Array<double> d;
    Array<char> t;
};

int text_width(ColumnDescriptor* cp) {
    int type = tbcigi(cp, TBL_COL_DATATYPE);
    return type < 0 ? std::min(-type, SZ_LINE) : SZ_LINE;
}

// Stores one text read as a key slot of `slot` bytes: cut at its first zero byte and at the slot,
// folded if asked.
void store_text(char* to, int slot, std::string& text, bool fold) {
    if (fold) fold_text(text);
    std::size_t n = std::min(text.size(), static_cast<std::size_t>(slot - 1));
    n = std::min(n, std::strlen(text.c_str()));
    std::memcpy(to, text.data(), n);
    to[n] = '\0';
}

// Reads the cell of `row` (all nelem elements) into position `at` of the key, as the key's type.
void read_cell(TableDescriptor* tp, ColumnDescriptor* cp, int row, Keys& k, std::size_t at, bool fold,
               std::string& text) {
    const std::size_t e0 = at * k.nelem;
    if (k.kind == Kind::Text) {
        for (int e = 0; e < k.nelem; ++e) {
            if (k.nelem == 1) tbegtt(tp, cp, row, text, SZ_LINE);
            else if (tbagtt(tp, cp, row, &text, SZ_LINE, e + 1, 1) < 1) text.clear();
            store_text(&k.t[(e0 + e) * k.slot], k.slot, text, fold);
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

// Rows per whole-column read of keys.  A row-ordered table's column read over cells::kMapBytes or
// more goes through a mapping of the file, which keeps every page it touched resident until the
// close: for rows narrower than a page, the whole table.  Shorter reads go through a small buffer,
// so a sort holds its keys and not the table (and a FITS table is not loaded whole into memory).
constexpr int kMaxRowsPerRead = 16384;
int rows_per_read(const TableDescriptor* tp) {
    const std::int64_t row_bytes = std::max<std::int64_t>(tp->rowlen, 1) * 2;
    return static_cast<int>(std::clamp<std::int64_t>((cells::kMapBytes - 1) / row_bytes, 1, kMaxRowsPerRead));
}

// Calls read(first, last) over rows lo..hi, at most per_read rows a call.
template <class Read> void in_reads(int lo, int hi, int per_read, Read read) {
    for (std::int64_t a = lo; a <= hi; a += per_read)
        read(static_cast<int>(a), static_cast<int>(std::min<std::int64_t>(hi, a + per_read - 1)));
}

// Does the index hold the rows lo..hi, each once, in order?
bool rows_in_order(int nindex, const int* index, int lo, int hi) {
    if (std::int64_t(nindex) != std::int64_t(hi) - lo + 1) return false;
    for (int p = 0; p < nindex; ++p)
        if (index[p] != lo + p) return false;
    return true;
}

// A scalar numeric key's cells, read with whole-column reads of the rows lo..hi the index spans:
// straight into the key when the index is that run of rows in order, else picked out of them.
template <class T, class Get>
void gather(Array<T>& key, int nindex, const int* index, int lo, int hi, int per_read, Get get) {
    const bool in_order = rows_in_order(nindex, index, lo, hi);
    Array<T> cells(in_order ? 0 : static_cast<std::size_t>(hi - lo + 1));
    T* to = in_order ? key.data() : cells.data();
    std::unique_ptr<bool[]> null(new bool[static_cast<std::size_t>(per_read)]);
    in_reads(lo, hi, per_read, [&](int a, int b) { get(to + (a - lo), null.get(), a, b); });
    // Copied, not moved: the index may hold a row more than once.
    if (!in_order)
        for (int p = 0; p < nindex; ++p) key[p] = cells[static_cast<std::size_t>(index[p] - lo)];
}

// The same for a text key: each read's texts stored as key slots.
void gather_texts(TableDescriptor* tp, ColumnDescriptor* cp, bool fold, int nindex, const int* index, int lo, int hi,
                  int per_read, Keys& k) {
    const bool in_order = rows_in_order(nindex, index, lo, hi);
    const auto slot = static_cast<std::size_t>(k.slot);
    Array<char> cells(in_order ? 0 : static_cast<std::size_t>(hi - lo + 1) * slot);
    char* to = in_order ? k.t.data() : cells.data();
    std::vector<std::string> texts(static_cast<std::size_t>(per_read));
    std::unique_ptr<bool[]> null(new bool[static_cast<std::size_t>(per_read)]);
    in_reads(lo, hi, per_read, [&](int a, int b) {
        tbcgtt(tp, cp, texts.data(), null.get(), SZ_LINE, a, b);
        for (int j = 0; j <= b - a; ++j)
            store_text(to + static_cast<std::size_t>(a - lo + j) * slot, k.slot, texts[j], fold);
    });
    if (!in_order)
        for (int p = 0; p < nindex; ++p)
            std::memcpy(&k.t[static_cast<std::size_t>(p) * slot],
                        &cells[static_cast<std::size_t>(index[p] - lo) * slot], slot);
}

void read_column_keys(TableDescriptor* tp, ColumnDescriptor* cp, bool fold, int nindex, const int* index, int lo,
                      int hi, Keys& k) {
    const int per_read = rows_per_read(tp);
    switch (k.kind) {
    case Kind::Short:
        gather(k.s, nindex, index, lo, hi, per_read,
               [&](short* b, bool* n, int a, int z) { tbcgts(tp, cp, b, n, a, z); });
        break;
    case Kind::Int:
        gather(k.i, nindex, index, lo, hi, per_read,
               [&](int* b, bool* n, int a, int z) { tbcgti(tp, cp, b, n, a, z); });
        break;
    case Kind::Real:
        gather(k.r, nindex, index, lo, hi, per_read,
               [&](float* b, bool* n, int a, int z) { tbcgtr(tp, cp, b, n, a, z); });
        break;
    case Kind::Double:
        gather(k.d, nindex, index, lo, hi, per_read,
               [&](double* b, bool* n, int a, int z) { tbcgtd(tp, cp, b, n, a, z); });
        break;
    case Kind::Text: gather_texts(tp, cp, fold, nindex, index, lo, hi, per_read, k); break;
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

// Several keys or array cells: the general comparison, positions as the final tie-break.  The index
// is rewritten in the sorted order.
void sort_keys(std::vector<Keys>& keys, int* index, int nindex) {
    Array<int> order(static_cast<std::size_t>(nindex));
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
        for (const Keys& k : keys) {
            int r = compare_keys(k, a, b);
            if (r != 0) return r < 0;
        }
        return false;
    });
    keys.clear();
    // Each position becomes its row in place: order[p] is read once, before it is written.
    for (int& p : order) p = index[p];
    std::copy(order.begin(), order.end(), index);
}

// A defined number as an unsigned key that orders as the number does (equal numbers, 0 and -0
// included, give equal keys): the sign bit flipped for positive values, every bit for negative ones.
std::uint64_t order_key(double v) {
    if (v == 0) v = 0.0;
    std::uint64_t bits;
    std::memcpy(&bits, &v, sizeof bits);
    return bits & (std::uint64_t(1) << 63) ? ~bits : bits | (std::uint64_t(1) << 63);
}

// A sort record, 12 bytes (a sort may hold two arrays of them): the key and the row number (while
// texts are sorted, the index position).
#pragma pack(push, 4)
struct KeyRow {
    std::uint64_t key;
    int row;
};
#pragma pack(pop)
static_assert(sizeof(KeyRow) == 12);

// Sorts by key, equal keys in their present order: a least-significant-digit radix sort, 11 bits a
// pass, skipping the passes whose digit is the same in every key.
void radix_sort(Array<KeyRow>& a) {
    constexpr int kBits = 11, kPasses = 6;
    constexpr std::size_t kBuckets = std::size_t(1) << kBits;
    const std::size_t n = a.size();
    if (n < 2) return;
    std::vector<std::uint32_t> counts(kPasses * kBuckets, 0);
    for (const KeyRow& e : a)
        for (int pass = 0; pass < kPasses; ++pass)
            ++counts[pass * kBuckets + ((e.key >> (pass * kBits)) & (kBuckets - 1))];
    Array<KeyRow> b;
    for (int pass = 0; pass < kPasses; ++pass) {
        std::uint32_t* c = &counts[pass * kBuckets];
        const int shift = pass * kBits;
        if (c[(a[0].key >> shift) & (kBuckets - 1)] == n) continue;
        if (b.empty()) b.resize(n);
        std::uint32_t sum = 0;
        for (std::size_t d = 0; d < kBuckets; ++d) {
            const std::uint32_t here = c[d];
            c[d] = sum;
            sum += here;
        }
        for (const KeyRow& e : a) b[c[(e.key >> shift) & (kBuckets - 1)]++] = e;
        a.swap(b);
    }
}

// The value at position p of a numeric key as a double (every key type converts exactly), and
// whether it is undefined.
double number_at(const Keys& k, std::size_t p, bool& u) {
    switch (k.kind) {
    case Kind::Short: u = undefined(k.s[p]); return k.s[p];
    case Kind::Int: u = undefined(k.i[p]); return k.i[p];
    case Kind::Real: u = undefined(k.r[p]); return k.r[p];
    default: u = undefined(k.d[p]); return k.d[p];
    }
}

// One scalar key, the common case: each value becomes a sort record that orders exactly as the
// comparison does, ties in position order, and the index is rewritten in the sorted order.
// Numbers: defined values by an unsigned key, radix-sorted; the undefined after them.  Texts:
// (empty?, first 8 bytes as one big-endian number, position), with the rest of the text compared
// only when the first 8 bytes tie.  The key's cells go as soon as the records no longer need them.
void sort_one_key(Keys& k, int* index, int nindex) {
    const auto n = static_cast<std::size_t>(nindex);
    if (k.kind != Kind::Text) {
        // Defined values as records in position order (the radix sort keeps it among equal keys);
        // the rows of undefined values after them, in order.
        Array<KeyRow> keyed;
        keyed.reserve(n);
        std::vector<int> undefined_rows;
        for (std::size_t p = 0; p < n; ++p) {
            bool u = false;
            const double v = number_at(k, p, u);
            if (u) undefined_rows.push_back(index[p]);
            else keyed.push_back(KeyRow{order_key(v), index[p]});
        }
        k = Keys{};
        radix_sort(keyed);
        std::size_t at = 0;
        for (const KeyRow& e : keyed) index[at++] = e.row;
        for (int row : undefined_rows) index[at++] = row;
        return;
    }
    // The first 8 bytes as a number; an empty text (first byte zero) is the one whose number is 0.
    Array<KeyRow> recs(n);
    for (std::size_t p = 0; p < n; ++p) {
        const unsigned char* t = reinterpret_cast<const unsigned char*>(&k.t[p * k.slot]);
        std::uint64_t prefix = 0;
        bool ended = false;
        for (int b = 0; b < 8; ++b) {
            unsigned char c = ended || b >= k.slot ? 0 : t[b];
            if (c == 0) ended = true;
            prefix = (prefix << 8) | c;
        }
        recs[p] = KeyRow{prefix, static_cast<int>(p)};
    }
    const char* base = k.t.data();
    const int slot = k.slot;
    std::sort(recs.begin(), recs.end(), [&](const KeyRow& a, const KeyRow& b) {
        const bool a_empty = a.key == 0, b_empty = b.key == 0;
        if (a_empty != b_empty) return b_empty;
        if (a.key != b.key) return a.key < b.key;
        // The first 8 bytes tie: when they held the whole text (a zero among them) the texts are equal.
        if ((a.key & 0xff) != 0 && slot > 8) {
            int c = std::strcmp(base + static_cast<std::size_t>(a.row) * slot + 8,
                                base + static_cast<std::size_t>(b.row) * slot + 8);
            if (c != 0) return c < 0;
        }
        return a.row < b.row;
    });
    k = Keys{};
    // Each position becomes its row in place, then the rows go to the index.
    for (KeyRow& e : recs) e.row = index[e.row];
    for (std::size_t p = 0; p < n; ++p) index[p] = recs[p].row;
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
    // From here on nothing can fail but memory, which every step asks for before the index changes.
    if (numcols == 1 && keys[0].nelem == 1) sort_one_key(keys[0], index, nindex);
    else sort_keys(keys, index, nindex);
}

}  // namespace tbl
