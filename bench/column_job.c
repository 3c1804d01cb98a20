/* The project's side of the fresh-process whole-column benchmark: one process opens a table, reads
 * or writes every column once through the C call interface (one c_tbcgt* / c_tbcpt* call per column
 * over all rows) and closes it, timing itself from the open to the end of the close.
 * Usage: column_job read|write col|row|fits <file> <rows> */
#include "c_tables.h"
#include "column_job.h"

static void check(const char* what) {
    if (c_iraferr() != 0) {
        fprintf(stderr, "column_job: %s: %s (%d)\n", what, c_iraferrmsg(), c_iraferr());
        exit(1);
    }
}

int main(int argc, char** argv) {
    job_setup j;
    job_start(&j, argc, argv, "column_job");
    const int write = j.write, ncols = j.ncols;
    const char *kind = j.kind, *file = j.file;
    const long rows = j.rows;
    const int* types = j.types;
    column_data* arrays = j.arrays;
    int* nulls = malloc(rows * sizeof *nulls);
    c_column cols[JOB_NUMERIC_COLS];
    c_irafinit();

    const double t0 = job_now();
    c_table tp;
    if (write) {
        tp = c_tbtopn(file, C_TBL_NEW_FILE, NULL);
        if (strcmp(kind, "col") == 0) {
            c_tbpset(tp, C_TBL_WHTYPE, C_TBL_TYPE_S_COL);
            c_tbpset(tp, C_TBL_ALLROWS, (int)rows);
        }
        for (int c = 0; c < ncols; ++c) c_tbcdef1(tp, &cols[c], j.names[c], "", "", types[c], 1);
        c_tbtcre(tp);
        check("create");
        for (int c = 0; c < ncols; ++c) {
            column_data* a = &arrays[c];
            switch (types[c]) {
            case JOB_DOUBLE: c_tbcptd(tp, cols[c], a->d, 1, (int)rows); break;
            case JOB_REAL: c_tbcptr(tp, cols[c], a->r, 1, (int)rows); break;
            case JOB_INT: c_tbcpti(tp, cols[c], a->i, 1, (int)rows); break;
            case JOB_SHORT: c_tbcpts(tp, cols[c], a->s, 1, (int)rows); break;
            default: c_tbcptt(tp, cols[c], (const char* const*)a->texts, -types[c], 1, (int)rows);
            }
            check("column write");
        }
    } else {
        tp = c_tbtopn(file, C_TBL_READ_ONLY, NULL);
        check("open");
        for (int c = 0; c < ncols; ++c) {
            c_tbcfnd1(tp, j.names[c], &cols[c]);
            column_data* a = &arrays[c];
            switch (types[c]) {
            case JOB_DOUBLE: c_tbcgtd(tp, cols[c], a->d, nulls, 1, (int)rows); break;
            case JOB_REAL: c_tbcgtr(tp, cols[c], a->r, nulls, 1, (int)rows); break;
            case JOB_INT: c_tbcgti(tp, cols[c], a->i, nulls, 1, (int)rows); break;
            case JOB_SHORT: c_tbcgts(tp, cols[c], a->s, nulls, 1, (int)rows); break;
            default: c_tbcgtt(tp, cols[c], a->texts, nulls, -types[c], 1, (int)rows);
            }
            check("column read");
        }
    }
    const double before_close = job_now() - t0;
    c_tbtclo(tp);
    check("close");
    const double seconds = job_now() - t0;

    job_checksum sum = job_sum(arrays, types, ncols, rows);
    job_print(seconds, before_close, write ? NULL : &sum);
    return 0;
}
