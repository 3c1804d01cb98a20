/* Column, row and array entry points seen from C, on a row-ordered and a FITS table: every typed
 * member of each family, then the error cases (array overrun, null handles, bad counts), each an
 * error and never a crash.  Compiled as C. */
#define _DEFAULT_SOURCE
#include <limits.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include "c_tables.h"
#include "c_test_checks.h"

/* Values that mark a cell as undefined: written as data, they come back with the null flag set. */
#define UNDEF_D 1.6e308
#define UNDEF_I (-2147483647)

/* Indexes col, names, types and nelem alike, so its order must match their initializers; NCOL,
   being last, is the column count. */
enum { D, R, I, S, B, T, AD, AT, NCOL };

/* Runs the whole sequence on one new table at path name. The blocks build on each other: row 4 is
   appended after the first three, later checks rely on what it holds, and the table is finally
   closed and reopened read-only. */
static void families(const char* name) {
    c_column col[NCOL];
    const char* names[NCOL] = {"D", "R", "I", "S", "B", "T", "AD", "AT"};
    /* A negative type is a string column of that width: T holds 10 characters and AT holds 6 in
       each of its two elements. */
    int types[NCOL] = {C_TBL_TY_DOUBLE, C_TBL_TY_REAL, C_TBL_TY_INT,    C_TBL_TY_SHORT,
                       C_TBL_TY_BOOL,   -10,           C_TBL_TY_DOUBLE, -6};
    int nelem[NCOL] = {1, 1, 1, 1, 1, 1, 3, 2};
    const char* empty[NCOL] = {"", "", "", "", "", "", "", ""};
    double d[3] = {1.5, -2.5, UNDEF_D}, dg[4];
    float r[3] = {0.5f, 2.0f, 4.0f}, rg[3];
    int iv[3] = {7, 8, UNDEF_I}, ig[3], nul[4], bv[3] = {1, 0, 5}, bg[3];
    short sv[3] = {1, 2, 3}, sg[3];
    const char* tv[3] = {"one", "two", "a long text cut"};
    /* The string getters write through tg into tb; 12 bytes a slot leave room for the 11 passed as
       maximum and a final NUL. */
    char tb[4][12], *tg[4] = {tb[0], tb[1], tb[2], tb[3]};
    c_column rowcols[3];
    c_table tp = c_tbtopn(name, C_TBL_NEW_FILE, NULL);
    int k;

    CHECK_OK();
    c_tbcdef(tp, col, names, empty, empty, types, nelem, NCOL);
    c_tbtcre(tp);
    CHECK_OK();

    /* column family: every member, written then read */
    c_tbcptd(tp, col[D], d, 1, 3);
    c_tbcptr(tp, col[R], r, 1, 3);
    c_tbcpti(tp, col[I], iv, 1, 3);
    c_tbcpts(tp, col[S], sv, 1, 3);
    c_tbcptb(tp, col[B], bv, 1, 3);
    c_tbcptt(tp, col[T], tv, 10, 1, 3);
    CHECK_OK();
    CHECK(c_tbpsta(tp, C_TBL_NROWS) == 3);
    c_tbcgtd(tp, col[D], dg, nul, 1, 3);
    CHECK_OK();
    CHECK(dg[0] == 1.5 && dg[1] == -2.5 && nul[0] == 0 && nul[2] == 1);
    c_tbcgtr(tp, col[R], rg, nul, 1, 3);
    CHECK(rg[1] == 2.0f && nul[1] == 0);
    c_tbcgti(tp, col[I], ig, nul, 1, 3);
    CHECK(ig[0] == 7 && ig[2] == UNDEF_I && nul[2] == 1);
    /* Output is indexed from the first row asked for, so with rows 2 to 3 sg[0] is row 2. */
    c_tbcgts(tp, col[S], sg, nul, 2, 3);
    CHECK(sg[0] == 2 && sg[1] == 3);
    c_tbcgtb(tp, col[B], bg, nul, 1, 3);
    CHECK(bg[0] == 1 && bg[1] == 0 && bg[2] == 1); /* 5 is true, handed back as 1 */
    c_tbcgtt(tp, col[T], tg, nul, 11, 1, 3);
    CHECK_OK();
    CHECK(strcmp(tg[0], "one") == 0 && strcmp(tg[2], "a long tex") == 0 && nul[0] == 0);

    /* row family: append row 4, read it back in every type */
    rowcols[0] = col[D];
    rowcols[1] = col[I];
    rowcols[2] = col[T];
    {
        double rv[3] = {4.0, 5.0, 6.0};
        float rr[3];
        int ri[3] = {40, 50, 60}, rb[3] = {1, 1, 0};
        short rs[3];
        const char* rt[3] = {"7.5", "8", "nine"};
        /* Row 4 is one past the end, so this put extends the table to four rows. The values are
           converted to each column's type, the 6.0 to text. */
        c_tbrptd(tp, rowcols, rv, 3, 4);
        CHECK_OK();
        CHECK(c_tbpsta(tp, C_TBL_NROWS) == 4);
        /* Only two columns are read as numbers, since the third is text. */
        c_tbrgtr(tp, rowcols, rr, nul, 2, 4);
        CHECK(rr[0] == 4.0f && rr[1] == 5.0f && nul[0] == 0);
        c_tbrpti(tp, rowcols, ri, 2, 4);
        c_tbrgts(tp, rowcols, rs, nul, 2, 4);
        CHECK(rs[0] == 40 && rs[1] == 50);
        c_tbrptb(tp, rowcols, rb, 2, 4);
        c_tbrgti(tp, rowcols, ri, nul, 2, 4);
        CHECK(ri[0] == 1 && ri[1] == 1);
        /* Three puts overwrite the same row, so the last one decides what is read: the texts "7.5"
           and "8" are converted to numbers for D and I. */
        c_tbrptr(tp, rowcols, rr, 2, 4);
        c_tbrpts(tp, rowcols, rs, 2, 4);
        c_tbrptt(tp, rowcols, rt, 10, 3, 4);
        c_tbrgtd(tp, rowcols, rv, nul, 2, 4);
        CHECK(rv[0] == 7.5 && rv[1] == 8.0);
        c_tbrgtb(tp, rowcols, rb, nul, 3, 4);
        CHECK(rb[0] == 1 && nul[0] == 0);
        /* rowcols + 2 with a count of 1 reads the text column alone into tg[0]. */
        c_tbrgtt(tp, rowcols + 2, tg, nul, 11, 1, 4);
        CHECK_OK();
        CHECK(strcmp(tg[0], "nine") == 0);
    }

    /* array family: runs of a 3-element double cell and a 2-element string cell */
    {
        double ad[3] = {1, 2, 3}, ag[3];
        float ar[2];
        int ai[2], ab[3] = {0, 1, 0};
        short as[2];
        const char* at[2] = {"ab", "cdefghij"};
        c_tbaptd(tp, col[AD], 1, ad, 1, 3);
        CHECK_OK();
        /* The count is clipped to the cell: 5 elements from element 2 of 3 gives 2, and the return
           value says how many were stored. */
        CHECK(c_tbagtd(tp, col[AD], 1, ag, 2, 5) == 2 && ag[0] == 2 && ag[1] == 3);
        CHECK(c_tbagtr(tp, col[AD], 1, ar, 1, 2) == 2 && ar[1] == 2.0f);
        CHECK(c_tbagti(tp, col[AD], 1, ai, 2, 2) == 2 && ai[1] == 3);
        CHECK(c_tbagts(tp, col[AD], 1, as, 1, 2) == 2 && as[0] == 1);
        /* Only elements 1 and 2 of row 2 are written; the third, still unset, reads as false. */
        c_tbaptb(tp, col[AD], 2, ab, 1, 2);
        CHECK(c_tbagtb(tp, col[AD], 2, ab, 1, 3) == 3 && ab[0] == 0 && ab[1] == 1 && ab[2] == 0);
        c_tbapti(tp, col[AD], 2, ai, 2, 2);
        c_tbaptr(tp, col[AD], 2, ar, 1, 2);
        c_tbapts(tp, col[AD], 2, as, 3, 1);
        CHECK_OK();
        c_tbaptt(tp, col[AT], 1, at, 10, 1, 2);
        CHECK_OK();
        CHECK(c_tbagtt(tp, col[AT], 1, tg, 11, 1, 2) == 2);
        CHECK(strcmp(tg[0], "ab") == 0 && strcmp(tg[1], "cdefgh") == 0);
        CHECK(c_tbagtt(tp, col[AT], 1, tg, 11, 3, 1) == 0); /* past the cell: 0 */
        CHECK_OK();

        /* an overrun is refused and writes nothing */
        ad[0] = ad[1] = ad[2] = 99;
        c_tbaptd(tp, col[AD], 1, ad, 2, 3);
        CHECK_ERR(1, "tbaptd:  attempt to put too many elements");
        CHECK(c_tbagtd(tp, col[AD], 1, ag, 1, 3) == 3 && ag[1] == 2 && ag[2] == 3);
        c_tbaptt(tp, col[AT], 1, at, 10, 2, 2);
        CHECK_ERR(1, "tbaptt:  attempt to put too many elements");
    }

    /* null handles, also inside an array of columns: error 1 naming the entry point */
    c_tbcgtd(tp, NULL, dg, nul, 1, 1);
    CHECK_ERR(1, "c_tbcgtd:  null column handle");
    c_tbcptt(NULL, col[T], tv, 10, 1, 1);
    CHECK_ERR(1, "c_tbcptt:  null table handle");
    /* Only the middle handle is null, so a check of the first one alone would miss it. */
    rowcols[1] = NULL;
    c_tbrgtd(tp, rowcols, dg, nul, 3, 1);
    CHECK_ERR(1, "c_tbrgtd:  null column handle");
    c_tbrptt(tp, rowcols, tv, 10, 3, 1);
    CHECK_ERR(1, "c_tbrptt:  null column handle");
    CHECK(c_tbagti(tp, NULL, 1, ig, 1, 2) == 0);
    CHECK_ERR(1, "c_tbagti:  null column handle");
    c_tbcgtd(tp, col[D], NULL, nul, 1, 2);
    CHECK_ERR(1, "c_tbcgtd:  null array");

    /* bad counts: no slots, the library still reports its own errors */
    for (k = 0; k < 4; ++k) strcpy(tb[k], "stale");
    c_tbcgtt(tp, col[T], tg, nul, -5, 1, 2); /* maxch below 0 counts as 0 */
    CHECK_OK();
    CHECK(tg[0][0] == '\0' && tg[1][0] == '\0' && strcmp(tg[2], "stale") == 0);
    c_tbcgtd(tp, col[D], dg, nul, 3, 2); /* an empty range reads nothing */
    CHECK_OK();
    /* The same backward range that a get accepts as empty is an error for a put. */
    c_tbcptd(tp, col[D], d, 3, 2);
    CHECK_ERR(1, "tbcptd:  lastrow is less than firstrow");
    /* This range spans 2^32 rows, more than an int can count. */
    c_tbcgtd(tp, col[D], dg, NULL, INT_MIN, INT_MAX); /* sizes in 64 bits, no huge buffer made */
    CHECK(c_iraferr() == 1);
    /* The first row is valid but the last lies far past row 4, which gives error 51; dg has only
       four slots. */
    c_tbcgtd(tp, col[D], dg, NULL, 1, INT_MAX);
    CHECK(c_iraferr() == 51);
    /* rowcols[1] is still null here. A count below 1 looks at no handle, and the next call, with a
       count of 1, looks only at the first, so the error it reports is the row number's. */
    c_tbrgtd(tp, rowcols, dg, nul, -3, 1);
    CHECK_OK();
    c_tbrgtd(tp, rowcols, dg, nul, 1, 0);
    CHECK_ERR(1, "row number less than one is invalid");
    CHECK(c_tbagtd(tp, col[AD], 1, dg, 1, -1) == 0);
    CHECK_OK();
    /* Clipped to the cell's 3 elements, which fit in dg. */
    CHECK(c_tbagtd(tp, col[AD], 1, dg, 1, INT_MAX) == 3);
    /* The last element, INT_MAX + 1, overflows an int; the put must still be refused as too long. */
    c_tbaptd(tp, col[AD], 1, d, INT_MAX, 2);
    CHECK_ERR(1, "tbaptd:  attempt to put too many elements");
    /* A bad row is reported even when no elements are asked for. */
    c_tbagtd(tp, col[AD], 0, dg, 1, 0);
    CHECK_ERR(1, "tbagtd:  invalid row or element number");

    c_tbtclo(tp);
    CHECK_OK();

    /* read-only: writes fail with error 3 */
    tp = c_tbtopn(name, C_TBL_READ_ONLY, NULL);
    /* The handles belonged to the closed table, so the column is looked up again by name. */
    c_tbcfnd1(tp, "D", &col[D]);
    c_tbcptd(tp, col[D], d, 1, 1);
    CHECK(c_iraferr() == 3);
    c_tbcgtd(tp, col[D], dg, nul, 1, 4);
    /* A successful call also clears the error 3 left by the refused put. */
    CHECK_OK();
    CHECK(dg[0] == 1.5 && dg[3] == 7.5);
    c_tbtclo(tp);
}

/* Exits with 0 when all checks pass, 1 when some fail and 2 when no directory could be made. */
int main(void) {
    char dir[600], name[700];
    const char* tmp = getenv("TMPDIR");
    /* An empty TMPDIR counts as unset. */
    snprintf(dir, sizeof dir, "%s/c_access_XXXXXX", tmp && *tmp ? tmp : "/tmp");
    c_irafinit();
    if (!mkdtemp(dir)) {
        perror("mkdtemp");
        return 2;
    }
    snprintf(name, sizeof name, "%s/families.tab", dir);
    families(name);
    unlink(name);
    snprintf(name, sizeof name, "%s/families.fits", dir);
    families(name);
    /* rmdir removes only an empty directory, so both tables must be unlinked first. */
    unlink(name);
    rmdir(dir);
    if (failures) fprintf(stderr, "%d check(s) failed\n", failures);
    return failures ? 1 : 0;
}
