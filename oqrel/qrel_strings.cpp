// String and time routines of the database access library: the fixed-field copy, case and blank
// handling, the time of day, local date and time text, the process owner's login name.
#include "qrel_internal.h"

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <pwd.h>
#include <sys/time.h>
#include <unistd.h>

// Edits C strings in place and writes date, time and user-name text into buffers the caller must
// size. The bounded copies go through qrel_copy, which stops at max characters and then adds the
// terminator, so dst needs max + 1 bytes; a null src gives an empty string. The only state kept
// between calls is the user name, looked up once and then served from a static buffer.
void oqrel::qrel_copy(char* dst, const char* src, size_t max) {
    size_t n = src ? strnlen(src, max) : 0;
    memcpy(dst, src ? src : "", n);
    dst[n] = '\0';
}

void qrel_string_upper(char* s) {
    for (; *s; ++s) *s = (char)toupper((unsigned char)*s);
}

int qrel_string_lower(char* s) {
    int n = 0;
    for (; s[n]; ++n) s[n] = (char)tolower((unsigned char)s[n]);
    return n;
}

int qrel_delete_trailing(char* s) {
    size_t n = strlen(s);
    while (n > 0 && s[n - 1] == ' ') --n;
    s[n] = '\0';
    return 1;
}

int qrel_trim_str(char* s) {
    qrel_delete_trailing(s);
    return s[0] ? 1 : 0;
}

int qrel_lowercase_str(char* s) {
    qrel_delete_trailing(s);
    size_t start = 0;
    while (s[start] == ' ') ++start;
    size_t n = strlen(s + start);
    // Source and destination overlap, hence memmove; n + 1 takes the terminator along. "  AB  " is
    // first cut to "  AB", then start = 2 and n = 2 give "ab" and a return of 2.
    memmove(s, s + start, n + 1);
    return qrel_string_lower(s);
}

const char* qrel_strstr(const char* text, const char* part) { return strstr(text, part); }

const char* qrel_translate_logical(const char* name) { return getenv(name); }

double qrel_time(void) {
    struct timeval tv;
    gettimeofday(&tv, nullptr);
    return (double)tv.tv_sec + (double)tv.tv_usec / 1000000.0;
}

// Month abbreviations of the DD-Mon-YYYY date.
static const char* const month_names[12] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                            "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

char* qrel_get_system_time(char* date, char* time_text) {
    time_t now = time(nullptr);
    struct tm tmv;
    localtime_r(&now, &tmv);
    char d[32], t[32];
    snprintf(d, sizeof d, "%02d-%.3s-%4d", tmv.tm_mday, month_names[tmv.tm_mon], tmv.tm_year + 1900);
    snprintf(t, sizeof t, "%02d:%02d:%02d", tmv.tm_hour, tmv.tm_min, tmv.tm_sec);
    // With their terminators, date needs 12 bytes and time_text 9.
    qrel_copy(date, d, 11);
    qrel_copy(time_text, t, 8);
    return date;
}

char* qrel_get_current_time(char* out) {
    char date[12], time_text[9];
    qrel_get_system_time(date, time_text);
    sprintf(out, "%s %.8s", date, time_text);
    return out;
}

char* qrel_get_username(char* out) {
    static bool looked_up = false;
    static char name[31];  // fits the user-name field of a connection
    if (!looked_up) {
        // Set before the lookup, so a failed one is not repeated: name stays zero-filled and
        // callers get an empty string.
        looked_up = true;
        struct passwd pw, *found = nullptr;
        char buf[4096];
        if (getpwuid_r(geteuid(), &pw, buf, sizeof buf, &found) == 0 && found && found->pw_name)
            qrel_copy(name, found->pw_name, sizeof name - 1);
    }
    strcpy(out, name);
    return out;
}
