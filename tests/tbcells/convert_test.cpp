// Conversions between the caller's types and the column types that no table cell shows easily:
// non-finite numbers, the formats numbers are written with, and the text scanners.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "tb_convert.h"

using namespace tbl;

TEST(Convert, NonFiniteNumbersBecomeUndefined) {
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    for (double v : {inf, -inf, nan}) {
        EXPECT_EQ(to_int(v), vos::INDEFI) << v;
        EXPECT_EQ(to_short(v), vos::INDEFS) << v;
        // Infinity and NaN stay what they are when cast to float, so the same three values also
        // test the float overloads.
        EXPECT_EQ(to_int(static_cast<float>(v)), vos::INDEFI) << v;
        EXPECT_EQ(to_short(static_cast<float>(v)), vos::INDEFS) << v;
        // The column form gives false for all three values, unlike to_bool below, which takes an
        // infinity as true.
        EXPECT_FALSE(to_bool_column(v)) << v;
        EXPECT_FALSE(to_bool_column(static_cast<float>(v))) << v;
    }
    // reading has no bound for Booleans: an infinity is not 0, NaN is no value
    EXPECT_TRUE(to_bool(inf));
    EXPECT_FALSE(to_bool(nan));
    EXPECT_EQ(to_real(inf), vos::INDEFR);
    EXPECT_EQ(to_real(-inf), vos::INDEFR);
    // to_real replaces infinities but passes NaN on. isnan is needed because NaN compares unequal
    // even to itself.
    EXPECT_TRUE(std::isnan(to_real(nan)));
    // 1e400 is already too large for a double, so the overflow happens while the text is scanned,
    // before any narrowing to the target type.
    EXPECT_EQ(text_to_real("1e400"), vos::INDEFR);
    EXPECT_EQ(text_to_int_truncated("-1e400"), vos::INDEFI);
    EXPECT_EQ(text_to_short_rounded("1e400"), vos::INDEFS);
}

TEST(Convert, RangeBoundsAndRounding) {
    struct Case {
        double v;
        int i;
        short s;
    };
    // The bound is tested before rounding: 32767.4 would round to 32767, yet as a short it is
    // undefined. Halves go away from zero, so -32766.5 gives -32767. That value is also INDEFS,
    // just as -2147483647 is INDEFI.
    const Case cases[] = {
        {2147483647.0, 2147483647, vos::INDEFS},
        {-2147483647.0, vos::INDEFI, vos::INDEFS},
        {2147483647.5, vos::INDEFI, vos::INDEFS},
        {32767.0, 32767, 32767},
        {32767.4, 32767, vos::INDEFS},
        {-32766.5, -32767, -32767},
        {0.5, 1, 1},
        {-0.5, -1, -1},
        {0.49, 0, 0},
        {vos::INDEFD, vos::INDEFI, vos::INDEFS},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(to_int(c.v), c.i) << c.v;
        EXPECT_EQ(to_short(c.v), c.s) << c.v;
    }
    // a real's int bound is 2147483648; the real 2147483648 itself is no int
    EXPECT_EQ(to_int(2147483648.0f), vos::INDEFI);
    // The lowest int is exact as a float and is kept as a number, not turned into INDEFI.
    EXPECT_EQ(to_int(-2147483648.0f), std::numeric_limits<int>::min());
    // Floats just below 2147483648 are 128 apart, so this is the largest one that fits an int.
    EXPECT_EQ(to_int(2147483520.0f), 2147483520);
    EXPECT_TRUE(to_bool_column(2147483648.0f));
    // The next float after 2147483648, 256 higher: the bound itself still counts as true, and
    // anything above it is false.
    EXPECT_FALSE(to_bool_column(2147483904.0f));
    EXPECT_TRUE(to_bool(3e9));
    EXPECT_FALSE(to_bool_column(3e9));
    EXPECT_EQ(to_short(vos::INDEFI), vos::INDEFS);
    // This is one below INDEFI, so the range test has to catch it, not the test for undefined.
    EXPECT_EQ(to_short(std::numeric_limits<int>::min()), vos::INDEFS);
}

TEST(Convert, NumbersIntoText) {
    // Each text is made in a string that already holds a longer one: nothing of it may remain.
    auto number = [](auto v) {
        std::string s(300, 'x');
        number_text(v, s);
        return s;
    };
    auto formatted = [](std::string_view f, auto v) {
        std::string s(300, 'x');
        format_value(f, v, s);
        return s;
    };
    // The widths are 25 for a double, 15 for a real and 11 for int and short; here 3 characters
    // and 22 blanks.
    EXPECT_EQ(number(2.5), "2.5" + std::string(22, ' '));
    EXPECT_EQ(number(1.0 / 3.0), "0.33333333333333331      ");
    EXPECT_EQ(number(2.5f), "2.5" + std::string(12, ' '));
    EXPECT_EQ(number(-12), "-12" + std::string(8, ' '));
    EXPECT_EQ(number(static_cast<short>(5)), "5" + std::string(10, ' '));
    EXPECT_EQ(number(true), "yes");
    EXPECT_EQ(number(false), "no ");
    // The sixth character is a blank, which shows that the word is left-justified and padded.
    EXPECT_EQ(number(vos::INDEFD).substr(0, 6), "INDEF ");
    EXPECT_EQ(number(vos::INDEFR).substr(0, 6), "INDEF ");
    EXPECT_EQ(number(vos::INDEFI).substr(0, 6), "INDEF ");
    EXPECT_EQ(number(vos::INDEFS).substr(0, 6), "INDEF ");
    EXPECT_EQ(formatted("%6b", true), "   yes");
    EXPECT_EQ(formatted("%7.2f", 2.5f), "   2.50");
}

TEST(Convert, Scanners) {
    struct Case {
        const char* text;
        bool read;
        double value;
    };
    // A Fortran D exponent is accepted, so 1D2 is 100, and scanning stops at the blank before
    // "rest". INDEF counts as read, with the undefined value, while an empty text reads nothing.
    const Case cases[] = {
        {"2.7", true, 2.7},    {" \t-2.5e1 rest", true, -25},
        {"1D2", true, 100},    {"+.5", true, 0.5},
        {"12:30", true, 12.5}, {"INDEF", true, vos::INDEFD},
        {"", false, 0},        {"   ", false, 0},
        {"yes", false, 0},     {"-", false, 0},
    };
    for (const Case& c : cases) {
        double v = 0;
        EXPECT_EQ(scan_number(c.text, v), c.read) << c.text;
        // The value is compared only after a successful scan, so the table's 0 for unread texts is
        // just a filler.
        if (c.read) { EXPECT_DOUBLE_EQ(v, c.value) << c.text; }
    }
    struct BoolCase {
        const char* text;
        bool read;
        bool value;
    };
    // Only the first letter after leading blanks counts. "no" is read as false, but "true" is not
    // read at all, and the return value alone tells these apart.
    const BoolCase bools[] = {
        {"yes", true, true},    {" Yellow", true, true}, {"\tY", true, true}, {"no", true, false}, {"N", true, false},
        {"true", false, false}, {"t", false, false},     {"1", false, false}, {"", false, false},
    };
    for (const BoolCase& c : bools) {
        bool v = false;
        EXPECT_EQ(scan_boolean(c.text, v), c.read) << c.text;
        if (c.read) { EXPECT_EQ(v, c.value) << c.text; }
    }
}
