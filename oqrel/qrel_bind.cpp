// Binding result columns by name, copying text, datetime and blank-padded values after each
// row, null values and null tests.
#include "dblib.h"
#include "qrel_internal.h"

#include <cstring>
#include <string>

// The module names this file's reports carry.
static const char* const SYB = "qrel_syb_interf";
static const char* const INTERF = "qrel_interf";

// Records a bind of column to the caller's variable at address, in the special binds (copied by
// the library after each row) or the plain ones (passed to DB-Library).
static int record_bind(int conn, bool special, const char* column, int type, int maxlen, int* length, void* address,
                       const char* routine) {
    // Only the address is stored here; nothing is read or written through it until a result
    // arrives. qrel_syb_map_col_name_to_num then gives the bind a column number, and either
    // qrel_bind_vars or qrel_syb_special_data uses it. The caller's variable must therefore
    // outlive the whole fetch.
    if (!qrel_check_slot(conn, SYB)) return -1;
    ContextEntry& c = context[conn];
    // A reference, so the count++ below advances the counter in the context itself. The plain and
    // the special table each have their own limit of QREL_MAX_BINDS.
    int& count = special ? c.special_count : c.bind_count;
    ColumnBind* table = special ? c.special : c.binds;
    if (count >= QREL_MAX_BINDS) {
        qrel_report(SYB, QREL_ERR, "Too many bound variables in this query (at most %d)", QREL_MAX_BINDS);
        return -1;
    }
    ColumnBind& b = table[count++];
    // The name is kept without trailing blanks and in lower case, so " blank-padded names from
    // Fortran match like C strings; only the first 99 characters count.
    qrel_copy(b.name, column, 99);
    qrel_delete_trailing(b.name);
    qrel_string_lower(b.name);
    // Column 0 means not matched to a result column yet; real column numbers start at 1.
    b.column = 0;
    b.type = type;
    b.maxlen = maxlen;
    // Null for every type but text and image, where it receives the number of bytes copied for the
    // row.
    b.length = length;
    b.address = address;
    qrel_report(SYB, QREL_INFO, "finished %s", routine);
    return 0;
}

// A maxlen of 0 is recorded for the numeric types, whose size follows from the type code.
int qrel_syb_bind_short(int conn, const char* column, short* var) {
    return record_bind(conn, false, column, QREL_TYPE_SHORT, 0, nullptr, var, "qrel_syb_bind_short");
}
int qrel_syb_bind_int(int conn, const char* column, int* var) {
    return record_bind(conn, false, column, QREL_TYPE_INT, 0, nullptr, var, "qrel_syb_bind_int");
}
int qrel_syb_bind_single_char(int conn, const char* column, char* var) {
    return record_bind(conn, false, column, QREL_TYPE_CHAR, 1, nullptr, var, "qrel_syb_bind_single_char");
}
int qrel_syb_bind_binary(int conn, const char* column, void* buf, int maxlen) {
    return record_bind(conn, false, column, QREL_TYPE_BINARY, maxlen, nullptr, buf, "qrel_syb_bind_binary");
}
int qrel_syb_bind_double(int conn, const char* column, double* var) {
    return record_bind(conn, false, column, QREL_TYPE_DOUBLE, 0, nullptr, var, "qrel_syb_bind_double");
}
int qrel_syb_bind_float(int conn, const char* column, float* var) {
    return record_bind(conn, false, column, QREL_TYPE_REAL, 0, nullptr, var, "qrel_syb_bind_float");
}
// The slot is checked before record_bind does so again, because context[conn] is read first. The
// blank_padded flag is sampled now: changing it later does not move a bind that is already
// recorded from one table to the other.
int qrel_syb_bind_string(int conn, const char* column, char* buf, int maxlen) {
    if (!qrel_check_slot(conn, SYB)) return -1;
    bool padded = context[conn].blank_padded != 0;
    return record_bind(conn, padded, column, QREL_TYPE_STRING, maxlen, nullptr, buf, "qrel_syb_bind_string");
}
// No maximum length is recorded: the area must hold as many bytes as the connection's text size,
// because qrel_syb_dbdata cuts the value only at that limit.
int qrel_syb_bind_text_or_image(int conn, const char* column, char* buf, int* length) {
    return record_bind(conn, true, column, QREL_TYPE_TEXT, 0, length, buf, "qrel_syb_bind_text_or_image");
}
// The caller's array needs all ten elements, since each row overwrites the whole of it.
int qrel_syb_bind_datetime(int conn, const char* column, int parts[10]) {
    return record_bind(conn, true, column, QREL_TYPE_DATETIME, 0, nullptr, parts, "qrel_syb_bind_datetime");
}

// Expands to a complete function body that relies on a parameter called conn. The connection check
// also makes conn the current connection, and both ways out pass their result through qrel_sig.
#define QREL_BIND_ENTRY(name, recorder, ...)                          \
    {                                                                 \
        if (!qrel_check_connected(conn, INTERF)) return qrel_sig(-1); \
        return qrel_sig(recorder(conn, __VA_ARGS__));                 \
    }

// Each macro use below is the body of the signature just before it, with no semicolon between; the
// layout only looks nested. A new entry point needs its signature followed directly by its own
// QREL_BIND_ENTRY.
int qrel_bind_short(int conn, const char* column, short* var)
    QREL_BIND_ENTRY(short, qrel_syb_bind_short, column, var) int qrel_bind_int(int conn, const char* column, int* var)
        QREL_BIND_ENTRY(int, qrel_syb_bind_int, column, var) int qrel_bind_single_char(int conn, const char* column,
                                                                                       char* var)
            QREL_BIND_ENTRY(char, qrel_syb_bind_single_char, column,
                            var) int qrel_bind_binary(int conn, const char* column, void* buf, int maxlen)
                QREL_BIND_ENTRY(binary, qrel_syb_bind_binary, column, buf,
                                maxlen) int qrel_bind_double(int conn, const char* column, double* var)
                    QREL_BIND_ENTRY(double, qrel_syb_bind_double, column,
                                    var) int qrel_bind_float(int conn, const char* column, float* var)
                        QREL_BIND_ENTRY(float, qrel_syb_bind_float, column,
                                        var) int qrel_bind_string(int conn, const char* column, char* buf, int maxlen)
                            QREL_BIND_ENTRY(string, qrel_syb_bind_string, column, buf,
                                            maxlen) int qrel_bind_text(int conn, const char* column, char* buf,
                                                                       int* length)
                                QREL_BIND_ENTRY(text, qrel_syb_bind_text_or_image, column, buf,
                                                length) int qrel_bind_image(int conn, const char* column, char* buf,
                                                                            int* length)
                                    QREL_BIND_ENTRY(image, qrel_syb_bind_text_or_image, column, buf,
                                                    length) int qrel_bind_datetime(int conn, const char* column,
                                                                                   int parts[10])
                                        QREL_BIND_ENTRY(datetime, qrel_syb_bind_datetime, column, parts)

                                            int qrel_syb_map_col_name_to_num(int conn) {
    // Walks the result columns from left to right and gives each one the first unmatched bind of
    // the same name. With two binds named id and two columns named id, the first bind gets the
    // first column and the second bind the second. The caller must have a current result, because
    // the column count and names come from the handle.
    if (!qrel_check_slot(conn, SYB)) return -1;
    ContextEntry& c = context[conn];
    QrelDbHandle* h = qrel_connection[conn].handle;
    int ncols = qdb().numcols(h);
    qrel_report(SYB, QREL_INFO, "%d columns in this SQL server result", ncols);
    for (int j = 1; j <= ncols; ++j) {
        const char* name = qdb().colname(h, j);
        // A column without a name is compared as an empty string, which keeps strcmp away from a
        // null pointer.
        if (!name) name = "";
        auto match = [&](ColumnBind* table, int count) {
            for (int i = 0; i < count; ++i)
                if (table[i].column == 0 && strcmp(table[i].name, name) == 0) {
                    table[i].column = j;
                    return true;
                }
            return false;
        };
        // Plain binds are tried first; the special table is searched only when no free plain bind
        // has the name.
        if (match(c.binds, c.bind_count) || match(c.special, c.special_count)) continue;
        // Ignores the column number, so it tells a surplus column, whose binds are all taken, from
        // one that was never bound at all.
        auto named = [&](ColumnBind* table, int count) {
            for (int i = 0; i < count; ++i)
                if (strcmp(table[i].name, name) == 0) return true;
            return false;
        };
        // A surplus column gives a warning and ends the mapping with success; columns after it are
        // not looked at. A column nobody bound is an error and makes qrel_bind_vars fail.
        if (named(c.binds, c.bind_count) || named(c.special, c.special_count)) {
            qrel_report(SYB, QREL_WARN, "Redundant column <%s> found in query statement", name);
            return 0;
        }
        qrel_report(SYB, QREL_ERR, "Missing bind statement for column <%s> in this query", name);
        return -1;
    }
    return 0;
}

// Mapping has to come first, because DB-Library binds by column number. Only the plain table is
// handed over; the special binds get their values from qrel_syb_special_data.
int qrel_bind_vars(int conn) {
    if (!qrel_check_slot(conn, SYB)) return -1;
    if (qrel_syb_map_col_name_to_num(conn) != 0) return -1;
    ContextEntry& c = context[conn];
    QrelDbHandle* h = qrel_connection[conn].handle;
    for (int i = 0; i < c.bind_count; ++i) {
        ColumnBind& b = c.binds[i];
        // A bind that matches no column is only a warning: it is skipped, and its variable keeps
        // whatever the program put there.
        if (b.column == 0) {
            qrel_report(SYB, QREL_WARN, "No binding has been done on column <%s> in this query", b.name);
            continue;
        }
        if (qdb().bind(h, b.column, b.type, b.maxlen, b.address) != QDB_SUCCEED) {
            qrel_report(SYB, QREL_ERR, "Error in binding column <%s>", b.name);
            return -1;
        }
    }
    return 0;
}

// Copies one value of the current row in one of two ways: text is cut at the text size and its
// length reported, other values are cut or blank-padded to exactly maxlen. Neither way writes a
// NUL.
int qrel_syb_dbdata(QrelDbHandle* handle, int code, void* address, int column, int maxlen, int* length) {
    int len = qdb().datlen(handle, column);
    const char* data = (const char*)qdb().data(handle, column);
    // A missing value counts as length 0, so memcpy never gets a null source.
    if (len < 0 || !data) len = 0;
    if (code == QREL_TYPE_TEXT) {
        // Never more than the connection's text size: the caller's buffer holds that much.
        int limit = qrel_valid_conn(db_current) && qrel_connection[db_current].text_size >= 0
                        ? qrel_connection[db_current].text_size
                        : 500000;
        // With a text size of 1000, a value of 1500 bytes is stored as its first 1000 and *length
        // becomes 1000. The limit is taken from db_current, as only the handle is passed in, so
        // db_current must be the connection that handle belongs to.
        if (len > limit) len = limit;
        if (len > 0) memcpy(address, data, (size_t)len);
        if (length) *length = len;
    } else {
        // With maxlen 10, a value of 3 bytes is followed by 7 blanks, a value of 12 keeps its
        // first 10 bytes, and a null value leaves 10 blanks.
        if (len > maxlen) len = maxlen;
        if (len > 0) memcpy(address, data, (size_t)len);
        if (maxlen > len) memset((char*)address + len, ' ', (size_t)(maxlen - len));
    }
    return 1;
}

int qrel_syb_dbdatecrack(QrelDbHandle* handle, QrelDateRec* parts, int column) {
    return qdb().datecrack(handle, column, parts);
}

// Must run while the row is current, since lengths and data are read from the handle. The first
// failure stops the loop; binds before it have already been filled for this row.
int qrel_syb_special_data(int conn) {
    if (!qrel_check_slot(conn, SYB)) return -1;
    ContextEntry& c = context[conn];
    QrelDbHandle* h = qrel_connection[conn].handle;
    int ncols = qdb().numcols(h);
    for (int i = 0; i < c.special_count; ++i) {
        ColumnBind& b = c.special[i];
        // Skips binds that matched no column, as well as numbers beyond the width of the present
        // result.
        if (b.column < 1 || b.column > ncols) continue;
        switch (b.type) {
        case QREL_TYPE_TEXT: qrel_syb_dbdata(h, QREL_TYPE_TEXT, b.address, b.column, 0, b.length); break;
        case QREL_TYPE_DATETIME: {
            int* out = (int*)b.address;
            if (qdb().datlen(h, b.column) == 0) {
                for (int k = 0; k < 10; ++k) out[k] = 0;
                // A null datetime becomes ten zeros with -1 in the month element, which sets it
                // apart from a converted date.
                out[1] = -1;
                break;
            }
            QrelDateRec r;
            // On failure the function leaves before the memcpy, so the caller's array keeps its
            // previous contents.
            if (qrel_syb_dbdatecrack(h, &r, b.column) != QDB_SUCCEED) {
                qrel_report(SYB, QREL_ERR, "Error retrieving datetime data for bound variable: %s", b.name);
                return -1;
            }
            // This order is the interface: parts[0] is the year, parts[1] the month, up to
            // parts[9] for the time zone.
            int values[10] = {r.year, r.month,  r.day,    r.dayofyear,   r.weekday,
                              r.hour, r.minute, r.second, r.millisecond, r.tzone};
            memcpy(out, values, sizeof values);
            break;
        }
        case QREL_TYPE_STRING: qrel_syb_dbdata(h, QREL_TYPE_STRING, b.address, b.column, b.maxlen, nullptr); break;
        default: qrel_report(SYB, QREL_ERR, "Unknown datatype for bound variable: %s", b.name); return -1;
        }
    }
    return 0;
}

// These names serve the reports of qrel_syb_set_null. Codes not listed, text and datetime among
// them, come out as UNKNOWN.
const char* qrel_syb_typ_map(int code) {
    switch (code) {
    case QREL_TYPE_SHORT: return "SHORT";
    case QREL_TYPE_INT: return "INT";
    case QREL_TYPE_CHAR: return "CHAR";
    case QREL_TYPE_BINARY: return "BINARY";
    case QREL_TYPE_DOUBLE: return "FLOAT8";
    case QREL_TYPE_STRING: return "STRING";
    case QREL_TYPE_REAL: return "REAL4";
    default: return "UNKNOWN";
    }
}

int qrel_syb_dbsetnull(QrelDbHandle* handle, int code, int length, const void* value) {
    return qdb().set_null(handle, code, length, value);
}

int qrel_syb_set_null(int conn, int code, int length, const void* value) {
    if (!qrel_check_slot(conn, SYB)) return -1;
    const char* name = qrel_syb_typ_map(code);
    // The value is read here for the report, before the driver sees it, so it must point to an
    // object of the type that code names; a string must end in NUL.
    switch (code) {
    case QREL_TYPE_SHORT: qrel_report(SYB, QREL_INFO, "set %s null to %d", name, *(const short*)value); break;
    case QREL_TYPE_INT: qrel_report(SYB, QREL_INFO, "set %s null to %d", name, *(const int*)value); break;
    case QREL_TYPE_CHAR: qrel_report(SYB, QREL_INFO, "set %s null to %c", name, *(const char*)value); break;
    case QREL_TYPE_DOUBLE: qrel_report(SYB, QREL_INFO, "set %s null to %f", name, *(const double*)value); break;
    case QREL_TYPE_REAL: qrel_report(SYB, QREL_INFO, "set %s null to %f", name, (double)*(const float*)value); break;
    case QREL_TYPE_STRING: qrel_report(SYB, QREL_INFO, "set %s null to %s", name, (const char*)value); break;
    default: break;
    }
    if (qrel_syb_dbsetnull(qrel_connection[conn].handle, code, length, value) == QDB_SUCCEED) {
        qrel_report(SYB, QREL_INFO, "no error in setnull");
        return 0;
    }
    qrel_report(SYB, QREL_ERR, "Can't define NULL value for this type");
    return -1;
}

int qrel_set_null(int conn, int code, int length, const void* value) {
    if (!qrel_check_connected(conn, INTERF)) return qrel_sig(-1);
    return qrel_sig(qrel_syb_set_null(conn, code, length, value));
}

// Finds the bind by the variable's address, not by name, so the program must pass the very pointer
// it bound. The answer holds for the current row only, and a data length of 0 is what counts as
// null.
int qrel_syb_is_null(int conn, const void* var) {
    if (!qrel_check_slot(conn, SYB)) return -1;
    ContextEntry& c = context[conn];
    QrelDbHandle* h = qrel_connection[conn].handle;
    for (int i = 0; i < c.bind_count; ++i) {
        if (c.binds[i].address != var) continue;
        // The variable was bound but no result column matched it. The search goes on in the
        // special table and, failing there too, ends in the unbound error.
        if (c.binds[i].column == 0) break;
        return qdb().datlen(h, c.binds[i].column) == 0 ? QREL_IS_NULL : QREL_NOT_NULL;
    }
    for (int i = 0; i < c.special_count; ++i) {
        if (c.special[i].address != var) continue;
        if (c.special[i].column == 0) break;
        return qdb().datlen(h, c.special[i].column) == 0 ? QREL_IS_NULL : QREL_NOT_NULL;
    }
    qrel_report(SYB, QREL_ERR, "Can't check for database NULLs on unbound application variable");
    return -1;
}

int qrel_is_null(int conn, const void* var) {
    if (!qrel_check_connected(conn, INTERF)) return qrel_sig(-1);
    return qrel_sig(qrel_syb_is_null(conn, var));
}
