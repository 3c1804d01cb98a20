// Dates as Modified Julian Dates (days since 1858-11-17 00:00, the fraction the time of day), read
// from the date texts of the tools and written as the database's date text.
#include <climits>
#include <cmath>
#include <cstring>
#include <ctime>

#include "mirnlib.h"

namespace {

const char* const kMonthList = "january|february|march|april|may|june|july|august|september|october|november|december";
const char* const kMeridianList = "am|pm";
const char* const kMonthNames[12] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                     "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
const int kDaysPerMonth[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};

enum { DATE_TEXT_MAX = 63 };

// A field of decimal digits: empty reads as 0; anything but digits, or a value that does not fit
// an int, reads as -1 and is refused by the range checks.
int read_number(const char* field, int length = -1) {
    long long value = 0;
    for (int i = 0; (length < 0 || i < length) && field[i] != '\0'; ++i) {
        if (field[i] < '0' || field[i] > '9') return -1;
        value = value * 10 + (field[i] - '0');
        if (value > INT_MAX) return -1;
    }
    return static_cast<int>(value);
}

// Checks the fields and converts them; -1 when they do not make a valid date.
double to_mjd(int year, int month, int day, int hour, int minute, int second) {
    if (year >= 0 && year <= 49) year += 2000;
    else if (year >= 50 && year <= 99) year += 1900;
    else if (year < 0) year += 1900;
    if (year < 1901 || year > 2099) return -1;
    if (month < 1 || month > 12) return -1;
    int days = kDaysPerMonth[month - 1] + ((month == 2 && year % 4 == 0) ? 1 : 0);
    if (day < 1 || day > days) return -1;
    if (hour < 0 || hour > 23 || minute < 0 || minute > 59 || second < 0 || second > 59) return -1;
    if (month <= 2) {
        year -= 1;
        month += 12;
    }
    double whole = std::floor(365.25 * (year + 4716)) + std::floor(30.6001 * (month + 1)) + day - 2401538;
    return whole + ((hour * 60.0 + minute) * 60.0 + second) / 86400.0;
}

// Hours, minutes and seconds from a text split at ':'; missing parts read as 0.  With
// need_minutes a missing minute field makes the time invalid.
bool read_time(char* text, bool need_minutes, int* hour, int* minute, int* second) {
    char* parts[3];
    strsplit(':', text, parts, 3);
    if (need_minutes && parts[1][0] == '\0') return false;
    *hour = read_number(parts[0]);
    *minute = read_number(parts[1]);
    *second = read_number(parts[2]);
    return true;
}

struct CivilDate {
    long long year;
    int month, day, hour, minute, second;
};

// Calendar date and time of day of an MJD, the time rounded to the nearest second.  A negative
// (or unusable) MJD is error 12.
CivilDate from_mjd(double mjd) {
    if (!(mjd >= 0) || !(mjd < 1e9)) mirn_error(12, "%g", mjd);
    double z = std::floor(mjd);
    long long seconds = std::llround((mjd - z) * 86400.0);
    if (seconds >= 86400) {
        seconds -= 86400;
        z += 1;
    }
    double p = std::floor((z + 532784.75) / 36524.25);
    double q = z + 2400002 + p - std::floor(p / 4) + 1524;
    double r = std::floor((q - 122.1) / 365.25);
    double t = std::floor(365.25 * r);
    double u = std::floor((q - t) / 30.6001);
    CivilDate date{};
    date.day = static_cast<int>(q - t - std::floor(30.6001 * u));
    date.month = static_cast<int>(u - 1);
    date.year = static_cast<long long>(r - 4716);
    if (date.month > 12) {
        date.month -= 12;
        date.year += 1;
    }
    date.hour = static_cast<int>(seconds / 3600);
    date.minute = static_cast<int>((seconds / 60) % 60);
    date.second = static_cast<int>(seconds % 60);
    return date;
}

void write_day(const CivilDate& date, char* text, int max) {
    char work[64];
    std::snprintf(work, sizeof work, "%s %d %lld", kMonthNames[date.month - 1], date.day, date.year);
    safecopy(text, work, max);
}

}  // namespace

double get_dash_date(const char* text) {
    char copy[DATE_TEXT_MAX + 1];
    safecopy(copy, text, DATE_TEXT_MAX);
    char* fields[5];
    strsplit('-', copy, fields, 5);
    int month = strabbrev(fields[0], kMonthList);
    if (month == 0 || fields[2][0] == '\0') return -1;
    int hour = 0, minute = 0, second = 0;
    if (fields[3][0] != '\0' && !read_time(fields[3], true, &hour, &minute, &second)) return -1;
    return to_mjd(read_number(fields[2]), month, read_number(fields[1]), hour, minute, second);
}

double get_mirn_date(const char* text) {
    if (std::strlen(text) < 15 || text[8] != ':') return -1;
    return to_mjd(read_number(text, 4), read_number(text + 4, 2), read_number(text + 6, 2), read_number(text + 9, 2),
                  read_number(text + 11, 2), read_number(text + 13, 2));
}

double get_slash_date(const char* text) {
    char copy[DATE_TEXT_MAX + 1];
    safecopy(copy, text, DATE_TEXT_MAX);
    char* fields[3];
    strsplit('/', copy, fields, 3);
    if (fields[2][0] == '\0') return -1;
    return to_mjd(read_number(fields[2]), read_number(fields[1]), read_number(fields[0]), 0, 0, 0);
}

double get_sybase_date(const char* text) {
    char copy[DATE_TEXT_MAX + 2];
    safecopy(copy, text, DATE_TEXT_MAX);
    // Letters glued to the end of the time ("12:00:00AM") get a blank before them.
    int n = static_cast<int>(std::strlen(copy));
    int start = n;
    while (start > 0 &&
           ((copy[start - 1] >= 'a' && copy[start - 1] <= 'z') || (copy[start - 1] >= 'A' && copy[start - 1] <= 'Z')))
        --start;
    if (start < n) {
        std::memmove(copy + start + 1, copy + start, static_cast<size_t>(n - start + 1));
        copy[start] = ' ';
    }
    char* fields[5];
    strsplit(' ', copy, fields, 5);
    int month = strabbrev(fields[0], kMonthList);
    if (month == 0 || fields[2][0] == '\0') return -1;
    int hour = 0, minute = 0, second = 0;
    if (fields[3][0] != '\0') read_time(fields[3], false, &hour, &minute, &second);
    if (fields[4][0] != '\0') {
        int meridian = strmatch(fields[4], kMeridianList);
        if (meridian == 1 && hour == 12) hour = 0;
        else if (meridian == 2 && hour < 12) hour += 12;
        else if (meridian == 0) return -1;
    }
    return to_mjd(read_number(fields[2]), month, read_number(fields[1]), hour, minute, second);
}

double get_now() {
    std::time_t now = std::time(nullptr);
    std::tm local{};
    if (now == static_cast<std::time_t>(-1) || localtime_r(&now, &local) == nullptr) return -1;
    return to_mjd(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec);
}

void put_short_date(double mjd, char* text, int max) { write_day(from_mjd(mjd), text, max); }

void put_sybase_date(double mjd, char* text, int max) {
    CivilDate date = from_mjd(mjd);
    write_day(date, text, max);
    if (date.hour == 0 && date.minute == 0 && date.second == 0) return;
    int hour12 = date.hour % 12 == 0 ? 12 : date.hour % 12;
    char time[32];
    std::snprintf(time, sizeof time, " %02d:%02d:%02d %s", hour12, date.minute, date.second,
                  date.hour >= 12 ? "pm" : "am");
    safecat(text, time, max);
}
