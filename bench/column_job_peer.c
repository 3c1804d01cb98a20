/* The peer of the fresh-process whole-column benchmark, doing the project's work the way a C
 * program written for speed would: for "col" and "row", the same big-endian bytes with stdio (a
 * column block or the rows, encoded or decoded with one load and a byte swap per value, moved by
 * fwrite / fread in large transfers); for "fits", CFITSIO's fits_write_col / fits_read_col over
 * the rows in the chunks it recommends (fits_get_rowsize), every column of a chunk before the next.
 * It times itself from the open to the end of the close, as column_job.c does.
 * Usage: column_job_peer read|write col|row|fits <file> <rows> */
#include <fitsio.h>

#include "column_job.h"

/* One value between the caller's array and big-endian bytes. */
static void encode(const column_data* a, int type, long k, unsigned char* p) {
    uint64_t v;
    switch (type) {
    case JOB_DOUBLE:
        memcpy(&v, &a->d[k], 8);
        v = __builtin_bswap64(v);
        memcpy(p, &v, 8);
        break;
    case JOB_REAL: {
        uint32_t w;
        memcpy(&w, &a->r[k], 4);
        w = __builtin_bswap32(w);
        memcpy(p, &w, 4);
        break;
    }
    case JOB_INT: {
        uint32_t w = __builtin_bswap32((uint32_t)a->i[k]);
        memcpy(p, &w, 4);
        break;
    }
    default: {
        uint16_t h = __builtin_bswap16((uint16_t)a->s[k]);
        memcpy(p, &h, 2);
        break;
    }
    }
}
static void decode(column_data* a, int type, long k, const unsigned char* p) {
    switch (type) {
    case JOB_DOUBLE: {
        uint64_t v;
        memcpy(&v, p, 8);
        v = __builtin_bswap64(v);
        memcpy(&a->d[k], &v, 8);
        break;
    }
    case JOB_REAL: {
        uint32_t w;
        memcpy(&w, p, 4);
        w = __builtin_bswap32(w);
        memcpy(&a->r[k], &w, 4);
        break;
    }
    case JOB_INT: {
        uint32_t w;
        memcpy(&w, p, 4);
        a->i[k] = (int)__builtin_bswap32(w);
        break;
    }
    default: {
        uint16_t h;
        memcpy(&h, p, 2);
        a->s[k] = (short)__builtin_bswap16(h);
        break;
    }
    }
}

static void fail(const char* what) {
    fprintf(stderr, "column_job_peer: %s\n", what);
    exit(1);
}

/* Column blocks ("col") or rows ("row") of big-endian values through stdio. */
static void binary_job(int write, int by_rows, const char* file, long rows, column_data* arrays) {
    const int ncols = JOB_NUMERIC_COLS;
    int rowlen = 0;
    for (int c = 0; c < ncols; ++c) rowlen += job_bytes(job_numeric_types[c]);
    FILE* f = fopen(file, write ? "wb" : "rb");
    if (!f) fail("open");
    if (by_rows) {
        const long chunk = 65536;
        unsigned char* buf = malloc((size_t)chunk * rowlen);
        for (long first = 0; first < rows; first += chunk) {
            const long n = rows - first < chunk ? rows - first : chunk;
            if (!write && fread(buf, (size_t)rowlen, (size_t)n, f) != (size_t)n) fail("short read");
            for (long k = 0; k < n; ++k) {
                unsigned char* p = buf + k * rowlen;
                for (int c = 0; c < ncols; ++c) {
                    if (write) encode(&arrays[c], job_numeric_types[c], first + k, p);
                    else decode(&arrays[c], job_numeric_types[c], first + k, p);
                    p += job_bytes(job_numeric_types[c]);
                }
            }
            if (write && fwrite(buf, (size_t)rowlen, (size_t)n, f) != (size_t)n) fail("write");
        }
        free(buf);
    } else {
        unsigned char* buf = malloc((size_t)rows * 8);
        for (int c = 0; c < ncols; ++c) {
            const int type = job_numeric_types[c], size = job_bytes(type);
            if (!write && fread(buf, (size_t)size, (size_t)rows, f) != (size_t)rows) fail("short read");
            for (long k = 0; k < rows; ++k) {
                if (write) encode(&arrays[c], type, k, buf + k * size);
                else decode(&arrays[c], type, k, buf + k * size);
            }
            if (write && fwrite(buf, (size_t)size, (size_t)rows, f) != (size_t)rows) fail("write");
        }
        free(buf);
    }
    if (fclose(f) != 0) fail("close");
}

static int fits_type(int type) {
    return type == JOB_DOUBLE  ? TDOUBLE
           : type == JOB_REAL  ? TFLOAT
           : type == JOB_INT   ? TINT
           : type == JOB_SHORT ? TSHORT
                               : TSTRING;
}

static void fits_job(int write, const char* file, long rows, column_data* arrays) {
    fitsfile* f = NULL;
    int status = 0;
    if (write) {
        char *ttype[JOB_FITS_COLS], *tform[JOB_FITS_COLS], forms[JOB_FITS_COLS][16];
        for (int c = 0; c < JOB_FITS_COLS; ++c) {
            const int t = job_fits_types[c];
            if (t < 0) snprintf(forms[c], sizeof forms[c], "%dA", -t);
            else
                snprintf(forms[c], sizeof forms[c], "%s",
                         t == JOB_DOUBLE ? "1D"
                         : t == JOB_REAL ? "1E"
                         : t == JOB_INT  ? "1J"
                                         : "1I");
            ttype[c] = (char*)job_fits_names[c];
            tform[c] = forms[c];
        }
        fits_create_file(&f, file, &status);
        fits_create_tbl(f, BINARY_TBL, 0, JOB_FITS_COLS, ttype, tform, NULL, "TABLE", &status);
    } else {
        fits_open_table(&f, file, READONLY, &status);
    }
    if (status) fail("fits open");
    long chunk = 0;
    fits_get_rowsize(f, &chunk, &status);
    if (chunk < 1) chunk = 1;
    for (long first = 1; first <= rows; first += chunk) {
        const long n = rows - first + 1 < chunk ? rows - first + 1 : chunk;
        for (int c = 0; c < JOB_FITS_COLS; ++c) {
            const int t = job_fits_types[c];
            column_data* a = &arrays[c];
            void* p = t == JOB_DOUBLE  ? (void*)(a->d + first - 1)
                      : t == JOB_REAL  ? (void*)(a->r + first - 1)
                      : t == JOB_INT   ? (void*)(a->i + first - 1)
                      : t == JOB_SHORT ? (void*)(a->s + first - 1)
                                       : (void*)(a->texts + first - 1);
            int anynul = 0;
            if (write) fits_write_col(f, fits_type(t), c + 1, first, 1, n, p, &status);
            else fits_read_col(f, fits_type(t), c + 1, first, 1, n, NULL, p, &anynul, &status);
        }
    }
    fits_close_file(f, &status);
    if (status) fail("fits column work");
}

int main(int argc, char** argv) {
    job_setup j;
    job_start(&j, argc, argv, "column_job_peer");
    const int write = j.write, ncols = j.ncols;
    const char *kind = j.kind, *file = j.file;
    const long rows = j.rows;
    const int* types = j.types;
    column_data* arrays = j.arrays;

    const double t0 = job_now();
    if (j.fits) fits_job(write, file, rows, arrays);
    else binary_job(write, strcmp(kind, "row") == 0, file, rows, arrays);
    const double seconds = job_now() - t0;

    job_checksum sum = job_sum(arrays, types, ncols, rows);
    job_print(seconds, seconds, write ? NULL : &sum);
    return 0;
}
