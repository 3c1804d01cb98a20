/* The C peer of the mkparttab benchmark: the file work of the tool done directly with CFITSIO.
 * It reads its components from a plain list (no database), opens each throughput file with
 * CFITSIO, reads its TTYPEn keywords to choose the throughput column (the tool's rule: skip the
 * wavelength and error columns, keep the candidate most similar to the component name) and writes
 * the same lookup table: a primary header with the five keywords and a binary table of four
 * character columns.
 *
 * Usage: mkparttab_peer <list> <output.fits>
 * Each list line holds five tab-separated fields: time, component, file name as stored (logical
 * directory and name), comment, host path of the file. */
#include <ctype.h>
#include <fitsio.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

enum { MAX_CANDIDATES = 64, NAME_MAX_LEN = 72, PATH_LEN = 1024 };

static int common_length(const char* a, long alen, const char* b, long blen) {
    long best = 0, match_a = 0, match_b = 0, limit = blen - 1, i, j, run, score;
    for (i = 0; i <= alen - 1 - best; ++i) {
        for (j = 0; j <= limit;) {
            if (a[i] != b[j]) {
                ++j;
                continue;
            }
            run = 0;
            while (i + run < alen && j + run < blen && a[i + run] == b[j + run]) ++run;
            if (run > best) {
                best = run;
                match_a = i;
                match_b = j;
                limit = blen - 1 - run;
            }
            j += run;
        }
    }
    if (best == 0) return 0;
    score = best;
    if (match_a > 0 && match_b > 0) score += common_length(a, match_a, b, match_b);
    if (match_a + best < alen && match_b + best < blen)
        score += common_length(a + match_a + best, alen - match_a - best, b + match_b + best, blen - match_b - best);
    return (int)score;
}

static void lower(char* s) {
    for (; *s; ++s) *s = (char)tolower((unsigned char)*s);
}

static int ends_with(const char* s, const char* tail) {
    size_t n = strlen(s), k = strlen(tail);
    return n >= k && strcmp(s + n - k, tail) == 0;
}

/* The candidate form of a lower-cased column name in place; 0 when it is no candidate. */
static int candidate(char* name) {
    char* hash = strchr(name, '#');
    size_t k = 0, i;
    char tail[NAME_MAX_LEN + 8];
    if (strcmp(name, "wavelength") == 0 || strcmp(name, "error") == 0) return 0;
    if (!hash) return !(strlen(name) >= 4 && ends_with(name, "_err"));
    for (i = 0; name[i]; ++i) k += name[i] == '#';
    for (i = 0; i < k && hash - name + i < NAME_MAX_LEN; ++i) hash[i] = '#';
    hash[i] = '\0';
    strcpy(tail, "_err");
    memset(tail + 4, '#', k);
    tail[4 + k] = '\0';
    return !(strlen(name) >= k + 4 && ends_with(name, tail));
}

/* Chooses the throughput column of one file; "" when it has none. */
static void choose_column(const char* path, const char* component, char* column) {
    fitsfile* f = NULL;
    int status = 0, ncols = 0, n, i, count = 0, best = 0, best_score = -1;
    char list[MAX_CANDIDATES][NAME_MAX_LEN];
    char key[FLEN_KEYWORD], value[FLEN_VALUE], comp[NAME_MAX_LEN];
    if (fits_open_table(&f, path, READONLY, &status) || fits_get_num_cols(f, &ncols, &status)) {
        fits_report_error(stderr, status);
        exit(1);
    }
    for (n = 1; n <= ncols; ++n) {
        snprintf(key, sizeof key, "TTYPE%d", n);
        value[0] = '\0';
        if (fits_read_key(f, TSTRING, key, value, NULL, &status)) {
            status = 0;
            continue;
        }
        lower(value);
        if (!candidate(value)) continue;
        for (i = 0; i < count && strcmp(list[i], value) != 0; ++i) {}
        if (i == count && count < MAX_CANDIDATES) {
            strncpy(list[count], value, NAME_MAX_LEN - 1);
            list[count++][NAME_MAX_LEN - 1] = '\0';
        }
    }
    fits_close_file(f, &status);
    column[0] = '\0';
    if (count == 0) return;
    strncpy(comp, component, NAME_MAX_LEN - 1);
    comp[NAME_MAX_LEN - 1] = '\0';
    lower(comp);
    for (i = 0; i < count && count > 1; ++i) {
        int score = comp[0] && list[i][0] ? common_length(comp, (long)strlen(comp), list[i], (long)strlen(list[i])) : 0;
        if (score > best_score) {
            best = i;
            best_score = score;
        }
    }
    strcpy(column, list[best]);
}

static char* copy_cut(const char* s, size_t width) {
    size_t n = strlen(s);
    char* out = (char*)malloc(width + 1);
    if (n > width) n = width;
    memcpy(out, s, n);
    out[n] = '\0';
    return out;
}

int main(int argc, char** argv) {
    static const int widths[4] = {26, 18, 50, 68};
    char* ttype[4] = {"TIME", "COMPNAME", "FILENAME", "COMMENT"};
    char* tform[4] = {"26A", "18A", "50A", "68A"};
    char line[4096], column[NAME_MAX_LEN], value[PATH_LEN], outname[PATH_LEN];
    char** cells[4];
    long rows = 0, capacity = 1024, r;
    int c, status = 0;
    fitsfile* out = NULL;
    FILE* list;
    if (argc != 3) {
        fprintf(stderr, "usage: %s <list> <output.fits>\n", argv[0]);
        return 2;
    }
    list = fopen(argv[1], "r");
    if (!list) {
        perror(argv[1]);
        return 1;
    }
    for (c = 0; c < 4; ++c) cells[c] = (char**)malloc(sizeof(char*) * (size_t)capacity);
    while (fgets(line, sizeof line, list)) {
        char* field[5];
        char* p = line;
        int k;
        line[strcspn(line, "\n")] = '\0';
        for (k = 0; k < 5; ++k) {
            field[k] = p;
            p = strchr(p, '\t');
            if (!p && k < 4) break;
            if (p) *p++ = '\0';
        }
        if (k < 5) continue;
        if (rows == capacity) {
            capacity *= 2;
            for (c = 0; c < 4; ++c) cells[c] = (char**)realloc(cells[c], sizeof(char*) * (size_t)capacity);
        }
        choose_column(field[4], field[1], column);
        if (strcmp(column, "throughput") == 0) snprintf(value, sizeof value, "%s", field[2]);
        else snprintf(value, sizeof value, "%s[%s]", field[2], column);
        cells[0][rows] = copy_cut(field[0], (size_t)widths[0]);
        cells[1][rows] = copy_cut(field[1], (size_t)widths[1]);
        cells[2][rows] = copy_cut(value, (size_t)widths[2]);
        cells[3][rows] = copy_cut(field[3], (size_t)widths[3]);
        ++rows;
    }
    fclose(list);

    snprintf(outname, sizeof outname, "!%s", argv[2]);
    fits_create_file(&out, outname, &status);
    fits_create_img(out, BYTE_IMG, 0, NULL, &status);
    fits_create_tbl(out, BINARY_TBL, 0, 4, ttype, tform, NULL, NULL, &status);
    for (c = 0; c < 4; ++c) fits_write_col(out, TSTRING, c + 1, 1, 1, rows, cells[c], &status);
    fits_movabs_hdu(out, 1, NULL, &status);
    fits_write_key_str(out, "INSTRUME", "KVT", "", &status);
    fits_write_key_str(out, "DBTABLE", "CRCOMPLIST", "", &status);
    fits_write_key_str(out, "DESCRIP", "The lookup table for the KVT component throughputs", "", &status);
    fits_write_history(out, "Created on Jan 1 2001 12:00:00 pm", &status);
    fits_write_key_str(out, "USEAFTER", "Apr 1 2000 12:00:00 pm", "", &status);
    fits_close_file(out, &status);
    if (status) {
        fits_report_error(stderr, status);
        return 1;
    }
    for (c = 0; c < 4; ++c) {
        for (r = 0; r < rows; ++r) free(cells[c][r]);
        free(cells[c]);
    }
    return 0;
}
