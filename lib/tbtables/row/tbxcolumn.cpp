// Row-ordered tables: one column over a range of actual rows, read or written in the caller's type
// with the column family's conversions.  A long range is decoded from, or encoded into, a mapping
// of the file, so a pass touches only its own cells and copies nothing.  Otherwise (a short range,
// a file that cannot be mapped, ends inside the range, or has no room to grow) the rows are moved
// in blocks: one transfer covers the column's cells of many rows (from the first cell to the last,
// the other columns' bytes between them included), and the cells are decoded from, or encoded into,
// that block in memory.  A write puts the whole block back, so the bytes of the other columns are
// rewritten unchanged.
#include "tb_family_members.h"
#include "tbx_cells.h"
#include "row_tables.h"

namespace tbl {
namespace {

using namespace cells;

// Bytes aimed at per transfer: big enough that the transfers cost little beyond the copy, small
// enough that the block stays in the processor's cache while it is decoded.
constexpr std::int64_t kBlockBytes = 256 * 1024;

// Rows per block for a table of rowlen chars; at least one.
int rows_per_block(const TableDescriptor* tp) {
    const std::int64_t row_bytes = std::max<std::int64_t>(tp->rowlen, 1) * 2;
    return static_cast<int>(std::max<std::int64_t>(1, kBlockBytes / row_bytes));
}

// Chars of a block holding n rows' cells of nchars chars each, from the first cell to the last.
std::int64_t span_chars(const TableDescriptor* tp, int n, int nchars) {
    return static_cast<std::int64_t>(n - 1) * tp->rowlen + nchars;
}

// The cells of n rows, stride bytes apart from src on, decoded in one loop per kind of column (so
// the kind is settled once per pass, not per cell); text from string columns is taken whole here.
template <Kind K, class T> void decode_kind(const ColumnDescriptor* cp, bool little, const unsigned char* src,
                                            std::size_t stride, int n, int maxch, T* out, bool* nul) {
    for (int j = 0; j < n; ++j, src += stride) decode(kColumnRules, cp, K, little, src, maxch, out[j], nul[j]);
}

template <class T> void decode_cells(const ColumnDescriptor* cp, Kind k, bool little, const unsigned char* src,
                                     std::size_t stride, int n, int maxch, T* out, bool* nul) {
    switch (k) {
    case K_DOUBLE: return decode_kind<K_DOUBLE>(cp, little, src, stride, n, maxch, out, nul);
    case K_REAL: return decode_kind<K_REAL>(cp, little, src, stride, n, maxch, out, nul);
    case K_INT: return decode_kind<K_INT>(cp, little, src, stride, n, maxch, out, nul);
    case K_SHORT: return decode_kind<K_SHORT>(cp, little, src, stride, n, maxch, out, nul);
    case K_BOOL: return decode_kind<K_BOOL>(cp, little, src, stride, n, maxch, out, nul);
    default: break;
    }
    if constexpr (std::is_same_v<T, std::string>) {
        // A string read as text: its bytes up to the first zero, at most maxch.
        const auto limit =
            std::min(static_cast<std::size_t>(element_chars(cp)) * 2, static_cast<std::size_t>(std::max(maxch, 0)));
        for (int j = 0; j < n; ++j, src += stride) {
            const void* z = std::memchr(src, 0, limit);
            const std::size_t len = z ? static_cast<std::size_t>(static_cast<const unsigned char*>(z) - src) : limit;
            out[j].assign(reinterpret_cast<const char*>(src), len);
            nul[j] = len == 0;
        }
    } else {
        decode_kind<K_STRING>(cp, little, src, stride, n, maxch, out, nul);
    }
}

// The encoding counterpart: n values into cells stride bytes apart from dst on.
template <Kind K, class T> void encode_kind(const ColumnDescriptor* cp, bool little, const T* in, int n, int maxch,
                                            unsigned char* dst, std::size_t stride) {
    for (int j = 0; j < n; ++j, dst += stride) encode(kColumnRules, cp, K, little, in[j], maxch, dst);
}

template <class T> void encode_cells(const ColumnDescriptor* cp, Kind k, bool little, const T* in, int n, int maxch,
                                     unsigned char* dst, std::size_t stride) {
    switch (k) {
    case K_DOUBLE: return encode_kind<K_DOUBLE>(cp, little, in, n, maxch, dst, stride);
    case K_REAL: return encode_kind<K_REAL>(cp, little, in, n, maxch, dst, stride);
    case K_INT: return encode_kind<K_INT>(cp, little, in, n, maxch, dst, stride);
    case K_SHORT: return encode_kind<K_SHORT>(cp, little, in, n, maxch, dst, stride);
    case K_BOOL: return encode_kind<K_BOOL>(cp, little, in, n, maxch, dst, stride);
    default: break;
    }
    if constexpr (std::is_same_v<T, std::string>) {
        // Text into a string cell: at most maxch characters, up to a zero byte, zeros after.
        const auto bytes = static_cast<std::size_t>(element_chars(cp)) * 2;
        const auto bound = static_cast<std::size_t>(std::max(maxch, 0));
        for (int j = 0; j < n; ++j, dst += stride) {
            const std::size_t size = std::min(in[j].size(), bound);
            const void* z = std::memchr(in[j].data(), 0, size);
            const std::size_t len =
                std::min(z ? static_cast<std::size_t>(static_cast<const char*>(z) - in[j].data()) : size, bytes);
            std::memcpy(dst, in[j].data(), len);
            std::memset(dst + len, 0, bytes - len);
        }
    } else {
        encode_kind<K_STRING>(cp, little, in, n, maxch, dst, stride);
    }
}

template <class T>
void column_get(TableDescriptor* tp, ColumnDescriptor* cp, T* buffer, bool* nullflag, int maxch, int first, int last) {
    const Kind k = kind_of(cp);
    if (k == K_INVALID) member_error<T>(ERR_DATATYPE_OP, "tbcgt", "invalid data type");
    if (last < first) return;
    const int nchars = element_chars(cp);
    const std::size_t stride = static_cast<std::size_t>(tp->rowlen) * 2;
    const int per_block = rows_per_block(tp);
    const bool little = tp->little_endian;
    std::int64_t p = tbxoff(tp, first) + cp->offset;
    const std::int64_t whole_span = span_chars(tp, last - first + 1, nchars);
    if (whole_span * 2 >= kMapBytes) {
        if (const unsigned char* src = vos::map_for_read(tp->file, p, whole_span)) {
            vos::pass_mapped(tp->file, false, [&] {
                decode_cells(cp, k, little, src, stride, last - first + 1, maxch, buffer, nullflag);
            });
            return;
        }
    }
    for (int row = first; row <= last;) {
        const int n = std::min(per_block, last - row + 1);
        const std::int64_t span = span_chars(tp, n, nchars);
        unsigned char* block = work_bytes(WORK_RUN, static_cast<std::size_t>(span) * 2);
        vos::seek(tp->file, p);
        std::int64_t got = vos::read(tp->file, block, span);
        if (got == vos::kEOF) got = 0;
        // The rows whose cell was read whole are decoded; a short read ends at the first other.
        const int whole =
            got >= span ? n : static_cast<int>(got < nchars ? 0 : (got - nchars) / std::max(tp->rowlen, 1) + 1);
        const unsigned char* src = block;
        T* out = buffer + (row - first);
        bool* nul = nullflag + (row - first);
        decode_cells(cp, k, little, src, stride, whole, maxch, out, nul);
        if (whole < n) member_error<T>(ERR_GENERAL, "tbcgt", "unexpected end of file");
        row += n;
        p += static_cast<std::int64_t>(n) * tp->rowlen;
    }
}

template <class T>
void column_put(TableDescriptor* tp, ColumnDescriptor* cp, const T* buffer, int maxch, int first, int last) {
    const Kind k = kind_of(cp);
    if (k == K_INVALID) member_error<T>(ERR_DATATYPE_OP, "tbcpt", "invalid data type");
    if (last < first) return;
    const int nchars = element_chars(cp);
    const std::size_t stride = static_cast<std::size_t>(tp->rowlen) * 2;
    const int per_block = rows_per_block(tp);
    const bool little = tp->little_endian;
    std::int64_t p = tbxoff(tp, first) + cp->offset;
    const std::int64_t whole_span = span_chars(tp, last - first + 1, nchars);
    if (whole_span * 2 >= kMapBytes && p >= tp->data_start) {
        if (unsigned char* dst = vos::map_for_write(tp->file, p, whole_span)) {
            vos::pass_mapped(tp->file, true,
                             [&] { encode_cells(cp, k, little, buffer, last - first + 1, maxch, dst, stride); });
            return;
        }
    }
    for (int row = first; row <= last;) {
        const int n = std::min(per_block, last - row + 1);
        const std::int64_t span = span_chars(tp, n, nchars);
        const std::size_t bytes = static_cast<std::size_t>(span) * 2;
        unsigned char* block = work_bytes(WORK_RUN, bytes);
        std::int64_t got = 0;
        if (n > 1) {
            // The other columns' bytes between the cells are read so that they go back unchanged;
            // what lies past the end of the file reads as zeros.
            vos::seek(tp->file, p);
            got = vos::read(tp->file, block, span - nchars);
            if (got == vos::kEOF) got = 0;
        }
        std::memset(block + got * 2, 0, bytes - static_cast<std::size_t>(got) * 2);
        unsigned char* dst = block;
        const T* in = buffer + (row - first);
        encode_cells(cp, k, little, in, n, maxch, dst, stride);
        write_chars(tp, p, block, span);
        row += n;
        p += static_cast<std::int64_t>(n) * tp->rowlen;
    }
}

}  // namespace

TBL_COLUMN_GETS(tbxcg, column_get)  // defines tbxcgb tbxcgd tbxcgr tbxcgi tbxcgs tbxcgt
TBL_COLUMN_PUTS(tbxcp, column_put)  // defines tbxcpb tbxcpd tbxcpr tbxcpi tbxcps tbxcpt

}  // namespace tbl
