/*
 * Checks formatted output, first through tables that pair a format and one argument with the exact
 * text, then with argument lists. Undefined values, booleans, sexagesimal numbers and text share
 * the same width and alignment rules. Malformed formats must yield text rather than an error.
 */
#include <gtest/gtest.h>

#include "vos.h"

namespace {

// The C++ type of the value given for `arg` matters, because it decides which undefined value
// applies: -32767 prints INDEF as a short but its digits as an int.
struct FormatCase {
    const char* fmt;
    vos::FmtArg arg;
    const char* expect;
};

// Widening loses the mark: INDEFR cast to double prints as a plain 1.6e+38. The sum 32767 * 65536
// + 65535 is 2147483647, the largest int, and is an ordinary number too.
TEST(Format, UndefinedValuesPrintIndefInTheField) {
    const FormatCase cases[] = {
        {"%11d", vos::INDEFI, "      INDEF"},
        {"%-11d|", vos::INDEFI, "INDEF      |"},
        {"%6d", vos::INDEFS, " INDEF"},
        {"%15.7g", vos::INDEFR, "          INDEF"},
        {"%25.16g", vos::INDEFD, "                    INDEF"},
        {"%-25.17g|", vos::INDEFD, "INDEF                    |"},
        {"%12.2h", vos::INDEFD, "       INDEF"},
        {"%s", vos::INDEFI, "INDEF"},
        // Only each type's own undefined value is undefined.
        {"%g", 1.6e38, "1.6e+38"},
        {"%6d", static_cast<short>(-32767), " INDEF"},
        {"%d", -32767, "-32767"},
        {"%d", 32767 * 65536 + 65535, "2147483647"},
        {"%.3g", static_cast<double>(vos::INDEFR), "1.6e+38"},
        // A text argument under a numeric format stands in the field.
        {"%11d", "INDEFI", "     INDEFI"},
        {"%-5d|", "ab", "ab   |"},
    };
    for (const auto& c : cases) EXPECT_EQ(vos::format(c.fmt, {c.arg}), c.expect) << c.fmt;
}

// For `%11.1h`, 12.5126388888889 leaves 0.51263889 * 60 = 30.758333 minutes, then 0.758333 * 60 =
// 45.5 seconds; the ten characters get one blank in front. The sign survives when the hours are 0,
// as in -0.5, and zero padding goes after it. `%d` rounds halves away from zero.
TEST(Format, BooleansSexagesimalAndIntegerForms) {
    const FormatCase cases[] = {
        {"%6b", true, "   yes"},
        {"%-3b|", false, "no |"},
        {"%b", 2, "yes"},
        {"%b", 0.0, "no"},
        {"%05d", 42, "00042"},
        {"%05d", -42, "-0042"},
        {"%x", 255, "ff"},
        {"%8x", 3054, "     bee"},
        {"%x", static_cast<short>(-1), "ffff"},
        {"%d", 2.5, "3"},
        {"%d", -2.5, "-3"},
        {"%11.1h", 12.5126388888889, " 12:30:45.5"},
        {"%.2h", -0.5, "-0:30:00.00"},
        {"%h", 23.99999, "24:00:00"},  // rounding carries into the minutes and hours
        {"%.1h", 1.0 - 1e-9, "1:00:00.0"},
        {"%8.1m", 10.5, " 10:30.0"},
        {"%m", 0.25, "0:15"},
        {"%012.1h", -1.5, "-001:30:00.0"},
        {"%10.4f", 3.14159265, "    3.1416"},
        {"%-10.3e|", 1234.5, "1.234e+03 |"},
        {"%15.7g", 1.5f, "            1.5"},
        {"%.16g", 0.1, "0.1"},
        {"%c", vos::FmtArg::character('Z'), "Z"},
        {"%-8s|", "abc", "abc     |"},
        {"%.2s", "abcdef", "ab"},
    };
    for (const auto& c : cases) EXPECT_EQ(vos::format(c.fmt, {c.arg}), c.expect) << c.fmt;
}

TEST(Format, SeveralArgumentsTabsAndStrayText) {
    EXPECT_EQ(vos::format("%02d-%.3s-%4d", {5, "December", 2026}), "05-Dec-2026");
    EXPECT_EQ(vos::format("%-8s= '%-s'%31t / ", {"OBSERVER", "Smith"}), "OBSERVER= 'Smith'              / ");
    // Columns count from 1, so column 31 is index 30. The text before the tab has 17 characters
    // and 13 blanks fill the gap.
    EXPECT_EQ(vos::format("%-8s= '%-s'%31t / ", {"OBSERVER", "Smith"}).find(" / "), 30u);
    EXPECT_EQ(vos::format("ab%5tc", {}), "ab  c");
    EXPECT_EQ(vos::format("abcdef%3tg", {}), "abcdefg");  // already past the column
    EXPECT_EQ(vos::format("100%%", {}), "100%");
    // Formats read from files: unknown letters, unfinished directives and missing arguments are
    // harmless.
    EXPECT_EQ(vos::format("%5,", {1}), "%5,");
    EXPECT_EQ(vos::format("%5", {1}), "%5");
    // The missing second argument prints as nothing, while the blank before it stays.
    EXPECT_EQ(vos::format("%d %d", {1}), "1 ");
    // The unknown directive is copied as it stands and uses up no argument, so "x" is still there
    // for `%s`.
    EXPECT_EQ(vos::format("%n%s", {"x"}), "%nx");
    EXPECT_EQ(vos::format("%99999999d", {7}).size(), 1023u);  // widths are bounded
}

}  // namespace
