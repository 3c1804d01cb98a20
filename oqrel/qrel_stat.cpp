// Query statistics: elapsed time and record count of each closed query, optionally written to
// the statistics file named by QREL_STAT_OUT when QREL_STAT_ON begins with T or t.
#include "dblib.h"
#include "qrel_internal.h"

#include <cstdlib>
#include <cstring>

// QREL_STAT_ON and QREL_STAT_OUT are read at the first closed query: whether statistics are
// written, and the file they go to (opened once, for the whole process).
static bool decided = false;
static bool collecting = true;
static FILE* stat_file = nullptr;

void qrel_get_image_name(char* name) { strcpy(name, "UNKNOWN"); }

// Writes one statistics line for the current connection's query when collecting; gives records.
int qrel_perf_rpt(int records, double elapsed) {
    if (!decided) {
        decided = true;
        const char* on = getenv("QREL_STAT_ON");
        collecting = on && (on[0] == 'T' || on[0] == 't');
        if (collecting) {
            const char* out = getenv("QREL_STAT_OUT");
            if (!out) {
                fputs("QREL_STAT_OUT not defined, even though QREL_STAT_ON is.\n", stderr);
                fputs("Query performance statistics will NOT be collected.\n", stderr);
                fflush(stderr);
                collecting = false;
            } else if (!(stat_file = fopen(out, "w"))) {
                fprintf(stderr, "Failed to open query performance statistics file %s\n", out);
                fputs("Query performance statistics will NOT be collected.\n", stderr);
                fflush(stderr);
                collecting = false;
            } else {
                fputs("date-time/image/module/cmd#/wall/rec/hash/err/stored\n", stat_file);
                fflush(stat_file);
            }
        }
    }
    if (collecting && qrel_valid_conn(db_current)) {
        const ContextEntry& c = context[db_current];
        char date[12], time_text[9], image[16];
        qrel_get_system_time(date, time_text);
        qrel_get_image_name(image);
        fprintf(stat_file, "@@\t%s\t%s\t%s\t%s\t%d\t%8.3f\t%d\t%d\t%d\t%d\n", date, time_text, image, c.module,
                c.query_number, elapsed, records, 0, c.status != 0 ? 1 : 0, c.stored_procedure ? 1 : 0);
    }
    return records;
}

// The statistics of a query as it is closed: elapsed time since the batch was sent, its record
// count, the statistics line and a report.
void qrel_syb_cur_stat(int conn) {
    if (!qrel_check_slot(conn, "qrel_syb_interf")) return;
    ContextEntry& c = context[conn];
    c.elapsed_time = qrel_time() - c.start_time;
    int records = qrel_syb_dbcount(qrel_connection[conn].handle);
    qrel_perf_rpt(records, c.elapsed_time);
    qrel_report("qrel_syb_interf", QREL_STAT, "<%d> recs, wall sec <%7.2e> \n", records, c.elapsed_time);
}
