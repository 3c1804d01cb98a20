// Datetime text of the embedded driver: reading the date literals the system writes and the ISO
// text DATETIME columns hold, writing both forms, and the day of the year and of the week.
#include "embedded.h"

#include <cctype>
#include <cstdio>
#include <cstring>

// Month names as a date literal gives them (compared in lower case) and as the server writes them.
static const char* const months[12] = {"jan", "feb", "mar", "apr", "may", "jun",
                                       "jul", "aug", "sep", "oct", "nov", "dec"};
static const char* const month_text[12] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                           "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

static bool leap(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }
static int days_in_month(int y, int m) {
    static const int days[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return m == 2 && leap(y) ? 29 : days[m - 1];
}

// A datetime the server can hold: years 1753 to 9999, real days and times.
static bool valid(const EmbDate& d) {
    return d.year >= 1753 && d.year <= 9999 && d.month >= 1 && d.month <= 12 && d.day >= 1 &&
           d.day <= days_in_month(d.year, d.month) && d.hour >= 0 && d.hour <= 23 && d.minute >= 0 && d.minute <= 59 &&
           d.second >= 0 && d.second <= 59 && d.millisecond >= 0 && d.millisecond <= 999;
}

namespace {
// Reads the parts of a datetime text from left to right.
struct Scanner {
    const char* p;
    void blanks() {
        while (*p == ' ' || *p == '\t') ++p;
    }
    bool number(int& v, int min_digits, int max_digits) {
        int n = 0;
        v = 0;
        while (isdigit((unsigned char)*p) && n < max_digits) v = v * 10 + (*p++ - '0'), ++n;
        return n >= min_digits && !isdigit((unsigned char)*p);
    }
    bool lit(char c) { return *p == c ? (++p, true) : false; }
};
}  // namespace

bool oqrel::emb_parse_iso(const std::string& text, EmbDate& d) {
    Scanner s{text.c_str()};
    d = EmbDate{};
    if (!(s.number(d.year, 4, 4) && s.lit('-') && s.number(d.month, 2, 2) && s.lit('-') && s.number(d.day, 2, 2) &&
          s.lit(' ') && s.number(d.hour, 2, 2) && s.lit(':') && s.number(d.minute, 2, 2) && s.lit(':') &&
          s.number(d.second, 2, 2)))
        return false;
    if (s.lit('.')) {
        const char* start = s.p;
        if (!s.number(d.millisecond, 1, 3)) return false;
        for (long n = s.p - start; n < 3; ++n) d.millisecond *= 10;
    }
    return *s.p == '\0' && valid(d);
}

// Time of day: H:MM[:SS[(:|.)mmm]] [am|pm], the meridian may follow without a blank.
static bool parse_time(Scanner& s, EmbDate& d) {
    if (!(s.number(d.hour, 1, 2) && s.lit(':') && s.number(d.minute, 1, 2))) return false;
    if (s.lit(':')) {
        if (!s.number(d.second, 1, 2)) return false;
        if (s.lit(':') || s.lit('.')) {
            const char* start = s.p;
            if (!s.number(d.millisecond, 1, 3)) return false;
            for (long n = s.p - start; n < 3; ++n) d.millisecond *= 10;  // ".5" is 500 ms
        }
    }
    s.blanks();
    if (*s.p) {
        char a = (char)tolower((unsigned char)s.p[0]);
        char m = (char)tolower((unsigned char)s.p[1]);
        if ((a != 'a' && a != 'p') || m != 'm') return false;
        s.p += 2;
        if (d.hour < 1 || d.hour > 12) return false;
        if (a == 'a' && d.hour == 12) d.hour = 0;
        if (a == 'p' && d.hour < 12) d.hour += 12;
    }
    return true;
}

bool oqrel::emb_parse_date(const std::string& text, EmbDate& d) {
    d = EmbDate{};
    Scanner s{text.c_str()};
    s.blanks();
    if (isdigit((unsigned char)*s.p)) {
        if (!(s.number(d.year, 4, 4) && s.lit('-') && s.number(d.month, 1, 2) && s.lit('-') && s.number(d.day, 1, 2)))
            return false;
    } else {
        // At most three letters: a short text ends at its terminating zero, never past it.
        char name[4] = {0};
        for (int i = 0; i < 3 && s.p[i]; ++i) name[i] = (char)tolower((unsigned char)s.p[i]);
        int m = -1;
        for (int i = 0; i < 12; ++i)
            if (strncmp(name, months[i], 3) == 0) m = i;
        if (m < 0) return false;
        s.p += 3;
        while (isalpha((unsigned char)*s.p)) ++s.p;  // "January"
        d.month = m + 1;
        s.blanks();
        if (!s.number(d.day, 1, 2)) return false;
        s.lit(',');
        s.blanks();
        if (!s.number(d.year, 4, 4)) return false;
    }
    s.blanks();
    if (*s.p && !parse_time(s, d)) return false;
    s.blanks();
    return *s.p == '\0' && valid(d);
}

std::string oqrel::emb_iso_text(const EmbDate& d) {
    char buf[40];
    if (d.millisecond)
        snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d:%02d.%03d", d.year, d.month, d.day, d.hour, d.minute,
                 d.second, d.millisecond);
    else snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d:%02d", d.year, d.month, d.day, d.hour, d.minute, d.second);
    return buf;
}

std::string oqrel::emb_dblib_text(const EmbDate& d) {
    int hour12 = d.hour % 12 == 0 ? 12 : d.hour % 12;
    char buf[48];
    snprintf(buf, sizeof buf, "%s %2d %4d %2d:%02d:%02d:%03d%s", month_text[d.month - 1], d.day, d.year, hour12,
             d.minute, d.second, d.millisecond, d.hour < 12 ? "AM" : "PM");
    return buf;
}

int oqrel::emb_day_of_year(const EmbDate& d) {
    int n = d.day;
    for (int m = 1; m < d.month; ++m) n += days_in_month(d.year, m);
    return n;
}

int oqrel::emb_day_of_week(const EmbDate& d) {
    // Days since 1900-01-01, a Monday.
    long days = 0;
    for (int y = 1900; y < d.year; ++y) days += leap(y) ? 366 : 365;
    for (int y = d.year; y < 1900; ++y) days -= leap(y) ? 366 : 365;
    days += emb_day_of_year(d) - 1;
    long w = (days + 1) % 7;  // 0 Sunday
    return (int)(w < 0 ? w + 7 : w);
}
