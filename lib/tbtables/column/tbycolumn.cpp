// Column-ordered tables: one column over a range of actual rows in the caller's type, with the
// column family's conversions.  A column is one block in the file, so a range moves with one seek
// and one transfer per piece of many rows through a work buffer, decoded or encoded in memory
// (byte order, undefined values, types).
#include <bit>

#include "tb_family_members.h"
#include "tbx_cells.h"
#include "column_tables.h"

namespace tbl {
namespace {

using namespace cells;

// Chars moved per transfer.
constexpr std::int64_t kPieceChars = 1 << 18;

// Same-type pieces are decoded and encoded here in one tight loop per piece: byte order and the
// undefined value only.
template <class U> U in_order(U u, bool little) {
    if ((std::endian::native == std::endian::little) == little) return u;
    if constexpr (sizeof(U) == 2) return static_cast<U>(__builtin_bswap16(u));
    else if constexpr (sizeof(U) == 4) return __builtin_bswap32(u);
    else return __builtin_bswap64(u);
}

template <class T> struct Raw;
template <> struct Raw<double> {
    using U = std::uint64_t;
    static constexpr Kind kind = K_DOUBLE;
};
template <> struct Raw<float> {
    using U = std::uint32_t;
    static constexpr Kind kind = K_REAL;
};
template <> struct Raw<int> {
    using U = std::uint32_t;
    static constexpr Kind kind = K_INT;
};
template <> struct Raw<short> {
    using U = std::uint16_t;
    static constexpr Kind kind = K_SHORT;
};

template <class T> void decode_same(const unsigned char* src, int n, bool little, T* out, bool* null) {
    using U = typename Raw<T>::U;
    for (int i = 0; i < n; ++i, src += sizeof(U)) {
        U u;
        std::memcpy(&u, src, sizeof u);
        T v = std::bit_cast<T>(in_order(u, little));
        if constexpr (std::is_same_v<T, double>) {
            null[i] = v == kStoredIndefD;
            out[i] = null[i] ? vos::INDEFD : v;
        } else {
            out[i] = v;
            null[i] = v == (std::is_same_v<T, float> ? T(vos::INDEFR)
                            : std::is_same_v<T, int> ? T(vos::INDEFI)
                                                     : T(vos::INDEFS));
        }
    }
}

template <class T> void encode_same(const T* in, int n, bool little, unsigned char* dst) {
    using U = typename Raw<T>::U;
    for (int i = 0; i < n; ++i, dst += sizeof(U)) {
        T v = in[i];
        if constexpr (std::is_same_v<T, double>)
            if (v == vos::INDEFD) v = kStoredIndefD;
        const U u = in_order(std::bit_cast<U>(v), little);
        std::memcpy(dst, &u, sizeof u);
    }
}

template <class T> constexpr bool has_raw =
    std::is_same_v<T, double> || std::is_same_v<T, float> || std::is_same_v<T, int> || std::is_same_v<T, short>;

int piece_rows(int nchars) { return static_cast<int>(std::max<std::int64_t>(1, kPieceChars / std::max(nchars, 1))); }

template <class T>
void column_get(TableDescriptor* tp, ColumnDescriptor* cp, T* buffer, bool* nullflag, int maxch, int first, int last) {
    const Kind k = kind_of(cp);
    if (k == K_INVALID) member_error<T>(ERR_DATATYPE_OP, "tbcgt", "invalid data type");
    if (last < first) return;
    const int stride = cp->length;
    // No larger than the call needs: a fresh work area is fresh memory to fault in.
    const int rows = std::min(piece_rows(stride), last - first + 1);
    const bool le = tp->little_endian;
    unsigned char* work = work_bytes(WORK_RUN, static_cast<std::size_t>(rows) * stride * 2);
    for (int row = first; row <= last; row += rows) {
        const int n = std::min(rows, last - row + 1);
        read_chars(tp, tbyoff(tp, cp, row), work, std::int64_t(n) * stride, "tbcgt", letter<T>());
        T* out = buffer + (row - first);
        bool* null = nullflag + (row - first);
        if constexpr (has_raw<T>) {
            if (k == Raw<T>::kind) {
                decode_same(work, n, le, out, null);
                continue;
            }
        }
        for (int i = 0; i < n; ++i) {
            const unsigned char* src = work + static_cast<std::size_t>(i) * stride * 2;
            decode(kColumnRules, cp, k, le, src, maxch, out[i], null[i]);
            // An int inside the short range is never null here, -32767 included.
            if constexpr (std::is_same_v<T, short>)
                if (k == K_INT && load_i32(src, le) == -32767) null[i] = false;
        }
    }
}

template <class T>
void column_put(TableDescriptor* tp, ColumnDescriptor* cp, const T* buffer, int maxch, int first, int last) {
    const Kind k = kind_of(cp);
    if (k == K_INVALID) member_error<T>(ERR_DATATYPE_OP, "tbcpt", "invalid data type");
    if (last < first) return;
    const int stride = cp->length;
    // No larger than the call needs: a fresh work area is fresh memory to fault in.
    const int rows = std::min(piece_rows(stride), last - first + 1);
    const bool le = tp->little_endian;
    unsigned char* work = work_bytes(WORK_RUN, static_cast<std::size_t>(rows) * stride * 2);
    for (int row = first; row <= last; row += rows) {
        const int n = std::min(rows, last - row + 1);
        const T* in = buffer + (row - first);
        bool done = false;
        if constexpr (has_raw<T>) {
            if (k == Raw<T>::kind) {
                encode_same(in, n, le, work);
                done = true;
            }
        }
        if (done) {
            write_chars(tp, tbyoff(tp, cp, row), work, std::int64_t(n) * stride);
            continue;
        }
        if (k == K_STRING) std::memset(work, 0, static_cast<std::size_t>(n) * stride * 2);
        for (int i = 0; i < n; ++i)
            encode(kColumnRules, cp, k, le, in[i], maxch, work + static_cast<std::size_t>(i) * stride * 2);
        write_chars(tp, tbyoff(tp, cp, row), work, std::int64_t(n) * stride);
    }
}

}  // namespace

TBL_COLUMN_GETS(tbycg, column_get)  // defines tbycgb tbycgd tbycgr tbycgi tbycgs tbycgt
TBL_COLUMN_PUTS(tbycp, column_put)  // defines tbycpb tbycpd tbycpr tbycpi tbycps tbycpt

}  // namespace tbl
