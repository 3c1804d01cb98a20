/* The work of the table benchmark (table_bench.cpp), shared by the project's job program
 * (table_job.c, through the C call interface) and its peer (table_job_peer.c, stdio, CFITSIO or
 * a C text parser): the table's 12 columns, the values written, the caller's arrays and the
 * checksum both sides print of what they read or sorted.
 *
 * The table: 4 double, 2 real, 3 int and 1 short column, a string column of 16 characters and
 * one of 26 holding 13 to 26 characters (with blanks), 96 bytes a row.  Cell (k, c) (from 0) of a
 * numeric column is undefined when (k + 7 c) % 1000 == 999, so the undefined-value tests do real
 * work; strings are never empty.
 *
 * Every caller array (one value array per column, one int null-flag array per column, the string
 * slots) is allocated, and filled (writes) or touched (reads) before the clock starts, through a
 * pointer the compiler cannot see through (a memset of 0 right after malloc becomes calloc, which
 * would leave the pages to be faulted in inside the timed work).  The checksum is taken after the
 * clock stops. */
#ifndef MIRN_BENCH_TABLE_JOB_H
#define MIRN_BENCH_TABLE_JOB_H

#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

/* The C interface's type codes (a string column: minus its width). */
enum { TJ_DOUBLE = 7, TJ_REAL = 6, TJ_INT = 4, TJ_SHORT = 3, TJ_N16 = -16, TJ_T26 = -26 };

#define TJ_COLS 12
#define TJ_ROW_BYTES 96
static const int tj_types[TJ_COLS] = {TJ_DOUBLE, TJ_DOUBLE, TJ_DOUBLE, TJ_DOUBLE, TJ_REAL, TJ_REAL,
                                      TJ_INT,    TJ_INT,    TJ_INT,    TJ_SHORT,  TJ_N16,  TJ_T26};
static const char* const tj_names[TJ_COLS] = {"D1", "D2", "D3", "D4", "R1",   "R2",
                                              "I1", "I2", "I3", "S1", "NAME", "REMARK"};

static inline int tj_bytes(int type) { return type == TJ_DOUBLE ? 8 : type == TJ_SHORT ? 2 : type < 0 ? -type : 4; }
static inline int tj_is_text(int type) { return type < 0; }

/* The caller's undefined values, and what a binary table file holds for an undefined double. */
#define TJ_INDEFD 1.6e308
#define TJ_INDEFR 1.6e38f
#define TJ_INDEFI (-2147483647)
#define TJ_INDEFS ((short)-32767)
#define TJ_STORED_INDEFD 1.6e38

static inline int tj_undefined(long k, int c) { return (k + 7L * c) % 1000 == 999; }

/* The values of cell (k, c), scrambled so that a sort does work. */
static inline long tj_scramble(long k) { return (k * 7919L) % 1000003L; }
static inline double tj_double(long k, int c) {
    return tj_undefined(k, c) ? TJ_INDEFD : (double)tj_scramble(k + c) * 0.25 + c;
}
static inline float tj_real(long k, int c) {
    return tj_undefined(k, c) ? TJ_INDEFR : (float)(k % 100000) * 0.5f + (float)c;
}
static inline int tj_int(long k, int c) { return tj_undefined(k, c) ? TJ_INDEFI : (int)k * 3 + c; }
static inline short tj_short(long k, int c) { return tj_undefined(k, c) ? TJ_INDEFS : (short)((k + c) % 30000); }
/* NAME: 16 characters; REMARK: 13 to 26 characters with blanks.  out has room for 27. */
static inline void tj_text(int type, long k, char* out) {
    if (type == TJ_N16) {
        char name[32];
        snprintf(name, sizeof name, "OBJ%013ld", k % 10000000000000L);
        memcpy(out, name, 17);
        return;
    }
    int n = snprintf(out, 27, "row %ld ", k);
    const int len = 13 + (int)(k % 14);
    for (; n < len; ++n) out[n] = (char)('a' + (n + k) % 26);
    out[len] = '\0';
}

/* Clears n bytes at p through a pointer the compiler cannot see through. */
static void* (*volatile tj_clear_bytes)(void*, int, size_t) = memset;
static inline void tj_touch(void* p, size_t n) { tj_clear_bytes(p, 0, n); }

/* One column's caller arrays: values of the column's type (strings: rows slots of width + 1
 * bytes, with their pointers) and one int null flag per row. */
typedef struct {
    void* values;
    char** texts;
    int* nulls;
} tj_column;

typedef struct {
    const char* mode; /* eread ewrite rread rwrite cread cwrite copy sort */
    const char* kind; /* col row fits text; for copy, the input's kind */
    const char* file;
    const char* other; /* copy: the output; the peer: the head bytes of a binary table file */
    const char* head; /* the peer's head bytes: other, or for a copy the argument after sync */
    long rows;
    int write, sync;
    tj_column cols[TJ_COLS];
} tj_job;

static inline void* tj_alloc(size_t n, const char* program) {
    void* p = malloc(n ? n : 1);
    if (!p) {
        fprintf(stderr, "%s: out of memory\n", program);
        exit(2);
    }
    return p;
}

/* Fills (write) or touches (read) column c's arrays for rows rows. */
static inline void tj_make_column(tj_column* a, int type, int c, long rows, int fill, const char* program) {
    const size_t n = (size_t)rows;
    a->nulls = tj_alloc(n * sizeof *a->nulls, program);
    tj_touch(a->nulls, n * sizeof *a->nulls);
    a->texts = NULL;
    if (tj_is_text(type)) {
        const size_t slot = (size_t)(-type + 1);
        a->values = tj_alloc(n * slot, program);
        a->texts = tj_alloc(n * sizeof *a->texts, program);
        tj_touch(a->values, n * slot);
        for (long k = 0; k < rows; ++k) {
            a->texts[k] = (char*)a->values + (size_t)k * slot;
            if (fill) tj_text(type, k, a->texts[k]);
        }
        return;
    }
    a->values = tj_alloc(n * (size_t)tj_bytes(type), program);
    if (!fill) {
        tj_touch(a->values, n * (size_t)tj_bytes(type));
        return;
    }
    for (long k = 0; k < rows; ++k) {
        switch (type) {
        case TJ_DOUBLE: ((double*)a->values)[k] = tj_double(k, c); break;
        case TJ_REAL: ((float*)a->values)[k] = tj_real(k, c); break;
        case TJ_INT: ((int*)a->values)[k] = tj_int(k, c); break;
        default: ((short*)a->values)[k] = tj_short(k, c);
        }
    }
}

/* Parses "<mode> <kind> <file> <rows> [other [sync|nosync [head]]]" and makes the caller's arrays
 * ("sync": the peer syncs what it wrote before its clock stops).  A sort needs no arrays but its index, which
 * the sides make themselves. */
static inline void tj_start(tj_job* j, int argc, char** argv, const char* program) {
    if (argc < 5) {
        fprintf(stderr,
                "usage: %s eread|ewrite|rread|rwrite|cread|cwrite|copy|sort col|row|fits|text <file> <rows> [other "
                "[sync|nosync [head]]]\n",
                program);
        exit(2);
    }
    j->mode = argv[1];
    j->kind = argv[2];
    j->file = argv[3];
    j->rows = atol(argv[4]);
    j->other = argc > 5 ? argv[5] : "";
    j->sync = argc > 6 && strcmp(argv[6], "sync") == 0;
    j->head = argc > 7 ? argv[7] : j->other;
    j->write = strstr(j->mode, "write") != NULL;
    if (strcmp(j->mode, "copy") == 0 || strcmp(j->mode, "sort") == 0) return;
    for (int c = 0; c < TJ_COLS; ++c) tj_make_column(&j->cols[c], tj_types[c], c, j->rows, j->write, program);
}

/* The checksum of what a read job read: the sum of the defined values, the count of null flags
 * and an FNV hash of the texts.  Element reads have no null flags: theirs are the undefined values
 * found in the value arrays, on both sides. */
static inline void tj_print_checksum(const tj_job* j, int flags_from_values) {
    double sum = 0;
    long nulls = 0;
    uint64_t hash = 1469598103934665603ULL;
    for (int c = 0; c < TJ_COLS; ++c) {
        const tj_column* a = &j->cols[c];
        for (long k = 0; k < j->rows; ++k) {
            if (tj_is_text(tj_types[c])) {
                for (const char* t = a->texts[k]; *t; ++t) hash = (hash ^ (unsigned char)*t) * 1099511628211ULL;
                hash = (hash ^ 0xFF) * 1099511628211ULL;
                nulls += a->nulls[k] != 0 && !flags_from_values;
                continue;
            }
            double v = 0, undef = 0;
            switch (tj_types[c]) {
            case TJ_DOUBLE: v = ((const double*)a->values)[k], undef = TJ_INDEFD; break;
            case TJ_REAL: v = ((const float*)a->values)[k], undef = TJ_INDEFR; break;
            case TJ_INT: v = ((const int*)a->values)[k], undef = TJ_INDEFI; break;
            default: v = ((const short*)a->values)[k], undef = TJ_INDEFS;
            }
            const int null = flags_from_values ? v == undef : a->nulls[k] != 0;
            if (null) {
                ++nulls;
                if (v != undef) ++nulls; /* a null flag over a value that is not undefined */
            } else {
                sum += v;
            }
        }
    }
    printf("checksum %.17g %ld %016llx\n", sum, nulls, (unsigned long long)hash);
}

/* The checksum of a sort's index (1-based row numbers in sorted order). */
static inline void tj_print_index_checksum(const int* index, long n) {
    uint64_t hash = 1469598103934665603ULL;
    for (long k = 0; k < n; ++k) hash = (hash ^ (uint64_t)(unsigned)index[k]) * 1099511628211ULL;
    printf("checksum %016llx\n", (unsigned long long)hash);
}

static inline double tj_now(void) {
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return (double)t.tv_sec + t.tv_nsec * 1e-9;
}

/* The process's own peak resident memory (VmHWM), in KiB: the peak a parent sees through wait4
 * also holds the parent's own, carried over the spawn and the exec. */
static inline long tj_peak_kib(void) {
    FILE* f = fopen("/proc/self/status", "r");
    char line[256];
    long kib = 0;
    while (f && fgets(line, sizeof line, f))
        if (sscanf(line, "VmHWM: %ld kB", &kib) == 1) break;
    if (f) fclose(f);
    return kib;
}

static inline void tj_print_times(double seconds, double before_close) {
    printf("seconds %.6f\nbefore_close %.6f\npeak_kib %ld\n", seconds, before_close, tj_peak_kib());
}

#endif
