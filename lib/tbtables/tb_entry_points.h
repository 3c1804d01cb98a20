// One table of entry points per back end, found from a table's type: the core forwards a routine
// that has nothing to do between its checks and the back end through it, in place of a switch on
// the type.  Each back end defines its table in a file of its own (row/row_entry_points.cpp,
// column/column_entry_points.cpp, text/text_entry_points.cpp, fits/fits_entry_points.cpp).
// Internal to lib/tbtables.
#pragma once

#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "tbtables.h"

namespace tbl {

// Column access over a run of consecutive table rows first..last, in the caller's type T: get
// reads the values into buffer and sets nullflag where a value is undefined; put writes them.
// maxch is the longest text of one slot (text members; the numeric ones ignore it).
template <class T> struct ColumnAccess {
    void (*get)(TableDescriptor* tp, ColumnDescriptor* cp, T* buffer, bool* nullflag, int maxch, int first, int last);
    void (*put)(TableDescriptor* tp, ColumnDescriptor* cp, const T* buffer, int maxch, int first, int last);
};

// Elements first..first + nelem - 1 of one cell of a table row, in the caller's type T: get reads
// them into buffer and gives the number read; put writes them.  maxch as for ColumnAccess.
template <class T> struct ArrayAccess {
    int (*get)(TableDescriptor* tp, ColumnDescriptor* cp, int row, T* buffer, int maxch, int first, int nelem);
    void (*put)(TableDescriptor* tp, ColumnDescriptor* cp, int row, const T* buffer, int maxch, int first, int nelem);
};

// One element (the first of a cell) of a table row, in the caller's type (b bool, d double, r real,
// i int, s short, t text): get reads it, the text no longer than maxch; put writes it.
struct ElementAccess {
    void (*get_b)(TableDescriptor* tp, ColumnDescriptor* cp, int row, bool& value);
    void (*get_d)(TableDescriptor* tp, ColumnDescriptor* cp, int row, double& value);
    void (*get_r)(TableDescriptor* tp, ColumnDescriptor* cp, int row, float& value);
    void (*get_i)(TableDescriptor* tp, ColumnDescriptor* cp, int row, int& value);
    void (*get_s)(TableDescriptor* tp, ColumnDescriptor* cp, int row, short& value);
    void (*get_t)(TableDescriptor* tp, ColumnDescriptor* cp, int row, std::string& text, int maxch);
    void (*put_b)(TableDescriptor* tp, ColumnDescriptor* cp, int row, bool value);
    void (*put_d)(TableDescriptor* tp, ColumnDescriptor* cp, int row, double value);
    void (*put_r)(TableDescriptor* tp, ColumnDescriptor* cp, int row, float value);
    void (*put_i)(TableDescriptor* tp, ColumnDescriptor* cp, int row, int value);
    void (*put_s)(TableDescriptor* tp, ColumnDescriptor* cp, int row, short value);
    void (*put_t)(TableDescriptor* tp, ColumnDescriptor* cp, int row, std::string_view text);
};

struct BackEndEntryPoints {
    // ---------------------------------------------------------------- columns
    // Columns just defined on an open table (colptr[0..ncols-1], counted in the descriptor already)
    // written to the file; old_colused is the used row length before them.
    void (*define_columns)(TableDescriptor* tp, const std::vector<ColumnDescriptor*>& colptr, int ncols,
                           int old_colused);
    // ---------------------------------------------------------------- growth
    // Rows nrows + 1..row made ready to be written (undefined); nrows is left to the caller.
    void (*extend_rows)(TableDescriptor* tp, int row);
    // ---------------------------------------------------------------- whole-row edits (actual rows)
    // Rows first..last undefined in every column.
    void (*null_rows)(TableDescriptor* tp, int first, int last);
    // Rows from row on moved by n places (n < 0 deletes, n > 0 opens a gap); nrows follows.
    void (*shift_rows)(TableDescriptor* tp, int row, int n);
    // The last n of the table's nrows rows given up, as deleting them from the end of a selection
    // leaves them: undefined where the table keeps its rows, removed from a FITS table; nrows is
    // left to the caller.
    void (*drop_last_rows)(TableDescriptor* tp, int n);
    // The cells of the given columns in one row undefined.
    void (*undefine_cells)(TableDescriptor* tp, ColumnDescriptor* const* colptr, int ncols, int row);
    // Two rows exchange their stored bytes over every column.
    void (*swap_rows)(TableDescriptor* tp, int row1, int row2);
    // ---------------------------------------------------------------- element access
    ElementAccess element;
    // ---------------------------------------------------------------- column access, per caller type
    ColumnAccess<bool> column_b;
    ColumnAccess<double> column_d;
    ColumnAccess<float> column_r;
    ColumnAccess<int> column_i;
    ColumnAccess<short> column_s;
    ColumnAccess<std::string> column_t;
    // ---------------------------------------------------------------- array access, per caller type
    ArrayAccess<bool> array_b;
    ArrayAccess<double> array_d;
    ArrayAccess<float> array_r;
    ArrayAccess<int> array_i;
    ArrayAccess<short> array_s;
    ArrayAccess<std::string> array_t;
    // ---------------------------------------------------------------- whole tables (copy, delete)
    // The table removed from a file it shares with other tables, and tp closed and released; null
    // where the table is its whole file, which the core closes and deletes.
    void (*delete_from_file)(TableDescriptor* tp);
};

extern const BackEndEntryPoints kRowEntryPoints;  // row-ordered (type 11)
extern const BackEndEntryPoints kColumnEntryPoints;  // column-ordered (type 12)
extern const BackEndEntryPoints kTextEntryPoints;  // text (type 13)
extern const BackEndEntryPoints kFitsEntryPoints;  // FITS (type 14)

// The element access of binary tables, which the row- and column-ordered back ends share: the
// stored value converted in the core to or from the caller's type (tb_element.cpp).
void binary_get_bool(TableDescriptor* tp, ColumnDescriptor* cp, int row, bool& value);
void binary_get_double(TableDescriptor* tp, ColumnDescriptor* cp, int row, double& value);
void binary_get_real(TableDescriptor* tp, ColumnDescriptor* cp, int row, float& value);
void binary_get_int(TableDescriptor* tp, ColumnDescriptor* cp, int row, int& value);
void binary_get_short(TableDescriptor* tp, ColumnDescriptor* cp, int row, short& value);
void binary_get_text(TableDescriptor* tp, ColumnDescriptor* cp, int row, std::string& text, int maxch);
void binary_put_bool(TableDescriptor* tp, ColumnDescriptor* cp, int row, bool value);
void binary_put_double(TableDescriptor* tp, ColumnDescriptor* cp, int row, double value);
void binary_put_real(TableDescriptor* tp, ColumnDescriptor* cp, int row, float value);
void binary_put_int(TableDescriptor* tp, ColumnDescriptor* cp, int row, int value);
void binary_put_short(TableDescriptor* tp, ColumnDescriptor* cp, int row, short value);
void binary_put_text(TableDescriptor* tp, ColumnDescriptor* cp, int row, std::string_view text);
inline constexpr ElementAccess kBinaryElementAccess = {
    binary_get_bool, binary_get_double, binary_get_real, binary_get_int, binary_get_short, binary_get_text,
    binary_put_bool, binary_put_double, binary_put_real, binary_put_int, binary_put_short, binary_put_text,
};

// The entry points of tp's back end; null for a type other than the four (the caller raises its
// own error).
inline const BackEndEntryPoints* entry_points(const TableDescriptor* tp) {
    switch (tp->type) {
    case TBL_TYPE_S_ROW: return &kRowEntryPoints;
    case TBL_TYPE_S_COL: return &kColumnEntryPoints;
    case TBL_TYPE_TEXT: return &kTextEntryPoints;
    case TBL_TYPE_FITS: return &kFitsEntryPoints;
    }
    return nullptr;
}

// The column access of a back end in the caller's type T.
template <class T> const ColumnAccess<T>& column_access(const BackEndEntryPoints& b) {
    if constexpr (std::is_same_v<T, bool>) return b.column_b;
    else if constexpr (std::is_same_v<T, double>) return b.column_d;
    else if constexpr (std::is_same_v<T, float>) return b.column_r;
    else if constexpr (std::is_same_v<T, int>) return b.column_i;
    else if constexpr (std::is_same_v<T, short>) return b.column_s;
    else return b.column_t;
}

// The array access of a back end in the caller's type T.
template <class T> const ArrayAccess<T>& array_access(const BackEndEntryPoints& b) {
    if constexpr (std::is_same_v<T, bool>) return b.array_b;
    else if constexpr (std::is_same_v<T, double>) return b.array_d;
    else if constexpr (std::is_same_v<T, float>) return b.array_r;
    else if constexpr (std::is_same_v<T, int>) return b.array_i;
    else if constexpr (std::is_same_v<T, short>) return b.array_s;
    else return b.array_t;
}

// A back end's numeric column routine, which takes no maxch, as a column access entry.
template <class T, void (*F)(TableDescriptor*, ColumnDescriptor*, T*, bool*, int, int)>
void column_get_numeric(TableDescriptor* tp, ColumnDescriptor* cp, T* buffer, bool* nullflag, int, int first,
                        int last) {
    F(tp, cp, buffer, nullflag, first, last);
}
template <class T, void (*F)(TableDescriptor*, ColumnDescriptor*, const T*, int, int)>
void column_put_numeric(TableDescriptor* tp, ColumnDescriptor* cp, const T* buffer, int, int first, int last) {
    F(tp, cp, buffer, first, last);
}

// A back end's numeric array routine, which takes no maxch, as an array access entry.
template <class T, int (*F)(TableDescriptor*, ColumnDescriptor*, int, T*, int, int)>
int array_get_numeric(TableDescriptor* tp, ColumnDescriptor* cp, int row, T* buffer, int, int first, int nelem) {
    return F(tp, cp, row, buffer, first, nelem);
}
template <class T, void (*F)(TableDescriptor*, ColumnDescriptor*, int, const T*, int, int)>
void array_put_numeric(TableDescriptor* tp, ColumnDescriptor* cp, int row, const T* buffer, int, int first, int nelem) {
    F(tp, cp, row, buffer, first, nelem);
}

// The array access of a back end whose cells hold one element (column-ordered and text tables).
template <class T> int array_get_refused(TableDescriptor*, ColumnDescriptor*, int, T*, int, int, int) {
    tb_error(ERR_GENERAL, "can't read an array from this type of table");
}
template <class T> void array_put_refused(TableDescriptor*, ColumnDescriptor*, int, const T*, int, int, int) {
    tb_error(ERR_GENERAL, "can't write an array to this type of table");
}
template <class T> constexpr ArrayAccess<T> kArraysRefused = {array_get_refused<T>, array_put_refused<T>};

}  // namespace tbl
