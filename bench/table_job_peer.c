/* The peer of the table benchmark: each job of table_job.c written the way a C programmer writing
 * for speed would, doing the same work.
 *   Binary tables ("col", "row"): the file's head bytes (<other>, read before the clock: the
 *   records before the first row, as the project's table of the same rows holds them) and the
 *   data through stdio in 256 KiB chunks, one loop per type over a chunk (load, byte swap, compare
 *   with the stored undefined value, store value and null flag).  Element, whole-row and
 *   whole-column jobs move the same bytes: the peer does each the same way.  An element read
 *   fills values only (with the undefined value mapped), as the element calls do.
 *   FITS: CFITSIO in the row chunks it recommends (fits_get_rowsize), every column of a chunk
 *   before the next; numbers through fits_write_colnull / fits_read_col with the undefined value,
 *   the table's integer columns with the TNULLn the project writes.
 *   Text: the file in 256 KiB chunks, each line split into its fields (quoted strings, INDEF) and
 *   converted with strtod / strtol.
 *   copy: a FITS or text table read as above, its rows encoded into row-ordered rows and written
 *   after the head bytes.
 *   sort: column D1 of a row-ordered table read in chunks, then a stable sort of the row numbers.
 * With "sync" the written file is synced (fsync) before the clock stops.
 * Usage: table_job_peer <mode> <kind> <file> <rows> [other [sync|nosync [head]]]; <other> is the
 * head bytes of a binary table, or a copy's output (whose head bytes then follow sync|nosync). */
#include <fcntl.h>
#include <fitsio.h>
#include <unistd.h>

#include "peer_bits.h"
#include "table_job.h"

enum { CHUNK = 256 * 1024 };
/* The rows a copy holds in its caller arrays at a time: more than a text chunk's lines (each line
 * holds at least 24 bytes) or CFITSIO's advised chunk of this table. */
enum { COPY_ROWS = 16384 };

static void fail(const char* what) {
    fprintf(stderr, "table_job_peer: %s\n", what);
    exit(1);
}

/* The columns' types in the caller's arrays and in the binary file written or read: the table's,
 * but for a copy of a text table, whose numeric columns are double (D, R) or int (I, S) and are
 * copied as such. */
static const int tj_text_types[TJ_COLS] = {TJ_DOUBLE, TJ_DOUBLE, TJ_DOUBLE, TJ_DOUBLE, TJ_DOUBLE, TJ_DOUBLE,
                                           TJ_INT,    TJ_INT,    TJ_INT,    TJ_INT,    TJ_N16,    TJ_T26};
static const int* col_types = tj_types;

/* The byte offset of each column in a row, and the row's length. */
static size_t offset_of[TJ_COLS], row_bytes;

static void compute_offsets(void) {
    size_t at = 0;
    for (int c = 0; c < TJ_COLS; ++c) {
        offset_of[c] = at;
        at += (size_t)tj_bytes(col_types[c]);
    }
    row_bytes = at;
}

/* ---------------------------------------------------------------- encode / decode, one loop per type */
/* n values from in (rows first..) into big-endian cells stride bytes apart. */
static void encode(const tj_column* a, int type, long first, long n, unsigned char* p, size_t stride) {
    switch (type) {
    case TJ_DOUBLE: {
        const double* in = (const double*)a->values + first;
        for (long k = 0; k < n; ++k, p += stride) {
            const uint64_t u = __builtin_bswap64(bits64(in[k] == TJ_INDEFD ? TJ_STORED_INDEFD : in[k]));
            memcpy(p, &u, 8);
        }
        break;
    }
    case TJ_REAL: {
        const float* in = (const float*)a->values + first;
        for (long k = 0; k < n; ++k, p += stride) {
            const uint32_t u = __builtin_bswap32(bits32(in[k]));
            memcpy(p, &u, 4);
        }
        break;
    }
    case TJ_INT: {
        const int* in = (const int*)a->values + first;
        for (long k = 0; k < n; ++k, p += stride) {
            const uint32_t u = __builtin_bswap32((uint32_t)in[k]);
            memcpy(p, &u, 4);
        }
        break;
    }
    case TJ_SHORT: {
        const short* in = (const short*)a->values + first;
        for (long k = 0; k < n; ++k, p += stride) {
            const uint16_t u = __builtin_bswap16((uint16_t)in[k]);
            memcpy(p, &u, 2);
        }
        break;
    }
    default: {
        const size_t width = (size_t)-type;
        char* const* in = a->texts + first;
        for (long k = 0; k < n; ++k, p += stride) {
            const size_t len = strnlen(in[k], width);
            memcpy(p, in[k], len);
            memset(p + len, 0, width - len);
        }
    }
    }
}

/* n big-endian cells stride bytes apart into values (rows first..), and null flags when flags. */
static void decode(tj_column* a, int type, long first, long n, const unsigned char* p, size_t stride, int flags) {
    int* nul = a->nulls + first;
    switch (type) {
    case TJ_DOUBLE: {
        double* out = (double*)a->values + first;
        if (flags)
            for (long k = 0; k < n; ++k, p += stride) {
                uint64_t u;
                memcpy(&u, p, 8);
                const double v = real64(__builtin_bswap64(u));
                nul[k] = v == TJ_STORED_INDEFD;
                out[k] = nul[k] ? TJ_INDEFD : v;
            }
        else
            for (long k = 0; k < n; ++k, p += stride) {
                uint64_t u;
                memcpy(&u, p, 8);
                const double v = real64(__builtin_bswap64(u));
                out[k] = v == TJ_STORED_INDEFD ? TJ_INDEFD : v;
            }
        break;
    }
    case TJ_REAL: {
        float* out = (float*)a->values + first;
        for (long k = 0; k < n; ++k, p += stride) {
            uint32_t u;
            memcpy(&u, p, 4);
            out[k] = real32(__builtin_bswap32(u));
            if (flags) nul[k] = out[k] == TJ_INDEFR;
        }
        break;
    }
    case TJ_INT: {
        int* out = (int*)a->values + first;
        for (long k = 0; k < n; ++k, p += stride) {
            uint32_t u;
            memcpy(&u, p, 4);
            out[k] = (int)__builtin_bswap32(u);
            if (flags) nul[k] = out[k] == TJ_INDEFI;
        }
        break;
    }
    case TJ_SHORT: {
        short* out = (short*)a->values + first;
        for (long k = 0; k < n; ++k, p += stride) {
            uint16_t u;
            memcpy(&u, p, 2);
            out[k] = (short)__builtin_bswap16(u);
            if (flags) nul[k] = out[k] == TJ_INDEFS;
        }
        break;
    }
    default: {
        const size_t width = (size_t)-type;
        char** out = a->texts + first;
        for (long k = 0; k < n; ++k, p += stride) {
            const size_t len = strnlen((const char*)p, width);
            memcpy(out[k], p, len);
            out[k][len] = '\0';
            if (flags) nul[k] = len == 0;
        }
    }
    }
}

/* ---------------------------------------------------------------- files */
typedef struct {
    unsigned char* bytes;
    size_t size;
} head_bytes;

static head_bytes read_head(const char* path) {
    head_bytes h = {NULL, 0};
    FILE* f = fopen(path, "rb");
    if (!f) fail("cannot open the head bytes");
    fseek(f, 0, SEEK_END);
    h.size = (size_t)ftell(f);
    fseek(f, 0, SEEK_SET);
    h.bytes = tj_alloc(h.size, "table_job_peer");
    if (fread(h.bytes, 1, h.size, f) != h.size) fail("cannot read the head bytes");
    fclose(f);
    return h;
}

/* Flushes, syncs when asked, and closes a written file. */
static void close_written(FILE* f, int sync) {
    if (fflush(f) != 0) fail("write");
    if (sync && fsync(fileno(f)) != 0) fail("fsync");
    if (fclose(f) != 0) fail("close");
}

/* After fits_close_file: CFITSIO gives no descriptor, so the file is opened again to sync it. */
static void sync_path(const char* path) {
    const int fd = open(path, O_RDONLY);
    if (fd < 0 || fsync(fd) != 0) fail("fsync");
    close(fd);
}

/* ---------------------------------------------------------------- binary tables */
static void binary_job(tj_job* j, const head_bytes* head) {
    static unsigned char buf[CHUNK];
    const long rows = j->rows;
    const int flags = j->mode[0] != 'e';
    FILE* f = fopen(j->file, j->write ? "wb" : "rb");
    if (!f) fail("open");
    if (j->write) {
        if (fwrite(head->bytes, 1, head->size, f) != head->size) fail("write");
    } else if (fseek(f, (long)head->size, SEEK_SET) != 0) {
        fail("seek");
    }
    if (strcmp(j->kind, "row") == 0) {
        const long per = CHUNK / TJ_ROW_BYTES;
        for (long first = 0; first < rows; first += per) {
            const long n = rows - first < per ? rows - first : per;
            const size_t bytes = (size_t)n * TJ_ROW_BYTES;
            if (!j->write && fread(buf, 1, bytes, f) != bytes) fail("short read");
            for (int c = 0; c < TJ_COLS; ++c) {
                if (j->write) encode(&j->cols[c], tj_types[c], first, n, buf + offset_of[c], TJ_ROW_BYTES);
                else decode(&j->cols[c], tj_types[c], first, n, buf + offset_of[c], TJ_ROW_BYTES, flags);
            }
            if (j->write && fwrite(buf, 1, bytes, f) != bytes) fail("write");
        }
    } else {
        for (int c = 0; c < TJ_COLS; ++c) {
            const size_t size = (size_t)tj_bytes(tj_types[c]);
            const long per = (long)(CHUNK / size);
            for (long first = 0; first < rows; first += per) {
                const long n = rows - first < per ? rows - first : per;
                const size_t bytes = (size_t)n * size;
                if (!j->write && fread(buf, 1, bytes, f) != bytes) fail("short read");
                if (j->write) encode(&j->cols[c], tj_types[c], first, n, buf, size);
                else decode(&j->cols[c], tj_types[c], first, n, buf, size, flags);
                if (j->write && fwrite(buf, 1, bytes, f) != bytes) fail("write");
            }
        }
    }
    if (j->write) close_written(f, j->sync);
    else fclose(f);
}

/* ---------------------------------------------------------------- FITS */
static int fits_type(int type) {
    return type == TJ_DOUBLE  ? TDOUBLE
           : type == TJ_REAL  ? TFLOAT
           : type == TJ_INT   ? TINT
           : type == TJ_SHORT ? TSHORT
                              : TSTRING;
}

static void fits_check(int status, const char* what) {
    if (status) {
        fits_report_error(stderr, status);
        fail(what);
    }
}

static fitsfile* fits_create(const char* path) {
    char *ttype[TJ_COLS], *tform[TJ_COLS], forms[TJ_COLS][16];
    for (int c = 0; c < TJ_COLS; ++c) {
        const int t = tj_types[c];
        if (tj_is_text(t)) snprintf(forms[c], sizeof forms[c], "%dA", -t);
        else
            snprintf(forms[c], sizeof forms[c], "%s",
                     t == TJ_DOUBLE ? "1D"
                     : t == TJ_REAL ? "1E"
                     : t == TJ_INT  ? "1J"
                                    : "1I");
        ttype[c] = (char*)tj_names[c];
        tform[c] = forms[c];
    }
    fitsfile* f = NULL;
    int status = 0;
    fits_create_file(&f, path, &status);
    fits_create_tbl(f, BINARY_TBL, 0, TJ_COLS, ttype, tform, NULL, "TABLE", &status);
    for (int c = 0; c < TJ_COLS; ++c) {
        char key[16];
        snprintf(key, sizeof key, "TNULL%d", c + 1);
        if (tj_types[c] == TJ_INT) fits_write_key_lng(f, key, TJ_INDEFI, "undefined value", &status);
        if (tj_types[c] == TJ_SHORT) fits_write_key_lng(f, key, TJ_INDEFS, "undefined value", &status);
    }
    fits_set_hdustruc(f, &status);
    fits_check(status, "fits create");
    return f;
}

static void* undefined_of(int type) {
    static double d = TJ_INDEFD;
    static float r = TJ_INDEFR;
    static int i = TJ_INDEFI;
    static short s = TJ_INDEFS;
    static char empty[1] = "";
    static char* e = empty;
    return type == TJ_DOUBLE  ? (void*)&d
           : type == TJ_REAL  ? (void*)&r
           : type == TJ_INT   ? (void*)&i
           : type == TJ_SHORT ? (void*)&s
                              : (void*)&e;
}

static void* cells_at(tj_column* a, int type, long first) {
    return tj_is_text(type) ? (void*)(a->texts + first)
                            : (void*)((char*)a->values + (size_t)first * (size_t)tj_bytes(type));
}

/* Rows row..row+n-1 (from 0) of every column into the caller's arrays from position first: read
 * with the undefined value mapped, then the null flags of the chunk (when flags). */
static void fits_read_chunk(fitsfile* f, tj_job* j, long row, long first, long n, int flags, int* status) {
    for (int c = 0; c < TJ_COLS; ++c) {
        tj_column* a = &j->cols[c];
        const int t = tj_types[c];
        int anynul = 0;
        fits_read_col(f, fits_type(t), c + 1, row + 1, 1, n, undefined_of(t), cells_at(a, t, first), &anynul, status);
        if (!flags) continue;
        int* nul = a->nulls + first;
        switch (t) {
        case TJ_DOUBLE:
            for (long k = 0; k < n; ++k) nul[k] = ((const double*)a->values)[first + k] == TJ_INDEFD;
            break;
        case TJ_REAL:
            for (long k = 0; k < n; ++k) nul[k] = ((const float*)a->values)[first + k] == TJ_INDEFR;
            break;
        case TJ_INT:
            for (long k = 0; k < n; ++k) nul[k] = ((const int*)a->values)[first + k] == TJ_INDEFI;
            break;
        case TJ_SHORT:
            for (long k = 0; k < n; ++k) nul[k] = ((const short*)a->values)[first + k] == TJ_INDEFS;
            break;
        default:
            for (long k = 0; k < n; ++k) nul[k] = a->texts[first + k][0] == '\0';
        }
    }
}

static long fits_chunk(fitsfile* f) {
    long chunk = 0;
    int status = 0;
    fits_get_rowsize(f, &chunk, &status);
    return chunk > 0 ? chunk : 1;
}

static void fits_job(tj_job* j) {
    const long rows = j->rows;
    int status = 0;
    fitsfile* f = NULL;
    if (j->write) f = fits_create(j->file);
    else fits_open_table(&f, j->file, READONLY, &status);
    fits_check(status, "fits open");
    const long chunk = fits_chunk(f);
    for (long first = 0; first < rows && !status; first += chunk) {
        const long n = rows - first < chunk ? rows - first : chunk;
        if (!j->write) {
            fits_read_chunk(f, j, first, first, n, j->mode[0] != 'e', &status);
            continue;
        }
        for (int c = 0; c < TJ_COLS; ++c) {
            const int t = tj_types[c];
            void* cells = cells_at(&j->cols[c], t, first);
            if (tj_is_text(t)) fits_write_col(f, TSTRING, c + 1, first + 1, 1, n, cells, &status);
            else fits_write_colnull(f, fits_type(t), c + 1, first + 1, 1, n, cells, undefined_of(t), &status);
        }
    }
    fits_close_file(f, &status);
    fits_check(status, "fits work");
    if (j->write && j->sync) sync_path(j->file);
}

/* ---------------------------------------------------------------- text */
/* Parses one line's fields into row k of the caller's arrays (values and null flags); false when
 * the line holds no row (a comment or a blank line). */
static int parse_line(char* p, char* end, tj_job* j, long k) {
    while (p < end && (*p == ' ' || *p == '\t')) ++p;
    if (p == end || *p == '#') return 0;
    for (int c = 0; c < TJ_COLS; ++c) {
        while (p < end && (*p == ' ' || *p == '\t')) ++p;
        if (p == end) fail("short text line");
        tj_column* a = &j->cols[c];
        const int t = col_types[c];
        if (tj_is_text(t)) {
            char* out = a->texts[k];
            size_t len = 0;
            const size_t width = (size_t)-t;
            if (*p == '"') {
                for (++p; p < end && *p != '"'; ++p) {
                    if (*p == '\\' && p + 1 < end) ++p;
                    if (len < width) out[len++] = *p;
                }
                ++p;
            } else {
                for (; p < end && *p != ' ' && *p != '\t'; ++p)
                    if (len < width) out[len++] = *p;
            }
            out[len] = '\0';
            a->nulls[k] = len == 0;
            continue;
        }
        const int undefined = p[0] == 'I' && end - p >= 5 && memcmp(p, "INDEF", 5) == 0;
        a->nulls[k] = undefined;
        char* next = p;
        switch (t) {
        case TJ_DOUBLE: ((double*)a->values)[k] = undefined ? TJ_INDEFD : strtod(p, &next); break;
        case TJ_REAL: ((float*)a->values)[k] = undefined ? TJ_INDEFR : (float)strtod(p, &next); break;
        case TJ_INT: ((int*)a->values)[k] = undefined ? TJ_INDEFI : (int)strtol(p, &next, 10); break;
        default: ((short*)a->values)[k] = undefined ? TJ_INDEFS : (short)strtol(p, &next, 10);
        }
        if (undefined)
            while (next < end && *next != ' ' && *next != '\t') ++next;
        else if (next == p) fail("bad number in a text line");
        p = next;
    }
    return 1;
}

/* Reads the text table's rows, 256 KiB of the file at a time, into the caller's arrays; with done,
 * each chunk's rows go into the arrays from position 0 and then to done, which writes them.
 * Returns the rows read. */
static long text_read(tj_job* j, void (*done)(tj_job*, long n, void*), void* context) {
    static char buf[CHUNK + 1];
    FILE* f = fopen(j->file, "rb");
    if (!f) fail("open");
    size_t have = 0;
    long k = 0, total = 0;
    for (;;) {
        const size_t got = fread(buf + have, 1, CHUNK - have, f);
        have += got;
        if (have == 0) break;
        char* p = buf;
        char* const stop = buf + have;
        for (;;) {
            char* nl = memchr(p, '\n', (size_t)(stop - p));
            if (!nl) {
                if (got > 0) break;
                nl = stop; /* the last line has no newline */
            }
            if (p < nl) {
                if (k >= (done ? COPY_ROWS : j->rows)) fail("more rows than expected");
                k += parse_line(p, nl, j, k);
            }
            p = nl + (nl < stop);
            if (p >= stop) break;
        }
        if (done && k > 0) {
            done(j, k, context);
            total += k;
            k = 0;
        }
        have = (size_t)(stop - p);
        memmove(buf, p, have);
        if (got == 0) break;
    }
    fclose(f);
    return done ? total : k;
}

/* ---------------------------------------------------------------- copies to a row-ordered table */
typedef struct {
    FILE* out;
    unsigned char* rows;
} copy_output;

/* Rows 0..n-1 of the caller's arrays encoded and written. */
static void write_rows(tj_job* j, long n, void* context) {
    copy_output* o = context;
    for (int c = 0; c < TJ_COLS; ++c) encode(&j->cols[c], col_types[c], 0, n, o->rows + offset_of[c], row_bytes);
    if (fwrite(o->rows, row_bytes, (size_t)n, o->out) != (size_t)n) fail("write");
}

/* The input's rows go through caller arrays of COPY_ROWS rows and a buffer of as many output
 * rows (made before the clock), a chunk at a time: read, then encoded and written. */
static void copy_job(tj_job* j, const head_bytes* head, unsigned char* rows) {
    copy_output o = {fopen(j->other, "wb"), rows};
    if (!o.out) fail("open the output");
    if (fwrite(head->bytes, 1, head->size, o.out) != head->size) fail("write");
    if (strcmp(j->kind, "text") == 0) {
        if (text_read(j, write_rows, &o) != j->rows) fail("row count");
    } else {
        int status = 0;
        fitsfile* f = NULL;
        fits_open_table(&f, j->file, READONLY, &status);
        long chunk = fits_chunk(f);
        if (chunk > COPY_ROWS) chunk = COPY_ROWS;
        for (long first = 0; first < j->rows && !status; first += chunk) {
            const long n = j->rows - first < chunk ? j->rows - first : chunk;
            fits_read_chunk(f, j, first, 0, n, 1, &status);
            write_rows(j, n, &o);
        }
        fits_close_file(f, &status);
        fits_check(status, "fits read");
    }
    close_written(o.out, j->sync);
}

/* ---------------------------------------------------------------- sort */
typedef struct {
    double key;
    int row;
} sort_item;

static int by_key_then_row(const void* x, const void* y) {
    const sort_item *a = x, *b = y;
    if (a->key != b->key) return a->key < b->key ? -1 : 1;
    return (a->row > b->row) - (a->row < b->row);
}

static void sort_job(tj_job* j, const head_bytes* head, int* index) {
    static unsigned char buf[CHUNK];
    const long rows = j->rows, per = CHUNK / TJ_ROW_BYTES;
    sort_item* items = tj_alloc((size_t)rows * sizeof *items, "table_job_peer");
    FILE* f = fopen(j->file, "rb");
    if (!f || fseek(f, (long)head->size, SEEK_SET) != 0) fail("open");
    for (long first = 0; first < rows; first += per) {
        const long n = rows - first < per ? rows - first : per;
        if (fread(buf, TJ_ROW_BYTES, (size_t)n, f) != (size_t)n) fail("short read");
        const unsigned char* p = buf + offset_of[0];
        for (long k = 0; k < n; ++k, p += TJ_ROW_BYTES) {
            uint64_t u;
            memcpy(&u, p, 8);
            const double v = real64(__builtin_bswap64(u));
            items[first + k].key = v == TJ_STORED_INDEFD ? TJ_INDEFD : v;
            items[first + k].row = (int)(first + k + 1);
        }
    }
    fclose(f);
    qsort(items, (size_t)rows, sizeof *items, by_key_then_row);
    for (long k = 0; k < rows; ++k) index[k] = items[k].row;
    free(items);
}

int main(int argc, char** argv) {
    tj_job j;
    tj_start(&j, argc, argv, "table_job_peer");
    const int fits = strcmp(j.kind, "fits") == 0, text = strcmp(j.kind, "text") == 0;
    const int copy = strcmp(j.mode, "copy") == 0, sort = strcmp(j.mode, "sort") == 0;
    if (copy && text) col_types = tj_text_types;
    compute_offsets();
    head_bytes head = {NULL, 0};
    if (copy || (!fits && !text)) head = read_head(j.head);
    unsigned char* copy_rows = NULL;
    if (copy) {
        for (int c = 0; c < TJ_COLS; ++c) tj_make_column(&j.cols[c], col_types[c], c, COPY_ROWS, 0, "table_job_peer");
        copy_rows = tj_alloc((size_t)COPY_ROWS * row_bytes, "table_job_peer");
        tj_touch(copy_rows, (size_t)COPY_ROWS * row_bytes);
    }
    int* index = NULL;
    if (sort) {
        index = tj_alloc((size_t)j.rows * sizeof *index, "table_job_peer");
        tj_touch(index, (size_t)j.rows * sizeof *index);
    }

    const double t0 = tj_now();
    if (copy) copy_job(&j, &head, copy_rows);
    else if (sort) sort_job(&j, &head, index);
    else if (fits) fits_job(&j);
    else if (text) {
        if (j.write) fail("the text peer only reads");
        if (text_read(&j, NULL, NULL) != j.rows) fail("row count");
    } else binary_job(&j, &head);
    const double seconds = tj_now() - t0;

    tj_print_times(seconds, seconds);
    if (index) tj_print_index_checksum(index, j.rows);
    else if (!j.write && !copy) tj_print_checksum(&j, j.mode[0] == 'e');
    return 0;
}
