/* A program whose own globals bear names the libraries use inside: they must stay the program's.
 * It keeps text in its own `context` and `db_current`, and has its own `on_signal`, then starts
 * the table runtime and the database library's connection table (which fills eleven query
 * contexts).  Usage: user_names <table file> [interrupt]; with "interrupt" it raises SIGINT after
 * start-up, which the table runtime must end with its fatal message and status 255, never
 * calling this program's on_signal.  Compiled as C++, it also has its own functions named like
 * the database library's inner routines, which a static link must not find defined twice. */
#include <signal.h>
#include <stdio.h>
#include <string.h>
#include <unistd.h>

#include "c_tables.h"
#include "oqrel.h"

char context[64] = "the program's own context";
int db_current = 12345;

void on_signal(int signo) {
    fprintf(stderr, "user_names: the program's on_signal called for %d\n", signo);
    _exit(3);
}

#ifdef __cplusplus
#include <string>

void qrel_copy(char* dst, const char* src, size_t max) { snprintf(dst, max + 1, "%s", src); }
const char* qdb(void) { return "the program's own qdb"; }
std::string mirn_data_root() { return "the program's own root"; }
#endif

int main(int argc, char** argv) {
    if (argc < 2) {
        fprintf(stderr, "usage: user_names <table> [interrupt]\n");
        return 2;
    }
    c_irafinit();
    qrel_init_connection();
    if (argc > 2 && strcmp(argv[2], "interrupt") == 0) raise(SIGINT);
    c_column col = NULL;
    c_table tp = c_tbtopn(argv[1], C_TBL_NEW_FILE, NULL);
    c_tbcdef1(tp, &col, "X", "", "", C_TBL_TY_INT, 1);
    c_tbtcre(tp);
    c_tbepti(tp, col, 1, 7);
    c_tbtclo(tp);
    if (c_iraferr() != 0) {
        fprintf(stderr, "user_names: error %d: %s\n", c_iraferr(), c_iraferrmsg());
        return 1;
    }
    if (strcmp(context, "the program's own context") != 0 || db_current != 12345 ||
        qrel_connected(1) != QREL_SLOT_FREE) {
        fprintf(stderr, "user_names: the program's globals were overwritten\n");
        return 1;
    }
#ifdef __cplusplus
    char copied[8];
    qrel_copy(copied, "program", 7);
    if (strcmp(copied, "program") != 0 || strcmp(qdb(), "the program's own qdb") != 0 ||
        mirn_data_root() != "the program's own root") {
        fprintf(stderr, "user_names: the program's own routines were not the ones called\n");
        return 1;
    }
#endif
    printf("user_names: the program's own names kept\n");
    return 0;
}
