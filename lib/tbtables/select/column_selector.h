// Column selectors: the compiled form of a column list ("flux* !flux_err", "wave(1:10:2)", "@cols.lis")
// that names the columns a program sees, their order, and a section of an array column.
#pragma once

#include <string_view>
#include <vector>

#include "tbtables.h"

namespace tbl {

inline constexpr int kMaxSectionAxes = 7;     // axes a section can address
inline constexpr int kMaxColumnListFiles = 8; // open list streams, the list text included
inline constexpr int kMaxColumnListToken = 255;

// One selected column.  first/last/inc hold one entry per axis of the column (the whole axis, 1 to
// its length by 1, when the list gives no section); ndim is the axis count without the trailing
// axes of length 1 (0 for a scalar column).
struct ColumnSelectorDescriptor {
    ColumnDescriptor* column = nullptr;
    int ndim = 0;
    std::vector<int> first, last, inc;
};

// Compiles a column list into descrip[0..count-1] (descrip is made to hold capacity entries).
// Unknown names, columns already selected and columns beyond capacity are dropped silently; when
// an error is raised the descriptors made so far are freed and count is 0.
void tcsopen(TableDescriptor* tp, std::string_view list, std::vector<ColumnSelectorDescriptor*>& descrip,
             int& count, int capacity);
// A descriptor of column cp with a section: "" for the whole column, else the text from its "(".
ColumnSelectorDescriptor* tcsfit(TableDescriptor* tp, ColumnDescriptor* cp, std::string_view section);
// Appends a whole-column descriptor; raises "Overflow in descriptor array" when count is capacity.
void tcsaddcol(TableDescriptor* tp, ColumnDescriptor* cp, std::vector<ColumnSelectorDescriptor*>& descrip,
               int& count, int capacity);
// Frees descrip[0..count-1].
void tcsclose(std::vector<ColumnSelectorDescriptor*>& descrip, int count);
ColumnDescriptor* tcscolumn(const ColumnSelectorDescriptor* descrip);

}  // namespace tbl
