// Row-ordered tables: runs of consecutive elements of one array cell read or written in the caller's
// type with the array family's conversions.  A run of the column's own type written into the row
// after the last appends that row in one write.
#include "tb_family_members.h"
#include "tbx_cells.h"
#include "row_tables.h"

namespace tbl {
namespace {

using namespace cells;

// Chars between consecutive elements of a cell (string elements: their stored size).
int stride_chars(const ColumnDescriptor* cp, Kind k) { return k == K_STRING ? tbeszt(cp) : binary_element_chars(cp); }

// Text into a string column gives false as well, so strings never take the single-write append in
// array_put.
template <class T> bool own_type(Kind k) {
    return (std::is_same_v<T, double> && k == K_DOUBLE) || (std::is_same_v<T, float> && k == K_REAL) ||
           (std::is_same_v<T, int> && k == K_INT) || (std::is_same_v<T, short> && k == K_SHORT) ||
           (std::is_same_v<T, bool> && k == K_BOOL);
}

// One string element at pos into the work cell (at most kMaxStringChars chars); returns the chars read.
int read_string_element(TableDescriptor* tp, const ColumnDescriptor* cp, std::int64_t pos, unsigned char*& cell) {
    const int nchars = std::min(tbeszt(cp), kMaxStringChars);
    // The pointer handed back is into the WORK_CELL buffer, which the next call requests again:
    // use one element before reading the next.
    cell = work_bytes(WORK_CELL, static_cast<std::size_t>(nchars) * 2 + 2);
    read_chars(tp, pos, cell, nchars, "tbxgp", 't');
    return nchars;
}

// Returns how many elements were stored in buffer, which can be fewer than count; entries past
// that number are left as they were.
template <class T>
int array_get(TableDescriptor* tp, ColumnDescriptor* cp, int row, T* buffer, int maxch, int first, int count) {
    const Kind k = kind_of(cp);
    if (k == K_INVALID) member_error<T>(ERR_GENERAL, "tbagt", "bad data type");
    // The request is clipped to the cell rather than refused. With nelem 10, first 8 and count 5,
    // avail is 3 and three elements are read; first 11 gives 0 and no read at all.
    const std::int64_t avail = static_cast<std::int64_t>(cp->nelem) - first + 1;
    const int n = static_cast<int>(std::min<std::int64_t>(count, avail));
    if (n < 1) return 0;
    std::int64_t pos = tbeoff(tp, cp, row, first);
    // decode needs somewhere to put its undefined flag, but the array reads do not return it:
    // callers see only the value stored in buffer.
    bool null = false;
    if (k == K_STRING) {
        if constexpr (std::is_same_v<T, std::string>) {
            tbxgpt(tp, cp, pos, buffer, maxch, n);
        } else {
            for (int j = 0; j < n; ++j) {
                unsigned char* cell = nullptr;
                pos += read_string_element(tp, cp, pos, cell);
                decode(kArrayRules, cp, k, tp->little_endian, cell, 0, buffer[j], null);
            }
        }
        return n;
    }
    const int esize = binary_element_chars(cp);
    // Binary elements lie side by side, so one transfer brings them all. With esize 4, element j =
    // 2 is decoded from byte 16 of the run.
    unsigned char* run = work_bytes(WORK_RUN, static_cast<std::size_t>(n) * esize * 2);
    read_chars(tp, pos, run, static_cast<std::int64_t>(n) * esize, "tbagt", letter<T>());
    for (int j = 0; j < n; ++j)
        decode(kArrayRules, cp, k, tp->little_endian, run + static_cast<std::size_t>(j) * esize * 2, maxch, buffer[j],
               null);
    return n;
}

template <class T>
void array_put(TableDescriptor* tp, ColumnDescriptor* cp, int row, const T* buffer, int maxch, int first, int count) {
    // Unlike a read, a write past the cell's end is an error, raised before anything reaches the
    // file. With nelem 10 and first 8, a count of 3 just fits (8 + 3 - 1 = 10) and 4 does not.
    if (static_cast<std::int64_t>(first) + count - 1 > cp->nelem)
        member_error<T>(ERR_GENERAL, "tbapt", "attempt to put too many elements");
    const Kind k = kind_of(cp);
    if (k == K_INVALID) member_error<T>(ERR_DATATYPE_OP, "tbapt", "bad data type; table or memory corrupted?");
    // An empty run appends no row, even when row lies beyond the last one.
    if (count < 1) return;
    const int stride = stride_chars(cp, k);
    // Place of the first element within its row, in bytes: offset 6, first 3 and stride 2 give (6
    // + 2 * 2) * 2 = 20.
    const std::size_t first_byte =
        (static_cast<std::size_t>(cp->offset) + static_cast<std::size_t>(first - 1) * stride) * 2;
    // Only the row directly after the last qualifies. A row further on leaves a gap to fill, so it
    // goes through tbxwer below, as do conversions and text.
    if (row == tp->nrows + 1 && own_type<T>(k) && tp->rowlen > 0) {
        // The new row in one write: the template around the run.
        const std::size_t bytes = static_cast<std::size_t>(tp->rowlen) * 2;
        // The template may still be shorter than the row; the zeros added keep the copy below
        // within its bounds.
        if (tp->row_template.size() < static_cast<std::size_t>(tp->rowlen)) tp->row_template.resize(tp->rowlen, 0);
        unsigned char* line = work_bytes(WORK_ROW, bytes);
        std::memcpy(line, tp->row_template.data(), bytes);
        for (int j = 0; j < count; ++j)
            encode(kArrayRules, cp, k, tp->little_endian, buffer[j], maxch,
                   line + first_byte + static_cast<std::size_t>(j) * stride * 2);
        write_chars(tp, tbxoff(tp, row), line, tp->rowlen);
        // The row is counted only after its write has returned, so a write that throws leaves
        // nrows as it was.
        tp->nrows = row;
        return;
    }
    if (row > tp->nrows) {
        // tbxwer finds the first missing row from tp->nrows, so the count must be raised after the
        // call, not before. With 5 rows and row 8, it writes undefined rows 6 to 8, and the run
        // then goes into row 8.
        tbxwer(tp, row);
        tp->nrows = row;
    }
    const std::int64_t pos = tbeoff(tp, cp, row, first);
    if (k == K_STRING) {
        if constexpr (std::is_same_v<T, std::string>) {
            tbxppt(tp, cp, pos, buffer, maxch, count);
        } else {
            const int nchars = std::min(stride, kMaxStringChars);
            unsigned char* cell = work_bytes(WORK_CELL, static_cast<std::size_t>(nchars) * 2);
            for (int j = 0; j < count; ++j) {
                encode(kArrayRules, cp, k, tp->little_endian, buffer[j], maxch, cell);
                write_chars(tp, pos + static_cast<std::int64_t>(j) * stride, cell, nchars);
            }
        }
        return;
    }
    // The whole run is encoded before the one write, so if a conversion throws, none of the run's
    // values has reached the file.
    unsigned char* run = work_bytes(WORK_RUN, static_cast<std::size_t>(count) * stride * 2);
    for (int j = 0; j < count; ++j)
        encode(kArrayRules, cp, k, tp->little_endian, buffer[j], maxch, run + static_cast<std::size_t>(j) * stride * 2);
    write_chars(tp, pos, run, static_cast<std::int64_t>(count) * stride);
}

}  // namespace

void tbxgpt(TableDescriptor* tp, ColumnDescriptor* cp, std::int64_t position, std::string* buffer, int maxch,
            int count) {
    for (int j = 0; j < count; ++j) {
        unsigned char* cell = nullptr;
        const int nchars = read_string_element(tp, cp, position, cell);
        std::string_view s = string_bytes(cell, static_cast<std::size_t>(nchars) * 2);
        // maxch counts bytes, and a negative one is taken as 0: "galaxy" with maxch 5 gives
        // "galax", with -1 an empty string.
        buffer[j].assign(s.substr(0, std::min<std::size_t>(s.size(), static_cast<std::size_t>(std::max(maxch, 0)))));
        position += nchars;
    }
}

void tbxppt(TableDescriptor* tp, ColumnDescriptor* cp, std::int64_t position, const std::string* buffer, int maxch,
            int count) {
    const int nchars = std::min(tbeszt(cp), kMaxStringChars);
    unsigned char* cell = work_bytes(WORK_CELL, static_cast<std::size_t>(nchars) * 2);
    for (int j = 0; j < count; ++j) {
        std::string_view text(buffer[j]);
        text = text.substr(0, std::min<std::size_t>(text.size(), static_cast<std::size_t>(std::max(maxch, 0))));
        // The text is cut to maxch first and then at its first zero byte, so "ab", a zero and "cd"
        // is stored as "ab". Without a zero, find gives npos and substr keeps everything.
        pack_string(text.substr(0, text.find('\0')), cell, nchars);
        write_chars(tp, position, cell, nchars);
        position += nchars;
    }
}

TBL_ARRAY_GETS(tbxag, array_get)  // defines tbxagb tbxagd tbxagr tbxagi tbxags tbxagt
TBL_ARRAY_PUTS(tbxap, array_put)  // defines tbxapb tbxapd tbxapr tbxapi tbxaps tbxapt

}  // namespace tbl
