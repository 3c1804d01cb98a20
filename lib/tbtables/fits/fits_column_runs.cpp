// FITS columns over runs of rows: the first element of one column over consecutive table rows,
// read or written with one CFITSIO call per chunk of rows instead of one per cell.  Plain binary
// columns are written by whole rows: a chunk of rows read as raw bytes, the column's bytes put in
// place as CFITSIO encodes them, the rows written back (two large transfers, where CFITSIO's column
// write reads and writes the file block by block); plain columns are read the same way, a chunk
// of whole rows decoded as CFITSIO decodes its cells.  Values, null flags, files and errors are
// those of the cell routines called row after row (which remain the path of every column they
// cannot take in bulk: arrays, bits, logical columns read or written from text, strings read as
// numbers and numbers as strings, scaled or converted stored types).
#include <algorithm>
#include <cstdint>
#include <cstring>

#include "fits_bridge.h"
#include "fits_cells.h"
#include "fits_raw_cells.h"
#include "fits_row_store.h"
#include "fits_tables.h"
#include "tb_family_members.h"

namespace tbl {

namespace {

using namespace fitsconv;
using namespace fitsraw;

// Rows per CFITSIO call: large enough that CFITSIO's own per-call work does not count, small
// enough that the work buffers stay small.
inline constexpr int kChunkRows = 4096;
// Rows wider than this are not read whole for one column's cells.
inline constexpr long kRawReadRowBytes = 16 * 2880;

inline bool is_null(double v) { return v == vos::INDEFD; }
inline bool is_null(float v) { return v == vos::INDEFR; }
inline bool is_null(int v) { return v == vos::INDEFI; }
inline bool is_null(short v) { return v == vos::INDEFS; }
inline bool is_null(const std::string& v) { return is_undefined_text(v, false); }

template <class T> int cell_get(TableDescriptor* tp, ColumnDescriptor* cp, int row, T* v, int maxch) {
    if constexpr (std::is_same_v<T, double>) return tbfagd(tp, cp, row, v, 1, 1);
    else if constexpr (std::is_same_v<T, float>) return tbfagr(tp, cp, row, v, 1, 1);
    else if constexpr (std::is_same_v<T, int>) return tbfagi(tp, cp, row, v, 1, 1);
    else if constexpr (std::is_same_v<T, short>) return tbfags(tp, cp, row, v, 1, 1);
    else return tbfagt(tp, cp, row, v, maxch, 1, 1);
}

template <class T> void cell_put(TableDescriptor* tp, ColumnDescriptor* cp, int row, const T* v, int maxch) {
    if constexpr (std::is_same_v<T, double>) tbfapd(tp, cp, row, v, 1, 1);
    else if constexpr (std::is_same_v<T, float>) tbfapr(tp, cp, row, v, 1, 1);
    else if constexpr (std::is_same_v<T, int>) tbfapi(tp, cp, row, v, 1, 1);
    else if constexpr (std::is_same_v<T, short>) tbfaps(tp, cp, row, v, 1, 1);
    else if constexpr (std::is_same_v<T, bool>) tbfapb(tp, cp, row, v, 1, 1);
    else tbfapt(tp, cp, row, v, maxch, 1, 1);
}

// Rows first..last read one cell at a time.
template <class T>
void get_by_cell(TableDescriptor* tp, ColumnDescriptor* cp, T* buffer, bool* nullflag, int maxch, int first, int last) {
    // A number read as text is printed with the column's format, which may pad "INDEF".
    const bool printed_number = cp->datatype >= 0 && cp->datatype != TY_CHAR;
    for (int r = first; r <= last; ++r, ++buffer, ++nullflag) {
        cell_get(tp, cp, r, buffer, maxch);
        if constexpr (std::is_same_v<T, std::string>) *nullflag = is_undefined_text(*buffer, printed_number);
        else *nullflag = is_null(*buffer);
    }
}

// Can a column be read in bulk for caller type T?  Numbers for numeric callers, strings for text
// callers; one element per cell.
template <class T> bool bulk_readable(FitsColumnKind kind, const ColumnDescriptor* cp) {
    if (cp->nelem != 1) return false;
    if constexpr (std::is_same_v<T, std::string>) return kind == FitsColumnKind::string;
    else return kind == FitsColumnKind::number || kind == FitsColumnKind::byte;
}

// Reads rows row..row+n-1 in one call into buffer; false (with nothing raised and CFITSIO's
// messages of the call taken back) when CFITSIO fails, so that the caller can repeat the rows one
// cell at a time and fail as they do.
template <class T>
bool bulk_get(TableDescriptor* tp, ColumnDescriptor* cp, T* buffer, bool* nullflag, int maxch, int row, int n) {
    FitsUnit* unit = fits_unit(tp);
    int status = 0;
    bool anynul = false;
    fspmrk();
    if constexpr (std::is_same_v<T, std::string>) {
        fsgcvs(unit, cp->colnum, row, 1, n, "", buffer, maxch, anynul, status);
        if (status != 0) {
            fscmrk();
            return false;
        }
        for (int j = 0; j < n; ++j) {
            // As in the cell read: CFITSIO's one blank for a null string is an empty entry.
            if (buffer[j] == " ") buffer[j].clear();
            nullflag[j] = is_null(buffer[j]);
        }
    } else {
        double* v = fits_scratch<double, 5>(n);
        fsgcvd(unit, cp->colnum, row, 1, n, vos::INDEFD, v, anynul, status);
        if (status != 0) {
            fscmrk();
            return false;
        }
        for (int j = 0; j < n; ++j) {
            buffer[j] = from_column<T>(v[j], cp->datatype);
            nullflag[j] = is_null(buffer[j]);
        }
    }
    return true;
}

// Can a column be written in bulk from caller type T?  Strings from text callers, logical columns
// from Boolean and numeric callers; from numeric callers, binary-table numbers whose stored type
// holds every value the caller's value becomes in the column's type, so that CFITSIO never fails
// on a value (no scaling, no narrower stored type).
template <class T> bool bulk_writable(TableDescriptor* tp, ColumnDescriptor* cp, FitsColumnKind kind) {
    if (cp->nelem != 1) return false;
    if constexpr (std::is_same_v<T, std::string>) {
        return kind == FitsColumnKind::string;
    } else if constexpr (std::is_same_v<T, bool>) {
        return kind == FitsColumnKind::boolean;
    } else {
        if (kind == FitsColumnKind::boolean) return true;
        if (tp->subtype != TBL_SUBTYPE_BINTABLE) return false;
        if (kind != FitsColumnKind::number && kind != FitsColumnKind::byte) return false;
        if (cp->stored_type != cp->datatype || cp->scale != 1.0 || cp->zero != 0.0) return false;
        int status = 0;
        const int typecode = fits_type_code(fits_unit(tp), cp->colnum, status);
        fits_check(status);
        switch (cp->datatype) {
        case TY_DOUBLE: return typecode == 82;  // D
        case TY_REAL: return typecode == 42 || typecode == 82;  // E (or D)
        case TY_INT: return typecode == 41 || typecode == 31 || typecode == 81;  // J (or K)
        case TY_SHORT: return typecode == 21 || typecode == 11;  // I, or B with its range test
        default: return false;
        }
    }
}

// Can the column's cells be encoded here as CFITSIO writes them?  Unscaled scalar D, E, J, I, B and
// L columns, and strings of one element.
bool raw_encodable(const ColumnDescriptor* cp, const FitsColumnLayout& l) {
    if (l.scaled || l.row_bytes <= 0 || cp->nelem != 1) return false;
    switch (l.typecode) {
    case kString: return l.repeat >= 1;
    case kDouble:
    case kFloat:
    case kLong:
    case kShort:
    case kByte:
    case kLogical: return l.repeat == 1;
    default: return false;
    }
}

// The null value of an integer column, when it has one that its type holds.
bool integer_null(const FitsColumnLayout& l) { return fitsraw::integer_null(l.typecode, l.has_null, l.null_value); }

// The value CFITSIO gives for one raw cell of an unscaled D, E, J, I or B column (type code TC) read
// as a double with INDEFD as its null value: NaN and infinity (all exponent bits set) are undefined,
// zero and subnormal floating point (no exponent bits) are 0, an integer equal to a usable TNULLn is
// undefined.
template <int TC> double raw_value(const unsigned char* c, long long null_value, bool check_null) {
    if constexpr (TC == kDouble) {
        std::uint64_t u = 0;
        for (int k = 0; k < 8; ++k) u = u << 8 | c[k];
        const unsigned e = static_cast<unsigned>(u >> 52) & 0x7FF;
        if (e == 0x7FF) return vos::INDEFD;
        if (e == 0) return 0.0;
        double v;
        std::memcpy(&v, &u, 8);
        return v;
    } else if constexpr (TC == kFloat) {
        std::uint32_t u = 0;
        for (int k = 0; k < 4; ++k) u = u << 8 | c[k];
        const unsigned e = (u >> 23) & 0xFF;
        if (e == 0xFF) return vos::INDEFD;
        if (e == 0) return 0.0;
        float v;
        std::memcpy(&v, &u, 4);
        return v;
    } else if constexpr (TC == kLong) {
        const auto v = static_cast<std::int32_t>(std::uint32_t{c[0]} << 24 | std::uint32_t{c[1]} << 16 |
                                                 std::uint32_t{c[2]} << 8 | c[3]);
        return check_null && v == null_value ? vos::INDEFD : v;
    } else if constexpr (TC == kShort) {
        const auto v = static_cast<std::int16_t>(c[0] << 8 | c[1]);
        return check_null && v == null_value ? vos::INDEFD : v;
    } else {
        return check_null && c[0] == null_value ? vos::INDEFD : c[0];
    }
}

// The text CFITSIO gives for one raw string cell of width w: trailing blanks removed (the first
// character always kept, so an all-blank cell is one blank), then cut at the first NUL.
std::string_view raw_text(const unsigned char* c, long w) {
    long last = w - 1;
    while (last > 0 && c[last] == ' ') --last;
    const char* p = reinterpret_cast<const char*>(c);
    const void* nul = std::memchr(p, 0, static_cast<std::size_t>(last + 1));
    return {p, nul ? static_cast<std::size_t>(static_cast<const char*>(nul) - p) : static_cast<std::size_t>(last + 1)};
}

// Can the column be read through raw rows for caller type T?  (Strings only when their cells hold
// one string each.)
template <class T> bool raw_readable(const ColumnDescriptor* cp, const FitsColumnLayout& l) {
    if (!raw_encodable(cp, l)) return false;
    if constexpr (std::is_same_v<T, std::string>) return l.typecode == kString && l.width == l.repeat;
    else return l.typecode != kString && l.typecode != kLogical;
}

// n numbers of type code TC, width bytes apart from cell, decoded for the caller.
template <int TC, class T> void decode_numbers(const unsigned char* cell, std::size_t width, const FitsColumnLayout& l,
                                               int datatype, T* buffer, bool* nullflag, int n) {
    const bool check_null = integer_null(l);
    for (int j = 0; j < n; ++j, cell += width) {
        buffer[j] = from_column<T>(raw_value<TC>(cell, l.null_value, check_null), datatype);
        nullflag[j] = is_null(buffer[j]);
    }
}

// n rows' cells of the column, decoded from their raw bytes (rows: the first of them) as the bulk
// read through CFITSIO would give them.
template <class T> void decode_rows(const unsigned char* rows, const ColumnDescriptor* cp, const FitsColumnLayout& l,
                                    T* buffer, bool* nullflag, int maxch, int n) {
    const std::size_t width = static_cast<std::size_t>(l.row_bytes);
    const unsigned char* cell = rows + l.offset;
    if constexpr (std::is_same_v<T, std::string>) {
        const std::size_t room = static_cast<std::size_t>(std::max(maxch, 0));
        for (int j = 0; j < n; ++j, cell += width) {
            std::string_view text = raw_text(cell, l.repeat);
            if (text.size() > room) text = text.substr(0, room);
            // As in the cell read: CFITSIO's one blank for a blank cell is an empty entry.
            if (text == " ") text = {};
            buffer[j].assign(text);
            nullflag[j] = is_null(buffer[j]);
        }
    } else {
        // One loop per stored type, so that the type is not asked again for every value.
        switch (l.typecode) {
        case kDouble: return decode_numbers<kDouble>(cell, width, l, cp->datatype, buffer, nullflag, n);
        case kFloat: return decode_numbers<kFloat>(cell, width, l, cp->datatype, buffer, nullflag, n);
        case kLong: return decode_numbers<kLong>(cell, width, l, cp->datatype, buffer, nullflag, n);
        case kShort: return decode_numbers<kShort>(cell, width, l, cp->datatype, buffer, nullflag, n);
        default: return decode_numbers<kByte>(cell, width, l, cp->datatype, buffer, nullflag, n);
        }
    }
}

// Is a run of rows first..last long (more than the FITS library's own buffers keep)?  Only a long run
// over at least half the table's rows loads the whole table into memory: calls over chunks of rows
// would otherwise load it again after each change between them.
bool long_run(const FitsColumnLayout& l, int first, int last) {
    constexpr long kBufferedBytes = 40 * 2880 / 2;
    return static_cast<long long>(last - first + 1) * l.row_bytes > kBufferedBytes;
}
bool worth_storing(const FitsColumnLayout& l, int first, int last) {
    return long_run(l, first, last) && 2LL * (last - first + 1) >= l.rows;
}

// Rows first..last of the column decoded from the rows held in memory (loaded now when the run is
// worth it).  False, with nothing read, when the store does not hold them.
template <class T>
bool stored_get(TableDescriptor* tp, ColumnDescriptor* cp, T* buffer, bool* nullflag, int maxch, int first, int last) {
    FitsUnit* unit = fits_unit(tp);
    FitsColumnLayout l;
    if (!fits_column_layout(unit, cp->colnum, l) || !raw_readable<T>(cp, l)) return false;
    FitsStoredRows stored;
    if (!fits_stored_rows(unit, worth_storing(l, first, last), stored) || !stored.holds(first, last)) return false;
    decode_rows(stored.bytes + (first - stored.first) * stored.row_bytes, cp, l, buffer, nullflag, maxch,
                last - first + 1);
    return true;
}

// Rows row..row+n-1 of the column read through their raw bytes and decoded as the bulk read through
// CFITSIO would give them.  False, with nothing read, when the raw path does not apply or CFITSIO
// fails (its messages of the call taken back): the caller then reads through CFITSIO.
template <class T>
bool raw_get(TableDescriptor* tp, ColumnDescriptor* cp, T* buffer, bool* nullflag, int maxch, int row, int n) {
    FitsUnit* unit = fits_unit(tp);
    FitsColumnLayout l;
    if (!fits_column_layout(unit, cp->colnum, l) || !raw_readable<T>(cp, l)) return false;
    if (l.row_bytes > kRawReadRowBytes || row < 1 || row + n - 1 > l.rows) return false;
    const std::size_t width = static_cast<std::size_t>(l.row_bytes);
    unsigned char* rows = fits_scratch<unsigned char, 6>(width * n);
    int status = 0;
    fspmrk();
    fsgtbb(unit, row, 1, static_cast<int>(width * n), rows, status);
    if (status != 0) {
        fscmrk();
        return false;
    }
    decode_rows(rows, cp, l, buffer, nullflag, maxch, n);
    return true;
}

// Rows per raw transfer for a run first..last of a column: about a MiB of whole rows, or, when
// the run fits in the FITS library's buffers, pieces below the size it moves around them (so that
// a caller going column after column over a few blocks of rows finds them there).
int raw_chunk_rows(FitsUnit* unit, const ColumnDescriptor* cp, int first, int last) {
    constexpr long kDirectBytes = 3 * 2880;
    FitsColumnLayout layout;
    if (!fits_column_layout(unit, cp->colnum, layout) || layout.row_bytes <= 0) return kChunkRows;
    const long piece = long_run(layout, first, last) ? 1L << 20 : kDirectBytes - 1;
    return static_cast<int>(std::clamp<long>(piece / layout.row_bytes, 1, kChunkRows));
}

template <class T>
void column_get(TableDescriptor* tp, ColumnDescriptor* cp, T* buffer, bool* nullflag, int maxch, int first, int last) {
    if (last < first) return;
    const FitsColumnKind kind = fits_column_kind(tp, cp);
    if (!bulk_readable<T>(kind, cp)) return get_by_cell(tp, cp, buffer, nullflag, maxch, first, last);
    if (stored_get(tp, cp, buffer, nullflag, maxch, first, last)) return;
    FitsUnit* unit = fits_unit(tp);
    const int raw_chunk = raw_chunk_rows(unit, cp, first, last);
    // Through CFITSIO, strings go in chunks of about a MiB of the column's characters.
    int chunk = kChunkRows;
    if constexpr (std::is_same_v<T, std::string>)
        if (cp->datatype < 0) chunk = std::clamp((1 << 20) / (1 - cp->datatype), 1, kChunkRows);
    for (int row = first; row <= last;) {
        const int k = row - first;
        int n = std::min(raw_chunk, last - row + 1);
        if (!raw_get(tp, cp, buffer + k, nullflag + k, maxch, row, n)) {
            n = std::min(chunk, last - row + 1);
            if (!bulk_get(tp, cp, buffer + k, nullflag + k, maxch, row, n))
                return get_by_cell(tp, cp, buffer + k, nullflag + k, maxch, row, last);
        }
        row += n;
    }
}

// n numeric cells of type code TC, width bytes apart, from values converted for the column (v, ok).
template <int TC>
void put_numbers(unsigned char* cell, std::size_t width, const double* v, const char* ok, int n, long long null_value) {
    for (int j = 0; j < n; ++j, cell += width) put_number<TC>(cell, v[j], ok[j] != 0, null_value);
}

// Rows a column write has changed in the rows held in memory and not yet written to the file: one
// run, written in one large transfer before anything else touches the file and at the end of the
// call.  Rows still pending when the call fails are given up with the store (memory would otherwise
// hold what the file does not).
struct PendingRows {
    FitsUnit* unit;
    int from = 0, to = -1;
    explicit PendingRows(FitsUnit* u) : unit(u) {}
    PendingRows(const PendingRows&) = delete;
    PendingRows& operator=(const PendingRows&) = delete;
    ~PendingRows() {
        if (to >= from) fits_drop_stored_rows();
    }
    void add(int row, int n) {
        if (to < from) from = row;
        to = row + n - 1;
    }
    void write() {
        if (to < from) return;
        int status = 0;
        const int a = from, b = to;
        to = from - 1;
        fits_write_stored_rows(unit, a, b - a + 1, status);
        fits_check(status);
    }
};

// Rows row..row+n-1 of the column written through their raw bytes: the values (numbers: v and ok as
// converted for the column; strings: the caller's texts; logical: 'T' or 'F', from numbers as the
// cell writes convert them) encoded big-endian, undefined as CFITSIO makes them (NaN bits for
// floating point, TNULLn for integers, a zero byte for logical), strings cut and blank-filled.
// False, with nothing written, when the raw path does not apply to these rows.
template <class T> bool raw_put(TableDescriptor* tp, ColumnDescriptor* cp, const T* b, int maxch, const double* v,
                                const char* ok, int row, int n, PendingRows* pending) {
    FitsUnit* unit = fits_unit(tp);
    FitsColumnLayout l;
    if (!fits_column_layout(unit, cp->colnum, l) || !raw_encodable(cp, l)) return false;
    if (row < 1 || row + n - 1 > l.rows) return false;
    if constexpr (std::is_same_v<T, std::string>) {
        if (l.typecode != kString) return false;
    } else if constexpr (std::is_same_v<T, bool>) {
        if (l.typecode != kLogical) return false;
    } else {
        if (l.typecode == kString || (l.typecode == kLogical) != (v == nullptr)) return false;
        if (l.typecode == kLong || l.typecode == kShort || l.typecode == kByte)
            if (!integer_null(l) && !std::all_of(ok, ok + n, [](char c) { return c != 0; })) return false;
    }
    const std::size_t width = static_cast<std::size_t>(l.row_bytes);
    const int bytes = static_cast<int>(width * n);
    // The rows as they are: from memory when the table's rows are held there (the run worth it),
    // else read from the file.
    FitsStoredRows stored;
    const bool in_store = pending && fits_stored_rows(unit, true, stored) && stored.holds(row, row + n - 1);
    unsigned char* rows = in_store ? stored.bytes + (row - stored.first) * stored.row_bytes
                                   : fits_scratch<unsigned char, 5>(static_cast<std::size_t>(bytes));
    int status = 0;
    if (!in_store) {
        fsgtbb(unit, row, 1, bytes, rows, status);
        fits_check(status);
    }
    unsigned char* cell = rows + l.offset;
    if constexpr (std::is_same_v<T, std::string>) {
        const std::size_t room = static_cast<std::size_t>(std::max(maxch, 0));
        for (int j = 0; j < n; ++j, cell += width) put_text(cell, b[j], room, static_cast<std::size_t>(l.repeat));
    } else if (l.typecode == kLogical) {
        for (int j = 0; j < n; ++j, cell += width) put_logical(cell, b[j]);
    } else {
        switch (l.typecode) {
        case kDouble: put_numbers<kDouble>(cell, width, v, ok, n, l.null_value); break;
        case kFloat: put_numbers<kFloat>(cell, width, v, ok, n, l.null_value); break;
        case kLong: put_numbers<kLong>(cell, width, v, ok, n, l.null_value); break;
        case kShort: put_numbers<kShort>(cell, width, v, ok, n, l.null_value); break;
        default: put_numbers<kByte>(cell, width, v, ok, n, l.null_value); break;
        }
    }
    if (in_store) {
        pending->add(row, n);
        return true;
    }
    fsptbb(unit, row, 1, bytes, rows, status);
    fits_check(status);
    return true;
}

template <class T>
void column_put(TableDescriptor* tp, ColumnDescriptor* cp, const T* buffer, int maxch, int first, int last) {
    if (last < first) return;
    const FitsColumnKind kind = fits_column_kind(tp, cp);
    if (!bulk_writable<T>(tp, cp, kind)) {
        for (int r = first; r <= last; ++r, ++buffer) cell_put(tp, cp, r, buffer, maxch);
        return;
    }
    FitsUnit* unit = fits_unit(tp);
    int status = 0;
    const int chunk = raw_chunk_rows(unit, cp, first, last);
    // A run longer than the FITS library's buffers hold is written into the table's rows held in
    // memory (read once for all the column calls) and through to the file from there.
    FitsColumnLayout layout;
    const bool store = fits_column_layout(unit, cp->colnum, layout) && worth_storing(layout, first, last);
    PendingRows pending_rows(unit);
    PendingRows* const pending = store ? &pending_rows : nullptr;
    for (int row = first; row <= last; row += chunk) {
        const int n = std::min(chunk, last - row + 1);
        const T* b = buffer + (row - first);
        if constexpr (std::is_same_v<T, std::string>) {
            if (!raw_put<T>(tp, cp, b, maxch, nullptr, nullptr, row, n, pending)) {
                pending_rows.write();
                fspcls(unit, cp->colnum, row, 1, n, b, maxch, status);
                fits_check(status);
            }
        } else if constexpr (std::is_same_v<T, bool>) {
            if (!raw_put<T>(tp, cp, b, maxch, nullptr, nullptr, row, n, pending)) {
                pending_rows.write();
                fspcll(unit, cp->colnum, row, 1, n, b, status);
                fits_check(status);
            }
        } else if (kind == FitsColumnKind::boolean) {
            if (!raw_put<T>(tp, cp, b, maxch, nullptr, nullptr, row, n, pending)) {
                pending_rows.write();
                for (int j = 0; j < n; ++j) cell_put(tp, cp, row + j, b + j, maxch);
            }
        } else {
            // The values in the column's type; runs of defined values in one call each, runs of
            // undefined ones made undefined, in row order (so a column without a null value fails
            // at its first undefined cell, as the cell writes do).
            double* v = fits_scratch<double, 5>(n);
            char* ok = fits_scratch<char, 5>(n);
            for (int j = 0; j < n; ++j) {
                ok[j] = to_column(b[j], cp->datatype, v[j]);
                if (kind == FitsColumnKind::byte && (v[j] < 0 || v[j] > 255)) ok[j] = 0;
            }
            if (raw_put(tp, cp, b, maxch, v, ok, row, n, pending)) {
                tp->nrows = std::max(tp->nrows, row + n - 1);
                continue;
            }
            pending_rows.write();
            for (int j = 0; j < n;) {
                int e = j + 1;
                while (e < n && ok[e] == ok[j]) ++e;
                if (ok[j]) fspcld(unit, cp->colnum, row + j, 1, e - j, v + j, status);
                else fits_set_undefined(unit, cp, kind, row + j, 1, e - j, status);
                fits_check(status);
                j = e;
            }
        }
        tp->nrows = std::max(tp->nrows, row + n - 1);
    }
    pending_rows.write();
}

}  // namespace

bool fits_column_read_from_memory(TableDescriptor* tp, ColumnDescriptor* cp, long long n) {
    if (tp == nullptr || cp == nullptr || tp->fits == nullptr || tp->fits->fptr == nullptr || cp->nelem != 1)
        return false;
    switch (cp->datatype) {
    case TY_SHORT:
    case TY_INT:
    case TY_REAL:
    case TY_DOUBLE: break;
    default: return false;
    }
    // Bits, logical and string cells, scaled columns and wide cells are not read from raw rows.
    FitsColumnLayout l;
    if (!fits_column_layout(tp->fits, cp->colnum, l) || !raw_readable<double>(cp, l)) return false;
    // Every stored value within the column's type for callers, so that no conversion fails.
    const int own = l.typecode == kDouble  ? TY_DOUBLE
                    : l.typecode == kFloat ? TY_REAL
                    : l.typecode == kLong  ? TY_INT
                                           : TY_SHORT;
    if (cp->datatype != own) return false;
    FitsStoredRows stored;
    return fits_stored_rows(tp->fits, worth_storing(l, 1, static_cast<int>(std::min<long long>(n, l.rows))), stored) &&
           stored.whole() && stored.rows >= tp->nrows;
}

void fits_hold_block(TableDescriptor* tp, int first, int last) {
    if (tp == nullptr || tp->type != TBL_TYPE_FITS || tp->subtype != TBL_SUBTYPE_BINTABLE || tp->row_selector ||
        tp->fits == nullptr || tp->fits->fptr == nullptr)
        return;
    fits_hold_rows(tp->fits, first, last);
}

// Booleans are read cell by cell by the generic family (their own rule), so there is no tbfcgb.
TBL_COLUMN_GETS_WITHOUT_BOOL(tbfcg, column_get)  // defines tbfcgd tbfcgr tbfcgi tbfcgs tbfcgt
TBL_COLUMN_PUTS(tbfcp, column_put)  // defines tbfcpb tbfcpd tbfcpr tbfcpi tbfcps tbfcpt

}  // namespace tbl
