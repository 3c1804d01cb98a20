/*
 * Checks the conversion between date texts and Modified Julian Dates, in which whole days are
 * integers and the time of day is the fraction. Expected values come from mjd_of, which uses the
 * standard calendar and so does not depend on the code under test. Tables of single cases cover
 * the accepted spellings and the refusals, for which a reader returns -1, and two loops go through
 * every day of the range and every second of a day. Writers given a date they cannot write end the
 * process, so those calls run in a child.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <ctime>
#include <string>

#include "mirnlib.h"
#include "test_support.h"

using testsupport::run_child;

namespace {

// Modified Julian Date of a civil date, computed through the standard library's calendar: MJD 0
// is 1858-11-17 and the Unix epoch is MJD 40587.
double mjd_of(int y, unsigned m, unsigned d, int h = 0, int min = 0, int s = 0) {
    using namespace std::chrono;
    // The type needs its full name here, because the variable being declared is also called day
    // and hides it.
    sys_days day = year{y} / month{m} / std::chrono::day{d};
    // The count is in whole days since 1970-01-01. A time such as 12:30 adds 45000 / 86400, about
    // 0.5208.
    return day.time_since_epoch().count() + 40587 + (h * 3600 + min * 60 + s) / 86400.0;
}

// The buffer has one character more than max for the terminator and is filled with '#', so a
// missing terminator would show up in the returned text.
std::string sybase(double mjd, int max = 63) {
    std::string text(static_cast<size_t>(max) + 1, '#');
    put_sybase_date(mjd, text.data(), max);
    return text.c_str();
}

std::string short_date(double mjd, int max = 63) {
    std::string text(static_cast<size_t>(max) + 1, '#');
    put_short_date(mjd, text.data(), max);
    return text.c_str();
}

}  // namespace

TEST(Dates, DashDates) {
    struct Case {
        const char* text;
        double want;
    } cases[] = {
        {"Jan-1-2000", mjd_of(2000, 1, 1)},
        {"jan-01-00", mjd_of(2000, 1, 1)},
        {"JANUARY-1-2000", mjd_of(2000, 1, 1)},
        {"Feb-29-2000", mjd_of(2000, 2, 29)},
        {"Feb-28-2001", mjd_of(2001, 2, 28)},
        {"Dec-31-2099", mjd_of(2099, 12, 31)},
        {"Jan-1-1901", mjd_of(1901, 1, 1)},
        {"Jan-1-49", mjd_of(2049, 1, 1)},
        {"Jan-1-50", mjd_of(1950, 1, 1)},
        {"Mar-1-2000", mjd_of(2000, 3, 1)},
        {"Jan-1-2000-12:30", mjd_of(2000, 1, 1, 12, 30)},
        {"Jun-15-1999-23:59:59", mjd_of(1999, 6, 15, 23, 59, 59)},
        {"Sep-2-2003-0:0:1", mjd_of(2003, 9, 2, 0, 0, 1)},
        {"Jan-1-2000-12:30-ignored", mjd_of(2000, 1, 1, 12, 30)},
        {"Jan-1-2000-", mjd_of(2000, 1, 1)},
        // Refused.
        {"Ju-1-2000", -1},
        {"Xyz-1-2000", -1},
        {"-1-2000", -1},
        {"Feb-29-2001", -1},
        {"Feb-30-2000", -1},
        {"Apr-31-2000", -1},
        {"Jan-0-2000", -1},
        {"Jan-x-2000", -1},
        {"Jan-1-2000-12", -1},
        {"Jan-1-1900", -1},
        {"Jan-1-2100", -1},
        {"Jan-1-100", -1},
        {"Jan-1-2000-24:00", -1},
        {"Jan-1-2000-12:60", -1},
        {"Jan-1-2000-12:30:60", -1},
        {"Jan-1-2000-1a:30", -1},
        {"Jan-1", -1},
        {"Jan-1-", -1},
        {"", -1},  // no year
        {"Jan-1-99999999999", -1},
        {"Jan-4294967297-2000", -1},  // too long for an int
        {"Jan-1-2000-4294967296:00", -1},
    };
    // Two-digit years turn at 50: 49 means 2049 and 50 means 1950. Years outside 1901 to 2099 are
    // refused, and so are numbers too long for an int, which must not wrap round to a valid day or
    // hour.
    for (const Case& c : cases) EXPECT_DOUBLE_EQ(get_dash_date(c.text), c.want) << c.text;
    // Checks the fraction against a literal, so an error in the time part of mjd_of could not hide
    // one in the reader.
    EXPECT_NEAR(get_dash_date("Jan-1-2000-12:30") - mjd_of(2000, 1, 1), 0.5208333333, 1e-9);
}

TEST(Dates, EveryDayOfTheRangeAgreesWithTheCalendar) {
    using namespace std::chrono;
    const char* names[] = {"jan", "feb", "mar", "apr", "may", "jun", "jul", "aug", "sep", "oct", "nov", "dec"};
    // Covers 72,684 days, with 49 leap days among them, the one in 2000 included.
    for (sys_days d = year{1901} / January / 1; d <= year{2099} / December / 31; d += days{1}) {
        year_month_day ymd{d};
        int y = int(ymd.year());
        unsigned m = unsigned(ymd.month()), dd = unsigned(ymd.day());
        // A whole number of days is exact in a double, so the loop can compare with plain
        // equality.
        double want = d.time_since_epoch().count() + 40587;
        std::string dash = std::string(names[m - 1]) + "-" + std::to_string(dd) + "-" + std::to_string(y);
        ASSERT_EQ(get_dash_date(dash.c_str()), want) << dash;
        char slash[32];
        // The day comes before the month in this form.
        std::snprintf(slash, sizeof slash, "%u/%u/%d", dd, m, y);
        ASSERT_EQ(get_slash_date(slash), want) << slash;
        char compact[32];
        std::snprintf(compact, sizeof compact, "%04d%02u%02u:000000", y, m, dd);
        ASSERT_EQ(get_mirn_date(compact), want) << compact;
        static const char* out[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
        std::string written = std::string(out[m - 1]) + " " + std::to_string(dd) + " " + std::to_string(y);
        ASSERT_EQ(sybase(want), written);
        // The added 0.75 is 18:00 of the same day; the short form must drop it without rounding up
        // to the next date.
        ASSERT_EQ(short_date(want + 0.75), written);
        ASSERT_EQ(get_sybase_date(written.c_str()), want) << written;
    }
}

TEST(Dates, CompactAndSlashDates) {
    struct Case {
        const char* text;
        double want;
    } compact[] = {
        {"20000101:120000", mjd_of(2000, 1, 1, 12)},
        {"20000101:120000extra", mjd_of(2000, 1, 1, 12)},
        {"19991231:235959", mjd_of(1999, 12, 31, 23, 59, 59)},
        {"00490101:000000", mjd_of(2049, 1, 1)},
        {"20000101:12000", -1},  // 14 characters
        {"20000101 120000", -1},  // no ':' at position 9
        {"2000010a:120000", -1},
        {"20001301:120000", -1},
        {"20000101:250000", -1},
        {"    0101:120000", -1},
        {"", -1},
    };
    // The year field has four digits, yet "0049" is still read as the two-digit year 49 and gives
    // 2049. Text after the 15th character is ignored.
    for (const Case& c : compact) EXPECT_DOUBLE_EQ(get_mirn_date(c.text), c.want) << c.text;

    Case slash[] = {
        {"1/1/2000", mjd_of(2000, 1, 1)},
        {"29/2/2000", mjd_of(2000, 2, 29)},
        {"31/12/99", mjd_of(1999, 12, 31)},
        {"29/2/2001", -1},
        {"1/13/2000", -1},
        {"1/1", -1},
        {"x/1/2000", -1},
        {"", -1},
    };
    // "1/13/2000" is refused because 13 stands in the place of the month.
    for (const Case& c : slash) EXPECT_DOUBLE_EQ(get_slash_date(c.text), c.want) << c.text;
}

TEST(Dates, DatabaseDateTexts) {
    struct Case {
        const char* text;
        double want;
    } cases[] = {
        {"Apr 1 2000 12:00:00 pm", mjd_of(2000, 4, 1, 12)},
        {"Apr 1 2000 12:00:00AM", mjd_of(2000, 4, 1)},
        {"Apr  1 2000 12:00AM", mjd_of(2000, 4, 1)},
        {"Apr 1 2000 1:30PM", mjd_of(2000, 4, 1, 13, 30)},
        {"Apr 1 2000 11:59:59 pm", mjd_of(2000, 4, 1, 23, 59, 59)},
        {"Apr 1 2000 13:00 pm", mjd_of(2000, 4, 1, 13)},
        {"Apr 1 2000 06:00:00 am", mjd_of(2000, 4, 1, 6)},
        {"Apr 1 2000 15:20", mjd_of(2000, 4, 1, 15, 20)},
        {"Apr 1 2000", mjd_of(2000, 4, 1)},
        {"december 31 99", mjd_of(1999, 12, 31)},
        {"Apr 1 2000 12:00:00 xm", -1},
        {"Apr 1 2000 12:00:00XM", -1},
        {"Apr 31 2000", -1},
        {"Ju 1 2000", -1},
        {"Apr 1", -1},
        {"", -1},
    };
    // With am, hour 12 becomes 0; with pm, hours below 12 gain 12, so 1:30PM is 13:30, while 12
    // and 13 stay as they are. The suffix may follow directly or after a blank, in either case,
    // but an unknown one makes the whole text invalid.
    for (const Case& c : cases) EXPECT_DOUBLE_EQ(get_sybase_date(c.text), c.want) << c.text;
}

TEST(Dates, WritingDatabaseDateText) {
    double day = mjd_of(2000, 1, 1);
    struct Case {
        double mjd;
        const char* want;
    } cases[] = {
        {day, "Jan 1 2000"},
        {day + 0.5, "Jan 1 2000 12:00:00 pm"},
        {day + 0.25, "Jan 1 2000 06:00:00 am"},
        {day + 1.0 / 86400, "Jan 1 2000 12:00:01 am"},
        {day + 0.75 + 59.0 / 1440, "Jan 1 2000 06:59:00 pm"},
        {mjd_of(2000, 4, 1, 23, 59, 59), "Apr 1 2000 11:59:59 pm"},
        {mjd_of(2000, 4, 1, 13, 0), "Apr 1 2000 01:00:00 pm"},
        {mjd_of(1858, 11, 17), "Nov 17 1858"},
        // Times are rounded to the nearest second, carrying into the next day.
        {mjd_of(2000, 1, 1, 12, 30, 15) - 1e-9, "Jan 1 2000 12:30:15 pm"},
        {day + 1 - 1e-9, "Jan 2 2000"},
        {day + 0.4 / 86400, "Jan 1 2000"},
    };
    // A time of exactly midnight is left out of the text. Rounding comes before that choice: 0.4
    // seconds past midnight gives the bare date, and a moment just before midnight gives the next
    // day.
    for (const Case& c : cases) EXPECT_EQ(sybase(c.mjd), c.want) << c.mjd;
    EXPECT_EQ(short_date(day + 0.5), "Jan 1 2000");
    // A short limit cuts the text and still leaves room for the terminator: 10 characters of date,
    // the blank and the first digit of the hour make 12.
    EXPECT_EQ(sybase(day + 0.5, 12), "Jan 1 2000 1");
    EXPECT_EQ(sybase(day, 5), "Jan 1");
    EXPECT_EQ(short_date(day, 3), "Jan");
}

TEST(Dates, EverySecondOfADayRoundTrips) {
    double day = mjd_of(2004, 2, 29);
    for (int s = 0; s < 86400; ++s) {
        double mjd = day + s / 86400.0;
        std::string text = sybase(mjd);
        // Exact equality, not a tolerance: the reader must arrive at the same double as day + s /
        // 86400.0 for every second, after the writer has rounded it to text.
        ASSERT_EQ(get_sybase_date(text.c_str()), mjd) << text;
    }
}

TEST(Dates, NegativeDateCannotBeWritten) {
    struct Case {
        std::function<void()> call;
        const char* err;
    } cases[] = {
        {[] {
             char t[64];
             put_sybase_date(-1, t, 63);
         },
         "Error in date format (-1)\n"},
        {[] {
             char t[64];
             put_short_date(-0.5, t, 63);
         },
         "Error in date format (-0.5)\n"},
        {[] {
             // NaN compares false with every number, so a check for values below zero would not
             // catch it on its own.
             char t[64];
             put_sybase_date(NAN, t, 63);
         },
         "Error in date format (nan)\n"},
    };
    for (const Case& c : cases) {
        // The call is expected to end its process with status 1, which would stop the whole test
        // run if it were made here directly.
        auto o = run_child(c.call);
        EXPECT_EQ(o.status, 1);
        EXPECT_EQ(o.err, c.err);
    }
}

TEST(Dates, NowIsTheLocalTime) {
    std::time_t before = std::time(nullptr);
    // Taken between two clock readings, so the test holds even if a second passes during the call.
    double now = get_now();
    std::time_t after = std::time(nullptr);
    auto mjd_at = [](std::time_t t) {
        std::tm local{};
        localtime_r(&t, &local);
        // tm_year counts from 1900 and tm_mon from 0, so both are shifted to the civil numbers
        // that mjd_of takes.
        return mjd_of(local.tm_year + 1900, unsigned(local.tm_mon + 1), unsigned(local.tm_mday), local.tm_hour,
                      local.tm_min, local.tm_sec);
    };
    // The margin of 1e-9 day is under a tenth of a millisecond; it absorbs rounding in the
    // fraction but not a wrong second.
    EXPECT_GE(now, mjd_at(before) - 1e-9);
    EXPECT_LE(now, mjd_at(after) + 1e-9);
}
