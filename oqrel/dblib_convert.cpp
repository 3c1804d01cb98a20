// Conversion of a single value between the server datatype tokens: the two integer sizes, the
// two floating sizes, character text and binary bytes.
#include "dblib.h"

#include <cerrno>
#include <cfloat>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// The families of datatype tokens a conversion treats alike.
enum Kind { INTEGER, FLOATING, TEXT, BYTES, NONE };

// A token outside the listed ones gives NONE, which makes qdb_convert_value return -1 before it
// reads a byte.
Kind kind_of(int type) {
    switch (type) {
    case QDB_INT2:
    case QDB_INT4: return INTEGER;
    case QDB_REAL:
    case QDB_FLT8: return FLOATING;
    case QDB_CHAR:
    case QDB_VARCHAR: return TEXT;
    case QDB_BINARY: return BYTES;
    default: return NONE;
    }
}

// 0 means the type has no fixed width (character text and binary). The same sizes guard the source
// length and the room at the destination, so a new fixed type belongs both here and in kind_of.
int size_of(int type) {
    switch (type) {
    case QDB_INT2: return 2;
    case QDB_INT4:
    case QDB_REAL: return 4;
    case QDB_FLT8: return 8;
    default: return 0;
    }
}

// The source value as a number; false when it is not one.
bool read_number(int type, const void* src, int srclen, bool& is_integer, long long& i, double& d) {
    switch (type) {
    case QDB_INT2: {
        short v;
        // Copied bytewise because src carries no alignment promise; the other numeric cases do the
        // same.
        memcpy(&v, src, sizeof v);
        i = v;
        d = v;
        is_integer = true;
        return true;
    }
    case QDB_INT4: {
        int v;
        memcpy(&v, src, sizeof v);
        i = v;
        d = v;
        is_integer = true;
        return true;
    }
    case QDB_REAL: {
        float v;
        memcpy(&v, src, sizeof v);
        d = v;
        is_integer = false;
        // Infinity and NaN count as "not a number", so they fail here and no target type sees
        // them.
        return std::isfinite(d);
    }
    case QDB_FLT8: {
        double v;
        memcpy(&v, src, sizeof v);
        d = v;
        is_integer = false;
        return std::isfinite(d);
    }
    default: break;
    }
    // Character text: the whole text, blanks around it allowed, must be one number.
    std::string text((const char*)src, (size_t)srclen);
    size_t b = text.find_first_not_of(" \t"), e = text.find_last_not_of(" \t");
    // Empty or all-blank text is no number, rather than 0.
    if (b == std::string::npos) return false;
    text = text.substr(b, e - b + 1);
    char* end = nullptr;
    errno = 0;
    // Whole numbers are tried first so that they keep all their 64-bit digits. "12.5" stops at the
    // point and "99999999999999999999" sets errno; both then go to strtod and come back as
    // floating.
    long long whole = strtoll(text.c_str(), &end, 10);
    if (errno == 0 && end && *end == '\0') {
        i = whole;
        d = (double)whole;
        is_integer = true;
        return true;
    }
    errno = 0;
    d = strtod(text.c_str(), &end);
    // strtod also accepts words such as "inf" and "nan"; the finite test turns those away.
    if (errno != 0 || !end || *end != '\0' || !std::isfinite(d)) return false;
    is_integer = false;
    return true;
}

}  // namespace

int oqrel::qdb_convert_value(int srctype, const void* src, int srclen, int desttype, void* dest, int destlen) {
    Kind from = kind_of(srctype), to = kind_of(desttype);
    if (!src || !dest || srclen < 0 || destlen < 0 || from == NONE || to == NONE) return -1;
    // A longer source is accepted for a fixed type, and only its leading bytes are read.
    if (size_of(srctype) > 0 && srclen < size_of(srctype)) return -1;

    if (to == TEXT) {
        std::string text;
        if (from == TEXT) {
            text.assign((const char*)src, (size_t)srclen);
        } else if (from == BYTES) {
            static const char hex[] = "0123456789abcdef";
            const unsigned char* b = (const unsigned char*)src;
            for (int k = 0; k < srclen; ++k) {
                // High half first: the byte 0x1f becomes "1f", so the text is twice as long as the
                // source.
                text += hex[b[k] >> 4];
                text += hex[b[k] & 15];
            }
        } else {
            bool is_integer = false;
            long long i = 0;
            double d = 0;
            if (!read_number(srctype, src, srclen, is_integer, i, d)) return -1;
            char buf[64];
            // Seven digits suit a 4-byte real: 0.1 stored as one prints as "0.1", while 15 digits
            // would show 0.100000001490116.
            if (is_integer) snprintf(buf, sizeof buf, "%lld", i);
            else snprintf(buf, sizeof buf, srctype == QDB_REAL ? "%.7g" : "%.15g", d);
            text = buf;
        }
        // The result is cut to destlen without an end byte or padding: "12345" into 3 bytes stores
        // "123" and returns 3.
        size_t n = text.size() < (size_t)destlen ? text.size() : (size_t)destlen;
        memcpy(dest, text.data(), n);
        return (int)n;
    }
    if (to == BYTES) {
        if (from != BYTES && from != TEXT) return -1;
        int n = srclen < destlen ? srclen : destlen;
        // Text goes into binary as its raw bytes; hex digits in it are not decoded.
        memcpy(dest, src, (size_t)n);
        return n;
    }
    if (from == BYTES || destlen < size_of(desttype)) return -1;
    bool is_integer = false;
    long long i = 0;
    double d = 0;
    if (!read_number(srctype, src, srclen, is_integer, i, d)) return -1;
    switch (desttype) {
    case QDB_INT2:
    case QDB_INT4: {
        long long lo = desttype == QDB_INT2 ? SHRT_MIN : INT_MIN, hi = desttype == QDB_INT2 ? SHRT_MAX : INT_MAX;
        if (!is_integer) {
            // Fractions are cut toward zero; values out of range do not convert.
            double t = std::trunc(d);
            // The range is tested before the cast, since casting an out-of-range double to an
            // integer is undefined. For QDB_INT2, 32767.9 is cut to 32767 and passes, while
            // 32768.0 fails.
            if (!(t >= (double)lo && t <= (double)hi)) return -1;  // NaN too
            i = (long long)t;
        }
        if (i < lo || i > hi) return -1;
        if (desttype == QDB_INT2) {
            short v = (short)i;
            memcpy(dest, &v, sizeof v);
            return (int)sizeof v;
        }
        int v = (int)i;
        memcpy(dest, &v, sizeof v);
        return (int)sizeof v;
    }
    case QDB_REAL: {
        // Checked before narrowing, because a double beyond the float range has no defined
        // conversion.
        if (std::fabs(d) > FLT_MAX) return -1;
        float v = (float)d;
        memcpy(dest, &v, sizeof v);
        return (int)sizeof v;
    }
    default: {
        // Integer sources work here too, as read_number fills d as well as i.
        memcpy(dest, &d, sizeof d);
        return (int)sizeof d;
    }
    }
}
