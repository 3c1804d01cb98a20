// Choice of the DB-Library driver.
#include "dblib.h"

#include <cstdlib>
#include <cstring>

static const QdbDriver *chosen_driver(void) {
    static const QdbDriver *driver = [] {
        const char *name = getenv("QREL_DBLIB");
        if (name && strcmp(name, "freetds") == 0) return &qdb_freetds_driver;
        return &qdb_embedded_driver;
    }();
    return driver;
}

static const QdbDriver *driver_override = nullptr;

const QdbDriver &oqrel::qdb(void) { return driver_override ? *driver_override : *chosen_driver(); }

const QdbDriver *oqrel::qdb_set_driver(const QdbDriver *driver) {
    const QdbDriver *old = &qdb();
    driver_override = driver;
    return old;
}
