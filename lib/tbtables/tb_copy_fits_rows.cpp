// A whole-table copy's FITS output written by whole rows.  The cells are stored as the FITS back
// end's column writes store them for the same caller values: numbers converted to the column's type
// and written big-endian, undefined as NaN bits (floating point) or the column's null value
// (integers); logical cells 'T', 'F' or undefined (a zero byte); strings cut at a NUL, at the
// caller's length and at the column's width, then blank-filled.
#include "tb_copy_fits_rows.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <limits>

#include "fits_cells.h"

namespace tbl {
namespace {

// The FITS library's type codes of the columns written here.
constexpr int kLogical = 14, kString = 16, kShort = 21, kLong = 41, kFloat = 42, kDouble = 82;

// Bytes below which the FITS library keeps a write in its buffers (three blocks of 2880): the rows
// were just added there, so pieces this small land where they are.
constexpr long kBufferedPiece = 3 * 2880 - 1;

template <class U>
void put_be(unsigned char* p, U v) {
    unsigned char b[sizeof(U)];
    std::memcpy(b, &v, sizeof(U));
    for (std::size_t k = 0; k < sizeof(U); ++k) p[k] = b[sizeof(U) - 1 - k];
}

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
    case TY_INT:
        return l.typecode == kLong && l.has_null && l.null_value >= std::numeric_limits<std::int32_t>::min() &&
               l.null_value <= std::numeric_limits<std::int32_t>::max();
    case TY_SHORT:
        return l.typecode == kShort && l.has_null && l.null_value >= std::numeric_limits<std::int16_t>::min() &&
               l.null_value <= std::numeric_limits<std::int16_t>::max();
    default: return false;
    }
}

long cell_bytes(const FitsRowCell& c) {
    switch (c.typecode) {
    case kDouble: return 8;
    case kFloat: case kLong: return 4;
    case kShort: return 2;
    case kLogical: return 1;
    default: return c.repeat;
    }
}

template <class T>
void encode_numbers(FitsRowBlock& w, int k, const T* v) {
    const FitsRowCell& c = w.cells[static_cast<std::size_t>(k)];
    unsigned char* cell = w.bytes.data() + c.offset;
    const std::size_t stride = static_cast<std::size_t>(w.row_bytes);
    for (int j = 0; j < w.nrows; ++j, cell += stride) {
        if (c.typecode == kLogical) {
            // As a short's write into a logical column: undefined, else true when not zero.
            *cell = fitsconv::is_undefined(v[j]) ? 0 : v[j] != 0 ? 'T' : 'F';
            continue;
        }
        double x = 0;
        const bool ok = fitsconv::to_column(v[j], c.datatype, x);
        switch (c.typecode) {
        case kDouble:
            if (ok) put_be(cell, x);
            else std::memset(cell, 0xFF, 8);
            break;
        case kFloat:
            if (ok) put_be(cell, static_cast<float>(x));
            else std::memset(cell, 0xFF, 4);
            break;
        case kLong: put_be(cell, static_cast<std::int32_t>(ok ? x : c.null_value)); break;
        default: put_be(cell, static_cast<std::int16_t>(ok ? x : c.null_value)); break;
        }
    }
}

}  // namespace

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
    const std::size_t width = static_cast<std::size_t>(c.repeat);
    const std::size_t room = static_cast<std::size_t>(std::max(maxch, 0));
    for (int j = 0; j < w.nrows; ++j, cell += stride) {
        std::string_view text(v[j]);
        text = text.substr(0, std::min({text.find('\0'), room, width}));
        std::memcpy(cell, text.data(), text.size());
        std::memset(cell + text.size(), ' ', width - text.size());
    }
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
