/* The peer of the whole-column benchmark: the project's work written the way a C programmer writing
 * for speed would.  For "col" and "row", the table's data bytes (column blocks, or rows) through
 * stdio in 256 KiB chunks, with one loop per type over a chunk (load, byte swap, compare with the
 * undefined value, store value and null flag); the file holds exactly the bytes that follow the
 * project table's records.  For "fits", CFITSIO's fits_write_col / fits_read_colnull over the rows in
 * the chunks it recommends (fits_get_rowsize), every column of a chunk before the next.
 * It times itself from the open to the end of the close, as whole_column_job.c does; with "sync",
 * a FITS file it wrote is synced before its clock stops.
 * Usage: whole_column_peer read|write col|row|fits <file> <rows> [sync] */
#include <fcntl.h>
#include <fitsio.h>
#include <unistd.h>

#include "peer_bits.h"
#include "whole_column_job.h"

enum { CHUNK = 256 * 1024 };

static void fail(const char* what) {
    fprintf(stderr, "whole_column_peer: %s\n", what);
    exit(1);
}

/* n values into big-endian cells stride bytes apart. */
static void encode_d(const double* in, long n, unsigned char* p, size_t stride) {
    for (long k = 0; k < n; ++k, p += stride) {
        const double v = in[k] == WC_INDEFD ? WC_STORED_INDEFD : in[k];
        const uint64_t u = __builtin_bswap64(bits64(v));
        memcpy(p, &u, 8);
    }
}
static void encode_r(const float* in, long n, unsigned char* p, size_t stride) {
    for (long k = 0; k < n; ++k, p += stride) {
        const uint32_t u = __builtin_bswap32(bits32(in[k]));
        memcpy(p, &u, 4);
    }
}
static void encode_i(const int* in, long n, unsigned char* p, size_t stride) {
    for (long k = 0; k < n; ++k, p += stride) {
        const uint32_t u = __builtin_bswap32((uint32_t)in[k]);
        memcpy(p, &u, 4);
    }
}
static void encode_s(const short* in, long n, unsigned char* p, size_t stride) {
    for (long k = 0; k < n; ++k, p += stride) {
        const uint16_t u = __builtin_bswap16((uint16_t)in[k]);
        memcpy(p, &u, 2);
    }
}

/* n big-endian cells stride bytes apart into values and null flags. */
static void decode_d(const unsigned char* p, size_t stride, long n, double* out, int* nul) {
    for (long k = 0; k < n; ++k, p += stride) {
        uint64_t u;
        memcpy(&u, p, 8);
        const double v = real64(__builtin_bswap64(u));
        nul[k] = v == WC_STORED_INDEFD;
        out[k] = nul[k] ? WC_INDEFD : v;
    }
}
static void decode_r(const unsigned char* p, size_t stride, long n, float* out, int* nul) {
    for (long k = 0; k < n; ++k, p += stride) {
        uint32_t u;
        memcpy(&u, p, 4);
        out[k] = real32(__builtin_bswap32(u));
        nul[k] = out[k] == WC_INDEFR;
    }
}
static void decode_i(const unsigned char* p, size_t stride, long n, int* out, int* nul) {
    for (long k = 0; k < n; ++k, p += stride) {
        uint32_t u;
        memcpy(&u, p, 4);
        out[k] = (int)__builtin_bswap32(u);
        nul[k] = out[k] == WC_INDEFI;
    }
}
static void decode_s(const unsigned char* p, size_t stride, long n, short* out, int* nul) {
    for (long k = 0; k < n; ++k, p += stride) {
        uint16_t u;
        memcpy(&u, p, 2);
        out[k] = (short)__builtin_bswap16(u);
        nul[k] = out[k] == WC_INDEFS;
    }
}

/* Rows first..first+n-1 of column c between the caller's arrays and cells stride bytes apart. */
static void encode(const wc_column* a, int type, long first, long n, unsigned char* p, size_t stride) {
    switch (type) {
    case WC_DOUBLE: encode_d((const double*)a->values + first, n, p, stride); break;
    case WC_REAL: encode_r((const float*)a->values + first, n, p, stride); break;
    case WC_INT: encode_i((const int*)a->values + first, n, p, stride); break;
    default: encode_s((const short*)a->values + first, n, p, stride);
    }
}
static void decode(wc_column* a, int type, long first, long n, const unsigned char* p, size_t stride) {
    switch (type) {
    case WC_DOUBLE: decode_d(p, stride, n, (double*)a->values + first, a->nulls + first); break;
    case WC_REAL: decode_r(p, stride, n, (float*)a->values + first, a->nulls + first); break;
    case WC_INT: decode_i(p, stride, n, (int*)a->values + first, a->nulls + first); break;
    default: decode_s(p, stride, n, (short*)a->values + first, a->nulls + first);
    }
}

static void binary_job(wc_job* j) {
    static unsigned char buf[CHUNK];
    FILE* f = fopen(j->file, j->write ? "wb" : "rb");
    if (!f) fail("open");
    const long rows = j->rows;
    if (j->by_rows) {
        size_t rowlen = 0, offset[WC_COLS];
        for (int c = 0; c < WC_COLS; ++c) {
            offset[c] = rowlen;
            rowlen += (size_t)wc_bytes(wc_types[c]);
        }
        const long per = (long)(CHUNK / rowlen);
        for (long first = 0; first < rows; first += per) {
            const long n = rows - first < per ? rows - first : per;
            if (!j->write && fread(buf, rowlen, (size_t)n, f) != (size_t)n) fail("short read");
            for (int c = 0; c < WC_COLS; ++c) {
                if (j->write) encode(&j->cols[c], wc_types[c], first, n, buf + offset[c], rowlen);
                else decode(&j->cols[c], wc_types[c], first, n, buf + offset[c], rowlen);
            }
            if (j->write && fwrite(buf, rowlen, (size_t)n, f) != (size_t)n) fail("write");
        }
    } else {
        for (int c = 0; c < WC_COLS; ++c) {
            const size_t size = (size_t)wc_bytes(wc_types[c]);
            const long per = (long)(CHUNK / size);
            for (long first = 0; first < rows; first += per) {
                const long n = rows - first < per ? rows - first : per;
                if (!j->write && fread(buf, size, (size_t)n, f) != (size_t)n) fail("short read");
                if (j->write) encode(&j->cols[c], wc_types[c], first, n, buf, size);
                else decode(&j->cols[c], wc_types[c], first, n, buf, size);
                if (j->write && fwrite(buf, size, (size_t)n, f) != (size_t)n) fail("write");
            }
        }
    }
    if (fclose(f) != 0) fail("close");
}

static int fits_type(int type) {
    return type == WC_DOUBLE ? TDOUBLE : type == WC_REAL ? TFLOAT : type == WC_INT ? TINT : TSHORT;
}

/* CFITSIO's null flags are chars: the peer's caller arrays for them, filled before the clock and
 * turned into the shared int flags after it. */
static void fits_job(wc_job* j, char** flags) {
    fitsfile* f = NULL;
    int status = 0;
    const long rows = j->rows;
    if (j->write) {
        char *ttype[WC_COLS], *tform[WC_COLS];
        for (int c = 0; c < WC_COLS; ++c) {
            const int t = wc_types[c];
            ttype[c] = (char*)wc_names[c];
            tform[c] = t == WC_DOUBLE ? "1D" : t == WC_REAL ? "1E" : t == WC_INT ? "1J" : "1I";
        }
        fits_create_file(&f, j->file, &status);
        fits_create_tbl(f, BINARY_TBL, 0, WC_COLS, ttype, tform, NULL, "TABLE", &status);
    } else {
        fits_open_table(&f, j->file, READONLY, &status);
    }
    if (status) fail("fits open");
    long chunk = 0;
    fits_get_rowsize(f, &chunk, &status);
    if (chunk < 1) chunk = 1;
    for (long first = 1; first <= rows && !status; first += chunk) {
        const long n = rows - first + 1 < chunk ? rows - first + 1 : chunk;
        for (int c = 0; c < WC_COLS; ++c) {
            char* v = (char*)j->cols[c].values + (size_t)(first - 1) * (size_t)wc_bytes(wc_types[c]);
            int anynul = 0;
            if (j->write) fits_write_col(f, fits_type(wc_types[c]), c + 1, first, 1, n, v, &status);
            else
                fits_read_colnull(f, fits_type(wc_types[c]), c + 1, first, 1, n, v, flags[c] + first - 1, &anynul,
                                  &status);
        }
    }
    fits_close_file(f, &status);
    if (status) fail("fits column work");
    if (j->write && j->sync) {
        /* CFITSIO gives no descriptor: the file is opened again to sync it. */
        const int fd = open(j->file, O_RDONLY);
        if (fd < 0 || fsync(fd) != 0) fail("fsync");
        close(fd);
    }
}

int main(int argc, char** argv) {
    wc_job j;
    wc_start(&j, argc, argv, "whole_column_peer");
    char* flags[WC_COLS] = {0};
    if (j.fits && !j.write)
        for (int c = 0; c < WC_COLS; ++c) {
            flags[c] = malloc((size_t)j.rows);
            if (!flags[c]) fail("out of memory");
            wc_touch(flags[c], (size_t)j.rows);
        }

    const double t0 = wc_now();
    if (j.fits) fits_job(&j, flags);
    else binary_job(&j);
    const double seconds = wc_now() - t0;

    printf("seconds %.6f\nbefore_close %.6f\n", seconds, seconds);
    if (!j.write) {
        if (j.fits)
            for (int c = 0; c < WC_COLS; ++c)
                for (long k = 0; k < j.rows; ++k) j.cols[c].nulls[k] = flags[c][k];
        wc_print_checksum(&j);
    }
    return 0;
}
