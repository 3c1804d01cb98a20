/* A program of the family built against an installed mirn: it creates a table through the C call
 * interface, writes it, reopens and reads it, meets the error codes and undefined values c_tables.h
 * names, and uses two text helpers of the database library.
 * Written in the common part of C and C++: the install check compiles it as C (pkg-config) and as
 * C++ (find_package).  Usage: use_tables <table file>; exit status 0 when everything read back. */
#include <stdio.h>
#include <string.h>

#include "c_tables.h"
#include "oqrel.h"
#include "oqrel_fortran.h"

static int failed(const char* what) {
    if (c_iraferr() == 0) return 0;
    fprintf(stderr, "%s: error %d: %s\n", what, c_iraferr(), c_iraferrmsg());
    return 1;
}

static int expect_error(const char* what, int code) {
    if (c_iraferr() == code) return 0;
    fprintf(stderr, "%s: error %d (%s), expected %d\n", what, c_iraferr(), c_iraferrmsg(), code);
    return 1;
}

int main(int argc, char** argv) {
    if (argc != 2) {
        fprintf(stderr, "usage: use_tables <table>\n");
        return 2;
    }
    c_irafinit();
    c_column flux = NULL, name = NULL;
    c_table tp = c_tbtopn(argv[1], C_TBL_NEW_FILE, NULL);
    c_tbcdef1(tp, &flux, "FLUX", "Jy", "", C_TBL_TY_DOUBLE, 1);
    c_tbcdef1(tp, &name, "NAME", "", "", -16, 1);
    c_tbtcre(tp);
    if (failed("create")) return 1;
    for (int row = 1; row <= 3; ++row) {
        char text[17];
        snprintf(text, sizeof text, "star %d", row);
        c_tbeptd(tp, flux, row, 1.5 * row);
        c_tbeptt(tp, name, row, text);
    }
    c_tbhadt(tp, "ORIGIN", "use_tables");
    c_tbtclo(tp);
    if (failed("write")) return 1;

    tp = c_tbtopn(argv[1], C_TBL_READ_ONLY, NULL);
    c_tbcfnd1(tp, "FLUX", &flux);
    c_tbcfnd1(tp, "NAME", &name);
    if (failed("reopen") || flux == NULL || name == NULL) return 1;
    int bad = c_tbpsta(tp, C_TBL_NROWS) != 3;
    for (int row = 1; row <= 3; ++row) {
        double value = 0;
        char text[17], want[17];
        c_tbegtd(tp, flux, row, &value);
        c_tbegtt(tp, name, row, text, 16);
        snprintf(want, sizeof want, "star %d", row);
        bad |= value != 1.5 * row || strcmp(text, want) != 0;
    }
    char origin[81];
    c_tbhgtt(tp, "ORIGIN", origin, 80);
    bad |= strcmp(origin, "use_tables") != 0;
    if (failed("read")) return 1;
    /* The error codes c_tables.h names are the ones the library gives. */
    double value = 0;
    c_tbegtd(tp, flux, 4, &value);
    bad |= expect_error("row beyond the end", C_TBL_ERR_BEYOND_EOF);
    c_tbeptd(tp, flux, 1, 2.0);
    bad |= expect_error("write to a read-only table", C_TBL_ERR_READONLY);
    c_tbhgtt(tp, "NOSUCHKEY", origin, 80);
    bad |= expect_error("missing header parameter", C_TBL_ERR_PARAM_NOT_FOUND);
    c_tbtclo(tp);
    if (failed("close")) return 1;

    /* The undefined values: a null cell reads as the one of the type read. */
    tp = c_tbtopn(argv[1], C_TBL_READ_WRITE, NULL);
    c_tbcfnd1(tp, "FLUX", &flux);
    c_tbeptd(tp, flux, 2, C_INDEFD);
    float real = 0;
    int whole = 0;
    short small = 0;
    c_tbegtd(tp, flux, 2, &value);
    c_tbegtr(tp, flux, 2, &real);
    c_tbegti(tp, flux, 2, &whole);
    c_tbegts(tp, flux, 2, &small);
    c_tbtclo(tp);
    if (failed("null cell")) return 1;
    if (value != C_INDEFD || real != C_INDEFR || whole != C_INDEFI || small != C_INDEFS) {
        fprintf(stderr, "use_tables: a null cell read as %g %g %d %d\n", value, real, whole, small);
        bad = 1;
    }

    char server[16] = "mirn", copy[8];
    qrel_string_upper(server);
    qrel_fstr_to_cstr("MIRN   ", 7, copy); /* a Fortran-callable helper: blanks stay */
    bad |= strcmp(server, "MIRN") != 0 || strcmp(copy, "MIRN   ") != 0;
    if (bad) {
        fprintf(stderr, "use_tables: the table did not read back as written\n");
        return 1;
    }
    printf("use_tables: %s written and read back\n", argv[1]);
    return 0;
}
