// Row-ordered tables: one column over a range of actual rows, read or written in the caller's type
// with the column family's conversions; one seek and one element transfer per row.
#include "tbx_cells.h"

namespace tbl {
namespace {

using namespace cells;

// Rows count from 1 and first..last is inclusive, so buffer and nullflag must each have room for
// last - first + 1 elements. Rows 5..7 fill elements 0, 1 and 2. When first is greater than last
// the type is still checked, but neither array is touched.
template <class T>
void column_get(TableDescriptor* tp, ColumnDescriptor* cp, T* buffer, bool* nullflag, int maxch, int first,
                int last) {
    const Kind k = kind_of(cp);
    if (k == K_INVALID) member_error<T>(ERR_DATATYPE_OP, "tbcgt", "invalid data type");
    const int nchars = element_chars(cp);
    // The work area is sized in bytes, two for each character of the element, and is reused for
    // every row, so each row must be decoded before the next is read.
    unsigned char* cell = work_bytes(WORK_CELL, static_cast<std::size_t>(nchars) * 2);
    // The position is worked out once and then moved on by rowlen. With data_start 100, rowlen 5,
    // offset 2 and first 3 it starts at 100 + 10 + 2 = 112, and the next row is at 117.
    std::int64_t p = tbxoff(tp, first) + cp->offset;
    for (int row = first; row <= last; ++row, p += tp->rowlen) {
        read_chars(tp, p, cell, nchars, "tbcgt", letter<T>());
        decode(kColumnRules, cp, k, tp->little_endian, cell, maxch, buffer[row - first], nullflag[row - first]);
    }
}

// The mirror of column_get. Nothing here adds rows or changes nrows, so the caller must see to it
// that the rows exist.
template <class T>
void column_put(TableDescriptor* tp, ColumnDescriptor* cp, const T* buffer, int maxch, int first, int last) {
    const Kind k = kind_of(cp);
    if (k == K_INVALID) member_error<T>(ERR_DATATYPE_OP, "tbcpt", "invalid data type");
    const int nchars = element_chars(cp);
    unsigned char* cell = work_bytes(WORK_CELL, static_cast<std::size_t>(nchars) * 2);
    std::int64_t p = tbxoff(tp, first) + cp->offset;
    for (int row = first; row <= last; ++row, p += tp->rowlen) {
        // The element is converted into the work area before anything is written, so an error in
        // the conversion leaves that row's cell as it was; rows written earlier in the loop stay
        // written.
        encode(kColumnRules, cp, k, tp->little_endian, buffer[row - first], maxch, cell);
        write_chars(tp, p, cell, nchars);
    }
}

}  // namespace

// The numeric and boolean forms pass 0 for maxch; the text forms pass on the caller's limit.
void tbxcgb(TableDescriptor* tp, ColumnDescriptor* cp, bool* buffer, bool* nullflag, int first, int last) {
    column_get(tp, cp, buffer, nullflag, 0, first, last);
}
void tbxcgd(TableDescriptor* tp, ColumnDescriptor* cp, double* buffer, bool* nullflag, int first, int last) {
    column_get(tp, cp, buffer, nullflag, 0, first, last);
}
void tbxcgr(TableDescriptor* tp, ColumnDescriptor* cp, float* buffer, bool* nullflag, int first, int last) {
    column_get(tp, cp, buffer, nullflag, 0, first, last);
}
void tbxcgi(TableDescriptor* tp, ColumnDescriptor* cp, int* buffer, bool* nullflag, int first, int last) {
    column_get(tp, cp, buffer, nullflag, 0, first, last);
}
void tbxcgs(TableDescriptor* tp, ColumnDescriptor* cp, short* buffer, bool* nullflag, int first, int last) {
    column_get(tp, cp, buffer, nullflag, 0, first, last);
}
void tbxcgt(TableDescriptor* tp, ColumnDescriptor* cp, std::string* buffer, bool* nullflag, int maxch, int first,
            int last) {
    column_get(tp, cp, buffer, nullflag, maxch, first, last);
}

void tbxcpb(TableDescriptor* tp, ColumnDescriptor* cp, const bool* buffer, int first, int last) {
    column_put(tp, cp, buffer, 0, first, last);
}
void tbxcpd(TableDescriptor* tp, ColumnDescriptor* cp, const double* buffer, int first, int last) {
    column_put(tp, cp, buffer, 0, first, last);
}
void tbxcpr(TableDescriptor* tp, ColumnDescriptor* cp, const float* buffer, int first, int last) {
    column_put(tp, cp, buffer, 0, first, last);
}
void tbxcpi(TableDescriptor* tp, ColumnDescriptor* cp, const int* buffer, int first, int last) {
    column_put(tp, cp, buffer, 0, first, last);
}
void tbxcps(TableDescriptor* tp, ColumnDescriptor* cp, const short* buffer, int first, int last) {
    column_put(tp, cp, buffer, 0, first, last);
}
void tbxcpt(TableDescriptor* tp, ColumnDescriptor* cp, const std::string* buffer, int maxch, int first,
            int last) {
    column_put(tp, cp, buffer, maxch, first, last);
}

}  // namespace tbl
