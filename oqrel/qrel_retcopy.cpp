// Copying a stored procedure's output values into the caller's return variables, each value
// converted to the kind of variable the caller registered.
#include "dblib.h"
#include "qrel_internal.h"

#include <cstring>
#include <strings.h>
#include <vector>

// The module name this file's reports carry.
static const char* const SYB = "qrel_syb_interf";
// The longest output value converted to text.
enum { TEXT_WORK = 512 };

// The server datatype token a return variable of ValueTypeCode code is converted to, and its size
// (0 for character variables).
static int token_of(int code) {
    switch (code) {
    case QREL_TYPE_SHORT: return QDB_INT2;
    case QREL_TYPE_INT: return QDB_INT4;
    case QREL_TYPE_REAL: return QDB_REAL;
    case QREL_TYPE_DOUBLE: return QDB_FLT8;
    default: return QDB_CHAR;
    }
}

static int size_of(int code) {
    switch (code) {
    case QREL_TYPE_SHORT: return (int)sizeof(short);
    case QREL_TYPE_INT: return (int)sizeof(int);
    case QREL_TYPE_REAL: return (int)sizeof(float);
    case QREL_TYPE_DOUBLE: return (int)sizeof(double);
    default: return 0;
    }
}

// Reports an output value that cannot be stored in the variable registered for it.
static void not_converted(const ReturnParam& p, int type) {
    qrel_report(SYB, QREL_ERR,
                "Return parameter <%s>: a value of type %d cannot be stored in a %s variable; "
                "the variable is unchanged",
                p.name, type, qrel_syb_typ_map(p.type));
}

static bool is_character(int type) { return type == QDB_CHAR || type == QDB_VARCHAR; }

// The value as character text (at most TEXT_WORK characters); false when it cannot be converted.
static bool as_text(QrelDbHandle* h, int type, const void* data, int len, std::vector<char>& text) {
    if (is_character(type)) {
        text.assign((const char*)data, (const char*)data + len);
        return true;
    }
    text.assign(TEXT_WORK, '\0');
    int n = qdb().convert(h, type, data, len, QDB_CHAR, text.data(), TEXT_WORK);
    if (n < 0) return false;
    text.resize((size_t)n);
    return true;
}

// Stores one returned value (data null or len 0: NULL) into the variable of p. Character values
// are cut to the variable; any other value whose text does not fit would become a different
// value, so it is refused like a value that cannot be converted.
static void copy_value(QrelDbHandle* h, const ReturnParam& p, int blank_padded, int type, const void* data, int len) {
    bool null = !data || len <= 0;
    std::vector<char> text;
    switch (p.type) {
    case QREL_TYPE_STRING: {
        char* out = (char*)p.address;
        size_t n = 0;
        if (!null) {
            if (!as_text(h, type, data, len, text)) return not_converted(p, type);
            if (!is_character(type) && text.size() > (size_t)p.maxlen) return not_converted(p, type);
            n = text.size() < (size_t)p.maxlen ? text.size() : (size_t)p.maxlen;
            memcpy(out, text.data(), n);
        }
        if (blank_padded) memset(out + n, ' ', (size_t)p.maxlen - n);
        else out[n] = '\0';
        return;
    }
    case QREL_TYPE_CHAR: {
        char* out = (char*)p.address;
        if (null) {
            *out = blank_padded ? ' ' : '\0';
            return;
        }
        if (!as_text(h, type, data, len, text) || text.empty()) return not_converted(p, type);
        if (!is_character(type) && text.size() > 1) return not_converted(p, type);
        *out = text[0];
        return;
    }
    case QREL_TYPE_SHORT:
    case QREL_TYPE_INT:
    case QREL_TYPE_REAL:
    case QREL_TYPE_DOUBLE: {
        if (null) return;  // a numeric variable keeps its value for NULL
        int size = size_of(p.type);
        unsigned char value[sizeof(double)];
        int n = type == token_of(p.type) && len == size
                    ? (memcpy(value, data, (size_t)size), size)
                    : qdb().convert(h, type, data, len, token_of(p.type), value, size);
        if (n != size) return not_converted(p, type);
        memcpy(p.address, value, (size_t)size);
        return;
    }
    default: return;
    }
}

int qrel_syb_get_ret_param(QrelDbHandle* handle) {
    if (!qrel_valid_conn(db_current)) return -1;
    ContextEntry& c = context[db_current];
    const QdbDriver& d = qdb();
    std::vector<bool> received((size_t)c.return_count, false);
    int count = d.numrets(handle);
    for (int i = 1; i <= count; ++i) {
        const char* name = d.retname(handle, i);
        if (!name) continue;
        int type = d.rettype(handle, i);
        int len = d.retlen(handle, i);
        const void* data = d.retdata(handle, i);
        for (int k = 0; k < c.return_count; ++k) {
            if (strcasecmp(c.returns[k].name, name) != 0) continue;
            copy_value(handle, c.returns[k], c.blank_padded, type, data, len);
            received[(size_t)k] = true;
        }
    }
    for (int k = 0; k < c.return_count; ++k)
        if (!received[(size_t)k])
            qrel_report(SYB, QREL_ERR, "Return parameter <%s> received no value from the stored procedure",
                        c.returns[k].name);
    qrel_report(SYB, QREL_INFO, "finished qrel_syb_get_ret_param");
    return 0;
}
