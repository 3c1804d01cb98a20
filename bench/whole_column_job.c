/* The project's side of the whole-column benchmark: one process opens a table, reads or writes each
 * of its 10 numeric columns with one call over all rows through the C call interface (c_tbcgt* with
 * the caller's null flags, c_tbcpt*) and closes it, timing itself from the open to the end of the
 * close (and, separately, up to the close).
 * Usage: whole_column_job read|write col|row|fits <file> <rows> */
#include "c_tables.h"
#include "whole_column_job.h"

static void check(const char* what) {
    if (c_iraferr() != 0) {
        fprintf(stderr, "whole_column_job: %s: %s (%d)\n", what, c_iraferrmsg(), c_iraferr());
        exit(1);
    }
}

int main(int argc, char** argv) {
    wc_job j;
    wc_start(&j, argc, argv, "whole_column_job");
    const int rows = (int)j.rows;
    c_column cols[WC_COLS];
    c_irafinit();

    const double t0 = wc_now();
    c_table tp;
    if (j.write) {
        tp = c_tbtopn(j.file, C_TBL_NEW_FILE, NULL);
        if (!j.fits && !j.by_rows) {
            c_tbpset(tp, C_TBL_WHTYPE, C_TBL_TYPE_S_COL);
            c_tbpset(tp, C_TBL_ALLROWS, rows);
        }
        for (int c = 0; c < WC_COLS; ++c) c_tbcdef1(tp, &cols[c], wc_names[c], "", "", wc_types[c], 1);
        c_tbtcre(tp);
        check("create");
        for (int c = 0; c < WC_COLS; ++c) {
            const void* v = j.cols[c].values;
            switch (wc_types[c]) {
            case WC_DOUBLE: c_tbcptd(tp, cols[c], v, 1, rows); break;
            case WC_REAL: c_tbcptr(tp, cols[c], v, 1, rows); break;
            case WC_INT: c_tbcpti(tp, cols[c], v, 1, rows); break;
            default: c_tbcpts(tp, cols[c], v, 1, rows);
            }
            check("column write");
        }
    } else {
        tp = c_tbtopn(j.file, C_TBL_READ_ONLY, NULL);
        check("open");
        for (int c = 0; c < WC_COLS; ++c) {
            c_tbcfnd1(tp, wc_names[c], &cols[c]);
            void* v = j.cols[c].values;
            int* nulls = j.cols[c].nulls;
            switch (wc_types[c]) {
            case WC_DOUBLE: c_tbcgtd(tp, cols[c], v, nulls, 1, rows); break;
            case WC_REAL: c_tbcgtr(tp, cols[c], v, nulls, 1, rows); break;
            case WC_INT: c_tbcgti(tp, cols[c], v, nulls, 1, rows); break;
            default: c_tbcgts(tp, cols[c], v, nulls, 1, rows);
            }
            check("column read");
        }
    }
    const double before_close = wc_now() - t0;
    c_tbtclo(tp);
    check("close");
    const double seconds = wc_now() - t0;

    printf("seconds %.6f\nbefore_close %.6f\n", seconds, before_close);
    if (!j.write) wc_print_checksum(&j);
    return 0;
}
