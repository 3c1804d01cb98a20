/* Tables belong to the process that opened them.  A parent opens a row-ordered, a column-ordered,
 * a text and a FITS table, writes kFirst rows to each and forks; the child ends with exit(0) or by
 * returning from main, either at once (early), after the parent wrote kMore rows more but before
 * it closed its tables (late), or after it closed them (last).  Every table of the parent must hold
 * all its rows afterwards and the FITS file must pass fitsverify: the child's end writes nothing of
 * its parent's tables.  Compiled as C. */
#define _DEFAULT_SOURCE
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/wait.h>
#include <unistd.h>

#include "c_tables.h"
#include "c_test_checks.h"
#include "c_fitsverify.h"

enum { kFirst = 10, kMore = 1000, kTables = 4 };
enum Timing { EARLY, LATE, LAST };

static const char* const kNames[kTables] = {"rows.tab", "cols.tab", "text.txt", "fits.fits"};
static const int kTypes[kTables] = {0, C_TBL_TYPE_S_COL, C_TBL_TYPE_TEXT, 0};

static void path_in(char* out, size_t size, const char* dir, const char* name) {
    snprintf(out, size, "%s/%s", dir, name);
}

static void put_rows(c_table tp, int from, int to) {
    c_column n = NULL;
    int row;
    c_tbcfnd1(tp, "n", &n);
    for (row = from; row <= to; ++row) c_tbepti(tp, n, row, row);
    CHECK_OK();
}

static c_table make_table(const char* name, int type) {
    c_column n = NULL;
    c_table tp = c_tbtopn(name, C_TBL_NEW_FILE, NULL);
    CHECK_OK();
    if (!tp) return NULL;
    if (type) c_tbpset(tp, C_TBL_WHTYPE, type);
    c_tbcdef1(tp, &n, "n", "", "", C_TBL_TY_INT, 1);
    c_tbtcre(tp);
    CHECK_OK();
    put_rows(tp, 1, kFirst);
    return tp;
}

static void expect_rows(const char* name, int nrows) {
    c_column n = NULL;
    int row, v = 0;
    c_table tp = c_tbtopn(name, C_TBL_READ_ONLY, NULL);
    CHECK_OK();
    if (!tp) return;
    if (c_tbpsta(tp, C_TBL_NROWS) != nrows) {
        fprintf(stderr, "%s: %d rows, want %d\n", name, c_tbpsta(tp, C_TBL_NROWS), nrows);
        ++failures;
    }
    c_tbcfnd1(tp, "n", &n);
    for (row = 1; n && row <= nrows; ++row) {
        c_tbegti(tp, n, row, &v);
        if (v != row) {
            fprintf(stderr, "%s row %d: %d\n", name, row, v);
            ++failures;
            break;
        }
    }
    c_tbtclo(tp);
    CHECK_OK();
}

static void expect_fits_valid(const char* name) {
    if (!fitsverify_clean(name)) ++failures;
}

static void wait_child(pid_t pid, const char* what) {
    int status = 0;
    if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        fprintf(stderr, "%s: the child did not exit with status 0 (%d)\n", what, status);
        ++failures;
    }
}

int main(void) {
    const char* tmp = getenv("TMPDIR");
    int by_return, timing, k;
    c_irafinit();
    for (by_return = 0; by_return <= 1; ++by_return) {
        for (timing = EARLY; timing <= LAST; ++timing) {
            char dir[600], name[700], what[64];
            c_table tables[kTables];
            int go[2];
            char byte = 0;
            pid_t pid;
            snprintf(what, sizeof what, "%s, child %s",
                     timing == EARLY  ? "early"
                     : timing == LATE ? "late"
                                      : "last",
                     by_return ? "returns from main" : "calls exit");
            snprintf(dir, sizeof dir, "%s/c_fork_XXXXXX", tmp && *tmp ? tmp : "/tmp");
            if (!mkdtemp(dir) || pipe(go) != 0) {
                perror("mkdtemp/pipe");
                return 2;
            }
            for (k = 0; k < kTables; ++k) {
                path_in(name, sizeof name, dir, kNames[k]);
                tables[k] = make_table(name, kTypes[k]);
            }
            fflush(NULL);
            pid = fork();
            if (pid < 0) return 2;
            if (pid == 0) {
                /* The child waits for its moment, then ends without touching the tables. */
                close(go[1]);
                if (timing != EARLY && read(go[0], &byte, 1) != 1) _exit(3);
                if (by_return) return 0;
                exit(0);
            }
            close(go[0]);
            if (timing == EARLY) wait_child(pid, what);
            for (k = 0; k < kTables; ++k)
                if (tables[k]) put_rows(tables[k], kFirst + 1, kFirst + kMore);
            if (timing == LATE) {
                CHECK(write(go[1], &byte, 1) == 1);
                wait_child(pid, what);
            }
            for (k = 0; k < kTables; ++k) {
                c_tbtclo(tables[k]);
                CHECK_OK();
            }
            if (timing == LAST) {
                CHECK(write(go[1], &byte, 1) == 1);
                wait_child(pid, what);
            }
            close(go[1]);
            fprintf(stderr, "%s:\n", what);
            for (k = 0; k < kTables; ++k) {
                path_in(name, sizeof name, dir, kNames[k]);
                if (k == 3) {
                    expect_fits_valid(name);
                    strcat(name, "[1]");
                }
                expect_rows(name, kFirst + kMore);
            }
            snprintf(name, sizeof name, "rm -rf '%s'", dir);
            if (system(name) != 0) fprintf(stderr, "cannot remove %s\n", dir);
        }
    }
    if (failures) fprintf(stderr, "%d failure(s)\n", failures);
    return failures != 0;
}
