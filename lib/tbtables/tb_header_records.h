// Header parameter records: each header parameter of a binary or text table is one text of at most
// 80 characters, the HeaderParameterRecord:
//   columns 1-8   keyword, upper case, blank padded
//   column  9     type letter: b Boolean, i int, r real, d double, t text
//   columns 10-   the value, then optionally blanks and a comment
// A text value stands in single quotes (a quote inside it doubled) unless it is too long to fit or
// the keyword is a comment keyword (COMMENT, HISTORY, blank).  Binary files keep record n in the
// 80 bytes from file char 25 + 40 (n - 1); text tables keep keyword lines "#k KEY = value".
// FITS tables have no records: the routines that a FITS table may reach hand it to its back end.
#pragma once

#include <string>
#include <string_view>

#include "tbtables.h"

#pragma GCC visibility push(default)  // called from the call interface's shared library
namespace tbl {

inline constexpr int kHeaderRecordLength = 80;
inline constexpr int kLongestQuotedText = 69;  // longest quoted text value (after doubling quotes)

// ---------------------------------------------------------------- records in memory
// Comment keyword: COMMENT, HISTORY or blank (case ignored, at most 8 characters compared).
bool tbhisc(std::string_view keyword);
// Does keyword (upper case) match the keyword field of a record (at most 8 characters)?
bool tbhkeq(std::string_view keyword, std::string_view field);
// Position (from 1) where the comment of a record starts, 0 when it has none.
void tbhfcm(std::string_view record, int& index);

// The record a keyword, a type code (1 Boolean, 4 int, 6 real, 7 double, anything else text) and
// a value text make; the comment of old_record is kept when its keyword is the same one.
std::string header_record_build(std::string_view keyword, int dtype, std::string_view value,
                                std::string_view old_record);
// Splits a record into its keyword, type code (1, 4, 6, 7 or 2) and value (without quotes).
void header_record_decode(std::string_view record, std::string& keyword, int& dtype, std::string& value);
// The record with its comment replaced (see tbhpcm).
std::string header_record_set_comment(std::string_view record, std::string_view comment);
// Splits the value text given to tbhanp into a value and a comment.
void header_value_split(int dtype, std::string_view text, std::string& value, std::string& comment);
// Text tables: a keyword line into a record and a record into a keyword line.
std::string header_record_from_line(std::string_view line);
std::string header_line_from_record(std::string_view record);

// ---------------------------------------------------------------- records of a table
void tbhrpr(TableDescriptor* tp, int parnum, std::string& record);
void tbhwpr(TableDescriptor* tp, int parnum, std::string_view record);
void tbhpnp(TableDescriptor* tp, int parnum, std::string_view keyword, int dtype, std::string_view value);
void tbhanp(TableDescriptor* tp, std::string_view keyword, int dtype, std::string_view value, int& parnum);
// keyword (at most 8), dtype (0 when parnum is out of range), value (at most 80).
void tbhgnp(TableDescriptor* tp, int parnum, std::string& keyword, int& dtype, std::string& value);
void tbhfkw(TableDescriptor* tp, std::string_view keyword, int& parnum);
void tbhfkr(TableDescriptor* tp, std::string_view keyword, int& dtype, std::string& value, int& parnum);
void tbhgcm(TableDescriptor* tp, std::string_view keyword, std::string& comment, int maxch);
void tbhpcm(TableDescriptor* tp, std::string_view keyword, std::string_view comment);

}  // namespace tbl
#pragma GCC visibility pop
