// The selectors, what the core calls of select/.  Row selectors: the compiled form of a row-selection expression and the routines that compile it
// (trsopen), test one row (trseval, trscalc), free it (trsclose) and turn a selector into the set of
// rows it selects (trsrows).  The compiler's own parts (token reader, parser, code generation) share
// the compile context of trs_compile.h.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "tbtables.h"

namespace tbl {

// Operation codes shared by parse-tree nodes, instructions and the folding of row conditions.
enum TrsOp {
    TRS_END = 1,
    TRS_COLUMN = 2,
    TRS_AND = 3,
    TRS_OR = 4,
    TRS_NOT = 5,
    TRS_EQ_NUM = 6,
    TRS_EQ_STR = 7,
    TRS_LE_NUM = 8,
    TRS_LE_STR = 9,
    TRS_RANGE_NUM = 10,
    TRS_RANGE_STR = 11,
    TRS_GE_NUM = 12,
    TRS_GE_STR = 13,
    TRS_MASK = 14,
};

// The numbers and strings of a selector.  A number takes one slot, a string one slot per four
// characters of it and its end mark; 600 slots in all.  Values are addressed by their first slot;
// both arrays hold the slots taken so far (used of them).
inline constexpr int kTrsValueSlots = 600;
struct TrsValues {
    int used = 0;
    std::vector<double> number;
    std::vector<std::string> text;
};

// One instruction of the row program.  Jump targets are instruction indexes; 0 means none (the
// first instruction is never a target).  For comparisons a and b are value slots (a range has its
// smaller bound in a); col is the column tested, nullptr for the row number.
struct TrsInstruction {
    int op = 0;
    ColumnDescriptor* col = nullptr;
    int on_true = 0;
    int on_false = 0;
    int a = 0;
    int b = 0;
};

inline constexpr int kTrsMagic = 0x545253;
inline constexpr int kTrsMaxInstructions = 99;
inline constexpr int kTrsStackDepth = 8;

// A compiled selector: the program and its values, and the candidate rows left by the folded
// conditions on the row number.
struct RowSelectorCode {
    int magic = kTrsMagic;
    std::vector<TrsInstruction> code;
    TrsValues values;
    RowSet* rows = nullptr;
};

RowSelectorCode* trsopen(TableDescriptor* tp, std::string_view selector);
void trsclose(RowSelectorCode* code);
bool trseval(TableDescriptor* tp, int row, RowSelectorCode* code);
bool trscalc(TableDescriptor* tp, int row, const RowSelectorCode* code);
// The rows of the table the selector selects; the caller frees the set with rstfre.
RowSet* trsrows(TableDescriptor* tp, std::string_view selector);
// The candidate rows of a compiled selector for which its program holds: the rows trscalc accepts,
// found a block of rows at a time from whole-column reads.  The caller frees the set with rstfre.
RowSet* trs_select_rows(TableDescriptor* tp, const RowSelectorCode* code);

// The comparison of one instruction on a cell read as a double, or as squeezed text.
bool trs_number_test(const TrsInstruction& in, const TrsValues& values, double x);
bool trs_string_test(const TrsInstruction& in, const TrsValues& values, const std::string& x);

// Drops leading and trailing codes 0..32 and turns every inner run of them into one blank.
std::string trs_squeeze(std::string_view text);

// Column selectors: the compiled form of a column list ("flux* !flux_err", "wave(1:10:2)", "@cols.lis")
// that names the columns a program sees, their order, and a section of an array column.

inline constexpr int kMaxSectionAxes = 7;  // axes a section can address
inline constexpr int kMaxColumnListFiles = 8;  // open list streams, the list text included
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
void tcsopen(TableDescriptor* tp, std::string_view list, std::vector<ColumnSelectorDescriptor*>& descrip, int& count,
             int capacity);
// A descriptor of column cp with a section: "" for the whole column, else the text from its "(".
ColumnSelectorDescriptor* tcsfit(TableDescriptor* tp, ColumnDescriptor* cp, std::string_view section);
// Appends a whole-column descriptor; raises "Overflow in descriptor array" when count is capacity.
void tcsaddcol(TableDescriptor* tp, ColumnDescriptor* cp, std::vector<ColumnSelectorDescriptor*>& descrip, int& count,
               int capacity);
// Frees descrip[0..count-1].
void tcsclose(std::vector<ColumnSelectorDescriptor*>& descrip, int count);
ColumnDescriptor* tcscolumn(const ColumnSelectorDescriptor* descrip);

}  // namespace tbl
