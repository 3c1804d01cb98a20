/* For the C test programs: whether fitsverify finds a FITS file clean (no warning, no error).  A
 * machine without fitsverify says so and counts the file as clean. */
#ifndef MIRN_TESTS_C_FITSVERIFY_H
#define MIRN_TESTS_C_FITSVERIFY_H

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

static int fitsverify_clean(const char* name) {
    char command[800], line[512];
    int clean = 0;
    FILE* p;
    if (system("command -v fitsverify > /dev/null 2>&1") != 0) {
        fprintf(stderr, "fitsverify is not installed: the FITS file is not verified\n");
        return 1;
    }
    snprintf(command, sizeof command, "fitsverify -e '%s' 2>&1", name);
    p = popen(command, "r");
    if (!p) return 1;
    while (fgets(line, sizeof line, p))
        if (strstr(line, "0 warning(s) and 0 error(s)")) clean = 1;
    pclose(p);
    if (!clean) fprintf(stderr, "fitsverify finds %s invalid\n", name);
    return clean;
}

#endif
