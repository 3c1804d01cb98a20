// Block evaluation of a compiled row selector: the cells the program tests are read a run of
// candidate rows at a time with the column reads, and the program runs on the buffered values for
// the whole run at once, as plain logic without its jumps.  That is what trscalc computes row by
// row: the jumps only skip operands whose value cannot change an AND or an OR, and the check below
// proves that of every jump before the block machine is used.  A program it cannot prove so (or
// one whose stack could reach its limit) is run by trscalc row by row, errors and all.  On a
// row-ordered table the rows are read in chunks of many blocks once for every numeric column tested,
// and doubles and ints are tested straight from their stored bytes (four rows at a time where the
// processor has AVX2).
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "selectors.h"
#include "tb_access.h"
#include "tbx_cells.h"
#include "row/row_tables.h"

#if defined(__x86_64__)
#include <immintrin.h>
#define TRS_X86_KERNELS 1
#endif

namespace tbl {
namespace {

constexpr int kBlockRows = 1024;
constexpr int kBlockWords = kBlockRows / 64;  // a block's results: one bit per row, row k in bit k % 64

bool is_number_test(int op) {
    return op == TRS_EQ_NUM || op == TRS_LE_NUM || op == TRS_GE_NUM || op == TRS_RANGE_NUM || op == TRS_MASK;
}
bool is_string_test(int op) { return op == TRS_EQ_STR || op == TRS_LE_STR || op == TRS_GE_STR || op == TRS_RANGE_STR; }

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
    bool from_rows = false;  // from the rows read once for a chunk of blocks (row-ordered)
    bool stored_test = false;  // tested straight from its stored bytes in those rows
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
#if defined(TRS_X86_KERNELS)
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

// The bounds of a comparison as a range (equal, at most and at least have equal bounds or an
// infinite one); false for a mask test.
bool range_of(const TrsInstruction& in, const TrsValues& values, double& lo, double& hi) {
    constexpr double kInf = std::numeric_limits<double>::infinity();
    lo = hi = values.number[in.a];
    switch (in.op) {
    case TRS_EQ_NUM: return true;
    case TRS_LE_NUM: lo = -kInf; return true;
    case TRS_GE_NUM: hi = kInf; return true;
    case TRS_RANGE_NUM: hi = values.number[in.b]; return true;
    default: return false;
    }
}

void number_test(const TrsInstruction& in, const TrsValues& values, const double* __restrict x, int m,
                 std::uint8_t* __restrict out) {
    double lo = 0, hi = 0;
    if (range_of(in, values, lo, hi)) return range_test(x, m, lo, hi, out);
    // Value AND mask equals mask, on the value truncated to an integer: a value whose truncation
    // lies outside the integer range (NaN and the undefined value among them) has no bits.
    std::int32_t mask = 0;
    if (!mask_int(values.number[in.a], mask)) {
        std::memset(out, 0, static_cast<std::size_t>(m));
        return;
    }
    // Written so that the compiler vectorises it.
    for (int k = 0; k < m; ++k) {
        const bool in_range = (x[k] > -2147483649.0) & (x[k] < 2147483648.0);
        const std::int32_t v = static_cast<std::int32_t>(in_range ? x[k] : 0.0);
        out[k] = in_range & ((v & mask) == mask);
    }
}

// The same tests on values fetched one at a time by get(k), for cells tested straight from the
// stored bytes of the rows read.
template <class Get>
void number_test_each(const TrsInstruction& in, const TrsValues& values, Get get, int m, std::uint8_t* __restrict out) {
    double lo = 0, hi = 0;
    if (range_of(in, values, lo, hi)) {
        for (int k = 0; k < m; ++k) {
            const double x = get(k);
            out[k] = (x >= lo) & (x <= hi);
        }
        return;
    }
    std::int32_t mask = 0;
    if (!mask_int(values.number[in.a], mask)) {
        std::memset(out, 0, static_cast<std::size_t>(m));
        return;
    }
    for (int k = 0; k < m; ++k) {
        const double x = get(k);
        const bool in_range = (x > -2147483649.0) & (x < 2147483648.0);
        const std::int32_t v = static_cast<std::int32_t>(in_range ? x : 0.0);
        out[k] = in_range & ((v & mask) == mask);
    }
}

// A stored double or int at p as a double; the stored undefined value is left as it is when the
// test gives the same on it as on INDEFD, which the column family reads it as.
template <bool Little, bool Undefined> inline double stored_double(const unsigned char* p) {
    std::uint64_t u;
    std::memcpy(&u, p, 8);
    if constexpr (!Little) u = __builtin_bswap64(u);
    double v;
    std::memcpy(&v, &u, 8);
    if constexpr (Undefined) return v == kStoredIndefD ? vos::INDEFD : v;
    return v;
}
template <bool Little, bool Undefined> inline double stored_int(const unsigned char* p) {
    std::uint32_t u;
    std::memcpy(&u, p, 4);
    if constexpr (!Little) u = __builtin_bswap32(u);
    const std::int32_t v = static_cast<std::int32_t>(u);
    if constexpr (Undefined) return v == vos::INDEFI ? vos::INDEFD : static_cast<double>(v);
    return static_cast<double>(v);
}

// Whether the test of instruction in gives the same on value stored as on INDEFD.
bool same_as_undefined(const TrsInstruction& in, const TrsValues& values, double stored) {
    const double both[2] = {stored, vos::INDEFD};
    std::uint8_t out[2];
    number_test_each(
        in, values, [&](int k) { return both[k]; }, 2, out);
    return out[0] == out[1];
}

// One bit per result byte (0 or 1) of the 64 rows at result, row k in bit k.
std::uint64_t result_bits(const std::uint8_t* result) {
#if defined(TRS_X86_KERNELS)
    std::uint64_t bits = 0;
    for (int j = 0; j < 4; ++j) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(result + 16 * j));
        const auto zero = static_cast<std::uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, _mm_setzero_si128())));
        bits |= static_cast<std::uint64_t>(~zero & 0xffffu) << (16 * j);
    }
    return bits;
#else
    std::uint64_t bits = 0;
    for (int k = 0; k < 64; ++k) bits |= static_cast<std::uint64_t>(result[k] & 1) << k;
    return bits;
#endif
}

// The bits of m result bytes (0 or 1), whole words.
void pack_bits(const std::uint8_t* bytes, int m, std::uint64_t* out) {
    for (int w = 0; 64 * w < m; ++w) {
        if (64 * w + 64 <= m) {
            out[w] = result_bits(bytes + 64 * w);
            continue;
        }
        std::uint64_t bits = 0;
        for (int k = 64 * w; k < m; ++k) bits |= static_cast<std::uint64_t>(bytes[k] & 1) << (k - 64 * w);
        out[w] = bits;
    }
}

#if defined(TRS_X86_KERNELS)
// The stored tests on doubles and ints four rows at a time, on processors that have AVX2: the
// cells of four rows are loaded into one vector, put in host order and compared, and the four
// result bits gathered into the block's words.  The same ordered comparisons as the scalar tests
// (NaN in no range), on the same values.  They return the rows done, a multiple of four; the word
// holding the last of them is written whole.

inline std::int64_t load64(const unsigned char* p) {
    std::int64_t v;
    std::memcpy(&v, p, 8);
    return v;
}
inline std::int32_t load32(const unsigned char* p) {
    std::int32_t v;
    std::memcpy(&v, p, 4);
    return v;
}

bool have_avx2() {
    static const bool yes = __builtin_cpu_supports("avx2");
    return yes;
}

template <bool Little> __attribute__((target("avx2"))) int stored_doubles_avx2(const unsigned char* src,
                                                                               std::size_t stride, int m, double lo,
                                                                               double hi, std::uint64_t* out) {
    const __m256i swap = _mm256_setr_epi8(7, 6, 5, 4, 3, 2, 1, 0, 15, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0,
                                          15, 14, 13, 12, 11, 10, 9, 8);
    const __m256d vlo = _mm256_set1_pd(lo), vhi = _mm256_set1_pd(hi);
    int k = 0;
    std::uint64_t word = 0;
    for (; k + 4 <= m; k += 4, src += 4 * stride) {
        __m256i v =
            _mm256_setr_epi64x(load64(src), load64(src + stride), load64(src + 2 * stride), load64(src + 3 * stride));
        if constexpr (!Little) v = _mm256_shuffle_epi8(v, swap);
        const __m256d x = _mm256_castsi256_pd(v);
        const int bits =
            _mm256_movemask_pd(_mm256_and_pd(_mm256_cmp_pd(x, vlo, _CMP_GE_OQ), _mm256_cmp_pd(x, vhi, _CMP_LE_OQ)));
        word |= static_cast<std::uint64_t>(bits) << (k & 63);
        if ((k & 63) == 60) {
            out[k >> 6] = word;
            word = 0;
        }
    }
    if (k & 63) out[k >> 6] = word;
    return k;
}

template <bool Little>
__attribute__((target("avx2"))) int stored_ints_avx2(const unsigned char* src, std::size_t stride, int m, double lo,
                                                     double hi, bool mask_test, std::int32_t mask, std::uint64_t* out) {
    const __m128i swap = _mm_setr_epi8(3, 2, 1, 0, 7, 6, 5, 4, 11, 10, 9, 8, 15, 14, 13, 12);
    const __m256d vlo = _mm256_set1_pd(lo), vhi = _mm256_set1_pd(hi);
    const __m128i vmask = _mm_set1_epi32(mask);
    int k = 0;
    std::uint64_t word = 0;
    for (; k + 4 <= m; k += 4, src += 4 * stride) {
        __m128i v =
            _mm_setr_epi32(load32(src), load32(src + stride), load32(src + 2 * stride), load32(src + 3 * stride));
        if constexpr (!Little) v = _mm_shuffle_epi8(v, swap);
        int bits;
        if (mask_test) {
            bits = _mm_movemask_ps(_mm_castsi128_ps(_mm_cmpeq_epi32(_mm_and_si128(v, vmask), vmask)));
        } else {
            const __m256d x = _mm256_cvtepi32_pd(v);
            bits =
                _mm256_movemask_pd(_mm256_and_pd(_mm256_cmp_pd(x, vlo, _CMP_GE_OQ), _mm256_cmp_pd(x, vhi, _CMP_LE_OQ)));
        }
        word |= static_cast<std::uint64_t>(bits) << (k & 63);
        if ((k & 63) == 60) {
            out[k >> 6] = word;
            word = 0;
        }
    }
    if (k & 63) out[k >> 6] = word;
    return k;
}
#endif

// The test of instruction in on m stored doubles or ints, stride bytes apart, into the block's
// words; bytes is room for m result bytes.
template <bool Little> void stored_test(const TrsInstruction& in, const TrsValues& values, cells::Kind kind,
                                        const unsigned char* src, std::size_t stride, int m, std::uint8_t* bytes,
                                        std::uint64_t* out) {
    const bool plain = same_as_undefined(in, values, kind == cells::K_DOUBLE ? kStoredIndefD : vos::INDEFI);
#if defined(TRS_X86_KERNELS)
    // Stored undefined values that must read as INDEFD are left to the scalar test.
    if (plain && have_avx2()) {
        double lo = 0, hi = 0;
        const bool range = range_of(in, values, lo, hi);
        std::int32_t mask = 0;
        int done = -1;
        if (kind == cells::K_DOUBLE && range) done = stored_doubles_avx2<Little>(src, stride, m, lo, hi, out);
        else if (kind == cells::K_INT && (range || mask_int(values.number[in.a], mask)))
            done = stored_ints_avx2<Little>(src, stride, m, lo, hi, !range, mask, out);
        if (done >= 0) {
            // The last rows, fewer than four, one by one.
            const unsigned char* rest = src + done * stride;
            if (kind == cells::K_DOUBLE)
                number_test_each(
                    in, values, [=](int k) { return stored_double<Little, false>(rest + k * stride); }, m - done,
                    bytes);
            else
                number_test_each(
                    in, values, [=](int k) { return stored_int<Little, false>(rest + k * stride); }, m - done, bytes);
            if (done % 64 == 0 && done < m) out[done / 64] = 0;
            for (int k = done; k < m; ++k) out[k / 64] |= static_cast<std::uint64_t>(bytes[k - done]) << (k % 64);
            return;
        }
    }
#endif
    if (kind == cells::K_DOUBLE) {
        if (plain)
            number_test_each(
                in, values, [=](int k) { return stored_double<Little, false>(src + k * stride); }, m, bytes);
        else
            number_test_each(
                in, values, [=](int k) { return stored_double<Little, true>(src + k * stride); }, m, bytes);
    } else {
        if (plain)
            number_test_each(
                in, values, [=](int k) { return stored_int<Little, false>(src + k * stride); }, m, bytes);
        else
            number_test_each(
                in, values, [=](int k) { return stored_int<Little, true>(src + k * stride); }, m, bytes);
    }
    pack_bits(bytes, m, out);
}

void string_test(const TrsInstruction& in, const TrsValues& values, const std::string* x, int m, std::uint8_t* out) {
    for (int k = 0; k < m; ++k) out[k] = trs_string_test(in, values, x[k]);
}

struct BlockMachine {
    const RowSelectorCode* code;
    TableDescriptor* tp;
    std::vector<Source> sources;
    std::vector<int> source_of;  // per instruction: its source, -1 for none
    std::vector<std::uint64_t> stack =
        std::vector<std::uint64_t>(static_cast<std::size_t>(kTrsStackDepth) * kBlockWords);
    std::vector<std::uint8_t> bytes = std::vector<std::uint8_t>(kBlockRows);  // a test's results, one byte a row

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
                sources.push_back(std::move(src));
            }
            source_of[i] = s;
        }
        plan_row_reads();
        for (Source& s : sources) {
            if (s.stored_test) continue;
            if (s.text) s.strings.resize(kBlockRows);
            else s.number.resize(kBlockRows);
            s.null = std::make_unique<bool[]>(kBlockRows);
        }
    }

    // Row-ordered tables seen without a row selector: the rows are read in chunks of many blocks
    // once for all the numeric columns tested (the column reads would read them once per column).
    // Doubles and ints are tested straight from their stored bytes, other kinds decoded with the
    // column family's own decoding, so the values are those tbcgtd gives.  Rows longer than
    // kMaxRowChars are left to the column reads.
    static constexpr int kMaxRowChars = 512;
    // A chunk is at least this many bytes: more than the file's buffer window, so that it is read
    // straight into the chunk, and few reads are made.
    static constexpr std::size_t kChunkBytes = 256 * 1024;
    std::int64_t row_first_char = 0;  // chars from a row's start to the first column used
    std::int64_t row_span_chars = 0;  // chars from that column to the end of the last one used
    std::size_t row_bytes = 0;  // bytes from one row to the next
    int chunk_rows = 0;  // rows a chunk holds, a multiple of kBlockRows
    unsigned char* chunk = nullptr;  // the rows read, from the first column used to the last
    int chunk_first = 0, chunk_count = 0;
    const unsigned char* block = nullptr;  // the first row of the current block within the chunk

    // The chunk buffer lives for the process (one selection runs at a time), so that every
    // selection does not fault in fresh pages; a buffer grown past kKeepBytes is given back.
    static constexpr std::size_t kKeepBytes = 4u << 20;
    static std::vector<unsigned char>& chunk_area() {
        static std::vector<unsigned char> area;
        return area;
    }
    ~BlockMachine() {
        if (chunk_area().size() > kKeepBytes) std::vector<unsigned char>().swap(chunk_area());
    }
    BlockMachine(const BlockMachine&) = delete;
    BlockMachine& operator=(const BlockMachine&) = delete;

    void plan_row_reads() {
        if (tp->type != TBL_TYPE_S_ROW || tp->row_selector || tp->rowlen > kMaxRowChars) return;
        int lo = tp->rowlen, hi = 0;
        for (Source& s : sources) {
            if (s.col == nullptr || s.text) continue;
            const cells::Kind k = cells::kind_of(s.col);
            if (k == cells::K_STRING || k == cells::K_INVALID) continue;
            s.from_rows = true;
            s.stored_test = k == cells::K_DOUBLE || k == cells::K_INT;
            lo = std::min(lo, s.col->offset);
            hi = std::max(hi, s.col->offset + cells::element_chars(s.col));
        }
        if (hi == 0) return;
        row_first_char = lo;
        row_span_chars = hi - lo;
        row_bytes = static_cast<std::size_t>(tp->rowlen) * 2;
        chunk_rows = static_cast<int>(std::max<std::size_t>(1, kChunkBytes / (row_bytes * kBlockRows))) * kBlockRows;
        std::vector<unsigned char>& area = chunk_area();
        const std::size_t need = static_cast<std::size_t>(chunk_rows) * row_bytes;
        if (area.size() < need) area.resize(need);
        chunk = area.data();
    }

    // Where source s's cell of block row k starts in the chunk.
    const unsigned char* stored(const Source& s) const { return block + 2 * (s.col->offset - row_first_char); }

    // Decodes source s for the m rows of the block, as tbcgtd would.
    void decode_rows(Source& s, int m) {
        const unsigned char* src = stored(s);
        const bool little = tp->little_endian;
        const cells::Kind kind = cells::kind_of(s.col);
        double* out = s.number.data();
        bool* null = s.null.get();
        for (int k = 0; k < m; ++k, src += row_bytes)
            cells::decode(kColumnRules, s.col, kind, little, src, 0, out[k], null[k]);
    }

    // Reads every source for rows first..first+m-1 of the table as trscalc sees them; rows up to
    // range_last are candidates too, and may be read with them.
    void read(int first, int m, int range_last) {
        const int last = first + m - 1;
        if (chunk != nullptr) {
            if (first < chunk_first || last >= chunk_first + chunk_count) {
                chunk_first = first;
                chunk_count = std::max(m, std::min(chunk_rows, range_last - first + 1));
                const std::int64_t chars = static_cast<std::int64_t>(chunk_count - 1) * tp->rowlen + row_span_chars;
                cells::read_chars(tp, tbxoff(tp, first) + row_first_char, chunk, chars, "tbcgt", 'd');
            }
            block = chunk + static_cast<std::size_t>(first - chunk_first) * row_bytes;
        }
        for (Source& s : sources) {
            if (s.from_rows) {
                if (!s.stored_test) decode_rows(s, m);
            } else if (s.col != nullptr) {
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

    void test(const TrsInstruction& in, const Source& s, int m, std::uint64_t* out) {
        if (s.stored_test) {
            const cells::Kind kind = cells::kind_of(s.col);
            if (tp->little_endian)
                stored_test<true>(in, code->values, kind, stored(s), row_bytes, m, bytes.data(), out);
            else stored_test<false>(in, code->values, kind, stored(s), row_bytes, m, bytes.data(), out);
            return;
        }
        if (s.text) string_test(in, code->values, s.strings.data(), m, bytes.data());
        else number_test(in, code->values, s.number.data(), m, bytes.data());
        pack_bits(bytes.data(), m, out);
    }

    // Runs the program over the m rows read; the result is one bit per row in the block's words
    // (bits past row m are undefined).
    const std::uint64_t* run(int m) {
        const std::vector<TrsInstruction>& program = code->code;
        const int words = (m + 63) / 64;
        int depth = 0;
        auto level = [&](int d) { return &stack[static_cast<std::size_t>(d) * kBlockWords]; };
        for (std::size_t i = 0; i < program.size(); ++i) {
            const TrsInstruction& in = program[i];
            switch (in.op) {
            case TRS_END:
                if (depth == 0) {
                    std::uint64_t* top = level(0);
                    for (int w = 0; w < words; ++w) top[w] = ~std::uint64_t{0};
                }
                return level(0);
            case TRS_COLUMN: break;
            case TRS_NOT: {
                std::uint64_t* top = level(depth - 1);
                for (int w = 0; w < words; ++w) top[w] = ~top[w];
                break;
            }
            case TRS_AND:
            case TRS_OR: {
                std::uint64_t* a = level(depth - 2);
                const std::uint64_t* b = level(depth - 1);
                if (in.op == TRS_AND)
                    for (int w = 0; w < words; ++w) a[w] &= b[w];
                else
                    for (int w = 0; w < words; ++w) a[w] |= b[w];
                --depth;
                break;
            }
            default: test(in, sources[source_of[i]], m, level(depth)); ++depth;
            }
        }
        return level(0);  // not reached: the program ends with END
    }
};

// The rows selected so far, as ascending ranges, made into a row set at once at the end.  The
// ranges are kept in one work area that lives for the process (selections are evaluated one at a
// time), so that a selection of many short runs does not grow fresh memory range by range.
struct Runs {
    std::vector<int>& lo;
    std::vector<int>& hi;
    int n = 0;  // ranges held: the first n of lo and hi
    static std::vector<int>& area(int k) {
        static std::vector<int> a[2];
        return a[k];
    }
    Runs() : lo(area(0)), hi(area(1)) {}
    ~Runs() {
        // A work area grown by an exceptional selection is given back.
        if (lo.size() > (1u << 20)) {
            std::vector<int>().swap(lo);
            std::vector<int>().swap(hi);
        }
    }
    Runs(const Runs&) = delete;
    Runs& operator=(const Runs&) = delete;
    // Room for the ranges of m more rows (at most one in two rows starts one).
    void reserve(int m) {
        const std::size_t need = static_cast<std::size_t>(n) + static_cast<std::size_t>(m) / 2 + 1;
        if (lo.size() < need) {
            lo.resize(std::max(need, 2 * lo.size()));
            hi.resize(lo.size());
        }
    }
    void add(int a, int b) {
        if (n > 0 && hi[n - 1] + 1 == a) {
            hi[n - 1] = b;
        } else {
            lo[n] = a;
            hi[n] = b;
            ++n;
        }
    }
    RowSet* make() const { return rst_from_ranges(lo.data(), hi.data(), n); }
};

// Adds the rows first+k whose bit k is set in the m rows' result words.
void add_rows(Runs& runs, int first, const std::uint64_t* result, int m) {
    runs.reserve(m);
    for (int w = 0; 64 * w < m; ++w) {
        std::uint64_t bits = result[w];
        if (m - 64 * w < 64) bits &= (std::uint64_t{1} << (m - 64 * w)) - 1;
        const int base = first + 64 * w;
        while (bits != 0) {
            const int start = __builtin_ctzll(bits);
            const std::uint64_t rest = ~(bits >> start);  // zero bits: the run from start on
            const int length = rest == 0 ? 64 - start : __builtin_ctzll(rest);
            runs.add(base + start, base + start + length - 1);
            bits = start + length >= 64 ? 0 : bits & (~std::uint64_t{0} << (start + length));
        }
    }
}

}  // namespace

RowSet* trs_select_rows(TableDescriptor* tp, const RowSelectorCode* code) {
    RowSet* rows = code->rows;
    if (!runs_as_plain_logic(code->code)) {
        int lo = 0, hi = 0;
        std::unique_ptr<RowSet, void (*)(RowSet*)> result(rstcre(lo, hi), rstfre);
        for (int n = 1;; ++n) {
            const int row = rstrom(rows, n);
            if (row == 0) break;
            if (trscalc(tp, row, code)) rstadl(result.get(), row);
        }
        return result.release();
    }
    BlockMachine machine(tp, code);
    Runs runs;
    for (int r = 1; r <= rows->nrange; ++r) {
        for (int first = rows->lo[r];; first += kBlockRows) {
            const int m = std::min(kBlockRows, rows->hi[r] - first + 1);
            machine.read(first, m, rows->hi[r]);
            add_rows(runs, first, machine.run(m), m);
            if (m < kBlockRows || first + m > rows->hi[r]) break;
        }
    }
    return runs.make();
}

}  // namespace tbl
