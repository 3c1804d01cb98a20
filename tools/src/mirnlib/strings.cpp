// String utilities on NUL-terminated byte strings: bounded copy and append, case folding, blank
// squeezing, in-place splitting, word lists, wildcard matching and file-name splitting.
#include <cstdlib>
#include <cstring>

#include "mirnlib.h"

namespace {

// Bytes are compared as signed values: 1 to 32 and 128 to 255 are blank-like.
bool is_blank_like(char c) { return c != '\0' && static_cast<signed char>(c) <= ' '; }

// Only ASCII letters change, whatever the locale; bytes above 127 pass through as they are.
char lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }
char upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

// Letters, digits and * - ? _ make up names; bytes above 127 are taken as name characters too.
bool is_name_char(unsigned char c) {
    if (c >= 128) return true;
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return true;
    return c == '*' || c == '-' || c == '?' || c == '_';
}

// The buffer out needs max + 1 bytes. A null out skips the part, and a negative length gives an
// empty string.
void copy_part(char* out, const char* from, int length, int max) {
    if (out == nullptr) return;
    if (length < 0) length = 0;
    if (length > max) length = max;
    std::memcpy(out, from, static_cast<size_t>(length));
    out[length] = '\0';
}

}  // namespace

// Copies at most max characters and then always writes the end byte, so dst needs max + 1 bytes.
char* safecopy(char* dst, const char* src, int max) {
    int i = 0;
    for (; i < max && src[i] != '\0'; ++i) dst[i] = src[i];
    dst[i] = '\0';
    return dst;
}

// Here max bounds the whole joined text, not the appended part: with max 5, "abc" plus "defg"
// gives "abcde". The rest is dropped silently.
char* safecat(char* dst, const char* src, int max) {
    int n = static_cast<int>(std::strlen(dst));
    if (n >= max) return dst;
    while (n < max && *src != '\0') dst[n++] = *src++;
    dst[n] = '\0';
    return dst;
}

// The copy comes from malloc, so it is released with free, not delete.
char* strclone(const char* text) {
    size_t n = std::strlen(text) + 1;
    char* copy = static_cast<char*>(std::malloc(n));
    std::memcpy(copy, text, n);
    return copy;
}

char* strlcase(char* text) {
    for (char* p = text; *p != '\0'; ++p) *p = lower(*p);
    return text;
}

char* strucase(char* text) {
    for (char* p = text; *p != '\0'; ++p) *p = upper(*p);
    return text;
}

// Works in place, since out never gets ahead of in. A run of blanks is only remembered, and
// written as one space when a further character follows, so trailing blanks vanish: "  a \t b "
// becomes "a b".
char* strclean(char* text) {
    char* out = text;
    const char* in = text + first_char(text);
    bool pending_blank = false;
    for (; *in != '\0'; ++in) {
        if (is_blank_like(*in)) {
            pending_blank = true;
            continue;
        }
        if (pending_blank) *out++ = ' ';
        pending_blank = false;
        *out++ = *in;
    }
    *out = '\0';
    return text;
}

// The end byte is not blank-like, so a text of blanks alone gives the index of its end.
int first_char(const char* text) {
    int i = 0;
    while (is_blank_like(text[i])) ++i;
    return i;
}

// Changes the line when it returns 1: the text is cut at the backslash, along with any blanks
// after it. Blanks before the backslash stay and separate the joined parts.
int is_continued(char* line) {
    int i = static_cast<int>(std::strlen(line));
    while (i > 0 && is_blank_like(line[i - 1])) --i;
    if (i == 0 || line[i - 1] != '\\') return 0;
    line[i - 1] = '\0';
    return 1;
}

// Splits in place, so fields point into text and live only as long as it does. Separators outside
// a field are skipped, so "a,,b" gives "a" and "b" with no empty field between them.
void strsplit(char separator, char* text, char** fields, int max) {
    int nfields = 0;
    char* p = text;
    char terminator = '\0';
    bool in_field = false;
    for (; *p != '\0' && nfields < max; ++p) {
        // Other blanks become spaces first, so a space as separator also splits at tabs.
        if (is_blank_like(*p)) *p = ' ';
        if (!in_field) {
            if (*p == separator) continue;
            // A quote counts only at the start of a field; it then replaces the separator as
            // terminator, so 'a,b' in quotes stays one field.
            if (*p == '"' || *p == '\'') {
                terminator = *p;
                fields[nfields] = p + 1;
            } else {
                terminator = separator;
                fields[nfields] = p;
            }
            in_field = true;
        } else if (*p == terminator) {
            *p = '\0';
            in_field = false;
            ++nfields;
        }
    }
    if (in_field) ++nfields;  // the last field ends with the text
    // When fewer than max fields were found the scan reached the end byte, which they all share.
    for (int i = nfields; i < max; ++i) fields[i] = p;
}

// Returns the 1-based number of the one item that starts with word, or 0 for none or several: in
// "copy|count", "cou" gives 2 and "co" gives 0. Only word is folded, so list must be lower case.
int strabbrev(const char* word, const char* list) {
    size_t n = std::strlen(word);
    if (n == 0) return 0;
    int found = 0;
    int item = 1;
    const char* p = list;
    while (true) {
        size_t k = 0;
        while (k < n && p[k] != '\0' && p[k] != '|' && p[k] == lower(word[k])) ++k;
        if (k == n) {
            if (found != 0) return 0;
            found = item;
        }
        while (*p != '\0' && *p != '|') ++p;
        if (*p == '\0') break;
        ++p;
        ++item;
    }
    return found;
}

int strmatch(const char* word, const char* list) {
    size_t n = std::strlen(word);
    int item = 1;
    const char* p = list;
    while (true) {
        size_t k = 0;
        while (k < n && p[k] != '\0' && p[k] != '|' && p[k] == lower(word[k])) ++k;
        // The item must end where word ends, so an abbreviation does not match.
        if (k == n && (p[k] == '\0' || p[k] == '|')) return item;
        while (*p != '\0' && *p != '|') ++p;
        if (*p == '\0') return 0;
        ++p;
        ++item;
    }
}

int patmatch(const char* pattern, const char* text) {
    // Greedy scan that backs up to the last '*' on a mismatch; same answer as trying every length.
    const char* star = nullptr;
    const char* resume = nullptr;
    while (*text != '\0') {
        if (*pattern == '*') {
            star = pattern++;
            resume = text;
        } else if (*pattern != '\0' && (*pattern == '?' || *pattern == *text)) {
            ++pattern;
            ++text;
        } else if (star != nullptr) {
            // The last '*' takes one more character and matching restarts behind it. For "a*c" on
            // "abcc", the first 'c' leaves text over, so the star grows to "bc" and the second 'c'
            // matches.
            pattern = star + 1;
            text = ++resume;
        } else {
            return 0;
        }
    }
    while (*pattern == '*') ++pattern;
    return *pattern == '\0' ? 1 : 0;
}

// The directory keeps its final delimiter and the extension its dot: "/data/x.fits" has s = 5 and
// d = 7, giving "/data/", "x" and ".fits". Each non-null buffer needs max + 1 bytes.
void breakfname(const char* name, char* directory, char* root, char* extension, int max) {
    int s = 0, d = 0, v = 0;
    int n = 0;
    for (; name[n] != '\0'; ++n) {
        unsigned char c = static_cast<unsigned char>(name[n]);
        if (c == '.') d = n;
        else if (c == ';') v = n;
        else if (!is_name_char(c)) s = n;
    }
    if (!(v > s && v > d)) v = n;
    bool dot_before_version = v < n && v == d + 1;
    if (!(d > s && !dot_before_version)) d = n;
    int dir_end = s > 0 ? s + 1 : 0;
    copy_part(directory, name, dir_end, max);
    copy_part(root, name + dir_end, d - dir_end, max);
    copy_part(extension, name + d, v - d, max);
}
