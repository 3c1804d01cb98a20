// The embedded database driver as the SQL fuzz targets use it: started once, its databases in the
// target's scratch directory, and silent (server errors and messages are what the inputs provoke).
#pragma once

#include <cstdlib>
#include <filesystem>

#include "dblib.h"
#include "fuzz_util.h"

namespace fuzz {

inline int no_error(QrelDbHandle*, int, int, int, const char*, const char*) { return 1; }
inline int no_message(QrelDbHandle*, int, int, int, const char*, const char*, const char*, int) { return 0; }

inline const QdbDriver& silent_embedded_driver() {
    static const QdbDriver& d = []() -> const QdbDriver& {
        std::filesystem::create_directories(scratch() + "db/fuzz");
        setenv("QREL_EMBEDDED_ROOT", (scratch() + "db/").c_str(), 1);
        qdb_embedded_driver.init();
        qdb_embedded_driver.err_handle(no_error);
        qdb_embedded_driver.msg_handle(no_message);
        return qdb_embedded_driver;
    }();
    return d;
}

}  // namespace fuzz
