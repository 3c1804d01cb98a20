/* The project's side of the table benchmark: one fresh process does one job on the 12-column
 * table through the C call interface and times itself from the open to the end of the close (and,
 * separately, up to the close):
 *   eread / ewrite   one element call per cell (c_tbegt* / c_tbept*), row by row, every column;
 *   rread / rwrite   whole rows (c_tbrgt* / c_tbrpt*: one call per caller type and row);
 *   cread / cwrite   whole columns (c_tbcgt* / c_tbcpt*: one call per column over all rows);
 *   copy             c_tbtcpy of <file> (kind: its kind) to <other>, a row-ordered table;
 *   sort             c_tbtsrt of an index of the rows by column D1.
 * Kinds: col (column-ordered; a new one gets its rows allocated at creation), row, fits, text.
 * Usage: table_job <mode> <kind> <file> <rows> [other] */
#include "c_tables.h"
#include "table_job.h"

static void check(const char* what) {
    if (c_iraferr() != 0) {
        fprintf(stderr, "table_job: %s: %s (%d)\n", what, c_iraferrmsg(), c_iraferr());
        exit(1);
    }
}

static c_table create(const tj_job* j, c_column* cols) {
    c_table tp = c_tbtopn(j->file, C_TBL_NEW_FILE, NULL);
    if (strcmp(j->kind, "col") == 0) {
        c_tbpset(tp, C_TBL_WHTYPE, C_TBL_TYPE_S_COL);
        c_tbpset(tp, C_TBL_ALLROWS, (int)j->rows);
    } else if (strcmp(j->kind, "text") == 0) {
        c_tbpset(tp, C_TBL_WHTYPE, C_TBL_TYPE_TEXT);
    }
    for (int c = 0; c < TJ_COLS; ++c) c_tbcdef1(tp, &cols[c], tj_names[c], "", "", tj_types[c], 1);
    c_tbtcre(tp);
    check("create");
    return tp;
}

static c_table open_read(const tj_job* j, c_column* cols) {
    c_table tp = c_tbtopn(j->file, C_TBL_READ_ONLY, NULL);
    check("open");
    for (int c = 0; c < TJ_COLS; ++c) c_tbcfnd1(tp, tj_names[c], &cols[c]);
    check("columns");
    return tp;
}

static void element_write(c_table tp, const c_column* cols, const tj_job* j) {
    const int rows = (int)j->rows;
    for (int k = 0; k < rows; ++k) {
        for (int c = 0; c < TJ_COLS; ++c) {
            const tj_column* a = &j->cols[c];
            switch (tj_types[c]) {
            case TJ_DOUBLE: c_tbeptd(tp, cols[c], k + 1, ((const double*)a->values)[k]); break;
            case TJ_REAL: c_tbeptr(tp, cols[c], k + 1, ((const float*)a->values)[k]); break;
            case TJ_INT: c_tbepti(tp, cols[c], k + 1, ((const int*)a->values)[k]); break;
            case TJ_SHORT: c_tbepts(tp, cols[c], k + 1, ((const short*)a->values)[k]); break;
            default: c_tbeptt(tp, cols[c], k + 1, a->texts[k]);
            }
        }
    }
}

static void element_read(c_table tp, const c_column* cols, tj_job* j) {
    const int rows = (int)j->rows;
    for (int k = 0; k < rows; ++k) {
        for (int c = 0; c < TJ_COLS; ++c) {
            tj_column* a = &j->cols[c];
            switch (tj_types[c]) {
            case TJ_DOUBLE: c_tbegtd(tp, cols[c], k + 1, (double*)a->values + k); break;
            case TJ_REAL: c_tbegtr(tp, cols[c], k + 1, (float*)a->values + k); break;
            case TJ_INT: c_tbegti(tp, cols[c], k + 1, (int*)a->values + k); break;
            case TJ_SHORT: c_tbegts(tp, cols[c], k + 1, (short*)a->values + k); break;
            default: c_tbegtt(tp, cols[c], k + 1, a->texts[k], -tj_types[c]);
            }
        }
    }
}

/* Whole rows: one call per caller type (the columns of a type lie together: D1-D4, R1-R2, I1-I3,
 * S1; the strings NAME and REMARK), with the row's values gathered from or scattered to the column arrays. */
static void row_write(c_table tp, const c_column* cols, const tj_job* j) {
    const int rows = (int)j->rows;
    double d[4];
    float r[2];
    int i[3];
    for (int k = 0; k < rows; ++k) {
        for (int c = 0; c < 4; ++c) d[c] = ((const double*)j->cols[c].values)[k];
        for (int c = 0; c < 2; ++c) r[c] = ((const float*)j->cols[4 + c].values)[k];
        for (int c = 0; c < 3; ++c) i[c] = ((const int*)j->cols[6 + c].values)[k];
        const char* texts[2] = {j->cols[10].texts[k], j->cols[11].texts[k]};
        c_tbrptd(tp, cols, d, 4, k + 1);
        c_tbrptr(tp, cols + 4, r, 2, k + 1);
        c_tbrpti(tp, cols + 6, i, 3, k + 1);
        c_tbrpts(tp, cols + 9, (const short*)j->cols[9].values + k, 1, k + 1);
        c_tbrptt(tp, cols + 10, texts, 26, 2, k + 1);
    }
}

static void row_read(c_table tp, const c_column* cols, tj_job* j) {
    const int rows = (int)j->rows;
    double d[4];
    float r[2];
    int i[3], nul[4];
    for (int k = 0; k < rows; ++k) {
        char* texts[2] = {j->cols[10].texts[k], j->cols[11].texts[k]};
        c_tbrgtd(tp, cols, d, nul, 4, k + 1);
        for (int c = 0; c < 4; ++c) ((double*)j->cols[c].values)[k] = d[c], j->cols[c].nulls[k] = nul[c];
        c_tbrgtr(tp, cols + 4, r, nul, 2, k + 1);
        for (int c = 0; c < 2; ++c) ((float*)j->cols[4 + c].values)[k] = r[c], j->cols[4 + c].nulls[k] = nul[c];
        c_tbrgti(tp, cols + 6, i, nul, 3, k + 1);
        for (int c = 0; c < 3; ++c) ((int*)j->cols[6 + c].values)[k] = i[c], j->cols[6 + c].nulls[k] = nul[c];
        c_tbrgts(tp, cols + 9, (short*)j->cols[9].values + k, j->cols[9].nulls + k, 1, k + 1);
        /* One call per string column: each slot's room is its own column's width. */
        c_tbrgtt(tp, cols + 10, texts, j->cols[10].nulls + k, 16, 1, k + 1);
        c_tbrgtt(tp, cols + 11, texts + 1, j->cols[11].nulls + k, 26, 1, k + 1);
    }
}

static void column_write(c_table tp, const c_column* cols, const tj_job* j) {
    const int rows = (int)j->rows;
    for (int c = 0; c < TJ_COLS; ++c) {
        const void* v = j->cols[c].values;
        switch (tj_types[c]) {
        case TJ_DOUBLE: c_tbcptd(tp, cols[c], v, 1, rows); break;
        case TJ_REAL: c_tbcptr(tp, cols[c], v, 1, rows); break;
        case TJ_INT: c_tbcpti(tp, cols[c], v, 1, rows); break;
        case TJ_SHORT: c_tbcpts(tp, cols[c], v, 1, rows); break;
        default: c_tbcptt(tp, cols[c], (const char* const*)j->cols[c].texts, -tj_types[c], 1, rows);
        }
    }
}

static void column_read(c_table tp, const c_column* cols, tj_job* j) {
    const int rows = (int)j->rows;
    for (int c = 0; c < TJ_COLS; ++c) {
        void* v = j->cols[c].values;
        int* nulls = j->cols[c].nulls;
        switch (tj_types[c]) {
        case TJ_DOUBLE: c_tbcgtd(tp, cols[c], v, nulls, 1, rows); break;
        case TJ_REAL: c_tbcgtr(tp, cols[c], v, nulls, 1, rows); break;
        case TJ_INT: c_tbcgti(tp, cols[c], v, nulls, 1, rows); break;
        case TJ_SHORT: c_tbcgts(tp, cols[c], v, nulls, 1, rows); break;
        default: c_tbcgtt(tp, cols[c], j->cols[c].texts, nulls, -tj_types[c], 1, rows);
        }
    }
}

int main(int argc, char** argv) {
    tj_job j;
    tj_start(&j, argc, argv, "table_job");
    c_irafinit();
    int* index = NULL;
    if (strcmp(j.mode, "sort") == 0) {
        index = tj_alloc((size_t)j.rows * sizeof *index, "table_job");
        for (long k = 0; k < j.rows; ++k) index[k] = (int)k + 1;
    }

    const double t0 = tj_now();
    double before_close = 0;
    if (strcmp(j.mode, "copy") == 0) {
        c_tbtcpy(j.file, j.other);
        check("copy");
        before_close = tj_now() - t0;
    } else {
        c_column cols[TJ_COLS];
        c_table tp = j.write ? create(&j, cols) : open_read(&j, cols);
        switch (j.mode[0]) {
        case 'e': j.write ? element_write(tp, cols, &j) : element_read(tp, cols, &j); break;
        case 'r': j.write ? row_write(tp, cols, &j) : row_read(tp, cols, &j); break;
        case 'c': j.write ? column_write(tp, cols, &j) : column_read(tp, cols, &j); break;
        default: c_tbtsrt(tp, 1, cols, 0, (int)j.rows, index);
        }
        check(j.mode);
        before_close = tj_now() - t0;
        c_tbtclo(tp);
        check("close");
    }
    const double seconds = tj_now() - t0;

    tj_print_times(seconds, before_close);
    if (index) tj_print_index_checksum(index, j.rows);
    else if (!j.write && strcmp(j.mode, "copy") != 0) tj_print_checksum(&j, j.mode[0] == 'e');
    return 0;
}
