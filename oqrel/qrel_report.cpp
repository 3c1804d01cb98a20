// Reports with levels and destinations, the error-message buffer, the DB-Library callbacks and
// the failure signal.
#include "dblib.h"
#include "qrel_internal.h"

#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

// The error-message buffer holds MSG_CAPACITY lines of at most MSG_LINE characters, and one
// more for the overflow notice; a report is formatted into at most REPORT_MAX characters.
enum { MSG_CAPACITY = 2000, MSG_LINE = 80, REPORT_MAX = QREL_QUERY_BUFFER_SIZE - 1 };

// Reports below this level are dropped (qrel_set_report_level; QREL_REPORT_LEVEL at start-up).
static int rpt_level = QREL_ERR;
// Where reports are written: up to two files, null for none (qrel_set_report_destination).
static FILE* rpt_destination[2] = {nullptr, nullptr};
// The destinations were chosen, by the caller or as the default (standard error alone).
static bool report_files_set = false;
// The library's banner went out with the first report of the process.
static bool qrel_rev_reported = false;
// QREL_REGRESS was looked at (once, at the first report); when set, the error headers carry a
// fixed stamp instead of the time, so that regression output compares equal.
static bool regress_checked = false;
static bool regress_mode = false;
// The query number of the last error header in the buffer: the errors of one query share one.
static int last_header_query = -1;
// The error-message buffer: every error-level report, split into lines, under a header naming
// module and query; read and emptied by qrel_get_msg (the default error handler prints it).
static char err_msg[QREL_MSG_LINES][MSG_LINE + 1];
// Lines in the buffer, and the next line qrel_get_msg gives.
static int index_err_msg = 0;
static int get_msg_index = 0;
// qrel_suppress: 1 when failures pass without calling the error handler and error reports are
// kept quiet (while the report level is the error level).
static int suppressed = 0;

// The first line the library reports in a process.
static const char* const banner = "QREL database access library, revision 1.0";

// The default destination, standard error, unless the caller chose others first.
void oqrel::qrel_reports_default_destinations(void) {
    if (!report_files_set) {
        rpt_destination[0] = stderr;
        rpt_destination[1] = nullptr;
        report_files_set = true;
    }
}

void oqrel::qrel_report_destinations(FILE** first, FILE** second) {
    qrel_reports_default_destinations();
    *first = rpt_destination[0];
    *second = rpt_destination[1];
}

// Appends text to a line buffer as lines of at most MSG_LINE characters, broken after a blank,
// tab or comma where one falls in the line; a full buffer gets the overflow notice as its last
// line and takes nothing more.
void qrel_insert_msg(char (*buffer)[81], int* count, const char* text) {
    size_t remaining = strlen(text);
    while (remaining > 0) {
        if (*count > MSG_CAPACITY) return;  // overflow notice already stored
        size_t len;
        if (remaining < MSG_LINE) {
            len = remaining;
        } else if (strchr("\t ,", text[MSG_LINE - 1])) {
            len = MSG_LINE;
        } else {
            len = MSG_LINE;
            for (size_t i = MSG_LINE - 1; i > 0; --i) {
                if (strchr("\t ,", text[i - 1])) {
                    len = i;
                    break;
                }
            }
        }
        memcpy(buffer[*count], text, len);
        buffer[*count][len] = '\0';
        ++*count;
        if (*count == MSG_CAPACITY) {
            strcpy(buffer[*count], "***** Error message buffer overflow. Messages will be truncated *****");
            ++*count;
            return;
        }
        text += len;
        remaining -= len;
    }
}

// Formats one report; at or above the report level it goes to the destinations, and at the
// error level into the error-message buffer as well.
void qrel_report(const char* module, int level, const char* format, ...) {
    if (!regress_checked) {
        regress_checked = true;
        regress_mode = getenv("QREL_REGRESS") != nullptr;
    }
    if (suppressed && level == QREL_ERR && rpt_level == QREL_ERR) return;
    qrel_reports_default_destinations();
    if (level < rpt_level) return;

    std::vector<char> message(REPORT_MAX + 1);
    va_list ap;
    va_start(ap, format);
    vsnprintf(message.data(), message.size(), format, ap);
    va_end(ap);

    // The call's own lines (a local copy of the buffer's shape).
    static char lines[QREL_MSG_LINES][MSG_LINE + 1];
    int line_count = 0;
    if (!qrel_rev_reported) {
        qrel_rev_reported = true;
        qrel_insert_msg(lines, &line_count, banner);
        lines[line_count++][0] = '\0';
    }
    if (level == QREL_ERR && qrel_valid_conn(db_current)) {
        if (strcmp(module, "dummy") != 0) {
            char name[100];
            int number = 0;
            qrel_module_name(db_current, name, &number);
            if (number != last_header_query) {
                char stamp[32];
                if (regress_mode) strcpy(stamp, "<Regress TimeStamp>");
                else qrel_get_current_time(stamp);
                std::string header =
                    "-- Module: " + std::string(name) + ",     Query: " + std::to_string(number) + ",  " + stamp;
                last_header_query = number;
                qrel_insert_msg(err_msg, &index_err_msg, header.c_str());
            }
        }
        qrel_insert_msg(err_msg, &index_err_msg, message.data());
    }
    qrel_insert_msg(lines, &line_count, message.data());
    for (FILE* out : rpt_destination) {
        if (!out) continue;
        for (int i = 0; i < line_count; ++i) {
            fputs(lines[i], out);
            fputc('\n', out);
            fflush(out);
        }
    }
}

int qrel_set_report_level(int level) {
    if (!report_files_set) {
        qrel_reports_default_destinations();
        db_current = -100;
    }
    rpt_level = level;
    static const char* const names[] = {"QREL_INFO", "QREL_STAT", "QREL_WARN", "QREL_ERR"};
    if (level >= QREL_INFO && level <= QREL_ERR)
        qrel_report("qrel_error_pkg", QREL_INFO, "report level set to %s", names[level - QREL_INFO]);
    else qrel_report("qrel_error_pkg", QREL_INFO, "report level set to QREL_UNKNOWN!!");
    return 0;
}

int qrel_set_report_destination(FILE* first, FILE* second) {
    rpt_destination[0] = first;
    rpt_destination[1] = second;
    report_files_set = true;
    qrel_report("qrel_error_pkg", QREL_INFO, "report destinations set");
    return 0;
}

int qrel_get_msg(const char** line) {
    if (get_msg_index < index_err_msg) {
        *line = err_msg[get_msg_index++];
        return 0;
    }
    index_err_msg = 0;
    get_msg_index = 0;
    return 1;
}

void qrel_default_error_handler(void) {
    static const char dashes[] = "--------------------------------------------------------------------------------";
    fprintf(stderr, "\n%s\n", dashes);
    fputs("QREL_DEFAULT_ERROR_HANDLER has been entered.\n\n", stderr);
    const char* line;
    while (qrel_get_msg(&line) == 0) {
        fputs(line, stderr);
        fputc('\n', stderr);
    }
    fputs("\nQREL_DEFAULT_ERROR_HANDLER exiting. ", stderr);
    fputs("Program will be terminated due to DB error.\n", stderr);
    fprintf(stderr, "%s\n\n", dashes);
    fflush(stderr);
    exit(1);
}

// The status of the current connection's query: the number of the last error met.
static void set_status(int value) {
    if (qrel_valid_conn(db_current)) context[db_current].status = value;
}

int qrel_error_handler(QrelDbHandle* handle, int severity, int dberr, int oserr, const char* dberrstr,
                       const char* oserrstr) {
    int level = severity <= 1 ? QREL_INFO : QREL_ERR;
    const char* text = dberrstr ? dberrstr : "";
    if (!handle || qdb().dead(handle)) {
        qrel_report("qrel_error_pkg", level, "*** DBDEAD or dbproc is NULL ***");
        qrel_report("dummy", level, "     (%d) %s", dberr, text);
        set_status(dberr);
    } else {
        qrel_report("qrel_error_pkg", level, "*** DB-Library error ***");
        qrel_report("dummy", level, "     (%d) %s", dberr, text);
        // The error that follows a server message must not hide the message's number.
        bool keep = dberr == QDB_ERR_SERVER_MESSAGE && qrel_valid_conn(db_current) && context[db_current].status != 0;
        if (!keep) set_status(dberr);
        if (oserr > 0) {
            qrel_report("qrel_error_pkg", level, "*** Operating-system error ***");
            qrel_report("dummy", level, "     (%d) %s", oserr, oserrstr ? oserrstr : "");
            set_status(oserr);
        }
    }
    return QDB_INT_CANCEL;
}

int qrel_msg_handler(QrelDbHandle*, int msgno, int msgstate, int severity, const char* msgtext, const char* srvname,
                     const char* procname, int line) {
    int level = severity > 10 ? QREL_ERR : QREL_INFO;
    if (qrel_valid_conn(db_current) && context[db_current].status == 0 && level == QREL_ERR)
        context[db_current].status = msgno;
    qrel_report("qrel_error_pkg", level, "Msg %d, Level %d, State %d", msgno, severity, msgstate);
    if (srvname && *srvname) qrel_report("dummy", level, "Server '%s', ", srvname);
    if (procname && *procname) {
        qrel_report("dummy", level, "Procedure %s:", procname);
        if (qrel_valid_conn(db_current)) qrel_report("dummy", level, "%s", context[db_current].query);
    }
    if (line > 0) qrel_report("dummy", level, "Line %d", line);
    qrel_report("dummy", level, "     %s", msgtext ? msgtext : "");
    return 0;
}

int qrel_sig(int result) {
    if (suppressed || result != -1) return result;
    if (qrel_valid_conn(db_current) && qrel_connection[db_current].error_handler)
        qrel_connection[db_current].error_handler();
    else qrel_default_error_handler();
    return result;
}

int qrel_suppress(int mode) {
    if (mode == 0 || mode == 1) suppressed = mode;
    return suppressed;
}

int qrel_module_name(int conn, char* module, int* query_number) {
    if (qrel_valid_conn(conn)) {
        strcpy(module, context[conn].module);
        *query_number = context[conn].query_number;
    } else {
        module[0] = '\0';
        *query_number = 0;
    }
    return 1;
}
