// The SQL the embedded driver accepts: any batch translated statement by statement and run on a
// fresh in-memory database, with every column of every row fetched as bound text, as raw data
// and, for datetimes, cracked into parts.
#include <cstring>

#include "dblib.h"
#include "embedded.h"
#include "embedded_driver_fuzz.h"
#include "fuzz_util.h"

namespace {

void seeds(const std::string& dir) {
    // Covers insert with and without "into", a doubled-quoted string holding an apostrophe, a
    // null, and datetimes both compared and converted to text.
    fuzz::seed(dir, "dates",
               "create table t (a int, d datetime, s varchar(20), r real)\n"
               "insert t values (1, 'Jan 1 2000', 'x', 1.5)\n"
               "insert into t values (2, 'Apr 1 2000 12:00:00:000PM', \"it's\", null)\n"
               "select a, d, s, r from t where d > 'Jan 1 1999' order by d\n"
               "select convert(varchar(30), d) from t");
    fuzz::seed(dir, "tran",
               "begin tran\ncreate table u (k char(10) not null, v text)\n"
               "insert u values ('a', 'b') commit tran\nset textsize 10\nselect * into v2 from u\n"
               "select count(*) from v2 -- comment\n/* block */ rollback tran\nselect getdate()");
    fuzz::seed(dir, "blank", "select 1 where 'x' = '   '");
}

const QdbDriver& driver() { return fuzz::silent_embedded_driver(); }

// The handle is opened and closed within one call, so each path after a successful open must reach
// close; a failed sqlexec only skips the result loops.
void run(const std::string& batch) {
    const QdbDriver& d = driver();
    QdbLogin* login = d.login();
    QrelDbHandle* h = d.open(login, "fuzz");
    d.login_free(login);
    if (h == nullptr) std::abort();
    char text[256];
    d.cmd(h, batch.c_str());
    if (d.sqlexec(h) == QDB_SUCCEED) {
        // The caps of 50 result sets and 100 rows bound the time one batch can take.
        for (int set = 0; set < 50 && d.results(h) == QDB_SUCCEED; ++set) {
            // A result set without rows gives ncols 0, so nothing is bound and no column is read.
            const int ncols = d.rows(h) ? d.numcols(h) : 0;
            // Only column 1 is bound, since text is the single buffer; the others are read through
            // data().
            for (int c = 1; c <= ncols && c <= 1; ++c) d.bind(h, c, QREL_TYPE_STRING, sizeof text, text);
            for (int row = 0; row < 100 && d.nextrow(h) == QDB_REG_ROW; ++row) {
                for (int c = 1; c <= ncols; ++c) {
                    d.colname(h, c);
                    const int length = d.datlen(h, c);
                    const void* value = d.data(h, c);
                    if (value != nullptr && length > 0) {
                        // Touching the last byte, index 3 for length 4, lets a memory checker
                        // catch a length beyond the value; volatile keeps the read from being
                        // optimised away.
                        volatile char sink = static_cast<const char*>(value)[length - 1];
                        (void)sink;
                    }
                    QrelDateRec parts;
                    d.datecrack(h, c, &parts);
                }
            }
            d.count(h);
        }
        // Drops whatever the caps left unread before the handle is closed.
        d.cancel(h);
    }
    d.close(h);
}

}  // namespace

MIRN_FUZZ_SEEDS(seeds)

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // Returning -1 keeps the input out of libFuzzer's corpus.
    if (size > 4096) return -1;
    const std::string batch(reinterpret_cast<const char*>(data), size);
    std::vector<EmbStatement> statements;
    EmbSqlError error;
    emb_translate_batch(batch, statements, error);
    // c_str() ends the batch at its first NUL, while the translation above gets all size bytes.
    run(batch.c_str());
    return 0;
}
