// Element get and put: one value (the first element of a cell) of one column in one row, in the
// caller's type.  Rows count through the row selector; a write past the end extends the table.
// Text and FITS tables go to their back ends; for binary tables the value is converted here
// between the caller's type and the column's type.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "tbtables.h"

#pragma GCC visibility push(default)  // called from the call interface's shared library
namespace tbl {

void tbegtd(TableDescriptor* tp, ColumnDescriptor* cp, int row, double& buffer);
void tbegtr(TableDescriptor* tp, ColumnDescriptor* cp, int row, float& buffer);
void tbegti(TableDescriptor* tp, ColumnDescriptor* cp, int row, int& buffer);
void tbegts(TableDescriptor* tp, ColumnDescriptor* cp, int row, short& buffer);
void tbegtb(TableDescriptor* tp, ColumnDescriptor* cp, int row, bool& buffer);
void tbegtt(TableDescriptor* tp, ColumnDescriptor* cp, int row, std::string& buffer, int maxch);

void tbeptd(TableDescriptor* tp, ColumnDescriptor* cp, int row, double value);
void tbeptr(TableDescriptor* tp, ColumnDescriptor* cp, int row, float value);
void tbepti(TableDescriptor* tp, ColumnDescriptor* cp, int row, int value);
void tbepts(TableDescriptor* tp, ColumnDescriptor* cp, int row, short value);
void tbeptb(TableDescriptor* tp, ColumnDescriptor* cp, int row, bool value);
void tbeptt(TableDescriptor* tp, ColumnDescriptor* cp, int row, std::string_view text);

// The C interface's string cells, with no copy between: tbegtt of a string column into the caller's
// maxch + 1 bytes (the text ends at the cell's first zero byte or after maxch characters, then a
// zero byte), tbeptt of the caller's zero-ended text (a null text is empty), each scanning the
// text once.  They serve the string cells of binary tables with no row selector in existing rows
// (and, writing, the rows tbept* extends in place); false, with nothing done, elsewhere: tbegtt and
// tbeptt then serve.
bool tbegtt_chars(TableDescriptor* tp, ColumnDescriptor* cp, int row, char* text, int maxch);
bool tbeptt_chars(TableDescriptor* tp, ColumnDescriptor* cp, int row, const char* text);

// FileCharOffset of element `element` (from 1) of column cp in actual row `row` of a binary table;
// 0 for a text table; error 81 for any other type.
std::int64_t tbeoff(const TableDescriptor* tp, const ColumnDescriptor* cp, int row, int element);
// Chars one element of a string column takes in a binary file.
int tbeszt(const ColumnDescriptor* cp);
// Chars of a string column's element as read and written (tbeszt's, at most 1023).
int string_cell_chars(const ColumnDescriptor* cp);

}  // namespace tbl
#pragma GCC visibility pop
