// Choice of the DB-Library driver.
#include "dblib.h"

#include <cstdlib>
#include <cstring>

const QdbDriver &qdb(void) {
    static const QdbDriver *driver = [] {
        const char *name = getenv("QREL_DBLIB");
        if (name && strcmp(name, "freetds") == 0) return &qdb_freetds_driver;
        return &qdb_embedded_driver;
    }();
    return *driver;
}
