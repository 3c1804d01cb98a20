// Undefined values and the conversions between the caller's type of a table value and the type
// of the column that holds it.  Every conversion maps the source's undefined value to the
// target's, tests the range before narrowing and rounds halves away from zero; a value outside the
// target's range (NaN included) becomes the target's undefined value, or false for a Boolean.
// No conversion here has undefined behaviour for any input.
#pragma once

#include <cmath>
#include <string>
#include <string_view>

#include "tbtables.h"

namespace tbl {

// Bound of a double narrowed to a real.
inline constexpr double kRealBound = 9.9e36;
// Largest work text a number is formatted into.
inline constexpr std::size_t kNumberTextMax = 255;

// Formats with which a caller's number is written into a string column.
inline constexpr std::string_view kFmtDouble = "%-25.17g";
inline constexpr std::string_view kFmtReal = "%-15.7g";
inline constexpr std::string_view kFmtInt = "%-11d";
inline constexpr std::string_view kFmtShort = "%-11d";
inline constexpr std::string_view kFmtBool = "%-3b";

// ---------------------------------------------------------------- stored doubles
inline double stored_to_double(double stored) { return stored == kStoredIndefD ? vos::INDEFD : stored; }
inline double double_to_stored(double v) { return v == vos::INDEFD ? kStoredIndefD : v; }

// ---------------------------------------------------------------- numbers between types
// Widening keeps the value; only undefined values are mapped.  Booleans give 1 or 0.
double to_double(float v);
double to_double(int v);
double to_double(short v);
inline double to_double(bool v) { return v ? 1.0 : 0.0; }

float to_real(double v);  // undefined or magnitude over 9.9e36 gives the undefined real
float to_real(int v);
float to_real(short v);
inline float to_real(bool v) { return v ? 1.0f : 0.0f; }

int to_int(double v);  // undefined or magnitude over 2147483647 gives undefined; else rounded
int to_int(float v);  // bound 2147483648 in single precision; a result that does not fit an
    // int (the real 2147483648) is undefined as well
int to_int(short v);
inline int to_int(bool v) { return v ? 1 : 0; }
// A header parameter's value read as an int: rounded (halves away from zero) over the whole int
// range, its most negative value included; undefined, or a value no int holds, gives undefined.
inline int header_to_int(double v) {
    if (v == vos::INDEFD || !(v > -2147483648.5 && v < 2147483647.5)) return vos::INDEFI;
    return static_cast<int>(std::lround(v));
}

short to_short(double v);  // undefined or magnitude over 32767 gives undefined; else rounded
short to_short(float v);
short to_short(int v);
inline short to_short(bool v) { return v ? 1 : 0; }

// Reading a cell as a Boolean: undefined gives false, else the rounded value is not 0.
bool to_bool(double v);
bool to_bool(float v);
bool to_bool(int v);
bool to_bool(short v);
// Writing into a Boolean column: as above, and a magnitude over the int bound (2147483647 for a
// double, 2147483648 for a real) also gives false.
bool to_bool_column(double v);
bool to_bool_column(float v);

// ---------------------------------------------------------------- text into numbers
// The first token after blanks and tabs: an optional sign, digits, a decimal point, an exponent
// (e, E, d or D), sexagesimal a:b:c, or "INDEF" (the undefined double).  False when no number
// could be read; value is then unchanged.
bool scan_number(std::string_view text, double& value);
// The first character after blanks and tabs: y or Y true, n or N false; false when neither.
bool scan_boolean(std::string_view text, bool& value);

// Text as a double: nothing read gives undefined.
double text_to_double(std::string_view text);
// Text as a real: nothing read, undefined or beyond the range of a real gives undefined.
float text_to_real(std::string_view text);
// Reading a string cell as an int or short: undefined, nothing read or out of range gives
// undefined; otherwise rounded.
int text_to_int_rounded(std::string_view text);
short text_to_short_rounded(std::string_view text);
// Writing a text into an int or short column: the same, but truncated toward zero.
int text_to_int_truncated(std::string_view text);
short text_to_short_truncated(std::string_view text);
// Text as a Boolean: nothing read gives false.
bool text_to_bool(std::string_view text);
// A text read from a cell stands for an undefined value: empty or "INDEF".  A number read as text
// is printed with its column's format, which may pad "INDEF": with printed_number the blanks
// around it are ignored.
bool is_undefined_text(std::string_view text, bool printed_number);

// ---------------------------------------------------------------- numbers into text
// A caller's number written into a string column, with the format of its type ("INDEF" for an
// undefined number, "yes"/"no" for a Boolean), cut to 255 characters.  The text goes into out, whose
// room is kept, so steady runs of conversions allocate nothing.
void number_text(double v, std::string& out);
void number_text(float v, std::string& out);
void number_text(int v, std::string& out);
void number_text(short v, std::string& out);
void number_text(bool v, std::string& out);

// A stored value read as text with the column's print format, into out (cut to 255 characters).
void format_value(std::string_view format, double v, std::string& out);
void format_value(std::string_view format, float v, std::string& out);
void format_value(std::string_view format, int v, std::string& out);
void format_value(std::string_view format, short v, std::string& out);
void format_value(std::string_view format, bool v, std::string& out);

}  // namespace tbl
