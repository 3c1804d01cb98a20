/* Programs that end with tables still open.  Run without arguments, this program runs itself
 * twice as a child that opens tables, writes rows and returns from main without closing them:
 *   write DIR  a row-ordered, a column-ordered, a text and a FITS table of 100 rows each;
 *   oom DIR    a row-ordered table of 100 rows, then an open that runs out of memory (under an
 *              address-space limit, not set under the address sanitizer, which cannot run with one).
 * Each child must exit with its own status 0, and every table must then hold its rows (the FITS
 * file checked by fitsverify when it is installed).  Compiled as C. */
#define _DEFAULT_SOURCE
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include "c_tables.h"
#include "c_test_checks.h"
#include "c_fitsverify.h"

#if defined(__SANITIZE_ADDRESS__)
#define ADDRESS_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define ADDRESS_SANITIZER 1
#endif
#endif

enum { kRows = 100 };

static void path_in(char* out, size_t size, const char* dir, const char* name) {
    snprintf(out, size, "%s/%s", dir, name);
}

/* Opens a new table of the given type with an int column "n" and a string column "s", writes
 * kRows rows (n = row, s = "r<row>") and leaves it open. */
static c_table fill(const char* name, int type) {
    c_column n = NULL, s = NULL;
    char text[32];
    int row;
    c_table tp = c_tbtopn(name, C_TBL_NEW_FILE, NULL);
    CHECK_OK();
    if (!tp) return NULL;
    if (type) c_tbpset(tp, C_TBL_WHTYPE, type);
    c_tbcdef1(tp, &n, "n", "", "", C_TBL_TY_INT, 1);
    c_tbcdef1(tp, &s, "s", "", "", -12, 1);
    c_tbtcre(tp);
    CHECK_OK();
    for (row = 1; row <= kRows; ++row) {
        snprintf(text, sizeof text, "r%d", row);
        c_tbepti(tp, n, row, row);
        c_tbeptt(tp, s, row, text);
    }
    CHECK_OK();
    return tp;
}

static void expect_rows(const char* name) {
    c_column n = NULL, s = NULL;
    char text[32], want[32];
    int row, v = 0;
    c_table tp = c_tbtopn(name, C_TBL_READ_ONLY, NULL);
    CHECK_OK();
    if (!tp) {
        fprintf(stderr, "cannot open %s\n", name);
        return;
    }
    CHECK(c_tbpsta(tp, C_TBL_NROWS) == kRows);
    c_tbcfnd1(tp, "n", &n);
    c_tbcfnd1(tp, "s", &s);
    CHECK(n != NULL && s != NULL);
    for (row = 1; n && s && row <= kRows; ++row) {
        c_tbegti(tp, n, row, &v);
        c_tbegtt(tp, s, row, text, 31);
        snprintf(want, sizeof want, "r%d", row);
        if (v != row || strcmp(text, want) != 0) {
            fprintf(stderr, "%s row %d: %d \"%s\"\n", name, row, v, text);
            ++failures;
            break;
        }
    }
    CHECK_OK();
    c_tbtclo(tp);
}

static void expect_fits_valid(const char* name) {
    if (!fitsverify_clean(name)) ++failures;
}

/* The child's part: tables opened and written, never closed. */
static int write_and_leave_open(const char* dir) {
    char name[700];
    c_irafinit();
    path_in(name, sizeof name, dir, "rows.tab");
    fill(name, 0);
    path_in(name, sizeof name, dir, "cols.tab");
    fill(name, C_TBL_TYPE_S_COL);
    path_in(name, sizeof name, dir, "text.txt");
    fill(name, C_TBL_TYPE_TEXT);
    path_in(name, sizeof name, dir, "fits.fits");
    fill(name, 0);
    return failures;
}

static void limit_address_space(void) {
#ifndef ADDRESS_SANITIZER
    long pages = 0;
    struct rlimit rl;
    FILE* f = fopen("/proc/self/statm", "r");
    if (!f || fscanf(f, "%ld", &pages) != 1) {
        if (f) fclose(f);
        return;
    }
    fclose(f);
    rl.rlim_cur = rl.rlim_max = (rlim_t)pages * (rlim_t)sysconf(_SC_PAGESIZE) + ((rlim_t)64 << 20);
    setrlimit(RLIMIT_AS, &rl);
#endif
}

/* The child's part: a table written and left open, then an open that runs out of memory. */
static int open_out_of_memory(const char* dir) {
    char name[700];
    c_table big;
    c_irafinit();
    path_in(name, sizeof name, dir, "kept.tab");
    fill(name, 0);
    path_in(name, sizeof name, dir, "big.txt");
    limit_address_space();
    big = c_tbtopn(name, C_TBL_READ_ONLY, NULL);
#ifndef ADDRESS_SANITIZER
    CHECK(big == NULL);
    CHECK_ERR(1, "out of memory");
#else
    (void)big;
#endif
    return failures;
}

/* Runs this program as a child with the given mode; true when it exited with status 0. */
static int run_child(const char* mode, const char* dir) {
    int status = 0;
    pid_t pid = fork();
    if (pid == 0) {
        execl("/proc/self/exe", "c_exit_open_tables", mode, dir, (char*)NULL);
        _exit(127);
    }
    if (pid < 0 || waitpid(pid, &status, 0) != pid) return 0;
    if (WIFEXITED(status) && WEXITSTATUS(status) == 0) return 1;
    if (WIFSIGNALED(status)) fprintf(stderr, "%s: child ended by signal %d\n", mode, WTERMSIG(status));
    else fprintf(stderr, "%s: child exited with status %d\n", mode, WEXITSTATUS(status));
    return 0;
}

int main(int argc, char** argv) {
    char dir[600], name[700], command[800];
    const char* tmp = getenv("TMPDIR");
    FILE* f;
    int row;
    if (argc == 3 && strcmp(argv[1], "write") == 0) return write_and_leave_open(argv[2]);
    if (argc == 3 && strcmp(argv[1], "oom") == 0) return open_out_of_memory(argv[2]);

    snprintf(dir, sizeof dir, "%s/c_exit_XXXXXX", tmp && *tmp ? tmp : "/tmp");
    if (!mkdtemp(dir)) {
        perror("mkdtemp");
        return 2;
    }
    c_irafinit();

    CHECK(run_child("write", dir));
    path_in(name, sizeof name, dir, "rows.tab");
    expect_rows(name);
    path_in(name, sizeof name, dir, "cols.tab");
    expect_rows(name);
    path_in(name, sizeof name, dir, "text.txt");
    expect_rows(name);
    path_in(name, sizeof name, dir, "fits.fits");
    expect_fits_valid(name);
    path_in(name, sizeof name, dir, "fits.fits[1]");
    expect_rows(name);

    /* A text table whose string column takes more than the address space left to the child
     * (100000 cells of 1001 bytes). */
    path_in(name, sizeof name, dir, "big.txt");
    f = fopen(name, "w");
    if (!f) return 2;
    fputs("#c s ch*1000\n", f);
    for (row = 0; row < 100000; ++row) fputs("x\n", f);
    fclose(f);
    CHECK(run_child("oom", dir));
    path_in(name, sizeof name, dir, "kept.tab");
    expect_rows(name);

    snprintf(command, sizeof command, "rm -rf '%s'", dir);
    if (system(command) != 0) fprintf(stderr, "could not remove %s\n", dir);
    if (failures) fprintf(stderr, "%d check(s) failed\n", failures);
    return failures ? 1 : 0;
}
