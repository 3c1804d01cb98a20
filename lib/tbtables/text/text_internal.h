// Helpers shared by the text-table back end's own files (not part of the library's interface).
#pragma once

#include <cstring>
#include <string>
#include <string_view>

#include "tbcore.h"
#include "text_tables.h"

namespace tbl {

inline constexpr int kTextMaxWord = 1023;  // characters read per word of a data line
inline constexpr int kTextMaxString = 1022;  // widest string a text table can hold
inline constexpr int kTextKeywordSlots = 128;  // keyword slots of a table that had none

// Error 3 unless the table may be written.
void text_require_writable(const TableDescriptor* tp);

// Cells of a column buffer (row from 1; the caller has checked the row against the allocation).
inline double& text_dcell(ColumnDescriptor* cp, int row) { return cp->text->d[row - 1]; }
inline int& text_icell(ColumnDescriptor* cp, int row) { return cp->text->i[row - 1]; }
inline char* text_scell(ColumnDescriptor* cp, int row) {
    return cp->text->s.data() + static_cast<std::size_t>(row - 1) * (cp->text->width + 1);
}
inline std::string_view text_sget(ColumnDescriptor* cp, int row) {
    const char* p = text_scell(cp, row);
    return std::string_view(p, ::strnlen(p, cp->text->width));
}
// Stores text in a string cell, cut to the column's width.
void text_sput(ColumnDescriptor* cp, int row, std::string_view text);
// Makes sure the table has at least `rows` allocated rows (allocated rows become rows, buffers grow).
void text_allocate_rows(TableDescriptor* tp, int rows);
// A row that may be used: 1 <= row <= allocated rows; raises error 1 otherwise.
void text_check_row(const TableDescriptor* tp, int row, const char* routine);

// A number printed with a column's print format (the formatter writes undefined values as INDEF),
// appended to out.
void text_print_double(std::string& out, const std::string& fmt, double v);
void text_print_int(std::string& out, const std::string& fmt, int v);

// A print format of the common forms %[-]W[.P]c (c one of e E f g G for doubles, d i for ints),
// taken apart once; `usable` is false for every other format.
struct TextFastFormat {
    bool usable = false;
    bool left = false;
    int width = 0;
    int prec = 6;
    char conv = 0;
};
TextFastFormat text_compile_format(std::string_view fmt, bool for_double);
// Append the value printed as snprintf prints it with the format; false, with nothing appended,
// when the format is not usable or the value is undefined or not finite (the ordinary path then).
bool text_append_double(std::string& out, const TextFastFormat& f, double v);
bool text_append_int(std::string& out, const TextFastFormat& f, int v);

// Frees a text table's column buffers, comment block and keyword lines.
void text_free_memory(TableDescriptor* tp);

// Stores a keyword line without the read-only check (used while loading).
void text_store_keyword(TableDescriptor* tp, std::string_view line, int n);
// Adds a column to a text table being read (the generic column making, which gives it its buffer).
ColumnDescriptor* text_add_column(TableDescriptor* tp, const std::string& name, const std::string& units,
                                  const std::string& format, int datatype);

// The word reader of data and column-definition lines: skips blanks and tabs, then reads a word in
// double or single quotes (quotes removed, backslash escapes converted) or a run of other characters
// (backslash escapes converted), cut to maxch characters.  Returns the characters consumed, 0 at the
// end of the line.  The word is a view into the line, or into `scratch` when it held escapes.
int text_next_word(std::string_view line, std::size_t& ip, std::string_view& word, std::string& scratch, bool& quoted,
                   std::size_t maxch = kTextMaxWord);
// The same, the word copied into `word`.
int text_read_word(std::string_view line, std::size_t& ip, std::string& word, bool& quoted,
                   std::size_t maxch = kTextMaxWord);
// Classification of a word read from a data line: kind (4 int, 7 double, 2 text), width,
// precision and format code (d, g, h, m, s); n is the count of characters the word took.
void text_classify_word(std::string_view word, int n, bool quoted, int& width, int& prec, int& datatype, char& code);
// A string written so that the word reader gives it back unchanged: quoted and escaped when
// `must_quote` or when it holds anything the reader would split, drop or reinterpret.
std::string text_quote(std::string_view value, bool must_quote = false);
// Does the word reader read this string back, unquoted, as it stands?
bool text_needs_quotes(std::string_view value);

}  // namespace tbl
