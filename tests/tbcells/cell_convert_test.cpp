// The conversion core of the column, row and array families: every cell where a family's rules
// differ from another's, in one table, and the number texts against the runtime's formatter.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "tb_cell_convert.h"

using namespace tbl;

namespace {

// Maps the family letter of a test case to its rules. Any letter other than e or c gets the array
// rules, so a mistyped family is not reported.
const ConvertRules* rules_of(char family) {
    switch (family) {
    case 'e': return &kElementRules;
    case 'c': return &kColumnRules;
    default: return &kArrayRules;
    }
}

// Reads a stored value of type letter `from` as type letter `to`; the result as a double.
double read_as(const ConvertRules& r, char from, char to, double v, bool& null) {
    // The type of the lambda's argument stands for the column type and the switch picks the
    // caller's type, so two switches of five reach all 25 combinations. Returning a double loses
    // nothing: each float, int, short and bool has an exact double, which allows exact comparison.
    auto go = [&](auto stored) -> double {
        switch (to) {
        case 'd': return read_value<double>(r, stored, null);
        case 'r': return read_value<float>(r, stored, null);
        case 'i': return read_value<int>(r, stored, null);
        case 's': return read_value<short>(r, stored, null);
        default: return read_value<bool>(r, stored, null);
        }
    };
    // The input is narrowed to the stored type before the conversion under test runs. For i and s
    // it must already fit that type, since converting an out-of-range double to an integer is
    // undefined in C++. Any letter not listed becomes a bool.
    switch (from) {
    case 'd': return go(v);
    case 'r': return go(static_cast<float>(v));
    case 'i': return go(static_cast<int>(v));
    case 's': return go(static_cast<short>(v));
    default: return go(v != 0);
    }
}

// Counterpart of read_as with the roles swapped: `from` is the caller's type and `to` the
// column's. There is no null flag, because write_value reports an undefined value only through
// what it returns.
double write_as(const ConvertRules& r, char from, char to, double v) {
    auto go = [&](auto value) -> double {
        switch (to) {
        case 'd': return write_value<double>(r, value);
        case 'r': return write_value<float>(r, value);
        case 'i': return write_value<int>(r, value);
        case 's': return write_value<short>(r, value);
        default: return write_value<bool>(r, value);
        }
    };
    switch (from) {
    case 'd': return go(v);
    case 'r': return go(static_cast<float>(v));
    case 'i': return go(static_cast<int>(v));
    case 's': return go(static_cast<short>(v));
    default: return go(v != 0);
    }
}

// Text cannot travel in the double that read_as takes, so string cells have this pair of helpers,
// with only the target type to choose.
double text_read_as(const ConvertRules& r, char to, std::string_view text, bool& null) {
    switch (to) {
    case 'd': return read_text_value<double>(r, text, null);
    case 'r': return read_text_value<float>(r, text, null);
    case 'i': return read_text_value<int>(r, text, null);
    case 's': return read_text_value<short>(r, text, null);
    default: return read_text_value<bool>(r, text, null);
    }
}

// Takes the caller's text into a numeric or Boolean column; as in write_as, undefined shows only
// in the result.
double text_write_as(const ConvertRules& r, char to, std::string_view text) {
    switch (to) {
    case 'd': return write_text_value<double>(r, text);
    case 'r': return write_text_value<float>(r, text);
    case 'i': return write_text_value<int>(r, text);
    case 's': return write_text_value<short>(r, text);
    default: return write_text_value<bool>(r, text);
    }
}

// Widened from the float, because results come back as widened floats and must match bit for bit.
constexpr double kUndefR = static_cast<double>(vos::INDEFR);
// The double a column holds for an undefined value. Writes of INDEFD or INDEFI are expected to
// give this, while reads into a double are expected to give vos::INDEFD.
constexpr double kStoredD = kStoredIndefD;

}  // namespace

// Families: e element, c column and row, a array.  Direction: r read a stored value (from = column
// type, to = caller type), w write a caller's value (from = caller type, to = column type).
TEST(CellConvert, FamiliesDifferInTheirNamedCells) {
    struct Case {
        // The letter r has two meanings: in dir it is a read, in from and to it is a real.
        char family, dir, from, to;
        double in, want;
        // 1 means the null flag must be set, 0 that it must be clear, and -1 that it is not
        // checked. Writes use -1, as they have no flag.
        int null;
        const char* why;
    };
    // 1.0e37 lies between the 9.9e36 bound and a real's limit near 3.4e38, so it separates
    // families with the bound from the column family; 1.0e39 is beyond both. The wanted value is
    // 1.0e37f widened, which is not the double 1.0e37. INDEFI is -2147483647 itself: read from a
    // double it passes the range test and is not null, though the result equals INDEFI. A short
    // read tests its result instead, so -32767 is null.
    const Case cases[] = {
        // a double written into a real column: the column family has no range test
        {'e', 'w', 'd', 'r', 1.0e37, kUndefR, -1, "element: 9.9e36 bound"},
        {'c', 'w', 'd', 'r', 1.0e37, static_cast<double>(1.0e37f), -1, "column: no range test"},
        {'a', 'w', 'd', 'r', 1.0e37, kUndefR, -1, "array: 9.9e36 bound"},
        {'c', 'w', 'd', 'r', 1.0e39, kUndefR, -1, "beyond a real's range: undefined, never UB"},
        {'c', 'w', 'r', 'r', 1.0e37, static_cast<double>(1.0e37f), -1, "a real is kept"},
        // a double column read as a real
        {'e', 'r', 'd', 'r', 1.0e37, kUndefR, -1, "element: 9.9e36 bound"},
        {'c', 'r', 'd', 'r', 1.0e37, static_cast<double>(1.0e37f), 0, "column: no range test"},
        {'c', 'r', 'd', 'r', kStoredD, kUndefR, 1, "stored 1.6e38 is undefined"},
        {'c', 'r', 'd', 'r', 1.0e300, kUndefR, 1, "beyond a real's range"},
        // Booleans from doubles and reals: rounded, except for arrays
        {'c', 'r', 'r', 'b', 0.4, 0, 0, "column: 0.4 rounds to 0"},
        {'c', 'r', 'r', 'b', 0.6, 1, 0, "column: 0.6 rounds to 1"},
        {'a', 'r', 'r', 'b', 0.3, 1, -1, "array: any value not 0"},
        {'a', 'r', 'd', 'b', 0.0, 0, -1, "array: 0 is false"},
        {'c', 'r', 'd', 'b', kStoredD, 0, 1, "undefined is false and null"},
        {'e', 'w', 'd', 'b', 0.3, 0, -1, "element write: rounded"},
        {'a', 'w', 'd', 'b', 0.3, 1, -1, "array write: not rounded"},
        {'e', 'w', 'd', 'b', 3.0e9, 0, -1, "element write: beyond the int bound is false"},
        {'c', 'w', 'd', 'b', 3.0e9, 1, -1, "column write: no int bound"},
        {'c', 'w', 'd', 'b', vos::INDEFD, 0, -1, "undefined writes false"},
        {'c', 'r', 'i', 'b', -5, 1, 0, "int -5 is true"},
        {'c', 'r', 'i', 'b', vos::INDEFI, 0, 1, "undefined int: false, null"},
        // int and short reads: the null flag follows the cell's rule, not the result
        {'c', 'r', 'd', 'i', -2147483647.0, vos::INDEFI, 0, "in range: rounded, not null"},
        {'c', 'r', 'd', 'i', 2147483647.5, vos::INDEFI, 1, "over the bound: null"},
        {'c', 'r', 'd', 's', -32767.0, vos::INDEFS, 1, "short: null when the result is undefined"},
        {'c', 'r', 'i', 's', -32767, vos::INDEFS, 1, "short from int: null when undefined"},
        {'c', 'r', 'i', 's', 40000, vos::INDEFS, 1, "short from int over the bound"},
        {'c', 'r', 'r', 'i', 3.0e9, vos::INDEFI, 1, "real over the int bound"},
        {'c', 'r', 'r', 'i', 2147483648.0, vos::INDEFI, 1, "the real 2147483648 is no int"},
        {'c', 'r', 'i', 'i', vos::INDEFI, vos::INDEFI, 1, "own type: null when undefined"},
        {'c', 'r', 'r', 'r', kUndefR, kUndefR, 1, "own type real"},
        {'c', 'r', 's', 'd', vos::INDEFS, vos::INDEFD, 1, "widened undefined"},
        {'c', 'r', 'b', 'd', 1, 1.0, 0, "Boolean as 1.0, never null"},
        // writes into int and short columns
        {'c', 'w', 'd', 'i', 2.5, 3, -1, "halves away from zero"},
        {'c', 'w', 'd', 'i', -2.5, -3, -1, "halves away from zero"},
        {'c', 'w', 'i', 's', 40000, vos::INDEFS, -1, "int over the short bound"},
        {'c', 'w', 'd', 's', 32767.2, vos::INDEFS, -1, "over the short bound"},
        {'c', 'w', 'r', 'i', 2147483648.0, vos::INDEFI, -1, "the real 2147483648 is no int"},
        {'c', 'w', 'd', 'd', vos::INDEFD, kStoredD, -1, "undefined double stored as 1.6e38"},
        {'c', 'w', 'i', 'd', vos::INDEFI, kStoredD, -1, "undefined int stored as 1.6e38"},
        {'c', 'w', 'b', 'r', 1, 1.0, -1, "Boolean true as 1.0"},
        {'c', 'w', 'd', 'i', std::numeric_limits<double>::quiet_NaN(), vos::INDEFI, -1, "NaN: undefined"},
        {'c', 'w', 'd', 's', std::numeric_limits<double>::infinity(), vos::INDEFS, -1, "infinity: undefined"},
    };
    for (const Case& c : cases) {
        const ConvertRules& r = *rules_of(c.family);
        // Starts false for each case, so a wanted 1 passes only if the read sets the flag.
        bool null = false;
        double got = c.dir == 'r' ? read_as(r, c.from, c.to, c.in, null) : write_as(r, c.from, c.to, c.in);
        // Exact equality is enough because no wanted value is NaN; NaN occurs only as an input.
        EXPECT_EQ(got, c.want) << c.family << c.dir << " " << c.from << "->" << c.to << " " << c.in << ": " << c.why;
        if (c.null >= 0) { EXPECT_EQ(null, c.null == 1) << c.family << " " << c.from << "->" << c.to << ": " << c.why; }
    }
}

TEST(CellConvert, TextCellsDifferInTheirNamedCells) {
    // There is no `from` field, since the source is always text; null has the same three values as
    // in the numeric table.
    struct Case {
        char family, dir, to;
        const char* text;
        double want;
        int null;
        const char* why;
    };
    // "2.7" into an int gives 2 when the element family writes it, but 3 in the column family and
    // in element reads. "-2147483647" is a valid number that equals INDEFI, and here, unlike a
    // read from a double, that counts as null. For Booleans only a leading y or n is read, so "no"
    // is a real false, while "1" and an empty cell are false with the flag set. "12:30" is 12 +
    // 30/60 = 12.5.
    const Case cases[] = {
        {'e', 'w', 'i', "2.7", 2, -1, "element: text into int truncated"},
        {'c', 'w', 'i', "2.7", 3, -1, "column: rounded"},
        {'a', 'w', 's', "2.5", 3, -1, "array: rounded"},
        {'e', 'r', 'i', "2.7", 3, -1, "reads round"},
        {'c', 'r', 'i', "-2147483647", vos::INDEFI, 1, "null when the result is undefined"},
        {'c', 'r', 'i', "2147483648", vos::INDEFI, 1, "over the bound"},
        {'c', 'r', 'r', "1e37", static_cast<double>(1.0e37f), 0, "column: real's own range"},
        {'a', 'r', 'r', "1e37", kUndefR, -1, "array: 9.9e36 bound"},
        {'a', 'w', 'r', "1e37", kUndefR, -1, "array write: 9.9e36 bound"},
        {'c', 'w', 'r', "1e37", static_cast<double>(1.0e37f), -1, "column write: no 9.9e36 bound"},
        {'c', 'r', 'd', "INDEF", vos::INDEFD, 1, "the word INDEF"},
        {'c', 'r', 'd', "abc", vos::INDEFD, 1, "nothing read"},
        {'c', 'w', 'd', "", kStoredD, -1, "nothing read stores 1.6e38"},
        {'c', 'r', 'b', "yes", 1, 0, "y is true"},
        {'c', 'r', 'b', "Yellow", 1, 0, "Y is true"},
        {'c', 'r', 'b', "no", 0, 0, "n is false, not null"},
        {'c', 'r', 'b', "1", 0, 1, "1 reads nothing: false, null"},
        {'c', 'r', 'b', "", 0, 1, "empty cell: false, null"},
        {'c', 'w', 'b', "true", 0, -1, "true reads nothing: false"},
        {'c', 'r', 's', "40000", vos::INDEFS, 1, "over the short bound"},
        {'c', 'r', 'd', "12:30", 12.5, 0, "sexagesimal"},
    };
    for (const Case& c : cases) {
        const ConvertRules& r = *rules_of(c.family);
        bool null = false;
        // Only the reading helper can change null, so write cases have to keep -1 in that field.
        double got = c.dir == 'r' ? text_read_as(r, c.to, c.text, null) : text_write_as(r, c.to, c.text);
        EXPECT_EQ(got, c.want) << c.family << c.dir << " \"" << c.text << "\" -> " << c.to << ": " << c.why;
        if (c.null >= 0) { EXPECT_EQ(null, c.null == 1) << c.family << " \"" << c.text << "\": " << c.why; }
    }
}

TEST(CellConvert, NumbersIntoStringColumnsUseTheFamilysFormat) {
    // One string is reused for all calls, so each must replace the old text: the array family's
    // "0.1" comes right after a text 25 characters wide.
    std::string out;
    write_value_text(kColumnRules, 0.1, out);
    // Seventeen digits show the nearest double to 0.1, and blanks fill the text to 25 characters.
    // The row-append rules keep that width with fewer digits, and the array rules add no padding.
    EXPECT_EQ(out, "0.10000000000000001      ");
    write_value_text(kRowAppendRules, 0.1, out);
    EXPECT_EQ(out, "0.1                      ");
    write_value_text(kArrayRules, 0.1, out);
    EXPECT_EQ(out, "0.1");
    write_value_text(kArrayRules, 2.5f, out);
    EXPECT_EQ(out, "2.5");
    write_value_text(kArrayRules, 42, out);
    EXPECT_EQ(out, "42");
    write_value_text(kColumnRules, true, out);
    EXPECT_EQ(out, "yes");
    write_value_text(kColumnRules, false, out);
    // The blank after "no" gives both Boolean words three characters.
    EXPECT_EQ(out, "no ");
    write_value_text(kColumnRules, vos::INDEFI, out);
    // Undefined values are padded like numbers: INDEF fills the 11 characters of an int in the
    // column family but stays bare in the array family.
    EXPECT_EQ(out, "INDEF      ");
    write_value_text(kArrayRules, vos::INDEFD, out);
    EXPECT_EQ(out, "INDEF");
}

// The direct printer gives the runtime formatter's text for every plain format, and hands any other
// format to it.
TEST(CellConvert, PrintNumberMatchesTheFormatter) {
    // Plain formats are mixed with ones that have flags, surrounding text, a very large precision,
    // or a letter that does not suit the value, so both ways through print_number are compared.
    const char* formats[] = {"%-25.17g", "%25.16g",  "%.7g",     "%15.7g", "%-11d",   "%d", "%5d",  "%-3b",
                             "%3b",      "%12.4e",   "%+8.2f",   "%08.3f", "%#10.3g", "%s", "%-6s", "%10.3h",
                             "%x",       "%-125.3f", "%d items", "%.100g", "%E",      "%G"};
    // These reach the awkward outputs: the sign of -0.0, rounding, the word for an undefined
    // value, and non-finite numbers. 1.0e300 under %-125.3f needs 301 digits before the point, far
    // more than the width suggests, so buffer space cannot be judged from the width.
    const double doubles[] = {0.0,
                              -0.0,
                              0.1,
                              -2.5,
                              1.6e38,
                              1.0e300,
                              vos::INDEFD,
                              123456789.0,
                              1e-300,
                              std::numeric_limits<double>::infinity(),
                              std::numeric_limits<double>::quiet_NaN()};
    // The smallest int is written as a subtraction because 2147483648 does not fit an int, so
    // negating it would give a wider type. It is one below INDEFI and must print as a number.
    const int ints[] = {0, 1, -1, 42, 2147483647, vos::INDEFI, -2147483647 - 1};
    std::string out;
    for (const char* f : formats) {
        for (double d : doubles) {
            print_number(f, d, out);
            // The expected text comes from vos::format itself, so a new format or value can be
            // added to the lists without working out its output.
            EXPECT_EQ(out, vos::format(f, {d})) << f << " " << d;
            print_number(f, static_cast<float>(d), out);
            // The float is passed as a float on both sides, because at 17 digits 0.1f and 0.1
            // print differently.
            EXPECT_EQ(out, vos::format(f, {static_cast<float>(d)})) << f << " " << d << "f";
        }
        for (int i : ints) {
            print_number(f, i, out);
            EXPECT_EQ(out, vos::format(f, {i})) << f << " " << i;
            // Narrowing keeps the low 16 bits, so 2147483647 becomes -1, INDEFI becomes 1 and the
            // smallest int becomes 0.
            print_number(f, static_cast<short>(i), out);
            EXPECT_EQ(out, vos::format(f, {static_cast<short>(i)})) << f << " " << i << "s";
        }
        // Booleans go through the numeric formats too, not only through the b ones.
        for (bool b : {true, false}) {
            print_number(f, b, out);
            EXPECT_EQ(out, vos::format(f, {b})) << f << " " << b;
        }
    }
}
