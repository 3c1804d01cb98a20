// Recording input parameters of an SQL batch: each value is kept under its name until the
// query text is sent, when marker-prefixed names are replaced by the values as SQL literals.
#include "qrel_internal.h"

#include <cstring>

// The module name this file's reports carry.
static const char* const SYB = "qrel_syb_interf";

// The next input parameter of the query, its name set; null when the table is full.
static InputParam* next_input(int conn, const char* name) {
    if (!qrel_check_slot(conn, SYB)) return nullptr;
    ContextEntry& c = context[conn];
    // input_count is both the number of recorded parameters and the index of the first unused
    // entry, so the limit is tested before the array is touched.
    if (c.input_count >= QREL_MAX_BINDS) {
        qrel_report(SYB, QREL_ERR, "Too many query parameters in this query (at most %d)", QREL_MAX_BINDS);
        return nullptr;
    }
    InputParam& p = c.inputs[c.input_count];
    // The name must come without the marker: qrel_get_param_value looks up only the characters
    // after it, in lower case, and qrel_param_val compares exactly. "UserId  " is kept as "userid"
    // and matches @USERID in the text.
    qrel_copy(p.name, name, 99);
    qrel_delete_trailing(p.name);
    qrel_string_lower(p.name);
    // Entries are reused from query to query, as query setup resets only the count, so the old
    // contents are cleared here.
    p.type = 0;
    p.null_flag = 0;
    p.length = 0;
    p.value.d = 0;
    return &p;
}

// Counts the parameter next_input filled in.
static int recorded(int conn, const char* routine) {
    // Counting comes last: qrel_param_val searches only the first input_count entries, so an entry
    // stays invisible until its type and value are complete.
    ++context[conn].input_count;
    qrel_report(SYB, QREL_INFO, "finished %s", routine);
    return 0;
}

int qrel_syb_inbind_single_char(int conn, const char* name, char value) {
    InputParam* p = next_input(conn, name);
    if (!p) return -1;
    // The type decides which member of the union qrel_param_val reads, so the two are set
    // together.
    p->type = QREL_TYPE_CHAR;
    p->value.c = value;
    return recorded(conn, "qrel_syb_inbind_single_char");
}

int qrel_syb_inbind_int(int conn, const char* name, int value) {
    InputParam* p = next_input(conn, name);
    if (!p) return -1;
    p->type = QREL_TYPE_INT;
    p->value.i = value;
    return recorded(conn, "qrel_syb_inbind_int");
}

int qrel_syb_inbind_short(int conn, const char* name, short value) {
    InputParam* p = next_input(conn, name);
    if (!p) return -1;
    p->type = QREL_TYPE_SHORT;
    p->value.s = value;
    return recorded(conn, "qrel_syb_inbind_short");
}

int qrel_syb_inbind_double(int conn, const char* name, double value) {
    InputParam* p = next_input(conn, name);
    if (!p) return -1;
    p->type = QREL_TYPE_DOUBLE;
    p->value.d = value;
    return recorded(conn, "qrel_syb_inbind_double");
}

int qrel_syb_inbind_float(int conn, const char* name, float value) {
    InputParam* p = next_input(conn, name);
    if (!p) return -1;
    p->type = QREL_TYPE_REAL;
    p->value.r = value;
    return recorded(conn, "qrel_syb_inbind_float");
}

int qrel_syb_inbind_string(int conn, const char* name, const char* value) {
    InputParam* p = next_input(conn, name);
    if (!p) return -1;
    size_t length = value ? strlen(value) : 0;
    // The copy lets the caller change or free its string at once. A null pointer is recorded as an
    // empty string, which becomes '' in the query; qrel_syb_inbind_null is the way to give NULL.
    char* copy = new char[length + 1];
    memcpy(copy, value ? value : "", length + 1);
    p->type = QREL_TYPE_STRING;
    p->length = (int)length;
    p->value.p = copy;
    return recorded(conn, "qrel_syb_inbind_string");
}

int qrel_syb_inbind_binary(int conn, const char* name, const void* value, int size) {
    // Refused before an entry is taken, since the size is later used for allocating and copying.
    if (size < 0) {
        qrel_report(SYB, QREL_ERR, "Negative size <%d> for parameter %s", size, name);
        return -1;
    }
    InputParam* p = next_input(conn, name);
    if (!p) return -1;
    // A null pointer counts as an empty value whatever the size, and is written as a bare 0x.
    if (!value) size = 0;
    char* copy = new char[size > 0 ? size : 1];
    if (size > 0) memcpy(copy, value, (size_t)size);
    p->type = QREL_TYPE_BINARY;
    p->length = size;
    p->value.p = copy;
    return recorded(conn, "qrel_syb_inbind_binary");
}

int qrel_syb_inbind_null(int conn, const char* name) {
    InputParam* p = next_input(conn, name);
    if (!p) return -1;
    p->type = QREL_TYPE_NULL;
    // This flag is tested before the type when the value is written, and gives the unquoted word
    // NULL.
    p->null_flag = 1;
    return recorded(conn, "qrel_syb_inbind_null");
}
