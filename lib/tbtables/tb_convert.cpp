// Undefined values, the conversions between a caller's type and a column's type, and numbers as
// text.
#include "tb_convert.h"

#include "tb_cell_convert.h"

#include <cfloat>
#include <cmath>

namespace tbl {

namespace {

constexpr double kIntBound = 2147483647.0;
// Single precision has no 2147483647; its neighbours are 2147483520 and 2147483648. The bound
// therefore lets through one value that no int holds, and to_int(float) has to test for it after
// rounding.
constexpr float kIntBoundReal = 2147483648.0f;  // 2147483647 held in single precision
// The range is symmetric, so -32768 counts as out of range although a short could hold it.
constexpr double kShortBound = 32767.0;

// Fits in [-bound, bound]; NaN never does.
bool within(double v, double bound) { return std::fabs(v) <= bound; }

}  // namespace

// ---------------------------------------------------------------- widening
double to_double(float v) { return v == vos::INDEFR ? vos::INDEFD : static_cast<double>(v); }
// A double holds every int exactly, so only the undefined value needs care: a plain cast would
// carry its number over as ordinary data.
double to_double(int v) { return v == vos::INDEFI ? vos::INDEFD : static_cast<double>(v); }
double to_double(short v) { return v == vos::INDEFS ? vos::INDEFD : static_cast<double>(v); }

// ---------------------------------------------------------------- to real
float to_real(double v) {
    if (v == vos::INDEFD) return vos::INDEFR;
    // NaN fails every range test, so it is passed on here as a NaN real; the next line would make
    // it undefined.
    if (std::isnan(v)) return static_cast<float>(v);
    // This bound is tighter than the type's own: 1e37 fits a real but becomes undefined.
    if (!within(v, kRealBound)) return vos::INDEFR;
    return static_cast<float>(v);
}
// Large values lose digits without becoming undefined: 16777217 turns into 16777216.
float to_real(int v) { return v == vos::INDEFI ? vos::INDEFR : static_cast<float>(v); }
float to_real(short v) { return v == vos::INDEFS ? vos::INDEFR : static_cast<float>(v); }

// ---------------------------------------------------------------- to int
int to_int(double v) {
    // The range is tested before rounding, which keeps the cast within an int: 2147483646.5 gives
    // 2147483647, but 2147483647.2 is already undefined. NaN fails within and never reaches the
    // cast.
    if (v == vos::INDEFD || !within(v, kIntBound)) return vos::INDEFI;
    return static_cast<int>(std::round(v));
}
int to_int(float v) {
    // The negated comparison also catches NaN, which "greater than" would let pass.
    if (v == vos::INDEFR || !(std::fabs(v) <= kIntBoundReal)) return vos::INDEFI;
    float r = std::round(v);
    // Only the positive end needs this test, since -2147483648 does fit an int.
    if (r >= kIntBoundReal) return vos::INDEFI;  // 2147483648 is no int
    return static_cast<int>(r);
}
int to_int(short v) { return v == vos::INDEFS ? vos::INDEFI : static_cast<int>(v); }

// ---------------------------------------------------------------- to short
short to_short(double v) {
    if (v == vos::INDEFD || !within(v, kShortBound)) return vos::INDEFS;
    return static_cast<short>(std::round(v));
}
short to_short(float v) {
    // The real widens to double exactly for the comparison, so no second bound is needed as in
    // to_int(float).
    if (v == vos::INDEFR || !within(v, kShortBound)) return vos::INDEFS;
    return static_cast<short>(std::round(v));
}
short to_short(int v) {
    // The limits are checked on the int itself, because narrowing first would wrap: 65537 would
    // turn into 1.
    if (v == vos::INDEFI || v > 32767 || v < -32767) return vos::INDEFS;
    return static_cast<short>(v);
}

// ---------------------------------------------------------------- to Boolean
bool to_bool(double v) { return v != vos::INDEFD && !std::isnan(v) && std::round(v) != 0.0; }
// NaN needs its own test because it compares unequal to 0 and would count as true. Rounding makes
// 0.4 false and both 0.5 and -0.5 true.
bool to_bool(float v) { return v != vos::INDEFR && !std::isnan(v) && std::round(v) != 0.0f; }
bool to_bool(int v) { return v != vos::INDEFI && v != 0; }
bool to_bool(short v) { return v != vos::INDEFS && v != 0; }
// The bound separates this from to_bool: 3e9 reads as true there but is written as false here.
bool to_bool_column(double v) { return within(v, kIntBound) && to_bool(v); }
bool to_bool_column(float v) { return std::fabs(v) <= kIntBoundReal && to_bool(v); }

// ---------------------------------------------------------------- text into numbers
bool scan_number(std::string_view text, double& value) {
    std::size_t ip = text.find_first_not_of(" \t");
    // An empty or blank text stops here, before npos could be used as a position.
    if (ip == std::string_view::npos) return false;
    double v = 0;
    if (vos::ctod(text, ip, v) == 0) return false;
    // The caller's variable is set only on success, so a default placed in it beforehand survives
    // a failed scan. What follows the number in the text is not checked.
    value = v;
    return true;
}

bool scan_boolean(std::string_view text, bool& value) {
    std::size_t ip = text.find_first_not_of(" \t");
    if (ip == std::string_view::npos) return false;
    // One letter decides: "yellow" is true, while "true" and "1" are not recognised and leave
    // value as it was.
    switch (text[ip]) {
    case 'y':
    case 'Y': value = true; return true;
    case 'n':
    case 'N': value = false; return true;
    default: return false;
    }
}

double text_to_double(std::string_view text) {
    double v = vos::INDEFD;
    return scan_number(text, v) ? v : vos::INDEFD;
}

float text_to_real(std::string_view text) {
    double v = vos::INDEFD;
    if (!scan_number(text, v) || v == vos::INDEFD) return vos::INDEFR;
    if (std::isnan(v)) return static_cast<float>(v);
    // The bound is wider than in to_real(double): the text "1e37" gives the real 1e37, while the
    // double 1e37 becomes undefined.
    if (!within(v, FLT_MAX)) return vos::INDEFR;
    return static_cast<float>(v);
}

namespace {
// The number of a text as a whole number within bound, or nothing (NaN) when undefined.
double text_integer(std::string_view text, double bound, bool round) {
    double v = vos::INDEFD;
    // NaN can stand for "nothing" because within rejects it, so no number that was read returns as
    // NaN. The bound applies before truncation too: "32767.4" is undefined for a short in both
    // modes.
    if (!scan_number(text, v) || v == vos::INDEFD || !within(v, bound)) return NAN;
    // "2.7" gives 3 rounded and 2 truncated; "-2.7" gives -3 and -2.
    return round ? std::round(v) : std::trunc(v);
}
}  // namespace

int text_to_int_rounded(std::string_view text) {
    double v = text_integer(text, kIntBound, true);
    // The test must precede the cast, as converting NaN to an integer is undefined behaviour.
    return std::isnan(v) ? vos::INDEFI : static_cast<int>(v);
}
short text_to_short_rounded(std::string_view text) {
    double v = text_integer(text, kShortBound, true);
    return std::isnan(v) ? vos::INDEFS : static_cast<short>(v);
}
int text_to_int_truncated(std::string_view text) {
    double v = text_integer(text, kIntBound, false);
    return std::isnan(v) ? vos::INDEFI : static_cast<int>(v);
}
short text_to_short_truncated(std::string_view text) {
    double v = text_integer(text, kShortBound, false);
    return std::isnan(v) ? vos::INDEFS : static_cast<short>(v);
}

bool is_undefined_text(std::string_view text, bool printed_number) {
    if (text.empty() || text == "INDEF") return true;
    if (!printed_number) return false;
    const std::size_t b = text.find_first_not_of(' ');
    // "INDEF" padded to eleven characters by "%-11d" matches once the blanks are trimmed. A text
    // of blanks alone is not undefined, and the npos test keeps it out of substr.
    return b != std::string_view::npos && text.substr(b, text.find_last_not_of(' ') - b + 1) == "INDEF";
}

bool text_to_bool(std::string_view text) {
    bool b = false;
    // An unreadable text and "no" both give false; a caller that must tell them apart needs
    // scan_boolean.
    return scan_boolean(text, b) && b;
}

// ---------------------------------------------------------------- numbers into text
namespace {
template <class V> void print_cut(std::string_view format, V v, std::string& out) {
    print_number(format, v, out);
    // The number is printed in full and then cut, so a longer field loses its right end, padding
    // or digits alike.
    if (out.size() > kNumberTextMax) out.resize(kNumberTextMax);
}
}  // namespace

void number_text(double v, std::string& out) { print_cut(kFmtDouble, v, out); }
void number_text(float v, std::string& out) { print_cut(kFmtReal, v, out); }
void number_text(int v, std::string& out) { print_cut(kFmtInt, v, out); }
void number_text(short v, std::string& out) { print_cut(kFmtShort, v, out); }
void number_text(bool v, std::string& out) { print_cut(kFmtBool, v, out); }

// Doubles are expected in the caller's form: only vos::INDEFD prints as "INDEF", so a stored
// 1.6e38 has to pass through stored_to_double first.
void format_value(std::string_view format, double v, std::string& out) { print_cut(format, v, out); }
void format_value(std::string_view format, float v, std::string& out) { print_cut(format, v, out); }
void format_value(std::string_view format, int v, std::string& out) { print_cut(format, v, out); }
void format_value(std::string_view format, short v, std::string& out) { print_cut(format, v, out); }
void format_value(std::string_view format, bool v, std::string& out) { print_cut(format, v, out); }

}  // namespace tbl
