// A procedure call on the embedded driver: the body of a procedure stored in qrel_procedure is
// any batch; it is called with input parameters of each type and an output parameter, its
// results are read and its returned values fetched.
#include <cstring>

#include "dblib.h"
#include "embedded_driver_fuzz.h"
#include "fuzz_util.h"

namespace {

// The bodies name the parameters that the entry point binds (@i, @s, @b, @d, @out), while @nosuch
// is bound nowhere, so that seed covers an unknown name.
void seeds(const std::string& dir) {
    fuzz::seed(dir, "outputs",
               "select @i + 1 n, @s s, @b b\n"
               "update qrel_output set value = @d * 2 where name = '@out'\n"
               "update qrel_output set value = 3 where name = 'return_status'");
    fuzz::seed(dir, "missing", "select @nosuch");
    fuzz::seed(dir, "text_out", "update qrel_output set value = 'x' || @s where name = '@out'");
}

const QdbDriver& driver() { return fuzz::silent_embedded_driver(); }

// Reads at most 50 result sets of 100 rows each, so a body that yields results without end cannot
// stall a run.
void drain(const QdbDriver& d, QrelDbHandle* h) {
    for (int set = 0; set < 50 && d.results(h) == QDB_SUCCEED; ++set)
        for (int row = 0; row < 100 && d.nextrow(h) == QDB_REG_ROW; ++row) {}
}

}  // namespace

MIRN_FUZZ_SEEDS(seeds)

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // Returning -1 tells libFuzzer to keep the input out of the corpus.
    if (size > 4096) return -1;
    std::string body(reinterpret_cast<const char*>(data), size);
    // The batch is handed over as C text, so a zero byte would cut it inside the quoted body.
    if (body.find('\0') != std::string::npos) return -1;
    const QdbDriver& d = driver();
    QdbLogin* login = d.login();
    QrelDbHandle* h = d.open(login, "fuzz");
    d.login_free(login);
    if (h == nullptr) std::abort();
    // The procedure table of the scratch database, with the body as its one procedure.
    std::string quoted = "'";
    // Each quote is doubled to keep the body one SQL literal: it's becomes 'it''s'.
    for (char c : body) quoted += c == '\'' ? std::string("''") : std::string(1, c);
    quoted += "'";
    // The table may remain from an earlier input, so it is emptied before the insert and p is its
    // only row.
    d.cmd(h, ("create table if not exists qrel_procedure (name text primary key, body text not null) "
              "delete from qrel_procedure insert into qrel_procedure values ('p', " +
              quoted + ")")
                 .c_str());
    if (d.sqlexec(h) == QDB_SUCCEED) drain(d, h);
    d.freebuf(h);

    int i = 7;
    short sh = -2;
    float r = 1.5f;
    double dv = 2.25;
    // Eleven characters and a terminator, matching the maximum of 11 given for @out below; the 2
    // there is the length of "in".
    char out[12] = "in";
    d.rpcinit(h, "p", 0);
    d.rpcparam(h, "@i", 0, QDB_INT4, -1, -1, &i);
    d.rpcparam(h, "@sh", 0, QDB_INT2, -1, -1, &sh);
    d.rpcparam(h, "@r", 0, QDB_REAL, -1, -1, &r);
    d.rpcparam(h, "@d", 0, QDB_FLT8, -1, -1, &dv);
    d.rpcparam(h, "@s", 0, QDB_CHAR, -1, 3, "abc");
    d.rpcparam(h, "@b", 0, QDB_BINARY, -1, 2, "\x01\x02");
    d.rpcparam(h, "@n", 0, QDB_BINARY, -1, 0, nullptr);
    d.rpcparam(h, "@out", 1, QDB_CHAR, 11, 2, out);
    if (d.rpcsend(h) == QDB_SUCCEED && d.sqlok(h) == QDB_SUCCEED) drain(d, h);
    d.retstatus(h);
    // Returned values are numbered from 1, and are asked for even when the call failed.
    for (int k = 1; k <= d.numrets(h); ++k) {
        d.retname(h, k);
        const int type = d.rettype(h, k), len = d.retlen(h, k);
        const void* value = d.retdata(h, k);
        if (value != nullptr && len > 0) {
            char text[64];
            d.convert(h, type, value, len, QDB_CHAR, text, sizeof text);
            int n;
            d.convert(h, type, value, len, QDB_INT4, &n, sizeof n);
        }
    }
    d.cancel(h);
    d.close(h);
    return 0;
}
