// Query contexts: opening a query, appending its text, parameter substitution, case folding
// outside quoted strings, transaction keywords.
#include "dblib.h"
#include "qrel_internal.h"

#include <cctype>
#include <cstring>
#include <string>

// The module names this file's reports carry.
static const char* const SYB = "qrel_syb_interf";
static const char* const INTERF = "qrel_interf";
static const char* const UTIL = "qrel_utility_pkg";

int oqrel_query_setup(int conn, const char* module, int query_number, int language, const char* server,
                      const char* database, qrel_error_handler_t handler) {
    // Calls the handler of the current connection if it has one, otherwise the library's default.
    auto call_handler = [] {
        if (qrel_valid_conn(db_current) && qrel_connection[db_current].error_handler)
            qrel_connection[db_current].error_handler();
        else qrel_default_error_handler();
    };
    if (language != QREL_SQL) {
        qrel_report("oqrel_query_setup", QREL_ERR, "Invalid query language type");
        call_handler();
        return conn;
    }
    // Server and database matter only when the slot is free. A slot already in use keeps its
    // connection, and just its error handler is replaced, if one is given.
    if (qrel_connected(conn) == QREL_SLOT_FREE) {
        if (oqrel_connect(conn, QREL_SYBASE, server, database, handler) == -1) {
            call_handler();
            return -1;
        }
    } else if (handler) {
        qrel_establish_error_handler(&conn, handler);
    }
    qrel_query_setup(conn, module, query_number);
    return conn;
}

// Opens a query on an existing connection and never connects by itself. A null handler leaves the
// present one in place.
int oqrel_connected_query_setup(int conn, const char* module, int query_number, qrel_error_handler_t handler) {
    if (handler && qrel_establish_error_handler(&conn, handler) != 0) return -1;
    return qrel_query_setup(conn, module, query_number);
}

int qrel_query_setup(int conn, const char* module, int query_number) {
    char name[100];
    qrel_copy(name, module, 99);
    qrel_delete_trailing(name);
    // Set before the first report, because the report header and the failure signal work from
    // db_current.
    db_current = conn;
    qrel_report(INTERF, QREL_STAT, "-- Module: %s, Query: %d ", name, query_number);
    if (!qrel_check_connected(conn, INTERF)) return qrel_sig(-1);
    return qrel_sig(qrel_syb_query_setup(conn, name, query_number));
}

int qrel_syb_query_setup(int conn, const char* module, int query_number) {
    if (!qrel_check_slot(conn, SYB)) return -1;
    ContextEntry& c = context[conn];
    // An open query still owns the copies counted by input_count and rpc_count. Clearing those
    // counts below without closing first would lose track of them.
    if (c.closed == 0) {
        qrel_report(SYB, QREL_ERR, "Failed to close last query connection before starting a new query");
        return -1;
    }
    c.closed = 0;
    qrel_copy(c.module, module, 99);
    c.query_number = query_number;
    c.exec_state = ExecState::SendBatch;
    // Clearing the counts is enough to empty the tables; old entries are overwritten as new ones
    // are added. The text must start empty because qrel_syb_sql appends to it.
    c.bind_count = c.input_count = c.special_count = c.return_count = c.rpc_count = 0;
    c.query[0] = '\0';
    c.stored_procedure = 0;
    c.procedure[0] = '\0';
    c.call_param_count = 0;
    c.call_sent = 0;
    c.refused = 0;
    c.returns_copied = 0;
    c.record_count = -1;
    c.deadlock_retries = 0;
    c.blank_padded = 0;
    c.status = 0;
    c.alternate_status = 0;
    qrel_report(SYB, QREL_INFO, "finished qrel_syb_query_setup");
    return 0;
}

// Appends without measuring, so the caller must know that the text fits; qrel_query checks this
// first. Each piece gets a blank before it: "select a" and "from t" give " select a from t". The
// leading blank also lets a keyword at the very start match the " begin " pattern of
// qrel_count_transactions.
int qrel_syb_sql(int conn, const char* text) {
    if (!qrel_check_slot(conn, SYB)) return -1;
    char* q = context[conn].query;
    size_t n = strlen(q);
    q[n] = ' ';
    strcpy(q + n + 1, text);
    return 0;
}

int qrel_query(int conn, const char* text) {
    if (!qrel_check_connected(conn, INTERF)) return qrel_sig(-1);
    // The 1 is the separating blank: 5 characters held and 10 added make 16. The largest length
    // allowed is one below the buffer size, leaving room for the terminator.
    size_t would = strlen(context[conn].query) + 1 + strlen(text);
    if (would > QREL_QUERY_BUFFER_SIZE - 1) {
        qrel_report(INTERF, QREL_ERR, "Query size <%d> exceeded maximum command buffer size <%d>", (int)would,
                    QREL_QUERY_BUFFER_SIZE);
        return qrel_sig(-1);
    }
    return qrel_syb_sql(conn, text);
}

// Characters of a parameter name after the marker.
static bool is_name_char(char c) { return isalnum((unsigned char)c) || c == '_' || c == '$'; }

// Folds the name in the caller's own text and stops at the first other character: "UserId,"
// becomes "userid," and the result is 6.
int qrel_param_len(char* name) {
    int n = 0;
    while (is_name_char(name[n])) {
        name[n] = (char)tolower((unsigned char)name[n]);
        ++n;
    }
    return n;
}

// Writes the recorded value as an SQL literal. The name must already be in lower case, and
// value_text must have room for QREL_QUERY_BUFFER_SIZE bytes.
int qrel_param_val(int conn, const char* name, char* value_text) {
    if (!qrel_check_slot(conn, SYB)) return -1;
    ContextEntry& c = context[conn];
    // The search runs in recording order, so when a name was recorded twice the first value is
    // used.
    for (int i = 0; i < c.input_count; ++i) {
        const InputParam& p = c.inputs[i];
        if (strcmp(p.name, name) != 0) continue;
        std::string v;
        char num[64];
        if (p.null_flag) {
            v = "NULL";
        } else {
            switch (p.type) {
            case QREL_TYPE_INT:
                snprintf(num, sizeof num, "%d", p.value.i);
                v = num;
                break;
            case QREL_TYPE_SHORT:
                snprintf(num, sizeof num, "%d", p.value.s);
                v = num;
                break;
            case QREL_TYPE_DOUBLE:
                // The exponent form makes the number a floating-point literal for the server
                // rather than an exact decimal: 0.5 becomes 5.000000000000000e-01.
                snprintf(num, sizeof num, "%.15e", p.value.d);
                v = num;
                break;
            case QREL_TYPE_REAL:
                snprintf(num, sizeof num, "%e", (double)p.value.r);
                v = num;
                break;
            case QREL_TYPE_CHAR:
                // A quote as the value is doubled, as in strings. A NUL would end the SQL text
                // inside the literal, so it is written as the empty string.
                v = p.value.c == '\'' ? "''''" : p.value.c == '\0' ? "''" : std::string("'") + p.value.c + "'";
                break;
            case QREL_TYPE_BINARY: {
                // Two digits for each byte: 0x0a and 0xff give 0x0aff. The bytes are read as
                // unsigned, since a negative char would print with extra leading f digits.
                v = "0x";
                const unsigned char* b = (const unsigned char*)p.value.p;
                for (int k = 0; k < p.length; ++k) {
                    snprintf(num, sizeof num, "%02x", b[k]);
                    v += num;
                }
                break;
            }
            case QREL_TYPE_STRING: {
                const char* s = (const char*)p.value.p;
                // A blank-padded area need not end in a NUL, so its length limits the read.
                // Trailing blanks are then dropped in both cases, and a value of blanks alone
                // becomes ''.
                std::string raw = c.blank_padded ? std::string(s, strnlen(s, p.length)) : std::string(s);
                while (!raw.empty() && raw.back() == ' ') raw.pop_back();
                v = "'";
                // Doubling each quote keeps it inside the literal: O'Brien is written as
                // 'O''Brien'.
                for (char ch : raw) {
                    if (ch == '\'') v += '\'';
                    v += ch;
                }
                v += "'";
                break;
            }
            default: v = "NULL"; break;
            }
        }
        if (v.size() >= QREL_QUERY_BUFFER_SIZE) v.resize(QREL_QUERY_BUFFER_SIZE - 1);
        strcpy(value_text, v.c_str());
        qrel_report(SYB, QREL_INFO, "Query parameter <@%s> has value of <%s>", name, value_text);
        return 0;
    }
    qrel_report(SYB, QREL_ERR, "query parameter <@%s> has no value.  check query against qrel_<type>_param calls",
                name);
    return -1;
}

// Takes the name straight from the query text without changing it. name_length is set even when no
// value is found, and does not include the marker.
int qrel_get_param_value(int conn, const char* after_marker, char* value_text, int* name_length) {
    if (!qrel_check_slot(conn, SYB)) return -1;
    std::string name;
    for (const char* p = after_marker; is_name_char(*p); ++p) name += (char)tolower((unsigned char)*p);
    *name_length = (int)name.size();
    // No recorded name is longer than 99 characters, so a longer one cannot have a value.
    if (name.size() > 99) {
        qrel_report(SYB, QREL_ERR,
                    "query parameter <@%.99s> has no value.  check query against qrel_<type>_param calls",
                    name.c_str());
        return -1;
    }
    return qrel_param_val(conn, name.c_str(), value_text);
}

// Expects a pointer to the opening quote and returns the matching closing one, or null after a
// report if there is none. A doubled quote belongs to the string: for 'it''s' the result is the
// last character. The other kind of quote has no meaning inside.
const char* qrel_get_end_quote(const char* quote) {
    char q = *quote;
    const char* p = quote + 1;
    while (*p) {
        if (*p == q) {
            if (p[1] == q) {
                p += 2;
                continue;
            }
            return p;
        }
        ++p;
    }
    qrel_report(UTIL, QREL_ERR, "error in query statement");
    return nullptr;
}

// Folds the text in place, jumping over quoted strings so that data keeps its case. With an
// unmatched quote, the part before it is already folded when status becomes -1.
void qrel_tolower_query(char* text, int* status) {
    *status = 0;
    char* p = text;
    while (*p) {
        char* quote = strpbrk(p, "'\"");
        char* stop = quote ? quote : p + strlen(p);
        for (; p < stop; ++p) *p = (char)tolower((unsigned char)*p);
        if (!quote) return;
        const char* end = qrel_get_end_quote(quote);
        if (!end) {
            qrel_report(UTIL, QREL_ERR, "Syntax error encountered in this query due to mismatched quotes:");
            *status = -1;
            return;
        }
        p = const_cast<char*>(end) + 1;
    }
}

// Replaces the text in place, so it must lie in a buffer of QREL_QUERY_BUFFER_SIZE bytes. The
// result is built separately: when a parameter has no value or the size is exceeded, the caller's
// text is unchanged.
int qrel_get_query(int conn, char* text, char marker) {
    if (!qrel_check_slot(conn, SYB)) return -1;
    std::string out;
    bool in_single = false, in_double = false;
    auto too_long = [](size_t would) {
        qrel_report(SYB, QREL_ERR, "Query size <%d> exceeded maximum command buffer size <%d>", (int)would,
                    QREL_QUERY_BUFFER_SIZE);
        return -1;
    };
    std::string value(QREL_QUERY_BUFFER_SIZE, '\0');
    for (const char* p = text; *p;) {
        char ch = *p;
        // Inside quotes a marker is ordinary data, as in 'a@b'. A doubled quote flips the flag
        // twice and so leaves the string open, as it should. A NUL marker turns substitution off.
        if (ch != marker || marker == '\0' || in_single || in_double) {
            if (ch == '\'' && !in_double) in_single = !in_single;
            else if (ch == '"' && !in_single) in_double = !in_double;
            if (out.size() + 1 >= QREL_QUERY_BUFFER_SIZE) return too_long(out.size() + 1);
            out += ch;
            ++p;
            continue;
        }
        // Names such as @@rowcount are the server's own variables. Both characters are consumed
        // together, or the second would be taken for the marker of a parameter.
        if (marker == '@' && p[1] == '@') {
            if (out.size() + 2 >= QREL_QUERY_BUFFER_SIZE) return too_long(out.size() + 2);
            out += "@@";
            p += 2;
            continue;
        }
        int name_length = 0;
        if (qrel_get_param_value(conn, p + 1, value.data(), &name_length) != 0) return -1;
        size_t vlen = strlen(value.data());
        // qrel_param_val cuts an overlong literal to one below the buffer size. With at least one
        // character before it, such a literal fails here instead of being sent in part.
        if (out.size() + vlen >= QREL_QUERY_BUFFER_SIZE) return too_long(out.size() + vlen);
        out.append(value.data(), vlen);
        // Steps over the marker and the name: for "@id," that is 1 + 2, to the comma. The inserted
        // value is not scanned again, so a marker inside it stays as it is.
        p += 1 + name_length;
    }
    int status = 0;
    // Folding after substitution is harmless to string values, which are quoted by now.
    qrel_tolower_query(out.data(), &status);
    strcpy(text, out.c_str());
    return status;
}

// Gives 1 if the keyword, followed by optional blanks and "tran", occurs outside quoted strings.
// The comparison is exact, so text and keyword should be in lower case. An unmatched quote ends
// the search with 0.
int qrel_request_trans(const char* text, const char* keyword) {
    const char* p = text;
    size_t klen = strlen(keyword);
    while (*p) {
        const char* quote = strpbrk(p, "'\"");
        const char* stop = quote ? quote : p + strlen(p);
        // strstr also looks into quoted parts, so a hit counts only when it lies wholly before the
        // next quote.
        for (const char* hit = strstr(p, keyword); hit && hit < stop; hit = strstr(hit + 1, keyword)) {
            if (hit + klen > stop) break;
            const char* after = hit + klen;
            while (*after == ' ') ++after;
            if (strncmp(after, "tran", 4) == 0) return 1;
        }
        if (!quote) return 0;
        const char* end = qrel_get_end_quote(quote);
        if (!end) return 0;
        p = end + 1;
    }
    return 0;
}

// Changes the depth the caller passes in, so the count carries on from batch to batch. " begin
// tran update t commit tran" raises it from 0 to 1 and returns it to 0. Text after an unmatched
// quote is not counted.
void oqrel::qrel_count_transactions(const char* text, int* depth) {
    auto tran_after = [](const char* p) {
        while (*p == ' ') ++p;
        return strncmp(p, "tran", 4) == 0;
    };
    const char* p = text;
    while (*p) {
        if (*p == '\'' || *p == '"') {
            const char* end = qrel_get_end_quote(p);
            if (!end) return;
            p = end + 1;
            continue;
        }
        // The blanks on both sides keep longer words from matching, and "tran" must follow, so the
        // begin of a plain statement block is not counted.
        if (strncmp(p, " begin ", 7) == 0 && tran_after(p + 7)) ++*depth;
        else if (strncmp(p, " commit ", 8) == 0 && tran_after(p + 8)) {
            if (*depth > 0) --*depth;
        } else if (strncmp(p, " rollback ", 10) == 0 && tran_after(p + 10)) *depth = 0;
        // Moves one character only, because the blank that ends one word may be the one that
        // starts the next keyword.
        ++p;
    }
}

// Asks the server for its transaction count instead of relying on the depth followed from the
// query text.
int qrel_syb_in_transaction(int conn) {
    if (!qrel_check_slot(conn, SYB)) return -1;
    ContextEntry& c = context[conn];
    // The question is a batch of its own and needs an idle connection, so it is refused while an
    // open query still has results to read.
    if (c.results_done == 0 && c.closed == 0) return -1;
    QrelDbHandle* h = qrel_connection[conn].handle;
    const QdbDriver& d = qdb();
    int count = 0;
    if (d.cmd(h, "select @@trancount in_trans") == QDB_FAIL || d.sqlexec(h) != QDB_SUCCEED) return -1;
    if (d.results(h) == QDB_SUCCEED) {
        // The bind must follow results and precede nextrow, which fills count as it reads the row.
        d.bind(h, 1, QREL_TYPE_INT, 0, &count);
        while (d.nextrow(h) == QDB_REG_ROW) {}
    }
    // Reads whatever results remain, so that the connection is ready for its next batch.
    while (d.results(h) == QDB_SUCCEED) {}
    // The server counts nested transactions, so 2 means inside one just as 1 does.
    return count != 0 ? QREL_IN_TRANSACTION : QREL_NOT_IN_TRANSACTION;
}

int qrel_in_transaction(int conn) {
    if (!qrel_check_connected(conn, INTERF)) return qrel_sig(-1);
    int r = qrel_syb_in_transaction(conn);
    if (r == -1)
        qrel_report(INTERF, QREL_ERR,
                    "Application has called qrel_in_transaction before current query processing completed");
    return qrel_sig(r);
}
