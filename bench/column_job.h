/* The work of the fresh-process whole-column benchmark, shared by the project's job program
 * (column_job.c, through the C call interface) and its peer (column_job_peer.c, stdio and CFITSIO):
 * the columns of each table kind and the values written into them, and the checksum both sides
 * print of what they read, so the driver can check that the two read the same values.
 *
 * Kinds: "col" and "row", 10 numeric columns (3 double, 3 real, 2 int, 2 short), a column-ordered
 * or row-ordered table for the project and the same big-endian bytes (column blocks, or rows) in a
 * plain file for the peer; "fits", 4 string columns of 26, 18, 50 and 68 characters and 4 numeric
 * columns (double, int, real, short) in a FITS binary table on both sides. */
#ifndef MIRN_BENCH_COLUMN_JOB_H
#define MIRN_BENCH_COLUMN_JOB_H

#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

enum { JOB_DOUBLE = 7, JOB_REAL = 6, JOB_INT = 4, JOB_SHORT = 3 };

#define JOB_NUMERIC_COLS 10
static const int job_numeric_types[JOB_NUMERIC_COLS] = {JOB_DOUBLE, JOB_DOUBLE, JOB_DOUBLE, JOB_REAL,  JOB_REAL,
                                                        JOB_REAL,   JOB_INT,    JOB_INT,    JOB_SHORT, JOB_SHORT};
static const char* const job_numeric_names[JOB_NUMERIC_COLS] = {"D1", "D2", "D3", "R1", "R2",
                                                                "R3", "I1", "I2", "S1", "S2"};

#define JOB_FITS_COLS 8
static const int job_fits_types[JOB_FITS_COLS] = {JOB_DOUBLE, JOB_INT, JOB_REAL, JOB_SHORT, -26, -18, -50, -68};
static const char* const job_fits_names[JOB_FITS_COLS] = {"D", "I", "R", "S", "T26", "T18", "T50", "T68"};

static inline int job_bytes(int type) { return type == JOB_DOUBLE ? 8 : type == JOB_SHORT ? 2 : type < 0 ? -type : 4; }

/* Values: cell k (from 0) of column c. */
static inline double job_double(int c, long k) { return k * 0.5 + c; }
static inline float job_real(int c, long k) { return (float)k + (float)c; }
static inline int job_int(int c, long k) { return (int)k + c; }
static inline short job_short(int c, long k) { return (short)((k + c) % 30000); }
/* A text of width - k % 5 characters (no trailing blank), into out (width + 1 bytes). */
static inline void job_text(int width, long k, char* out) {
    int n = snprintf(out, (size_t)width + 1, "row %ld ", k);
    const int len = width - (int)(k % 5);
    for (; n < len; ++n) out[n] = (char)('a' + (n + k) % 26);
    out[len] = '\0';
}

/* The caller's arrays of one column, filled for a write or by a read. */
typedef struct {
    double* d;
    float* r;
    int* i;
    short* s;
    char** texts;
    char* store;
} column_data;

static inline void make_arrays(column_data* a, int type, long rows, int fill) {
    memset(a, 0, sizeof *a);
    switch (type) {
    case JOB_DOUBLE: a->d = malloc(rows * sizeof *a->d); break;
    case JOB_REAL: a->r = malloc(rows * sizeof *a->r); break;
    case JOB_INT: a->i = malloc(rows * sizeof *a->i); break;
    case JOB_SHORT: a->s = malloc(rows * sizeof *a->s); break;
    default:
        a->texts = malloc(rows * sizeof *a->texts);
        a->store = malloc(rows * (size_t)(-type + 1));
        for (long k = 0; k < rows; ++k) a->texts[k] = a->store + k * (size_t)(-type + 1);
    }
    if (!fill) return;
    for (long k = 0; k < rows; ++k) {
        switch (type) {
        case JOB_DOUBLE: a->d[k] = job_double(0, k); break;
        case JOB_REAL: a->r[k] = job_real(0, k); break;
        case JOB_INT: a->i[k] = job_int(0, k); break;
        case JOB_SHORT: a->s[k] = job_short(0, k); break;
        default: job_text(-type, k, a->texts[k]);
        }
    }
}

/* The checksum of what a read job read: the sum of the numbers and an FNV hash of the texts. */
typedef struct {
    double sum;
    uint64_t hash;
} job_checksum;

static inline void job_add_text(job_checksum* s, const char* t) {
    if (s->hash == 0) s->hash = 1469598103934665603ULL;
    for (; *t; ++t) s->hash = (s->hash ^ (unsigned char)*t) * 1099511628211ULL;
    s->hash = (s->hash ^ 0xFF) * 1099511628211ULL;
}

static inline job_checksum job_sum(const column_data* arrays, const int* types, int ncols, long rows) {
    job_checksum sum = {0, 0};
    for (int c = 0; c < ncols; ++c) {
        for (long k = 0; k < rows; ++k) {
            switch (types[c]) {
            case JOB_DOUBLE: sum.sum += arrays[c].d[k]; break;
            case JOB_REAL: sum.sum += arrays[c].r[k]; break;
            case JOB_INT: sum.sum += arrays[c].i[k]; break;
            case JOB_SHORT: sum.sum += arrays[c].s[k]; break;
            default: job_add_text(&sum, arrays[c].texts[k]);
            }
        }
    }
    return sum;
}

/* A job's arguments and its arrays, made before the clock starts (the same values in every column
 * of a type; filled for a write). */
#define JOB_MAX_COLS (JOB_FITS_COLS > JOB_NUMERIC_COLS ? JOB_FITS_COLS : JOB_NUMERIC_COLS)
typedef struct {
    int write, fits, ncols;
    const char *kind, *file;
    long rows;
    const int* types;
    const char* const* names;
    column_data arrays[JOB_MAX_COLS];
} job_setup;

static inline void job_start(job_setup* j, int argc, char** argv, const char* program) {
    if (argc != 5) {
        fprintf(stderr, "usage: %s read|write col|row|fits <file> <rows>\n", program);
        exit(2);
    }
    j->write = strcmp(argv[1], "write") == 0;
    j->kind = argv[2];
    j->file = argv[3];
    j->rows = atol(argv[4]);
    j->fits = strcmp(j->kind, "fits") == 0;
    j->ncols = j->fits ? JOB_FITS_COLS : JOB_NUMERIC_COLS;
    j->types = j->fits ? job_fits_types : job_numeric_types;
    j->names = j->fits ? job_fits_names : job_numeric_names;
    for (int c = 0; c < j->ncols; ++c) make_arrays(&j->arrays[c], j->types[c], j->rows, j->write);
}

static inline double job_now(void) {
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return (double)t.tv_sec + t.tv_nsec * 1e-9;
}

/* What a job prints: its time from the open to the end of the close, the part of it before the
 * close, and for reads the checksum. */
static inline void job_print(double seconds, double before_close, const job_checksum* s) {
    printf("seconds %.6f\nbefore_close %.6f\n", seconds, before_close);
    if (s) printf("checksum %.17g %016llx\n", s->sum, (unsigned long long)s->hash);
}

#endif
