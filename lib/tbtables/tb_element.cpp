// Element get and put (tbegt*, tbept*): one value of one column in one row, through the element
// access of the table's back end (tb_entry_points.h).  The element access of binary tables, which
// the row- and column-ordered back ends share, is here: the stored value converted to or from the
// caller's type (numbers through the undefined-value rules, texts through the column's print
// format).
#include "tb_element.h"

#include <algorithm>
#include <cstring>

#include "tb_convert.h"
#include "tb_entry_points.h"

namespace tbl {

namespace {

template <class T> struct Tag {};

bool is_string_type(int datatype) { return datatype < 0 || datatype == TY_CHAR; }
bool is_valid_type(int datatype) {
    return is_string_type(datatype) || datatype == TY_BOOL || datatype == TY_SHORT || datatype == TY_INT ||
           datatype == TY_REAL || datatype == TY_DOUBLE;
}

[[noreturn]] void bad_data_type(std::string_view routine) {
    tb_error(ERR_DATATYPE_OP, std::string(routine) + ":  bad data type; table or memory corrupted?");
}

// ---------------------------------------------------------------- cell (as stored) -> caller
double from_cell(Tag<double>, const ColumnDescriptor*, double v) { return stored_to_double(v); }
double from_cell(Tag<double>, const ColumnDescriptor*, float v) { return to_double(v); }
double from_cell(Tag<double>, const ColumnDescriptor*, int v) { return to_double(v); }
double from_cell(Tag<double>, const ColumnDescriptor*, short v) { return to_double(v); }
double from_cell(Tag<double>, const ColumnDescriptor*, bool v) { return to_double(v); }
double from_text(Tag<double>, std::string_view t) { return text_to_double(t); }

float from_cell(Tag<float>, const ColumnDescriptor*, double v) { return to_real(stored_to_double(v)); }
float from_cell(Tag<float>, const ColumnDescriptor*, float v) { return v; }
float from_cell(Tag<float>, const ColumnDescriptor*, int v) { return to_real(v); }
float from_cell(Tag<float>, const ColumnDescriptor*, short v) { return to_real(v); }
float from_cell(Tag<float>, const ColumnDescriptor*, bool v) { return to_real(v); }
float from_text(Tag<float>, std::string_view t) { return text_to_real(t); }

int from_cell(Tag<int>, const ColumnDescriptor*, double v) { return to_int(stored_to_double(v)); }
int from_cell(Tag<int>, const ColumnDescriptor*, float v) { return to_int(v); }
int from_cell(Tag<int>, const ColumnDescriptor*, int v) { return v; }
int from_cell(Tag<int>, const ColumnDescriptor*, short v) { return to_int(v); }
int from_cell(Tag<int>, const ColumnDescriptor*, bool v) { return to_int(v); }
int from_text(Tag<int>, std::string_view t) { return text_to_int_rounded(t); }

short from_cell(Tag<short>, const ColumnDescriptor*, double v) { return to_short(stored_to_double(v)); }
short from_cell(Tag<short>, const ColumnDescriptor*, float v) { return to_short(v); }
short from_cell(Tag<short>, const ColumnDescriptor*, int v) { return to_short(v); }
short from_cell(Tag<short>, const ColumnDescriptor*, short v) { return v; }
short from_cell(Tag<short>, const ColumnDescriptor*, bool v) { return to_short(v); }
short from_text(Tag<short>, std::string_view t) { return text_to_short_rounded(t); }

bool from_cell(Tag<bool>, const ColumnDescriptor*, double v) { return to_bool(stored_to_double(v)); }
bool from_cell(Tag<bool>, const ColumnDescriptor*, float v) { return to_bool(v); }
bool from_cell(Tag<bool>, const ColumnDescriptor*, int v) { return to_bool(v); }
bool from_cell(Tag<bool>, const ColumnDescriptor*, short v) { return to_bool(v); }
bool from_cell(Tag<bool>, const ColumnDescriptor*, bool v) { return v; }
bool from_text(Tag<bool>, std::string_view t) { return text_to_bool(t); }

// A stored number as text with the column's print format, into the caller's text.
void text_of_cell(const ColumnDescriptor* cp, double v, std::string& text) {
    if (v == kStoredIndefD) text.assign("INDEF");
    else format_value(cp->format, v, text);
}
template <class V> void text_of_cell(const ColumnDescriptor* cp, V v, std::string& text) {
    format_value(cp->format, v, text);
}

// Reads the cell of a numeric or Boolean column of a binary table as stored and hands the value to
// on_value; false, with nothing read, for a string column.
template <class F>
bool with_stored_value(TableDescriptor* tp, ColumnDescriptor* cp, std::int64_t offset, int row, F&& on_value) {
    switch (cp->datatype) {
    case TY_DOUBLE: {
        double v = 0;
        tbegpd(tp, cp, offset, row, v);
        on_value(v);
        return true;
    }
    case TY_REAL: {
        float v = 0;
        tbegpr(tp, cp, offset, row, v);
        on_value(v);
        return true;
    }
    case TY_INT: {
        int v = 0;
        tbegpi(tp, cp, offset, row, v);
        on_value(v);
        return true;
    }
    case TY_SHORT: {
        short v = 0;
        tbegps(tp, cp, offset, row, v);
        on_value(v);
        return true;
    }
    case TY_BOOL: {
        bool v = false;
        tbegpb(tp, cp, offset, row, v);
        on_value(v);
        return true;
    }
    default: return false;
    }
}

// Reads the cell of a binary table as stored and converts it to the caller's number type T.
template <class T> T get_binary(TableDescriptor* tp, ColumnDescriptor* cp, int row, std::string_view routine) {
    if (!is_valid_type(cp->datatype)) bad_data_type(routine);
    const std::int64_t offset = tbeoff(tp, cp, row, 1);
    Tag<T> tag;
    T result{};
    if (with_stored_value(tp, cp, offset, row, [&](auto v) { result = from_cell(tag, cp, v); })) return result;
    // A work text kept between calls, so steady runs of reads do not allocate.
    static std::string text;
    tbegpt(tp, cp, offset, row, text, static_cast<int>(kNumberTextMax));
    return from_text(tag, text);
}

// A cell of a binary table read as text straight into the caller's buffer, whose room is reused.
void get_binary_text(TableDescriptor* tp, ColumnDescriptor* cp, int row, std::string& buffer, int maxch) {
    if (!is_valid_type(cp->datatype)) bad_data_type("tbegtt");
    const std::int64_t offset = tbeoff(tp, cp, row, 1);
    if (!with_stored_value(tp, cp, offset, row, [&](auto v) { text_of_cell(cp, v, buffer); }))
        tbegpt(tp, cp, offset, row, buffer, maxch);
}

// ---------------------------------------------------------------- caller -> cell (as stored)
template <class V> double to_cell_double(V v) { return double_to_stored(to_double(v)); }
template <> double to_cell_double(double v) { return double_to_stored(v); }
template <> double to_cell_double(std::string_view t) { return double_to_stored(text_to_double(t)); }

template <class V> float to_cell_real(V v) { return to_real(v); }
template <> float to_cell_real(float v) { return v; }
template <> float to_cell_real(std::string_view t) { return text_to_real(t); }

template <class V> int to_cell_int(V v) { return to_int(v); }
template <> int to_cell_int(int v) { return v; }
template <> int to_cell_int(std::string_view t) { return text_to_int_truncated(t); }

template <class V> short to_cell_short(V v) { return to_short(v); }
template <> short to_cell_short(short v) { return v; }
template <> short to_cell_short(std::string_view t) { return text_to_short_truncated(t); }

template <class V> bool to_cell_bool(V v) { return to_bool(v); }
template <> bool to_cell_bool(double v) { return to_bool_column(v); }
template <> bool to_cell_bool(float v) { return to_bool_column(v); }
template <> bool to_cell_bool(bool v) { return v; }
template <> bool to_cell_bool(std::string_view t) { return text_to_bool(t); }

// A caller's number as the text a string column stores, in a work text kept between calls.
template <class V> std::string_view to_cell_text(V v) {
    static std::string text;
    number_text(v, text);
    return text;
}
inline std::string_view to_cell_text(std::string_view t) { return t; }

// Converts the caller's value to the column's type and writes it into a binary table.
template <class V>
void put_binary(TableDescriptor* tp, ColumnDescriptor* cp, int row, V value, std::string_view routine) {
    if (!is_valid_type(cp->datatype)) bad_data_type(routine);
    std::int64_t offset = tbeoff(tp, cp, row, 1);
    switch (cp->datatype) {
    case TY_DOUBLE: tbeppd(tp, cp, offset, row, to_cell_double(value)); return;
    case TY_REAL: tbeppr(tp, cp, offset, row, to_cell_real(value)); return;
    case TY_INT: tbeppi(tp, cp, offset, row, to_cell_int(value)); return;
    case TY_SHORT: tbepps(tp, cp, offset, row, to_cell_short(value)); return;
    case TY_BOOL: tbeppb(tp, cp, offset, row, to_cell_bool(value)); return;
    default: tbeppt(tp, cp, offset, row, to_cell_text(value)); return;
    }
}

// Actual row for writing selected row `row`, extending the table when needed.
int write_row(TableDescriptor* tp, int row) {
    if (tp->readonly) tb_error(ERR_READONLY, "can't write to table; it's readonly");
    if (row < 1) tb_error(ERR_GENERAL, "row number less than one is invalid");
    int actual = 0;
    tbswer(tp, row, actual);
    tp->modified = true;
    return actual;
}

int read_row(TableDescriptor* tp, int row) {
    int actual = 0;
    tbsirow(tp, row, actual);
    return actual;
}

// An existing row of a binary table, row- or column-ordered, with no row selector: the selected
// row is the table's row and the back end's element access is the binary one, so a call goes
// straight to the cell (no row map, no dispatch) and takes it in place in the file's window.
// Selectors, rows past the end (growth: see plain_row_write) and the other types take the general
// path.
bool plain_row(const TableDescriptor* tp, int row) {
    return (tp->type == TBL_TYPE_S_ROW || tp->type == TBL_TYPE_S_COL) && !tp->row_selector && row >= 1 &&
           row <= tp->nrows;
}

// FileCharOffset of the first element of cp in actual row `row` of such a table (as tbeoff).
std::int64_t plain_offset(const TableDescriptor* tp, const ColumnDescriptor* cp, int row) {
    if (tp->type == TBL_TYPE_S_ROW) return tp->data_start + std::int64_t(row - 1) * tp->rowlen + cp->offset;
    return tp->data_start + std::int64_t(cp->offset) * tp->allrows + std::int64_t(row - 1) * cp->length;
}

// Holds on the windows of the cells taken last (vos::WindowHold), for reading and for writing: in
// a pass in row order the cells of a row-ordered table go on in one window, each column of a
// column-ordered table in its own (a slot per column number, modulo the slots), and a cell under
// a hold costs a compare.  The library serves one thread, so they are plain statics (no
// thread-local lookup per cell); a hold checks its file and the window clock before use.
constexpr int kHoldSlots = 16;
struct CellHolds {
    vos::WindowHold read[kHoldSlots], write[kHoldSlots];
};
CellHolds g_holds;

int hold_slot(const TableDescriptor* tp, const ColumnDescriptor* cp) {
    return tp->type == TBL_TYPE_S_ROW ? 0 : static_cast<int>(static_cast<unsigned>(cp->colnum) % kHoldSlots);
}

[[gnu::noinline]] const unsigned char* cell_bytes_taken(TableDescriptor* tp, std::int64_t offset, int nchars,
                                                        unsigned char* buf, const char* routine, vos::WindowHold& h) {
    if (const unsigned char* p = vos::read_in_place(tp->file, offset, nchars, &h)) return p;
    vos::seek(tp->file, offset);
    const std::int64_t got = vos::read(tp->file, buf, nchars);
    if (got == vos::kEOF || got < nchars) tb_error(ERR_GENERAL, std::string(routine) + ":  unexpected end of file");
    return buf;
}

// The nchars chars of a cell of cp at offset: in place in the file's window, or read into buf
// (room for nchars) when they are not wholly in one; error 1 "<routine>:  unexpected end of file"
// when the file ends inside them.
inline const unsigned char* cell_bytes(TableDescriptor* tp, const ColumnDescriptor* cp, std::int64_t offset, int nchars,
                                       unsigned char* buf, const char* routine) {
    vos::WindowHold& h = g_holds.read[hold_slot(tp, cp)];
    if (const unsigned char* p = vos::held_chars(h, tp->file, offset, nchars)) return p;
    return cell_bytes_taken(tp, offset, nchars, buf, routine, h);
}

// Where the nchars chars of a cell of cp at offset are to be stored: in place in the file's
// window (counted as written), or null when they are not wholly in one (write then serves).
inline unsigned char* cell_room(TableDescriptor* tp, const ColumnDescriptor* cp, std::int64_t offset, int nchars) {
    vos::WindowHold& h = g_holds.write[hold_slot(tp, cp)];
    if (unsigned char* p = vos::held_chars(h, tp->file, offset, nchars)) return p;
    return vos::write_in_place(tp->file, offset, nchars, &h);
}

// A numeric or Boolean cell of such a row as the caller's type T, decoded in place; false, with
// nothing read, for a string column or an invalid type (the binary path takes those).
template <class T> bool plain_get(TableDescriptor* tp, ColumnDescriptor* cp, int row, T& out) {
    unsigned char b[8];
    const Tag<T> tag;
    const bool little = tp->little_endian;
    const std::int64_t at = plain_offset(tp, cp, row);
    switch (cp->datatype) {
    case TY_DOUBLE: out = from_cell(tag, cp, load_f64(cell_bytes(tp, cp, at, 4, b, "tbegpd"), little)); return true;
    case TY_REAL: out = from_cell(tag, cp, load_f32(cell_bytes(tp, cp, at, 2, b, "tbegpr"), little)); return true;
    case TY_INT:
        out = from_cell(tag, cp, static_cast<int>(load_i32(cell_bytes(tp, cp, at, 2, b, "tbegpi"), little)));
        return true;
    case TY_SHORT:
        out = from_cell(tag, cp, static_cast<short>(load_i16(cell_bytes(tp, cp, at, 1, b, "tbegps"), little)));
        return true;
    case TY_BOOL: out = from_cell(tag, cp, load_i32(cell_bytes(tp, cp, at, 2, b, "tbegpb"), little) != 0); return true;
    default: return false;
    }
}

// The text of a string cell of such a row, in one scan: up to its first zero byte, at most maxch
// characters, handed to on_text as (pointer, length).
template <class F> void plain_get_string(TableDescriptor* tp, ColumnDescriptor* cp, int row, int maxch, F&& on_text) {
    const int nchar = string_cell_chars(cp);
    if (nchar <= 0) return on_text(static_cast<const char*>(nullptr), std::size_t{0});
    const std::size_t limit = std::min<std::size_t>(std::size_t(nchar) * 2, std::max(maxch, 0));
    static unsigned char buf[2 * 1023];
    const auto* p = reinterpret_cast<const char*>(cell_bytes(tp, cp, plain_offset(tp, cp, row), nchar, buf, "tbegpt"));
    const void* zero = std::memchr(p, 0, limit);
    on_text(p, zero ? std::size_t(static_cast<const char*>(zero) - p) : limit);
}

// Lays the undefined-row template of a row-ordered table as its next row, in the file's window, so
// that the cells of the row never written read as undefined; false, with nothing done, where it
// cannot be done so (no template of the row's length, a row across a window's end): tbswer then
// extends the table.
bool append_template_row(TableDescriptor* tp) {
    if (tp->rowlen <= 0 || tp->row_template.size() < static_cast<std::size_t>(tp->rowlen)) return false;
    unsigned char* p = vos::write_in_place(tp->file, tp->data_start + std::int64_t(tp->nrows) * tp->rowlen, tp->rowlen,
                                           &g_holds.write[0]);
    if (!p) return false;
    std::memcpy(p, tp->row_template.data(), static_cast<std::size_t>(tp->rowlen) * 2);
    ++tp->nrows;
    return true;
}

// A row of a binary table with no row selector that a cell can be written into straight (then
// marks the table modified): an existing row; the next row of a row-ordered table, its template
// laid first; a row of a column-ordered table within the rows its file holds, whose cells are
// undefined until written.  The row count then covers the row; the size record that gives it is
// written after the rows (tbtwsi).  False, with nothing done, for any other row or table.
bool plain_row_write(TableDescriptor* tp, int row) {
    if (tp->readonly || tp->row_selector || row < 1) return false;
    if (tp->type == TBL_TYPE_S_ROW) {
        if (row > tp->nrows && (row != tp->nrows + 1 || !append_template_row(tp))) return false;
    } else if (tp->type == TBL_TYPE_S_COL) {
        if (row > tp->allrows) return false;
        if (row > tp->nrows) tp->nrows = row;
    } else {
        return false;
    }
    tp->modified = true;
    return true;
}

// The nchars chars of a cell encoded in b written at offset: in place in the file's window, or
// through write when they are not wholly in one.
void put_cell(TableDescriptor* tp, const ColumnDescriptor* cp, std::int64_t offset, const unsigned char* b,
              int nchars) {
    if (unsigned char* p = cell_room(tp, cp, offset, nchars)) {
        std::memcpy(p, b, static_cast<std::size_t>(nchars) * 2);
        return;
    }
    vos::seek(tp->file, offset);
    vos::write(tp->file, b, nchars);
}

// A text written into a string cell of such a row: its characters, zeros after them.
void plain_put_string(TableDescriptor* tp, ColumnDescriptor* cp, int row, std::string_view text) {
    const int nchar = string_cell_chars(cp);
    if (nchar <= 0) return;
    const std::int64_t at = plain_offset(tp, cp, row);
    unsigned char* p = cell_room(tp, cp, at, nchar);
    if (!p) return tbeppt(tp, cp, at, row, text);
    const std::size_t bytes = static_cast<std::size_t>(nchar) * 2, n = std::min(text.size(), bytes);
    if (n > 0) std::memcpy(p, text.data(), n);
    std::memset(p + n, 0, bytes - n);
}

// The caller's value written into a cell of such a row, converted and encoded first, then stored
// in place; false, with nothing written, for an invalid type (the binary path raises the error).
template <class V> bool plain_put(TableDescriptor* tp, ColumnDescriptor* cp, int row, V value) {
    unsigned char b[8];
    int nchars = 0;
    const bool little = tp->little_endian;
    switch (cp->datatype) {
    case TY_DOUBLE:
        store_f64(b, to_cell_double(value), little);
        nchars = 4;
        break;
    case TY_REAL:
        store_f32(b, to_cell_real(value), little);
        nchars = 2;
        break;
    case TY_INT:
        store_i32(b, to_cell_int(value), little);
        nchars = 2;
        break;
    case TY_SHORT:
        store_i16(b, to_cell_short(value), little);
        nchars = 1;
        break;
    case TY_BOOL:
        store_i32(b, to_cell_bool(value) ? 1 : 0, little);
        nchars = 2;
        break;
    default:
        if (!is_string_type(cp->datatype)) return false;
        plain_put_string(tp, cp, row, to_cell_text(value));
        return true;
    }
    put_cell(tp, cp, plain_offset(tp, cp, row), b, nchars);
    return true;
}

// The fast path of a pass of single cells: a numeric or Boolean cell of an existing row of such a
// table (plain_row) that the hold of its column's slot covers, decoded there as the caller's type
// T.  No call and nothing that raises, so a get whose cell is held is a leaf; false, with nothing
// read, anywhere else (the general path then serves).
template <class T>
[[gnu::always_inline]] inline bool held_get(TableDescriptor* tp, ColumnDescriptor* cp, int row, T& out) {
    if (!plain_row(tp, row)) return false;
    const vos::WindowHold& h = g_holds.read[hold_slot(tp, cp)];
    const std::int64_t at = plain_offset(tp, cp, row);
    const bool little = tp->little_endian;
    const Tag<T> tag;
    const unsigned char* p;
    switch (cp->datatype) {
    case TY_DOUBLE:
        if (!(p = vos::held_chars(h, tp->file, at, 4))) return false;
        out = from_cell(tag, cp, load_f64(p, little));
        return true;
    case TY_REAL:
        if (!(p = vos::held_chars(h, tp->file, at, 2))) return false;
        out = from_cell(tag, cp, load_f32(p, little));
        return true;
    case TY_INT:
        if (!(p = vos::held_chars(h, tp->file, at, 2))) return false;
        out = from_cell(tag, cp, static_cast<int>(load_i32(p, little)));
        return true;
    case TY_SHORT:
        if (!(p = vos::held_chars(h, tp->file, at, 1))) return false;
        out = from_cell(tag, cp, static_cast<short>(load_i16(p, little)));
        return true;
    default: return false;  // Booleans and strings take the general path
    }
}

// The same for writing: the caller's value stored, converted and encoded, into a numeric cell of a
// row of such a table that plain_row_write would take with no growth (an existing row; a row of a
// column-ordered table within its file's rows) and that the write hold of the column's slot
// covers.  False, with nothing done, anywhere else.
template <class V>
[[gnu::always_inline]] inline bool held_put(TableDescriptor* tp, ColumnDescriptor* cp, int row, V value) {
    if (tp->readonly || tp->row_selector || row < 1) return false;
    if (tp->type == TBL_TYPE_S_ROW) {
        if (row > tp->nrows) return false;
    } else if (tp->type != TBL_TYPE_S_COL || row > tp->allrows) {
        return false;
    }
    const vos::WindowHold& h = g_holds.write[hold_slot(tp, cp)];
    const std::int64_t at = plain_offset(tp, cp, row);
    const bool little = tp->little_endian;
    unsigned char* p;
    switch (cp->datatype) {
    case TY_DOUBLE:
        if (!(p = vos::held_chars(h, tp->file, at, 4))) return false;
        store_f64(p, to_cell_double(value), little);
        break;
    case TY_REAL:
        if (!(p = vos::held_chars(h, tp->file, at, 2))) return false;
        store_f32(p, to_cell_real(value), little);
        break;
    case TY_INT:
        if (!(p = vos::held_chars(h, tp->file, at, 2))) return false;
        store_i32(p, to_cell_int(value), little);
        break;
    case TY_SHORT:
        if (!(p = vos::held_chars(h, tp->file, at, 1))) return false;
        store_i16(p, to_cell_short(value), little);
        break;
    default: return false;
    }
    if (row > tp->nrows) tp->nrows = row;
    tp->modified = true;
    return true;
}

// A descriptor of a type none of the four: the binary path's checks, the column's data type and then
// the table's type, raise the error.
[[noreturn]] void refuse_unknown_type(TableDescriptor* tp, ColumnDescriptor* cp, int row, std::string_view routine) {
    if (!is_valid_type(cp->datatype)) bad_data_type(routine);
    tbeoff(tp, cp, row, 1);
    tb_error(ERR_TABLE_TYPE, "tbeoff:  bad table type; table or memory corrupted?");
}

// The element access of tp's back end.
const ElementAccess& element_access(TableDescriptor* tp, ColumnDescriptor* cp, int row, std::string_view routine) {
    const BackEndEntryPoints* back = entry_points(tp);
    if (!back) refuse_unknown_type(tp, cp, row, routine);
    return back->element;
}

}  // namespace

// ---------------------------------------------------------------- binary tables
void binary_get_double(TableDescriptor* tp, ColumnDescriptor* cp, int row, double& value) {
    value = get_binary<double>(tp, cp, row, "tbegtd");
}
void binary_get_real(TableDescriptor* tp, ColumnDescriptor* cp, int row, float& value) {
    // A string cell that cannot be read leaves the buffer undefined.
    if (is_string_type(cp->datatype)) value = vos::INDEFR;
    value = get_binary<float>(tp, cp, row, "tbegtr");
}
void binary_get_int(TableDescriptor* tp, ColumnDescriptor* cp, int row, int& value) {
    value = get_binary<int>(tp, cp, row, "tbegti");
}
void binary_get_short(TableDescriptor* tp, ColumnDescriptor* cp, int row, short& value) {
    value = get_binary<short>(tp, cp, row, "tbegts");
}
void binary_get_bool(TableDescriptor* tp, ColumnDescriptor* cp, int row, bool& value) {
    value = get_binary<bool>(tp, cp, row, "tbegtb");
}
void binary_get_text(TableDescriptor* tp, ColumnDescriptor* cp, int row, std::string& text, int maxch) {
    get_binary_text(tp, cp, row, text, maxch);
    if (maxch < 0) maxch = 0;
    if (text.size() > static_cast<std::size_t>(maxch)) text.resize(maxch);
}

void binary_put_double(TableDescriptor* tp, ColumnDescriptor* cp, int row, double value) {
    put_binary(tp, cp, row, value, "tbeptd");
}
void binary_put_real(TableDescriptor* tp, ColumnDescriptor* cp, int row, float value) {
    put_binary(tp, cp, row, value, "tbeptr");
}
void binary_put_int(TableDescriptor* tp, ColumnDescriptor* cp, int row, int value) {
    put_binary(tp, cp, row, value, "tbepti");
}
void binary_put_short(TableDescriptor* tp, ColumnDescriptor* cp, int row, short value) {
    put_binary(tp, cp, row, value, "tbepts");
}
void binary_put_bool(TableDescriptor* tp, ColumnDescriptor* cp, int row, bool value) {
    put_binary(tp, cp, row, value, "tbeptb");
}
void binary_put_text(TableDescriptor* tp, ColumnDescriptor* cp, int row, std::string_view text) {
    put_binary(tp, cp, row, text, "tbeptt");
}

// ---------------------------------------------------------------- get
// A held cell is taken inline; every other call goes on out of line (the _rest routines), so the
// held cell's path stays a leaf.
[[gnu::noinline]] static void tbegtd_rest(TableDescriptor* tp, ColumnDescriptor* cp, int row, double& buffer) {
    if (plain_row(tp, row)) {
        if (!plain_get(tp, cp, row, buffer)) binary_get_double(tp, cp, row, buffer);
        return;
    }
    const int r = read_row(tp, row);
    element_access(tp, cp, r, "tbegtd").get_d(tp, cp, r, buffer);
}

[[gnu::noinline]] static void tbegtr_rest(TableDescriptor* tp, ColumnDescriptor* cp, int row, float& buffer) {
    if (plain_row(tp, row)) {
        if (!plain_get(tp, cp, row, buffer)) binary_get_real(tp, cp, row, buffer);
        return;
    }
    const int r = read_row(tp, row);
    element_access(tp, cp, r, "tbegtr").get_r(tp, cp, r, buffer);
}

[[gnu::noinline]] static void tbegti_rest(TableDescriptor* tp, ColumnDescriptor* cp, int row, int& buffer) {
    if (plain_row(tp, row)) {
        if (!plain_get(tp, cp, row, buffer)) binary_get_int(tp, cp, row, buffer);
        return;
    }
    const int r = read_row(tp, row);
    element_access(tp, cp, r, "tbegti").get_i(tp, cp, r, buffer);
}

[[gnu::noinline]] static void tbegts_rest(TableDescriptor* tp, ColumnDescriptor* cp, int row, short& buffer) {
    if (plain_row(tp, row)) {
        if (!plain_get(tp, cp, row, buffer)) binary_get_short(tp, cp, row, buffer);
        return;
    }
    const int r = read_row(tp, row);
    element_access(tp, cp, r, "tbegts").get_s(tp, cp, r, buffer);
}

void tbegtb(TableDescriptor* tp, ColumnDescriptor* cp, int row, bool& buffer) {
    if (plain_row(tp, row)) {
        if (!plain_get(tp, cp, row, buffer)) binary_get_bool(tp, cp, row, buffer);
        return;
    }
    const int r = read_row(tp, row);
    element_access(tp, cp, r, "tbegtb").get_b(tp, cp, r, buffer);
}

void tbegtt(TableDescriptor* tp, ColumnDescriptor* cp, int row, std::string& buffer, int maxch) {
    if (plain_row(tp, row)) {
        if (!is_string_type(cp->datatype)) return binary_get_text(tp, cp, row, buffer, maxch);
        plain_get_string(tp, cp, row, maxch, [&](const char* p, std::size_t n) { buffer.assign(p, n); });
        return;
    }
    const int r = read_row(tp, row);
    element_access(tp, cp, r, "tbegtt").get_t(tp, cp, r, buffer, maxch);
}

// ---------------------------------------------------------------- put
[[gnu::noinline]] static void tbeptd_rest(TableDescriptor* tp, ColumnDescriptor* cp, int row, double value) {
    if (plain_row_write(tp, row)) {
        if (!plain_put(tp, cp, row, value)) binary_put_double(tp, cp, row, value);
        return;
    }
    const int r = write_row(tp, row);
    element_access(tp, cp, r, "tbeptd").put_d(tp, cp, r, value);
}

[[gnu::noinline]] static void tbeptr_rest(TableDescriptor* tp, ColumnDescriptor* cp, int row, float value) {
    if (plain_row_write(tp, row)) {
        if (!plain_put(tp, cp, row, value)) binary_put_real(tp, cp, row, value);
        return;
    }
    const int r = write_row(tp, row);
    element_access(tp, cp, r, "tbeptr").put_r(tp, cp, r, value);
}

[[gnu::noinline]] static void tbepti_rest(TableDescriptor* tp, ColumnDescriptor* cp, int row, int value) {
    if (plain_row_write(tp, row)) {
        if (!plain_put(tp, cp, row, value)) binary_put_int(tp, cp, row, value);
        return;
    }
    const int r = write_row(tp, row);
    element_access(tp, cp, r, "tbepti").put_i(tp, cp, r, value);
}

[[gnu::noinline]] static void tbepts_rest(TableDescriptor* tp, ColumnDescriptor* cp, int row, short value) {
    if (plain_row_write(tp, row)) {
        if (!plain_put(tp, cp, row, value)) binary_put_short(tp, cp, row, value);
        return;
    }
    const int r = write_row(tp, row);
    element_access(tp, cp, r, "tbepts").put_s(tp, cp, r, value);
}

void tbeptb(TableDescriptor* tp, ColumnDescriptor* cp, int row, bool value) {
    if (plain_row_write(tp, row)) {
        if (!plain_put(tp, cp, row, value)) binary_put_bool(tp, cp, row, value);
        return;
    }
    const int r = write_row(tp, row);
    element_access(tp, cp, r, "tbeptb").put_b(tp, cp, r, value);
}

void tbeptt(TableDescriptor* tp, ColumnDescriptor* cp, int row, std::string_view text) {
    // The text ends at its first 0 character.
    text = text.substr(0, text.find('\0'));
    if (plain_row_write(tp, row)) {
        if (!plain_put(tp, cp, row, text)) binary_put_text(tp, cp, row, text);
        return;
    }
    const int r = write_row(tp, row);
    element_access(tp, cp, r, "tbeptt").put_t(tp, cp, r, text);
}

// ---------------------------------------------------------------- get and put: a held cell first
void tbegtd(TableDescriptor* tp, ColumnDescriptor* cp, int row, double& buffer) {
    if (!held_get(tp, cp, row, buffer)) tbegtd_rest(tp, cp, row, buffer);
}
void tbegtr(TableDescriptor* tp, ColumnDescriptor* cp, int row, float& buffer) {
    if (!held_get(tp, cp, row, buffer)) tbegtr_rest(tp, cp, row, buffer);
}
void tbegti(TableDescriptor* tp, ColumnDescriptor* cp, int row, int& buffer) {
    if (!held_get(tp, cp, row, buffer)) tbegti_rest(tp, cp, row, buffer);
}
void tbegts(TableDescriptor* tp, ColumnDescriptor* cp, int row, short& buffer) {
    if (!held_get(tp, cp, row, buffer)) tbegts_rest(tp, cp, row, buffer);
}
void tbeptd(TableDescriptor* tp, ColumnDescriptor* cp, int row, double value) {
    if (!held_put(tp, cp, row, value)) tbeptd_rest(tp, cp, row, value);
}
void tbeptr(TableDescriptor* tp, ColumnDescriptor* cp, int row, float value) {
    if (!held_put(tp, cp, row, value)) tbeptr_rest(tp, cp, row, value);
}
void tbepti(TableDescriptor* tp, ColumnDescriptor* cp, int row, int value) {
    if (!held_put(tp, cp, row, value)) tbepti_rest(tp, cp, row, value);
}
void tbepts(TableDescriptor* tp, ColumnDescriptor* cp, int row, short value) {
    if (!held_put(tp, cp, row, value)) tbepts_rest(tp, cp, row, value);
}

bool tbegtt_chars(TableDescriptor* tp, ColumnDescriptor* cp, int row, char* text, int maxch) {
    if (!is_string_type(cp->datatype) || !plain_row(tp, row)) return false;
    plain_get_string(tp, cp, row, maxch, [&](const char* p, std::size_t n) {
        if (n > 0) std::memcpy(text, p, n);
        text[n] = '\0';
    });
    return true;
}

bool tbeptt_chars(TableDescriptor* tp, ColumnDescriptor* cp, int row, const char* text) {
    if (!is_string_type(cp->datatype) || !plain_row_write(tp, row)) return false;
    const std::size_t room = static_cast<std::size_t>(std::max(string_cell_chars(cp), 0)) * 2;
    plain_put_string(tp, cp, row, text ? std::string_view(text, ::strnlen(text, room)) : std::string_view());
    return true;
}

// ---------------------------------------------------------------- positions
std::int64_t tbeoff(const TableDescriptor* tp, const ColumnDescriptor* cp, int row, int element) {
    std::int64_t offset = 0;
    switch (tp->type) {
    case TBL_TYPE_S_ROW: offset = tp->data_start + std::int64_t(row - 1) * tp->rowlen + cp->offset; break;
    case TBL_TYPE_S_COL:
        offset = tp->data_start + std::int64_t(cp->offset) * tp->allrows + std::int64_t(row - 1) * cp->length;
        break;
    case TBL_TYPE_TEXT: return 0;
    default: tb_error(ERR_TABLE_TYPE, "tbeoff:  bad table type; table or memory corrupted?");
    }
    if (element > 1) {
        int size;
        switch (cp->datatype) {
        case TY_BOOL:
        case TY_INT:
        case TY_REAL: size = 2; break;
        case TY_SHORT: size = 1; break;
        case TY_DOUBLE: size = 4; break;
        default: size = tbeszt(cp); break;
        }
        offset += std::int64_t(element - 1) * size;
    }
    return offset;
}

int tbeszt(const ColumnDescriptor* cp) {
    if (cp->datatype == TY_CHAR) return cp->length;
    return (-cp->datatype + 1) / 2;
}

}  // namespace tbl
