// A DB-Library driver whose answers the test chooses: it records the remote-procedure calls and
// the SQL text it is given, and hands back the returned values, return status and failures
// the test scripted. No server is involved; connecting always works.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dblib.h"
#include "oqrel_test_support.h"
#include "qrel_internal.h"

namespace oqrel_test {

// Lets a test see what the library sends to DB-Library and decide what it gets back. The driver's
// functions share one global Script: the call set-up, parameter and command entries record into
// it, and the entries for return values, return status, sending and completion answer from it.
// ScriptedDb sets the driver, empties the script and connects. A test then registers parameters,
// fills in script.rets or a failure flag before oqrel_get_exec, and compares what was recorded.
// The script stays as it is until the test or the next SetUp changes it.
struct RpcCall {
    std::string name;
    int status = 0, type = 0, maxlen = 0, datalen = 0;
    bool has_value = false;
    std::string bytes;  // the datalen bytes passed (the fixed size for -1)
    bool operator==(const RpcCall&) const = default;
};

// Tests fill this by position, so the member order matters: {"@ri", 56, bytes_of(99)} is a value
// of type 56 whose bytes lie as the host stores an int.
struct Returned {
    std::string name;
    int type = 0;
    std::string bytes;
    bool null = false;  // a null data pointer and length 0
};

struct Script {
    std::string procedure;
    // Counts accepted calls only. At 0 the driver refuses every parameter, and closing a query
    // does not bring it back to 0.
    int rpcinit_calls = 0;
    std::vector<RpcCall> params;
    std::vector<std::string> refuse_params;  // rpcparam fails for these names
    bool fail_rpcinit = false, fail_rpcsend = false, fail_sqlok = false;
    std::vector<Returned> rets;
    int retstatus = 0;
    std::string sql;  // the last text passed to cmd
};

// The driver entries are plain function pointers and can capture nothing, so their state has to be
// global.
inline Script script;

namespace scripted {

// Only its address matters: it serves as both login and connection handle.
inline int handle_object;
inline QrelDbHandle* handle() { return reinterpret_cast<QrelDbHandle*>(&handle_object); }

inline int fixed_size(int type) {
    switch (type) {
    case QDB_INT2: return 2;
    case QDB_INT4:
    case QDB_REAL: return 4;
    case QDB_FLT8: return 8;
    default: return 0;
    }
}

// Entries are matched by position to the members of QdbDriver, so they have to keep its order.
inline const QdbDriver driver = {
    "scripted",
    [] { return (int)QDB_SUCCEED; },
    [] {},
    [](QdbErrHandler) {},
    [](QdbMsgHandler) {},
    []() -> QdbLogin* { return reinterpret_cast<QdbLogin*>(&handle_object); },
    [](QdbLogin*, const char*, int) { return (int)QDB_SUCCEED; },
    [](QdbLogin*, int, int) { return (int)QDB_SUCCEED; },
    [](QdbLogin*) {},
    [](QdbLogin*, const char*) { return handle(); },
    [](QrelDbHandle*, const char*) { return (int)QDB_SUCCEED; },
    [](QrelDbHandle*) {},
    [](QrelDbHandle*) { return 0; },
    [](QrelDbHandle*, const char* text) {
        script.sql = text;
        return (int)QDB_SUCCEED;
    },
    [](QrelDbHandle*) { return (int)QDB_SUCCEED; },
    [](QrelDbHandle*) { return (int)QDB_NO_MORE_RESULTS; },
    [](QrelDbHandle*) { return 0; },
    [](QrelDbHandle*) { return (int)QDB_NO_MORE_ROWS; },
    [](QrelDbHandle*) { return 0; },
    [](QrelDbHandle*, int) -> const char* { return nullptr; },
    [](QrelDbHandle*, int, int, int, void*) { return (int)QDB_FAIL; },
    [](QrelDbHandle*, int, int, const void*) { return (int)QDB_SUCCEED; },
    [](QrelDbHandle*, int) { return 0; },
    [](QrelDbHandle*, int) -> const void* { return nullptr; },
    [](QrelDbHandle*, int, QrelDateRec*) { return (int)QDB_FAIL; },
    [](QrelDbHandle*) { return 0; },
    [](QrelDbHandle*) { return (int)QDB_FAIL; },
    [](QrelDbHandle*) { return (int)QDB_SUCCEED; },
    [](QrelDbHandle*) { return (int)QDB_SUCCEED; },
    [](QrelDbHandle*) {},
    [](QrelDbHandle*, int, const char*) { return (int)QDB_SUCCEED; },
    [](QrelDbHandle*, QdbInterruptFn, QdbInterruptFn) {},
    [](QrelDbHandle*) { return script.retstatus; },
    [](QrelDbHandle*, const char* name, int) {
        // Checked first, so a refused call leaves the procedure name and the count as they were.
        if (script.fail_rpcinit) return (int)QDB_FAIL;
        script.procedure = name;
        ++script.rpcinit_calls;
        return (int)QDB_SUCCEED;
    },
    [](QrelDbHandle*, const char* name, int status, int type, int maxlen, int datalen, const void* value) {
        if (script.rpcinit_calls == 0) return (int)QDB_FAIL;  // no call to add it to
        for (const std::string& r : script.refuse_params)
            if (r == name) return (int)QDB_FAIL;
        RpcCall c{name, status, type, maxlen, datalen, value != nullptr, ""};
        // Fixed-size types arrive with datalen -1, so their size comes from the type; a string of
        // 8 characters uses its datalen, 8.
        int n = fixed_size(type) > 0 ? fixed_size(type) : datalen;
        if (value && n > 0) c.bytes.assign((const char*)value, (size_t)n);
        script.params.push_back(c);
        return (int)QDB_SUCCEED;
    },
    [](QrelDbHandle*) { return script.fail_rpcsend ? (int)QDB_FAIL : (int)QDB_SUCCEED; },
    [](QrelDbHandle*) { return script.fail_sqlok ? (int)QDB_FAIL : (int)QDB_SUCCEED; },
    [](QrelDbHandle*) { return (int)script.rets.size(); },
    [](QrelDbHandle*, int n) -> const char* {
        // Numbers start at 1: n = 1 reads rets[0], while 0 or a number past the end gives null.
        return n >= 1 && n <= (int)script.rets.size() ? script.rets[(size_t)n - 1].name.c_str() : nullptr;
    },
    [](QrelDbHandle*, int n) { return n >= 1 && n <= (int)script.rets.size() ? script.rets[(size_t)n - 1].type : -1; },
    [](QrelDbHandle*, int n) {
        if (n < 1 || n > (int)script.rets.size()) return -1;
        const Returned& r = script.rets[(size_t)n - 1];
        return r.null ? 0 : (int)r.bytes.size();
    },
    [](QrelDbHandle*, int n) -> const void* {
        if (n < 1 || n > (int)script.rets.size()) return nullptr;
        const Returned& r = script.rets[(size_t)n - 1];
        return r.null ? nullptr : r.bytes.data();
    },
    [](QrelDbHandle*, int srctype, const void* src, int srclen, int desttype, void* dest, int destlen) {
        // Uses the library's own conversion, so the tests on returned values exercise the real
        // rules.
        return qdb_convert_value(srctype, src, srclen, desttype, dest, destlen);
    },
};

}  // namespace scripted

template <class T> std::string bytes_of(T value) { return std::string((const char*)&value, sizeof value); }

// Connection 1 connected through the scripted driver.
class ScriptedDb : public ::testing::Test {
protected:
    void SetUp() override {
        qrel_init_connection();  // the chosen driver keeps its callbacks
        qdb_set_driver(&scripted::driver);
        script = Script{};
        oqrel_setup(1, QREL_OPT_EMPTY_PASSWORD, "");
        ASSERT_EQ(0, oqrel_connect(1, QREL_SYBASE, "SCRIPTED", "scriptdb", returning_handler));
        drain_messages();
    }
    void TearDown() override {
        // Closed and disconnected while the scripted driver is still set, because its handle means
        // nothing to another driver.
        qrel_close_query(1);
        qrel_disconnect_dbms(1);
        qdb_set_driver(nullptr);
        drain_messages();
    }
};

}  // namespace oqrel_test
