/* The C peer of the mkparttab benchmark: the tool's whole job written directly on SQLite and CFITSIO.
 * It asks the component database (the embedded database file, through the sqlite3 library) for the
 * current throughput file of each component before the date, with the tool's query; finds each
 * file's directory in the throughput catalogue (tools/data/thrucat.dat: file-name patterns and
 * logical directories) and the directory's host path in the logical-name dictionary
 * (tools/data/directory.dat); opens each throughput file with CFITSIO and reads its TTYPEn keywords
 * to choose the throughput column (the tool's rule: skip the wavelength and error columns, keep the
 * candidate most similar to the component name); and writes the same lookup table: a primary
 * header with the tool's keywords and a binary table of four character columns.  With "sync" it
 * syncs the written file to disk (the tool's output is synced) before it ends.
 *
 * Usage: mkparttab_peer <data root> <output.fits> <date, yyyy-mm-dd hh:mm:ss> [sync] */
#include <ctype.h>
#include <fcntl.h>
#include <fitsio.h>
#include <fnmatch.h>
#include <sqlite3.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

enum { MAX_CANDIDATES = 64, NAME_MAX_LEN = 72, PATH_LEN = 1024, MAX_PAIRS = 256 };

static void fail(const char* what, const char* detail) {
    fprintf(stderr, "mkparttab_peer: %s %s\n", what, detail ? detail : "");
    exit(1);
}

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

/* Blanks trimmed and runs of blanks made one, in place. */
static void clean(char* s) {
    char* out = s;
    const char* in = s;
    int pending = 0;
    while (isspace((unsigned char)*in)) ++in;
    for (; *in; ++in) {
        if (isspace((unsigned char)*in)) {
            pending = 1;
            continue;
        }
        if (pending) *out++ = ' ';
        pending = 0;
        *out++ = *in;
    }
    *out = '\0';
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

/* A two-column list file: key and value per line, separated by blanks. */
typedef struct {
    int count;
    char key[MAX_PAIRS][PATH_LEN / 4];
    char value[MAX_PAIRS][PATH_LEN];
} pair_list;

static void read_pairs(const char* path, pair_list* list) {
    char line[2 * PATH_LEN];
    FILE* f = fopen(path, "r");
    if (!f) fail("cannot open", path);
    list->count = 0;
    while (fgets(line, sizeof line, f) && list->count < MAX_PAIRS) {
        char* key = strtok(line, " \t\r\n");
        char* value = key ? strtok(NULL, " \t\r\n") : NULL;
        if (!value || key[0] == '#') continue;
        snprintf(list->key[list->count], sizeof list->key[0], "%s", key);
        snprintf(list->value[list->count], sizeof list->value[0], "%s", value);
        ++list->count;
    }
    fclose(f);
}

/* "1999-02-01 09:05:00" as the tool's cells hold an availability date (the database server's form,
 * cleaned and lower-cased): "feb 1 1999 9:05:00:000am". */
static void date_cell(const char* iso, char* out, size_t size) {
    static const char* const months[12] = {"jan", "feb", "mar", "apr", "may", "jun",
                                           "jul", "aug", "sep", "oct", "nov", "dec"};
    int y = 0, mo = 1, d = 0, h = 0, mi = 0, sec = 0;
    if (sscanf(iso, "%d-%d-%d %d:%d:%d", &y, &mo, &d, &h, &mi, &sec) < 3 || mo < 1 || mo > 12) {
        snprintf(out, size, "%s", iso);
        return;
    }
    snprintf(out, size, "%s %d %d %d:%02d:%02d:000%s", months[mo - 1], d, y, h % 12 == 0 ? 12 : h % 12, mi, sec,
             h < 12 ? "am" : "pm");
}

static char* copy_cut(const char* s, size_t width) {
    size_t n = strlen(s);
    char* out = (char*)malloc(width + 1);
    if (n > width) n = width;
    memcpy(out, s, n);
    out[n] = '\0';
    return out;
}

/* The tool's statements: for each component, the latest use-after date before the run's date (into
 * an indexed temporary table), then the file of that date. */
static const char* const kLatestDates =
    "create temp table temp1 as select max(a.useafter_date) useafter_date, b.compname compname "
    "from fluxcalc_file a, fluxcalc_row b where a.useafter_date < ?1 and a.reference_file_type = 'THROUGHPUT' "
    "and a.file_name = b.file_name and a.reject_flag = 'N' group by b.compname";
static const char* const kIndex = "create unique index temp1_i on temp1 (compname, useafter_date)";
static const char* const kQuery =
    "select a.general_availability_date, b.compname, a.file_name, a.comment "
    "from fluxcalc_file a, fluxcalc_row b, temp1 t "
    "where a.reference_file_type = 'THROUGHPUT' and a.file_name = b.file_name and a.reject_flag = 'N' "
    "and t.compname = b.compname and t.useafter_date = a.useafter_date and a.file_name like '%.FITS' "
    "order by b.compname";

int main(int argc, char** argv) {
    static const int widths[4] = {26, 18, 50, 68};
    char* ttype[4] = {"TIME", "COMPNAME", "FILENAME", "COMMENT"};
    char* tform[4] = {"26A", "18A", "50A", "68A"};
    char path[PATH_LEN], column[NAME_MAX_LEN], text[PATH_LEN], stored[2 * PATH_LEN], host[4 * PATH_LEN];
    char value[2 * PATH_LEN + NAME_MAX_LEN + 4];
    char** cells[4];
    long rows = 0, capacity = 1024, r;
    int c, k, status = 0;
    fitsfile* out = NULL;
    sqlite3* db = NULL;
    sqlite3_stmt* query = NULL;
    static pair_list catalogue, directories;
    if (argc < 4) {
        fprintf(stderr, "usage: %s <data root> <output.fits> <date> [sync]\n", argv[0]);
        return 2;
    }
    snprintf(path, sizeof path, "%s/tools/data/thrucat.dat", argv[1]);
    read_pairs(path, &catalogue);
    snprintf(path, sizeof path, "%s/tools/data/directory.dat", argv[1]);
    read_pairs(path, &directories);
    snprintf(path, sizeof path, "%s/db/mirn/mirn_ops.db", argv[1]);
    if (sqlite3_open_v2(path, &db, SQLITE_OPEN_READONLY, NULL) != SQLITE_OK ||
        sqlite3_prepare_v2(db, kLatestDates, -1, &query, NULL) != SQLITE_OK ||
        sqlite3_bind_text(query, 1, argv[3], -1, SQLITE_STATIC) != SQLITE_OK || sqlite3_step(query) != SQLITE_DONE ||
        sqlite3_finalize(query) != SQLITE_OK || sqlite3_exec(db, kIndex, NULL, NULL, NULL) != SQLITE_OK ||
        sqlite3_prepare_v2(db, kQuery, -1, &query, NULL) != SQLITE_OK)
        fail("database:", sqlite3_errmsg(db));

    for (c = 0; c < 4; ++c) cells[c] = (char**)malloc(sizeof(char*) * (size_t)capacity);
    while ((status = sqlite3_step(query)) == SQLITE_ROW) {
        const char* field[4];
        for (c = 0; c < 4; ++c) {
            field[c] = (const char*)sqlite3_column_text(query, c);
            if (!field[c]) field[c] = "";
        }
        if (rows == capacity) {
            capacity *= 2;
            for (c = 0; c < 4; ++c) cells[c] = (char**)realloc(cells[c], sizeof(char*) * (size_t)capacity);
        }
        /* The file's directory from the catalogue, then its host path from the dictionary. */
        snprintf(text, sizeof text, "%s", field[2]);
        clean(text);
        lower(text);
        for (k = 0; k < catalogue.count && fnmatch(catalogue.key[k], text, 0) != 0; ++k) {}
        if (k == catalogue.count) fail("no catalogue entry for", text);
        snprintf(stored, sizeof stored, "%s%s", catalogue.value[k], text);
        const char* dollar = strchr(stored, '$');
        if (!dollar) fail("no logical directory in", stored);
        for (k = 0; k < directories.count; ++k)
            if (strlen(directories.key[k]) == (size_t)(dollar - stored) &&
                strncmp(directories.key[k], stored, (size_t)(dollar - stored)) == 0)
                break;
        if (k == directories.count) fail("unknown directory in", stored);
        snprintf(host, sizeof host, "%s%s", directories.value[k], dollar + 1);

        snprintf(text, sizeof text, "%s", field[1]);
        clean(text);
        lower(text);
        choose_column(host, text, column);
        if (strcmp(column, "throughput") == 0) snprintf(value, sizeof value, "%s", stored);
        else snprintf(value, sizeof value, "%s[%s]", stored, column);
        cells[1][rows] = copy_cut(text, (size_t)widths[1]);
        cells[2][rows] = copy_cut(value, (size_t)widths[2]);
        date_cell(field[0], text, sizeof text);
        cells[0][rows] = copy_cut(text, (size_t)widths[0]);
        snprintf(text, sizeof text, "%s", field[3]);
        clean(text);
        lower(text);
        cells[3][rows] = copy_cut(text, (size_t)widths[3]);
        ++rows;
    }
    if (status != SQLITE_DONE) fail("database:", sqlite3_errmsg(db));
    sqlite3_finalize(query);
    sqlite3_exec(db, "drop table temp1", NULL, NULL, NULL);
    sqlite3_close(db);
    status = 0;

    snprintf(path, sizeof path, "!%s", argv[2]);
    fits_create_file(&out, path, &status);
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
    if (argc > 4 && strcmp(argv[4], "sync") == 0) {
        const int fd = open(argv[2], O_RDONLY);
        if (fd < 0 || fsync(fd) != 0) fail("cannot sync", argv[2]);
        close(fd);
    }
    for (c = 0; c < 4; ++c) {
        for (r = 0; r < rows; ++r) free(cells[c][r]);
        free(cells[c]);
    }
    return 0;
}
