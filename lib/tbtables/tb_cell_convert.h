// The conversion core of the column, row and array families: one set of conversions between a
// caller's type and a column's stored type, steered by a table of rules per family.  The families
// differ in named cells only (the rules below); everything else is shared:
//   - the undefined value of the source gives the undefined value of the target (false for a
//     Boolean, "INDEF" for a text);
//   - a value beyond the target's range gives the target's undefined value, never undefined
//     behaviour, also where a family applies no range test of its own;
//   - halves round away from zero.
// Reads also give the column family's null flag; the other families ignore it.
// Doubles stand here as they are stored in binary files (1.6e38 for undefined); the FITS and text
// back ends convert with their own rules.  Nothing here allocates except number formatting under a
// print format it cannot take apart (then vos::format), so steady runs of reads and writes do not.
#pragma once

#include <cfloat>
#include <cmath>
#include <string>
#include <string_view>
#include <type_traits>

#include "tb_convert.h"
#include "tbtables.h"

namespace tbl {

struct ConvertRules {
    const char* family;
    // Bound of a double narrowed to a real when reading a double column / writing into a real column
    // (9.9e36 where the family tests the range; else the real's own range).
    double real_from_double_read;
    double real_from_double_write;
    // Bound of a text read as a real (string column read as real, text written into a real column).
    double real_from_text;
    // Boolean from a double or real: rounded value not 0 (true), or any value not 0.0 (false).
    bool bool_rounds;
    // Boolean column written from a double or real beyond the int bound gives false.
    bool bool_write_int_bound;
    // Text written into an int or short column: rounded (true) or truncated toward zero (false).
    bool text_int_rounds;
    // Formats of a caller's number written into a string column, and the longest such text.
    std::string_view fmt_double, fmt_real, fmt_int, fmt_short, fmt_bool;
    std::size_t number_text_max;
};

// Element access: the general rules.
inline constexpr ConvertRules kElementRules{"element",  kRealBound, kRealBound, FLT_MAX, true,   true, false,
                                            "%-25.17g", "%-15.7g",  "%-11d",    "%-11d", "%-3b", 255};
// Column and row access of the binary back ends: no range test narrowing a double to a real,
// Booleans written without the int bound, text into integers rounded; number texts up to 1023.
inline constexpr ConvertRules kColumnRules{"column",   FLT_MAX,   FLT_MAX, FLT_MAX, true,   false, true,
                                           "%-25.17g", "%-15.7g", "%-11d", "%-11d", "%-3b", 1023};
// A row appended by the row family writes doubles into string columns with one digit less.
inline constexpr ConvertRules kRowAppendRules{"row append", FLT_MAX,   FLT_MAX, FLT_MAX, true,   false, true,
                                              "%-25.16g",   "%-15.7g", "%-11d", "%-11d", "%-3b", 1023};
// Array cells of the binary back end: Booleans from doubles and reals without rounding, writes into
// real cells tested against 9.9e36, texts read as reals tested against 9.9e36, bare number formats.
inline constexpr ConvertRules kArrayRules{"array", FLT_MAX, kRealBound, kRealBound, false,  false, true,
                                          "%.16g", "%.7g",  "%d",       "%d",       "%-3b", 255};

namespace cellconv {

inline constexpr double kIntBound = 2147483647.0;
inline constexpr float kIntBoundReal = 2147483648.0f;  // the int bound held in single precision
inline constexpr double kShortBound = 32767.0;

inline bool within(double v, double bound) { return std::fabs(v) <= bound; }
inline bool nonzero(double v, bool rounds) { return rounds ? (!std::isnan(v) && std::round(v) != 0.0) : v != 0.0; }

// Source values as one of five stored kinds; Source<S>::undefined tells the undefined value (a double
// is in its stored form).
inline bool undefined(double stored) { return stored == kStoredIndefD; }
inline bool undefined(float v) { return v == vos::INDEFR; }
inline bool undefined(int v) { return v == vos::INDEFI; }
inline bool undefined(short v) { return v == vos::INDEFS; }
inline bool undefined(bool) { return false; }

}  // namespace cellconv

// ---------------------------------------------------------------- reading
// A stored value S (double in stored form, float, int, short, bool) as the caller's type T, with the
// column family's null flag.
template <class T, class S> inline T read_value(const ConvertRules& r, S v, bool& null) {
    using namespace cellconv;
    null = false;
    if constexpr (std::is_same_v<S, bool>) {
        return static_cast<T>(v ? 1 : 0);
    } else if constexpr (std::is_same_v<T, S> && !std::is_same_v<S, double>) {
        null = undefined(v);
        return v;
    } else {
        if (undefined(v)) {
            null = true;
            if constexpr (std::is_same_v<T, bool>) return false;
            else if constexpr (std::is_same_v<T, double>) return vos::INDEFD;
            else if constexpr (std::is_same_v<T, float>) return vos::INDEFR;
            else if constexpr (std::is_same_v<T, int>) return vos::INDEFI;
            else return vos::INDEFS;
        }
        if constexpr (std::is_same_v<T, double>) {
            return static_cast<double>(v);
        } else if constexpr (std::is_same_v<T, bool>) {
            if constexpr (std::is_floating_point_v<S>) return nonzero(v, r.bool_rounds);
            else return v != 0;
        } else if constexpr (std::is_same_v<T, float>) {
            if constexpr (std::is_same_v<S, double>) {
                if (std::isnan(v)) return static_cast<float>(v);
                if (!within(v, r.real_from_double_read)) {
                    null = true;
                    return vos::INDEFR;
                }
            }
            return static_cast<float>(v);
        } else if constexpr (std::is_same_v<T, int>) {
            if constexpr (std::is_same_v<S, float>) {
                if (!(std::fabs(v) <= kIntBoundReal) || std::round(v) >= kIntBoundReal) {
                    null = true;
                    return vos::INDEFI;
                }
                return static_cast<int>(std::round(v));
            } else if constexpr (std::is_same_v<S, double>) {
                if (!within(v, kIntBound)) {
                    null = true;
                    return vos::INDEFI;
                }
                return static_cast<int>(std::round(v));
            } else {
                return static_cast<int>(v);  // short
            }
        } else {  // short
            short s;
            if constexpr (std::is_floating_point_v<S>) {
                if (!within(v, kShortBound)) {
                    null = true;
                    return vos::INDEFS;
                }
                s = static_cast<short>(std::round(v));
            } else {  // int
                if (v > 32767 || v < -32767) {
                    null = true;
                    return vos::INDEFS;
                }
                s = static_cast<short>(v);
            }
            null = s == vos::INDEFS;
            return s;
        }
    }
}

// The text of a string cell as the caller's type T, with the null flag.  An empty cell read as a
// Boolean is null.
template <class T> T read_text_value(const ConvertRules& r, std::string_view cell, bool& null) {
    using namespace cellconv;
    double v = vos::INDEFD;
    if constexpr (std::is_same_v<T, bool>) {
        bool b = false;
        null = !scan_boolean(cell, b);
        return b;
    } else {
        const bool read = scan_number(cell, v);
        if constexpr (std::is_same_v<T, double>) {
            if (!read) v = vos::INDEFD;
            null = v == vos::INDEFD;
            return v;
        } else if constexpr (std::is_same_v<T, float>) {
            float f = vos::INDEFR;
            if (read && v != vos::INDEFD) {
                if (std::isnan(v)) f = static_cast<float>(v);
                else if (within(v, r.real_from_text)) f = static_cast<float>(v);
            }
            null = f == vos::INDEFR;
            return f;
        } else {
            const double bound = std::is_same_v<T, int> ? kIntBound : kShortBound;
            const T indef = std::is_same_v<T, int> ? T(vos::INDEFI) : T(vos::INDEFS);
            T out = indef;
            if (read && v != vos::INDEFD && within(v, bound)) out = static_cast<T>(std::round(v));
            null = out == indef;
            return out;
        }
    }
}

// A stored value printed with the column's print format (a stored 1.6e38 as "INDEF"), cut to maxch.
void read_value_text(const ColumnDescriptor* cp, double stored, std::string& out, int maxch, bool& null);
void read_value_text(const ColumnDescriptor* cp, float v, std::string& out, int maxch, bool& null);
void read_value_text(const ColumnDescriptor* cp, int v, std::string& out, int maxch, bool& null);
void read_value_text(const ColumnDescriptor* cp, short v, std::string& out, int maxch, bool& null);
void read_value_text(const ColumnDescriptor* cp, bool v, std::string& out, int maxch, bool& null);

// ---------------------------------------------------------------- writing
// A caller's value V (double, float, int, short, bool) as the column's stored type C (double in its
// stored form, float, int, short, bool).
template <class C, class V> inline C write_value(const ConvertRules& r, V v) {
    using namespace cellconv;
    if constexpr (std::is_same_v<V, bool>) {
        if constexpr (std::is_same_v<C, bool>) return v;
        else return static_cast<C>(v ? 1 : 0);
    } else if constexpr (std::is_same_v<C, V> && !std::is_same_v<V, double>) {
        return v;
    } else {
        const bool undef = std::is_same_v<V, double> ? static_cast<double>(v) == vos::INDEFD : undefined(v);
        if constexpr (std::is_same_v<C, double>) {
            return undef ? kStoredIndefD : static_cast<double>(v);
        } else if constexpr (std::is_same_v<C, bool>) {
            if (undef) return false;
            if constexpr (std::is_floating_point_v<V>) {
                if (r.bool_write_int_bound) {
                    if constexpr (std::is_same_v<V, float>) {
                        if (!(std::fabs(v) <= kIntBoundReal)) return false;
                    } else if (!within(v, kIntBound)) {
                        return false;
                    }
                }
                return nonzero(v, r.bool_rounds);
            } else {
                return v != 0;
            }
        } else if constexpr (std::is_same_v<C, float>) {
            if (undef) return vos::INDEFR;
            if constexpr (std::is_same_v<V, double>) {
                if (std::isnan(v)) return static_cast<float>(v);
                if (!within(v, r.real_from_double_write)) return vos::INDEFR;
            }
            return static_cast<float>(v);
        } else if constexpr (std::is_same_v<C, int>) {
            if (undef) return vos::INDEFI;
            if constexpr (std::is_same_v<V, float>) {
                if (!(std::fabs(v) <= kIntBoundReal) || std::round(v) >= kIntBoundReal) return vos::INDEFI;
                return static_cast<int>(std::round(v));
            } else if constexpr (std::is_same_v<V, double>) {
                if (!within(v, kIntBound)) return vos::INDEFI;
                return static_cast<int>(std::round(v));
            } else {
                return static_cast<int>(v);  // short
            }
        } else {  // short
            if (undef) return vos::INDEFS;
            if constexpr (std::is_floating_point_v<V>) {
                if (!within(v, kShortBound)) return vos::INDEFS;
                return static_cast<short>(std::round(v));
            } else {
                if (v > 32767 || v < -32767) return vos::INDEFS;
                return static_cast<short>(v);
            }
        }
    }
}

// A caller's text as the column's stored type C.
template <class C> C write_text_value(const ConvertRules& r, std::string_view text) {
    using namespace cellconv;
    if constexpr (std::is_same_v<C, bool>) {
        return text_to_bool(text);
    } else {
        double v = vos::INDEFD;
        const bool read = scan_number(text, v) && v != vos::INDEFD;
        if constexpr (std::is_same_v<C, double>) {
            return read ? v : kStoredIndefD;
        } else if constexpr (std::is_same_v<C, float>) {
            if (!read) return vos::INDEFR;
            if (std::isnan(v)) return static_cast<float>(v);
            return within(v, r.real_from_text) ? static_cast<float>(v) : vos::INDEFR;
        } else {
            const double bound = std::is_same_v<C, int> ? kIntBound : kShortBound;
            const C indef = std::is_same_v<C, int> ? C(vos::INDEFI) : C(vos::INDEFS);
            if (!read || !within(v, bound)) return indef;
            return static_cast<C>(r.text_int_rounds ? std::round(v) : std::trunc(v));
        }
    }
}

// A caller's number as the text written into a string column: the family's format of its type
// ("INDEF" for an undefined number, "yes"/"no" for a Boolean), at most number_text_max characters.
void write_value_text(const ConvertRules& r, double v, std::string& out);
void write_value_text(const ConvertRules& r, float v, std::string& out);
void write_value_text(const ConvertRules& r, int v, std::string& out);
void write_value_text(const ConvertRules& r, short v, std::string& out);
void write_value_text(const ConvertRules& r, bool v, std::string& out);

// Formats one number with a print format into out (replacing it).  Plain formats (one conversion,
// flags, width and precision below 100) are printed directly without allocating once out has room;
// any other goes through vos::format.  Same text as vos::format in every case.
void print_number(std::string_view format, double v, std::string& out);
void print_number(std::string_view format, float v, std::string& out);
void print_number(std::string_view format, int v, std::string& out);
void print_number(std::string_view format, short v, std::string& out);
void print_number(std::string_view format, bool v, std::string& out);

}  // namespace tbl
