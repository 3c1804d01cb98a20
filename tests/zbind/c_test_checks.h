/* Checks shared by the C test programs: each failed check prints where and what, and counts in
 * `failures`, which the program's main returns.  Compiled as C. */
#ifndef C_TEST_CHECKS_H
#define C_TEST_CHECKS_H

#include <stdio.h>
#include <string.h>

#include "c_tables.h"

/* Gives a C test program checks that report to standard error and let it carry on, so one run can
   show several failures. The macros share this counter, which is static: each source file
   including the header gets its own copy, and a main sees only the failures counted in its own
   file. The checks on the error state read what the latest library call left, so they must
   directly follow the call they judge. */
static int failures = 0;

/* The do/while (0) wrapper makes the macro a single statement, so it needs its semicolon and fits
   in an unbraced if/else. The condition is evaluated once, and a failure prints its source text,
   not the values in it. */
#define CHECK(cond)                                                                  \
    do {                                                                             \
        if (!(cond)) {                                                               \
            fprintf(stderr, "%s:%d: check failed: %s\n", __FILE__, __LINE__, #cond); \
            ++failures;                                                              \
        }                                                                            \
    } while (0)

/* A later successful call resets the code to 0, so a check placed after two calls can miss a
   failure of the first. */
#define CHECK_OK()                                                                                           \
    do {                                                                                                     \
        if (c_iraferr() != 0) {                                                                              \
            fprintf(stderr, "%s:%d: call failed: %d %s\n", __FILE__, __LINE__, c_iraferr(), c_iraferrmsg()); \
            ++failures;                                                                                      \
        }                                                                                                    \
    } while (0)

/* Code and whole text must both match: the right code with a message differing by one space still
   counts as one failure. */
#define CHECK_ERR(code, text)                                                                                          \
    do {                                                                                                               \
        if (c_iraferr() != (code) || strcmp(c_iraferrmsg(), (text)) != 0) {                                            \
            fprintf(stderr, "%s:%d: got %d \"%s\", want %d \"%s\"\n", __FILE__, __LINE__, c_iraferr(), c_iraferrmsg(), \
                    (code), (text));                                                                                   \
            ++failures;                                                                                                \
        }                                                                                                              \
    } while (0)

/* A failing comparison evaluates both arguments again for printing, so they should have no side
   effects, and neither may be null because strcmp reads both. */
#define CHECK_STR(got, want)                                                                        \
    do {                                                                                            \
        if (strcmp((got), (want)) != 0) {                                                           \
            fprintf(stderr, "%s:%d: got \"%s\", want \"%s\"\n", __FILE__, __LINE__, (got), (want)); \
            ++failures;                                                                             \
        }                                                                                           \
    } while (0)

#endif
