/* Writes a table through the C call interface, reopens it and reads it back, and checks the error
 * state after failing calls.  Compiled as C: it proves the interface is usable from C. */
#define _DEFAULT_SOURCE
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include "c_tables.h"
#include "c_test_checks.h"

static void write_table(const char* name) {
    c_column cname = NULL, cnote = NULL;
    c_table tp = c_tbtopn(name, C_TBL_NEW_FILE, NULL);
    CHECK_OK();
    CHECK(tp != NULL);
    c_tbpset(tp, C_TBL_MAXPAR, 8); /* room for header parameters */
    CHECK_OK();
    c_tbcdef1(tp, &cname, "NAME", "", "", -12, 1);
    CHECK_OK();
    c_tbcdef1(tp, &cnote, "NOTE", "", "", -40, 1);
    CHECK_OK();
    CHECK(cname != NULL && cnote != NULL && cname != cnote);
    c_tbtcre(tp);
    CHECK_OK();
    c_tbeptt(tp, cname, 1, "alpha");
    CHECK_OK();
    c_tbeptt(tp, cnote, 1, "caf\xe9 au lait"); /* a byte above 127 */
    CHECK_OK();
    c_tbeptt(tp, cname, 2, "a name longer than twelve characters"); /* cut by the column */
    CHECK_OK();
    c_tbhadt(tp, "OBSERVER", "O'Brien");
    CHECK_OK();
    c_tbhadt(tp, "HISTORY", "written by the C test");
    CHECK_OK();
    c_tbtclo(tp);
    CHECK_OK();
}

static void read_table(const char* name) {
    char text[128];
    c_column col;
    c_table tp = c_tbtopn(name, C_TBL_READ_ONLY, NULL);
    CHECK_OK();
    CHECK(tp != NULL);
    CHECK(c_tbpsta(tp, C_TBL_NROWS) == 2);
    CHECK(c_tbpsta(tp, C_TBL_NCOLS) == 2);

    col = c_tbcnum(tp, 1);
    CHECK(col != NULL);
    c_tbcigt(col, C_TBL_COL_NAME, text, 63);
    CHECK_STR(text, "NAME");
    c_tbcigt(col, C_TBL_COL_NAME, text, 2); /* cut at maxch */
    CHECK_STR(text, "NA");
    CHECK(c_tbcnum(tp, 3) == NULL);
    CHECK_OK();

    col = NULL;
    c_tbcfnd1(tp, "NAME", &col);
    CHECK(col != NULL);
    c_tbegtt(tp, col, 1, text, 127);
    CHECK_OK();
    CHECK_STR(text, "alpha");
    c_tbegtt(tp, col, 1, text, 3);
    CHECK_STR(text, "alp");
    c_tbegtt(tp, col, 2, text, 127);
    CHECK_STR(text, "a name longe");

    c_tbcfnd1(tp, "NOTE", &col);
    c_tbegtt(tp, col, 1, text, 127);
    CHECK_OK();
    CHECK_STR(text, "caf\xe9 au lait");

    c_tbhgtt(tp, "OBSERVER", text, 127);
    CHECK_OK();
    CHECK_STR(text, "O'Brien");

    /* A write to a read-only table fails with error 3; the next good call clears the state. */
    c_tbeptt(tp, col, 1, "changed");
    CHECK(c_iraferr() == 3);
    CHECK(strlen(c_iraferrmsg()) > 0);
    c_tbegtt(tp, col, 1, text, 127);
    CHECK(c_iraferr() == 0);
    CHECK_STR(c_iraferrmsg(), "");
    CHECK_STR(text, "caf\xe9 au lait");

    c_tbtclo(tp);
    CHECK_OK();
}

static int handler_calls = 0;
static void count_failure(void) { ++handler_calls; }

/* Typed values, the fixed bounds of column texts, keywords and parameter values, and a handler. */
static void typed_and_bounds(const char* dir) {
    char name[800], longname[100], colname[C_TB_COLTEXT + 1], units[C_TB_COLTEXT + 1], format[C_TB_COLTEXT + 1],
        keyword[C_TB_KEYWORD + 1], value[C_TB_PARVALUE + 1];
    const char *names[2], *unit_v[2] = {"m", ""}, *formats[2] = {"", ""};
    int types[2] = {C_TBL_TY_DOUBLE, C_TBL_TY_INT}, nelem[2] = {1, 1}, number = 0, type = 0, n = 0, width = 0,
        ivalue = 0;
    double d = 0;
    c_column cols[2] = {NULL, NULL};
    c_table tp;

    snprintf(name, sizeof name, "%s/typed.tab", dir);
    memset(longname, 'n', 90);
    longname[90] = '\0';
    names[0] = longname;
    names[1] = "COUNT";
    tp = c_tbtopn(name, C_TBL_NEW_FILE, NULL);
    c_tbcdef(tp, cols, names, unit_v, formats, types, nelem, 2);
    CHECK_OK();
    CHECK(cols[0] != NULL && cols[1] != NULL);
    c_tbtcre(tp);
    CHECK_OK();
    c_tbcinf(cols[0], &number, colname, units, format, &type, &n, &width);
    CHECK_OK();
    CHECK(number == 1 && type == C_TBL_TY_DOUBLE && n == 1 && strlen(colname) == 79 && strcmp(units, "m") == 0);

    c_tbeptd(tp, cols[0], 1, 2.5);
    c_tbepti(tp, cols[1], 1, 42);
    CHECK_OK();
    c_tbegtd(tp, cols[0], 1, &d);
    c_tbegti(tp, cols[1], 1, &ivalue);
    CHECK(d == 2.5 && ivalue == 42);

    c_tbhadi(tp, "NITEMS", 7);
    c_tbhadt(tp, "LONGKEYWORD", "a text value");
    CHECK_OK();
    CHECK(c_tbhgti(tp, "NITEMS") == 7);
    c_tbhgnp(tp, 2, keyword, &type, value);
    CHECK_OK();
    CHECK(strlen(keyword) <= C_TB_KEYWORD && strlen(value) <= C_TB_PARVALUE);
    CHECK_STR(value, "a text value");

    /* A pushed handler runs once after each failing call, not after a good one. */
    CHECK(c_pusherr(count_failure) == 1);
    (void)c_tbhgti(tp, "MISSING");
    CHECK(c_iraferr() != 0);
    CHECK(handler_calls == 1);
    CHECK(c_tbhgti(tp, "NITEMS") == 7);
    CHECK(handler_calls == 1);
    CHECK(c_poperr() == 0);
    c_tbtclo(tp);
    CHECK_OK();
    unlink(name);
}

static void failing_calls(const char* dir) {
    char missing[800], *longname;
    c_table tp;
    size_t n = 40000;

    snprintf(missing, sizeof missing, "%s/no_such_table.tab", dir);
    tp = c_tbtopn(missing, C_TBL_READ_ONLY, NULL);
    CHECK(c_iraferr() != 0);
    CHECK(strstr(c_iraferrmsg(), "tbtopn") != NULL);
    (void)tp;
    CHECK(c_tbtacc(missing) == 0);
    CHECK(c_iraferr() == 0);

    /* A very long name is an error of the library, never the end of the process. */
    longname = malloc(n + 1);
    memset(longname, 'x', n);
    longname[n] = '\0';
    tp = c_tbtopn(longname, C_TBL_READ_ONLY, NULL);
    CHECK(c_iraferr() != 0);
    CHECK(strlen(c_iraferrmsg()) <= 255);
    free(longname);

    /* Null handles, as c_tbcnum returns for a missing column: error 1 naming the entry point, and the
     * process goes on. */
    {
        double d = 0;
        char text[16] = "stale";
        c_tbegtd(NULL, (c_column)text, 1, &d); /* the column is never looked at */
        CHECK(c_iraferr() == 1);
        CHECK_STR(c_iraferrmsg(), "c_tbegtd:  null table handle");
        c_tbegtt((c_table)missing, NULL, 1, text, 15); /* the column is checked too */
        CHECK(c_iraferr() == 1);
        CHECK_STR(c_iraferrmsg(), "c_tbegtt:  null column handle");
        CHECK_STR(text, "");
        c_tbtclo(NULL); /* does nothing, as free(NULL); the error of the call before is cleared */
        CHECK(c_iraferr() == 0 && strcmp(c_iraferrmsg(), "") == 0);
        CHECK(c_tbpsta(NULL, C_TBL_NROWS) == 0 && c_iraferr() == 1);
        c_tbcigt(NULL, C_TBL_COL_NAME, text, 15);
        CHECK(c_iraferr() == 1 && strstr(c_iraferrmsg(), "c_tbcigt:  null column") != NULL);
        c_tbhcal(NULL, NULL);
        CHECK(c_iraferr() == 1 && strstr(c_iraferrmsg(), "c_tbhcal") != NULL);
    }
}

int main(void) {
    char dir[600];
    char name[700];
    const char* tmp = getenv("TMPDIR");
    snprintf(dir, sizeof dir, "%s/c_tables_XXXXXX", tmp && *tmp ? tmp : "/tmp");
    c_irafinit();
    if (!mkdtemp(dir)) {
        perror("mkdtemp");
        return 2;
    }
    snprintf(name, sizeof name, "%s/roundtrip.tab", dir);

    write_table(name);
    read_table(name);
    CHECK(c_tbtacc(name) == 1);
    failing_calls(dir);
    typed_and_bounds(dir);

    unlink(name);
    rmdir(dir);
    if (failures) fprintf(stderr, "%d check(s) failed\n", failures);
    return failures ? 1 : 0;
}
