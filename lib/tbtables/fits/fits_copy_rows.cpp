// A whole-table copy's FITS output written by whole rows.  The cells are stored as the FITS back
// end's column writes store them for the same caller values: numbers converted to the column's type
// and written big-endian, undefined as NaN bits (floating point) or the column's null value
// (integers); logical cells 'T', 'F' or undefined (a zero byte); strings cut at a NUL, at the
// caller's length and at the column's width, then blank-filled (one cell encoded by fits_raw_cells.h).
// The cells come from the caller's values, or straight from rows of the table library's stored
// binary cells, decoded by the column reads' rules.

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <type_traits>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "fits_bridge.h"
#include "fits_cells.h"
#include "fits_raw_cells.h"
#include "fits_tables.h"
#include "tb_cell_convert.h"

namespace tbl {
namespace {

using namespace fitsraw;

// Bytes below which the FITS library keeps a write in its buffers (three blocks of 2880): the rows
// were just added there, so pieces this small land where they are.
constexpr long kBufferedPiece = 3 * 2880 - 1;

// The column's cell layout, when this writer stores it as the column writes of the copy's transfer
// type would; false otherwise.
bool encodable(TableDescriptor* tp, ColumnDescriptor* cp, const FitsColumnLayout& l, FitsRowCell& c) {
    if (cp->nelem != 1 || l.scaled || cp->scale != 1.0 || cp->zero != 0.0) return false;
    c.offset = l.offset;
    c.repeat = l.repeat;
    c.typecode = l.typecode;
    c.datatype = cp->datatype;
    c.null_value = l.null_value;
    if (cp->datatype < 0) return l.typecode == kString && l.repeat >= 1;
    if (l.repeat != 1 || cp->stored_type != cp->datatype) return false;
    if (cp->datatype == TY_BOOL) return l.typecode == kLogical;
    if (fits_column_kind(tp, cp) != FitsColumnKind::number) return false;
    switch (cp->datatype) {
    case TY_DOUBLE: return l.typecode == kDouble;
    case TY_REAL: return l.typecode == kFloat;
    case TY_INT: return l.typecode == kLong && integer_null(l.typecode, l.has_null, l.null_value);
    case TY_SHORT: return l.typecode == kShort && integer_null(l.typecode, l.has_null, l.null_value);
    default: return false;
    }
}

long cell_bytes(const FitsRowCell& c) {
    switch (c.typecode) {
    case kDouble: return 8;
    case kFloat:
    case kLong: return 4;
    case kShort: return 2;
    case kLogical: return 1;
    default: return c.repeat;
    }
}

// The column's type for callers follows from its type code here (see encodable), which put_cell
// takes as given.
template <int TC, class T> void encode_column(FitsRowBlock& w, const FitsRowCell& c, const T* v) {
    unsigned char* cell = w.bytes.data() + c.offset;
    const std::size_t stride = static_cast<std::size_t>(w.row_bytes);
    const long long null_value = c.null_value;
    for (int j = 0; j < w.nrows; ++j, cell += stride) put_cell<TC>(cell, v[j], null_value);
}

template <class T> void encode_numbers(FitsRowBlock& w, int k, const T* v) {
    const FitsRowCell& c = w.cells[static_cast<std::size_t>(k)];
    switch (c.typecode) {
    case kLogical: return encode_column<kLogical>(w, c, v);
    case kDouble: return encode_column<kDouble>(w, c, v);
    case kFloat: return encode_column<kFloat>(w, c, v);
    case kLong: return encode_column<kLong>(w, c, v);
    default: return encode_column<kShort>(w, c, v);
    }
}

// Stored binary cells, in the byte order of the rows.
template <class U> inline U load(const unsigned char* src, bool little) {
    BitsOf<U> bits;
    std::memcpy(&bits, src, sizeof(U));
    return std::bit_cast<U>(stored_order(bits, little));
}

// One string cell from stored text: the bytes of src[0, take) before its first zero byte, then
// blanks to width (take <= width).  16 and 8 bytes at a time over the whole cell without branching
// on where the text ends (texts end anywhere, and library calls per cell would cost more than the
// work).
inline void store_stored_text(const unsigned char* src, std::size_t take, std::size_t width, unsigned char* cell) {
    constexpr std::uint64_t kBlanks = 0x2020202020202020ULL, kAll = ~std::uint64_t{0};
    std::size_t k = 0;
    bool alive = true;  // no zero byte yet
#if defined(__SSE2__)
    {
        const __m128i zero = _mm_setzero_si128(), blanks = _mm_set1_epi8(' ');
        const __m128i index = _mm_setr_epi8(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
        for (; k + 16 <= take; k += 16) {
            const __m128i w = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + k));
            const unsigned zeros = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(w, zero)));
            // Bytes kept: those before the first zero byte while no earlier one was seen.
            const int kept = alive ? std::countr_zero(zeros | 0x10000u) : 0;
            const __m128i keep = _mm_cmplt_epi8(index, _mm_set1_epi8(static_cast<char>(kept)));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(cell + k),
                             _mm_or_si128(_mm_and_si128(keep, w), _mm_andnot_si128(keep, blanks)));
            alive = alive && zeros == 0;
        }
    }
#endif
    if constexpr (std::endian::native == std::endian::little) {
        constexpr std::uint64_t kOnes = 0x0101010101010101ULL, kHighs = 0x8080808080808080ULL;
        std::uint64_t live = alive ? kAll : 0;
        for (; k + 8 <= take; k += 8) {
            std::uint64_t w;
            std::memcpy(&w, src + k, 8);
            // The lowest set bit marks the first zero byte (higher ones may be false alarms); the
            // masks are computed, not branched on.
            const std::uint64_t z = (w - kOnes) & ~w & kHighs;
            const std::uint64_t has_zero = std::uint64_t{0} - static_cast<std::uint64_t>(z != 0);
            const unsigned before = static_cast<unsigned>(std::countr_zero(z | std::uint64_t{1} << 63)) & ~7u;  // <= 56
            const std::uint64_t keep = (((std::uint64_t{1} << before) - 1) | ~has_zero) & live;
            w = (w & keep) | (kBlanks & ~keep);
            std::memcpy(cell + k, &w, 8);
            live &= ~has_zero;
        }
        alive = live != 0;
    }
    for (; k < take; ++k) {
        alive = alive && src[k] != 0;
        cell[k] = alive ? src[k] : ' ';
    }
    for (; k + 8 <= width; k += 8) std::memcpy(cell + k, &kBlanks, 8);
    for (; k < width; ++k) cell[k] = ' ';
}

// A column of the block into the rows: each cell decoded from the input's stored type S as caller
// type T by the column reads' rules, then stored as the column writes store T.
template <int TC, class T, class S>
void direct_column(FitsRowBlock& w, const FitsRowCell& c, const FitsRowSource& b, long in_offset, bool little, int n) {
    const std::size_t in_stride = b.row_bytes, out_stride = static_cast<std::size_t>(w.row_bytes);
    const unsigned char* src = b.bytes + in_offset;
    unsigned char* cell = w.bytes.data() + c.offset;
    const long long null_value = c.null_value;
    bool null = false;
    for (int j = 0; j < n; ++j, src += in_stride, cell += out_stride) {
        T v;
        if constexpr (std::is_same_v<S, bool>)
            v = read_value<T>(kColumnRules, load<std::int32_t>(src, little) != 0, null);
        else v = read_value<T>(kColumnRules, load<S>(src, little), null);
        put_cell<TC>(cell, v, null_value);
    }
}

}  // namespace

bool fits_rows_direct(const FitsRowBlock& w, int k, const FitsColumnSource& col) {
    const FitsRowCell& c = w.cells[static_cast<std::size_t>(k)];
    if (col.nelem != 1 || col.datatype != c.datatype) return false;
    switch (col.datatype) {
    case TY_DOUBLE:
    case TY_REAL:
    case TY_INT:
    case TY_SHORT:
    case TY_BOOL: return true;
    default: return col.datatype < 0;
    }
}

void fits_rows_from_stored(FitsRowBlock& w, int k, const FitsRowSource& b, const FitsColumnSource& col, int maxch) {
    const FitsRowCell& c = w.cells[static_cast<std::size_t>(k)];
    const int n = std::min(w.nrows, b.nrows);
    const long in_offset = col.offset;
    const bool little = b.little_endian;
    switch (col.datatype) {
    case TY_DOUBLE: direct_column<kDouble, double, double>(w, c, b, in_offset, little, n); return;
    case TY_REAL: direct_column<kFloat, float, float>(w, c, b, in_offset, little, n); return;
    case TY_INT: direct_column<kLong, int, std::int32_t>(w, c, b, in_offset, little, n); return;
    case TY_SHORT: direct_column<kShort, short, std::int16_t>(w, c, b, in_offset, little, n); return;
    case TY_BOOL: direct_column<kLogical, short, bool>(w, c, b, in_offset, little, n); return;
    default: break;
    }
    // Strings: the text up to the cell's first NUL (at most the cell's stored bytes), cut to maxch
    // as the read cuts it, then to the column's width as the write cuts it, and blank-filled.
    const std::size_t width = static_cast<std::size_t>(c.repeat);
    const std::size_t take = std::min({col.text_bytes, static_cast<std::size_t>(std::max(maxch, 0)), width});
    const std::size_t in_stride = b.row_bytes, out_stride = static_cast<std::size_t>(w.row_bytes);
    const unsigned char* src = b.bytes + in_offset;
    unsigned char* cell = w.bytes.data() + c.offset;
    for (int j = 0; j < n; ++j, src += in_stride, cell += out_stride) { store_stored_text(src, take, width, cell); }
}

bool fits_rows_prepare(TableDescriptor* tp, FitsRowBlock& w) {
    if (tp->type != TBL_TYPE_FITS || tp->subtype != TBL_SUBTYPE_BINTABLE || tp->row_selector) return false;
    FitsUnit* unit = fits_unit(tp);
    const int ncols = tbpsta(tp, TBL_NCOLS);
    w.cells.assign(static_cast<std::size_t>(ncols), FitsRowCell{});
    long covered = 0;
    for (int k = 0; k < ncols; ++k) {
        ColumnDescriptor* cp = tbcnum(tp, k + 1);
        FitsColumnLayout l;
        if (!fits_column_layout(unit, cp->colnum, l) || !encodable(tp, cp, l, w.cells[static_cast<std::size_t>(k)]))
            return false;
        w.row_bytes = l.row_bytes;
        covered += cell_bytes(w.cells[static_cast<std::size_t>(k)]);
    }
    return ncols > 0 && w.row_bytes > 0 && covered == w.row_bytes;
}

bool fits_rows_begin(TableDescriptor* tp, FitsRowBlock& w, int first, int last) {
    FitsColumnLayout l;
    if (!fits_column_layout(fits_unit(tp), 1, l) || l.row_bytes != w.row_bytes || l.rows < last) return false;
    w.first = first;
    w.nrows = std::max(last - first + 1, 0);
    const std::size_t need = static_cast<std::size_t>(w.nrows) * static_cast<std::size_t>(w.row_bytes);
    if (w.bytes.size() < need) w.bytes.resize(need);
    return true;
}

void fits_rows_encode(FitsRowBlock& w, int k, const short* v) { encode_numbers(w, k, v); }
void fits_rows_encode(FitsRowBlock& w, int k, const int* v) { encode_numbers(w, k, v); }
void fits_rows_encode(FitsRowBlock& w, int k, const float* v) { encode_numbers(w, k, v); }
void fits_rows_encode(FitsRowBlock& w, int k, const double* v) { encode_numbers(w, k, v); }

void fits_rows_encode(FitsRowBlock& w, int k, const std::string* v, int maxch) {
    const FitsRowCell& c = w.cells[static_cast<std::size_t>(k)];
    unsigned char* cell = w.bytes.data() + c.offset;
    const std::size_t stride = static_cast<std::size_t>(w.row_bytes);
    const std::size_t room = static_cast<std::size_t>(std::max(maxch, 0)), width = static_cast<std::size_t>(c.repeat);
    for (int j = 0; j < w.nrows; ++j, cell += stride) put_text(cell, v[j], room, width);
}

void fits_rows_write(TableDescriptor* tp, FitsRowBlock& w) {
    FitsUnit* unit = fits_unit(tp);
    const int piece = static_cast<int>(std::max<long>(1, kBufferedPiece / w.row_bytes));
    int status = 0;
    for (int j = 0; j < w.nrows; j += piece) {
        const int n = std::min(piece, w.nrows - j);
        fsptbb(unit, w.first + j, 1, static_cast<int>(n * w.row_bytes),
               w.bytes.data() + static_cast<std::size_t>(j) * static_cast<std::size_t>(w.row_bytes), status);
        fits_check(status);
    }
    tp->nrows = std::max(tp->nrows, w.first + w.nrows - 1);
    tp->modified = true;
}

}  // namespace tbl
