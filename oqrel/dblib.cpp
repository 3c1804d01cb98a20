// Choice of the DB-Library driver: the one QREL_DBLIB names, read once, unless a test has put
// its own in place.
#include "dblib.h"

#include <cstdlib>
#include <cstring>

// The driver QREL_DBLIB names ("freetds"; otherwise the embedded one, a name that is neither being
// refused by qrel_init_connection before any use), chosen at first use.
static const QdbDriver* chosen_driver(void) {
    static const QdbDriver* driver = [] {
        const char* name = getenv("QREL_DBLIB");
        if (name && strcmp(name, "freetds") == 0) return &qdb_freetds_driver;
        return &qdb_embedded_driver;
    }();
    return driver;
}

// A driver put in place by qdb_set_driver (tests), used instead of the chosen one; null for none.
static const QdbDriver* driver_override = nullptr;

std::string oqrel::qdb_driver_setting_error(void) {
    if (driver_override) return "";
    const char* name = getenv("QREL_DBLIB");
    if (!name || !*name || strcmp(name, "embedded") == 0 || strcmp(name, "freetds") == 0) return "";
    return std::string("QREL_DBLIB is '") + name + "', which names no driver: set it to 'embedded' or 'freetds' (or " +
           "leave it unset for 'embedded')";
}

const QdbDriver& oqrel::qdb(void) { return driver_override ? *driver_override : *chosen_driver(); }

const QdbDriver* oqrel::qdb_set_driver(const QdbDriver* driver) {
    const QdbDriver* old = &qdb();
    driver_override = driver;
    return old;
}
