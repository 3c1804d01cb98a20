// Temporary stand-ins for the column-ordered back end's column and row access: until that back end
// is built each refuses with a table error, so the generic families already dispatch to it.
#include "tbtables.h"

namespace tbl {
namespace {
// Must not return: leaving a [[noreturn]] function is undefined behaviour, so this relies on
// tb_error throwing and not coming back.
[[noreturn]] void not_built(const char* routine) {
    // The std::string comes first because two character pointers cannot be added; "tbycgb" gives
    // "tbycgb:  column-ordered tables are not built".
    tb_error(ERR_TABLE_TYPE, std::string(routine) + ":  column-ordered tables are not built");
}
}  // namespace

// Parameter types are part of the linked name, so each must match its declaration exactly, or
// callers would not resolve to it. One program can hold a single definition of each, so these
// cannot be linked together with those in tbycolumn.cpp and tbyrow.cpp.
void tbycgb(TableDescriptor*, ColumnDescriptor*, bool*, bool*, int, int) { not_built("tbycgb"); }
void tbycgd(TableDescriptor*, ColumnDescriptor*, double*, bool*, int, int) { not_built("tbycgd"); }
void tbycgr(TableDescriptor*, ColumnDescriptor*, float*, bool*, int, int) { not_built("tbycgr"); }
void tbycgi(TableDescriptor*, ColumnDescriptor*, int*, bool*, int, int) { not_built("tbycgi"); }
void tbycgs(TableDescriptor*, ColumnDescriptor*, short*, bool*, int, int) { not_built("tbycgs"); }
// The three ints are maxch, first and last, in that order.
void tbycgt(TableDescriptor*, ColumnDescriptor*, std::string*, bool*, int, int, int) { not_built("tbycgt"); }
// Puts refuse before touching the file; even an empty range (last < first) raises the error, where
// column_put returns quietly.
void tbycpb(TableDescriptor*, ColumnDescriptor*, const bool*, int, int) { not_built("tbycpb"); }
void tbycpd(TableDescriptor*, ColumnDescriptor*, const double*, int, int) { not_built("tbycpd"); }
void tbycpr(TableDescriptor*, ColumnDescriptor*, const float*, int, int) { not_built("tbycpr"); }
void tbycpi(TableDescriptor*, ColumnDescriptor*, const int*, int, int) { not_built("tbycpi"); }
void tbycps(TableDescriptor*, ColumnDescriptor*, const short*, int, int) { not_built("tbycps"); }
void tbycpt(TableDescriptor*, ColumnDescriptor*, const std::string*, int, int, int) { not_built("tbycpt"); }
// For row access the ints are ncols and row; ncols 0 raises too, where the loop in row_get would
// do nothing.
void tbyrgb(TableDescriptor*, ColumnDescriptor* const*, bool*, bool*, int, int) { not_built("tbyrgb"); }
void tbyrgd(TableDescriptor*, ColumnDescriptor* const*, double*, bool*, int, int) { not_built("tbyrgd"); }
void tbyrgr(TableDescriptor*, ColumnDescriptor* const*, float*, bool*, int, int) { not_built("tbyrgr"); }
void tbyrgi(TableDescriptor*, ColumnDescriptor* const*, int*, bool*, int, int) { not_built("tbyrgi"); }
void tbyrgs(TableDescriptor*, ColumnDescriptor* const*, short*, bool*, int, int) { not_built("tbyrgs"); }
void tbyrgt(TableDescriptor*, ColumnDescriptor* const*, std::string*, bool*, int, int, int) { not_built("tbyrgt"); }
void tbyrpb(TableDescriptor*, ColumnDescriptor* const*, const bool*, int, int) { not_built("tbyrpb"); }
void tbyrpd(TableDescriptor*, ColumnDescriptor* const*, const double*, int, int) { not_built("tbyrpd"); }
void tbyrpr(TableDescriptor*, ColumnDescriptor* const*, const float*, int, int) { not_built("tbyrpr"); }
void tbyrpi(TableDescriptor*, ColumnDescriptor* const*, const int*, int, int) { not_built("tbyrpi"); }
void tbyrps(TableDescriptor*, ColumnDescriptor* const*, const short*, int, int) { not_built("tbyrps"); }
// Here maxch comes before ncols and row.
void tbyrpt(TableDescriptor*, ColumnDescriptor* const*, const std::string*, int, int, int) { not_built("tbyrpt"); }

}  // namespace tbl
