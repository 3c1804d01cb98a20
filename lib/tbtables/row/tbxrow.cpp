// Row-ordered tables: several columns of one row read or written in the caller's type with the
// column family's conversions.  The cells asked for are read in one transfer of the part of the row
// that holds them, and written back in one; where the cells fill that part end to end, a write
// does not read it first.  Writing the row after the last appends it: the row is built in memory
// from the undefined-row template and written at once.  The same paths serve the reads and writes
// straight from and into a C caller's arrays (null flags as ints, texts as byte strings).
#include "tb_family_members.h"
#include "tbx_cells.h"
#include "row_tables.h"

namespace tbl {
namespace {

using namespace cells;

// One cell of a call: its column, the column's kind, and where the cell lies in the row's span.
struct Cell {
    const ColumnDescriptor* cp;
    Kind kind;
    int at;  // byte offset in the span (from the row's char lo)
};

// The cells of a call and the chars [lo, hi) of the row that hold them; tiled when the cells, in the
// order given, fill [lo, hi) end to end (no gap, no overlap).
struct RowCells {
    Cell* cells = nullptr;
    int lo = 0;
    int hi = 0;
    bool tiled = true;
};

// Room for the cells of ncols columns: local room for the usual few, a work area beyond.
constexpr int kLocalCells = 32;
Cell* cell_room(int ncols, Cell* local) {
    if (ncols <= kLocalCells) return local;
    static std::vector<Cell> work;
    if (work.size() < static_cast<std::size_t>(ncols)) work.resize(static_cast<std::size_t>(ncols));
    return work.data();
}

// Gathers each column's kind and offset and the span of their cells, reading each column once;
// false when a column is of no valid type (the cell-by-cell path then raises the error where it
// meets it).
bool gather(ColumnDescriptor* const* colptr, int ncols, RowCells& c) {
    // Chars of K_DOUBLE .. K_BOOL, four bits each (shifts, no load).
    constexpr std::uint32_t kChars = 4 | 2 << 4 | 2 << 8 | 1 << 12 | 2 << 16;
    c.lo = c.hi = 0;
    c.tiled = true;
    for (int i = 0; i < ncols; ++i) {
        const ColumnDescriptor* cp = colptr[i];
        const Kind k = kind_of(cp);
        const int offset = cp->offset;
        if (k == K_INVALID || offset < 0) return false;
        const int end = offset + (k == K_STRING ? element_chars(cp) : static_cast<int>((kChars >> (4 * k)) & 0xF));
        if (i == 0) {
            c.lo = offset;
            c.hi = end;
        } else {
            if (offset != c.hi) c.tiled = false;
            c.lo = std::min(c.lo, offset);
            c.hi = std::max(c.hi, end);
        }
        c.cells[i] = {cp, k, offset};
    }
    for (int i = 0; i < ncols; ++i) c.cells[i].at = (c.cells[i].at - c.lo) * 2;
    return ncols > 0;
}

// Room for the bytes of a span: local room for a short one, a work area beyond.
constexpr int kLocalSpanBytes = 512;
unsigned char* span_room(const RowCells& c, unsigned char* local) {
    const auto bytes = static_cast<std::size_t>(c.hi - c.lo) * 2;
    return bytes <= kLocalSpanBytes ? local : work_bytes(WORK_ROW, bytes);
}

// The span [lo, hi) of a row read in one transfer into span; false, with nothing raised, when the
// file ends inside it.
bool read_span(TableDescriptor* tp, std::int64_t r0, const RowCells& c, unsigned char* span) {
    vos::seek(tp->file, r0 + c.lo);
    return vos::read(tp->file, span, c.hi - c.lo) == c.hi - c.lo;
}

// The cells from one read of their span into buffer and nullflag (flags of the library's bool or
// a C caller's int; none when null).  False, with nothing stored, when the file does not hold the
// span whole or a column is of no valid type.
template <class T, class F> bool get_from_span(TableDescriptor* tp, ColumnDescriptor* const* colptr, T* buffer,
                                               F* nullflag, int maxch, int ncols, int row) {
    Cell local[kLocalCells];
    RowCells c;
    c.cells = cell_room(ncols, local);
    if (!gather(colptr, ncols, c)) return false;
    unsigned char local_span[kLocalSpanBytes];
    unsigned char* span = span_room(c, local_span);
    if (!read_span(tp, tbxoff(tp, row), c, span)) return false;
    const bool little = tp->little_endian;
    for (int i = 0; i < ncols; ++i) {
        const Cell& cell = c.cells[i];
        bool null;
        decode(kColumnRules, cell.cp, cell.kind, little, span + cell.at, maxch, buffer[i], null);
        if (nullflag) nullflag[i] = null;
    }
    return true;
}

template <class T> void row_get(TableDescriptor* tp, ColumnDescriptor* const* colptr, T* buffer, bool* nullflag,
                                int maxch, int ncols, int row) {
    if (get_from_span(tp, colptr, buffer, nullflag, maxch, ncols, row)) return;
    // A row the file does not hold whole is read cell by cell, which fails at the cell it fails at.
    const std::int64_t r0 = tbxoff(tp, row);
    for (int i = 0; i < ncols; ++i) {
        const ColumnDescriptor* cp = colptr[i];
        const Kind k = kind_of(cp);
        if (k == K_INVALID) member_error<T>(ERR_DATATYPE_OP, "tbrgt", "invalid data type");
        const int nchars = element_chars(cp);
        unsigned char* cell = work_bytes(WORK_CELL, static_cast<std::size_t>(nchars) * 2);
        read_chars(tp, r0 + cp->offset, cell, nchars, "tbrgt", letter<T>());
        decode(kColumnRules, cp, k, tp->little_endian, cell, maxch, buffer[i], nullflag[i]);
    }
}

template <class T> [[noreturn]] void bad_type() {
    member_error<T>(ERR_DATATYPE_OP, "tbrpt", "bad data type; table or memory corrupted?");
}

// T is a caller type of the library, or std::string_view for a C caller's texts (already cut at
// maxch and at their first zero byte); errors are named as for text.
template <class T> using Named = std::conditional_t<std::is_same_v<T, std::string_view>, std::string, T>;

template <class T>
void row_put(TableDescriptor* tp, ColumnDescriptor* const* colptr, const T* buffer, int maxch, int ncols, int row) {
    const bool little = tp->little_endian;
    if (row == tp->nrows + 1 && tp->rowlen > 0) {
        for (int i = 0; i < ncols; ++i)
            if (kind_of(colptr[i]) == K_INVALID) bad_type<Named<T>>();
        const std::size_t bytes = static_cast<std::size_t>(tp->rowlen) * 2;
        if (tp->row_template.size() < static_cast<std::size_t>(tp->rowlen)) tp->row_template.resize(tp->rowlen, 0);
        unsigned char* line = work_bytes(WORK_ROW, bytes);
        std::memcpy(line, tp->row_template.data(), bytes);
        for (int i = 0; i < ncols; ++i) {
            const ColumnDescriptor* cp = colptr[i];
            encode(kRowAppendRules, cp, kind_of(cp), little, buffer[i], maxch,
                   line + static_cast<std::size_t>(cp->offset) * 2);
        }
        write_chars(tp, tbxoff(tp, row), line, tp->rowlen);
        tp->nrows = row;
        return;
    }
    if (row > tp->nrows) {
        tbxwer(tp, row);
        tp->nrows = row;
    }
    const std::int64_t r0 = tbxoff(tp, row);
    // An existing row: the cells are encoded into the part of it that holds them, which goes back in
    // one transfer; the chars between the cells are read first, so that they go back unchanged.
    Cell local[kLocalCells];
    RowCells c;
    c.cells = cell_room(ncols, local);
    if (gather(colptr, ncols, c)) {
        unsigned char local_span[kLocalSpanBytes];
        unsigned char* span = span_room(c, local_span);
        if (c.tiled || read_span(tp, r0, c, span)) {
            for (int i = 0; i < ncols; ++i) {
                const Cell& cell = c.cells[i];
                encode(kColumnRules, cell.cp, cell.kind, little, buffer[i], maxch, span + cell.at);
            }
            write_chars(tp, r0 + c.lo, span, c.hi - c.lo);
            return;
        }
    }
    for (int i = 0; i < ncols; ++i) {
        const ColumnDescriptor* cp = colptr[i];
        const Kind k = kind_of(cp);
        if (k == K_INVALID) bad_type<Named<T>>();
        const int nchars = element_chars(cp);
        unsigned char* cell = work_bytes(WORK_CELL, static_cast<std::size_t>(nchars) * 2);
        encode(kColumnRules, cp, k, little, buffer[i], maxch, cell);
        write_chars(tp, r0 + cp->offset, cell, nchars);
    }
}

}  // namespace

TBL_ROW_GETS(tbxrg, row_get)  // defines tbxrgb tbxrgd tbxrgr tbxrgi tbxrgs tbxrgt
TBL_ROW_PUTS(tbxrp, row_put)  // defines tbxrpb tbxrpd tbxrpr tbxrpi tbxrps tbxrpt

bool tbxrg_into(TableDescriptor* tp, ColumnDescriptor* const* colptr, double* values, int* nullflags, int ncols,
                int row) {
    return get_from_span(tp, colptr, values, nullflags, 0, ncols, row);
}
bool tbxrg_into(TableDescriptor* tp, ColumnDescriptor* const* colptr, float* values, int* nullflags, int ncols,
                int row) {
    return get_from_span(tp, colptr, values, nullflags, 0, ncols, row);
}
bool tbxrg_into(TableDescriptor* tp, ColumnDescriptor* const* colptr, int* values, int* nullflags, int ncols, int row) {
    return get_from_span(tp, colptr, values, nullflags, 0, ncols, row);
}
bool tbxrg_into(TableDescriptor* tp, ColumnDescriptor* const* colptr, short* values, int* nullflags, int ncols,
                int row) {
    return get_from_span(tp, colptr, values, nullflags, 0, ncols, row);
}

bool tbxrg_texts_into(TableDescriptor* tp, ColumnDescriptor* const* colptr, char* const* texts, int* nullflags,
                      int maxch, int ncols, int row) {
    Cell local[kLocalCells];
    RowCells c;
    c.cells = cell_room(ncols, local);
    if (!gather(colptr, ncols, c)) return false;
    for (int i = 0; i < ncols; ++i)
        if (c.cells[i].kind != K_STRING) return false;
    unsigned char local_span[kLocalSpanBytes];
    unsigned char* span = span_room(c, local_span);
    if (!read_span(tp, tbxoff(tp, row), c, span)) return false;
    const auto room = static_cast<std::size_t>(std::max(maxch, 0));
    for (int i = 0; i < ncols; ++i) {
        const Cell& cell = c.cells[i];
        // The stored characters up to the first zero byte, at most maxch of them: one scan.
        const std::string_view text =
            string_bytes(span + cell.at, std::min(static_cast<std::size_t>(element_chars(cell.cp)) * 2, room));
        if (texts[i]) {
            std::memcpy(texts[i], text.data(), text.size());
            texts[i][text.size()] = '\0';
        }
        if (nullflags) nullflags[i] = text.empty();
    }
    return true;
}

bool tbxrp_ready(ColumnDescriptor* const* colptr, int ncols) {
    for (int i = 0; i < ncols; ++i)
        if (kind_of(colptr[i]) == K_INVALID) return false;
    return true;
}

void tbxrp_texts(TableDescriptor* tp, ColumnDescriptor* const* colptr, const char* const* texts, int maxch, int ncols,
                 int row) {
    static std::vector<std::string_view> views;
    if (views.size() < static_cast<std::size_t>(ncols)) views.resize(static_cast<std::size_t>(ncols));
    const auto room = static_cast<std::size_t>(std::max(maxch, 0));
    for (int i = 0; i < ncols; ++i)
        views[i] = std::string_view(texts[i] ? texts[i] : "", texts[i] ? ::strnlen(texts[i], room) : 0);
    row_put(tp, colptr, views.data(), maxch, ncols, row);
}

}  // namespace tbl
