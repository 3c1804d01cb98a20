// Query contexts: substitution of parameters, case folding, quotes, transaction keywords,
// opening and sizes.
#include "oqrel_test_support.h"
#include "qrel_internal.h"

#include <cstring>

using namespace oqrel_test;

namespace {

// Fixture that fills a connection's parameter list directly, so that the text handling can be
// tested apart from the parameter routines. A query is set up first and closed at the end, because
// closing it frees the heap values stored here.
class QueryText : public EmbeddedDb {
protected:
    std::vector<std::string> owned;

    // Records an input parameter the way the parameter routines do.
    InputParam& param(int conn, const char* name, int type) {
        ContextEntry& c = context[conn];
        // Takes the next slot in order and counts it. The reference points into the context table
        // itself, so a value assigned through it is what qrel_get_query finds.
        InputParam& p = c.inputs[c.input_count++];
        // Clearing the slot also resets null_flag, so a parameter has a value unless the test sets
        // that flag afterwards.
        memset(&p, 0, sizeof p);
        strcpy(p.name, name);
        p.type = type;
        return p;
    }
    void string_param(int conn, const char* name, const char* value) {
        InputParam& p = param(conn, name, QREL_TYPE_STRING);
        char* copy = new char[strlen(value) + 1];  // freed by closing the query
        strcpy(copy, value);
        p.value.p = copy;
        // The length includes trailing blanks, 10 for "O'Brien   ", so dropping them is left to
        // the substitution.
        p.length = (int)strlen(value);
    }
};

// qrel_get_query rewrites the text in place. Outside quotes it lowers letters and replaces a
// marked name by its value as an SQL literal; inside single or double quotes nothing changes, and
// a doubled quote does not end the quoted part. Names match regardless of case, so @WHO finds who.
TEST_F(QueryText, SubstitutesParametersOutsideQuotesAndFoldsCase) {
    connect();
    ASSERT_EQ(0, qrel_query_setup(1, "subst", 1));
    param(1, "id", QREL_TYPE_INT).value.i = 7;
    param(1, "small", QREL_TYPE_SHORT).value.s = -3;
    param(1, "ch", QREL_TYPE_CHAR).value.c = '\'';
    param(1, "x", QREL_TYPE_DOUBLE).value.d = 0.5;
    param(1, "r", QREL_TYPE_REAL).value.r = 2.0f;
    param(1, "nothing", QREL_TYPE_INT).null_flag = 1;
    string_param(1, "who", "O'Brien   ");
    static unsigned char bytes[] = {0x00, 0xab, 0x10};
    // The value begins with a zero byte, so its size can only come from length; string functions
    // would take it as empty.
    InputParam& b = param(1, "bin", QREL_TYPE_BINARY);
    b.value.p = new char[3];
    memcpy(b.value.p, bytes, 3);
    b.length = 3;
    struct Case {
        const char *text, *expected;
    };
    // A double is written with 15 decimals and a real with 6, a null parameter becomes the word
    // null, and a quote inside a value is doubled. The doubled marker of @@ROWCOUNT is no
    // parameter and stays.
    const Case cases[] = {
        {" SELECT @id, '@id', \"@ID\" FROM T", " select 7, '@id', \"@ID\" from t"},
        {" where Name = @WHO", " where name = 'O''Brien'"},
        {" @small @ch @x @r @nothing @bin", " -3 '''' 5.000000000000000e-01 2.000000e+00 null 0x00ab10"},
        {" select @@ROWCOUNT, 'It''s @id'", " select @@rowcount, 'It''s @id'"},
        {" 'Keep CASE' UPPER \"Also ''Kept\"", " 'Keep CASE' upper \"Also ''Kept\""},
    };
    for (const Case& c : cases) {
        // The buffer is larger than the text because a value can outgrow its name: @x, two
        // characters, becomes 21.
        char text[256];
        strcpy(text, c.text);
        EXPECT_EQ(0, qrel_get_query(1, text, '@')) << c.text;
        EXPECT_STREQ(c.expected, text);
    }
    qrel_close_query(1);
}

TEST_F(QueryText, MissingParametersAndMismatchedQuotesFail) {
    connect();
    ASSERT_EQ(0, qrel_query_setup(1, "subst", 2));
    param(1, "id", QREL_TYPE_INT).value.i = 1;
    struct Case {
        const char* text;
        char marker;
        const char* message;
    };
    // A marker followed by a blank, or by a second '#', yields an empty name. The message shows @
    // even when the marker is '#'.
    const Case cases[] = {
        {" select @nope", '@', "query parameter <@nope> has no value."},
        {" select @ id", '@', "query parameter <@> has no value."},
        {" select ##id", '#', "query parameter <@> has no value."},
        {" select 'open", '@', "Syntax error encountered in this query due to mismatched quotes:"},
    };
    for (const Case& c : cases) {
        char text[64];
        strcpy(text, c.text);
        // Emptied before each case, so that a message from the previous one cannot satisfy the
        // search.
        drain_messages();
        EXPECT_EQ(-1, qrel_get_query(1, text, c.marker)) << c.text;
        EXPECT_NE(std::string::npos, drain_text().find(c.message)) << c.text;
    }
    // Another marker is used as the marker; '@' is then plain text.
    char text[64] = " select #id, @id";
    EXPECT_EQ(0, qrel_get_query(1, text, '#'));
    EXPECT_STREQ(" select 1, @id", text);
    // With no marker at all nothing is substituted.
    strcpy(text, " select @id");
    EXPECT_EQ(0, qrel_get_query(1, text, '\0'));
    EXPECT_STREQ(" select @id", text);
    qrel_close_query(1);
}

// The insert before the open quote is complete in itself, so a count of 0 for id 9 shows that the
// batch is held back as a whole.
TEST_F(QueryText, UnmatchedQuoteIsNotSent) {
    connect();
    open_query(1, "insert into t (id) values (9) select 'x");
    drain_messages();
    EXPECT_EQ(-1, oqrel_get_exec(1));
    std::string text = drain_text();
    EXPECT_NE(std::string::npos, text.find("error in query statement"));
    EXPECT_NE(std::string::npos, text.find("mismatched quotes"));
    qrel_close_query(1);
    EXPECT_EQ("0\n", sqlite("select count(*) from t where id = 9;"));
}

TEST_F(QueryText, MarkerOptionEmptyDisablesSubstitution) {
    oqrel_setup(1, QREL_OPT_MARKER, "");
    connect();
    open_query(1, "select '@x' as v union all select 'y'");
    char v[8];
    qrel_bind_string(1, "v", v, sizeof v);
    EXPECT_EQ(0, oqrel_get_exec(1));
    EXPECT_STREQ("@x", v);
    qrel_close_query(1);
    // The marker is put back because TearDown does not set this option again for later tests.
    oqrel_setup(1, QREL_OPT_MARKER, "@");
}

TEST_F(QueryText, TransactionKeywords) {
    struct Case {
        const char *text, *keyword;
        int found;
    };
    // The keyword must match with its surrounding blanks, in lower case, outside quotes and
    // followed by tran. The last case fails for want of a leading blank, which qrel_query puts
    // before the text it stores.
    const Case cases[] = {
        {" begin tran", " begin ", 1},
        {" BEGIN TRAN", " begin ", 0},
        {" commit   transaction", " commit ", 1},
        {" rollback", " rollback ", 0},
        {" select ' begin tran'", " begin ", 0},
        {" select 'x' begin tran", " begin ", 1},
        {"begin tran", " begin ", 0},
    };
    for (const Case& c : cases) EXPECT_EQ(c.found, qrel_request_trans(c.text, c.keyword)) << c.text;

    // The depth follows the batches sent; rollback without tran changes nothing.
    connect();
    // Fetches until there are no more rows or the batch fails, then closes the query so that the
    // next one can be set up.
    auto run = [&](const char* text) {
        open_query(1, text);
        while (oqrel_get_exec(1) == 0) {}
        qrel_close_query(1);
    };
    int& depth = qrel_connection[1].transaction_depth;
    depth = 0;
    run("begin tran insert into t (id) values (10)");
    EXPECT_EQ(1, depth);
    run("begin tran update t set id = 11 where id = 10");
    EXPECT_EQ(2, depth);
    run("commit transaction");
    EXPECT_EQ(1, depth);
    run("select 1 as one where 1 = 0");
    EXPECT_EQ(1, depth);
    run("commit tran");
    EXPECT_EQ(0, depth);
    run("commit tran");  // the server refuses; the depth stays at 0
    EXPECT_EQ(0, depth);
    // The shell is another process and sees only committed data, so this row proves that the outer
    // commit reached the database.
    EXPECT_EQ("1\n", sqlite("select count(*) from t where id = 11;"));
    run("begin tran delete from t");
    run("rollback tran");
    EXPECT_EQ(0, depth);
    // Every keyword of a batch counts, in order.
    run("begin tran insert into t (id) values (12) commit tran");
    EXPECT_EQ(0, depth);
    run("begin tran begin tran select 'commit tran' as c");
    EXPECT_EQ(2, depth);
    run("commit tran commit tran");
    EXPECT_EQ(0, depth);
    // Counted in order: begin gives 1, rollback drops to 0, the second begin gives 1 again.
    run("begin tran insert into t (id) values (13) rollback tran begin tran");
    EXPECT_EQ(1, depth);
    run("rollback tran");
    EXPECT_EQ(0, depth);
    // Three rows from SetUp plus ids 11 and 12; id 13 and the delete were rolled back.
    EXPECT_EQ("5\n", sqlite("select count(*) from t;"));
}

TEST_F(QueryText, InTransactionAsksTheServer) {
    connect();
    EXPECT_EQ(QREL_NOT_IN_TRANSACTION, qrel_in_transaction(1));
    open_query(1, "begin tran select id from t");
    int id;
    qrel_bind_int(1, "id", &id);
    ASSERT_EQ(0, oqrel_get_exec(1));
    drain_messages();
    EXPECT_EQ(-1, qrel_in_transaction(1));  // rows are still being read
    EXPECT_NE(std::string::npos, drain_text().find("before current query processing completed"));
    while (oqrel_get_exec(1) == 0) {}
    qrel_close_query(1);
    EXPECT_EQ(QREL_IN_TRANSACTION, qrel_in_transaction(1));
    open_query(1, "rollback tran");
    // A rollback returns no rows, so the first fetch already reports the end with 1.
    EXPECT_EQ(1, oqrel_get_exec(1));
    qrel_close_query(1);
    EXPECT_EQ(QREL_NOT_IN_TRANSACTION, qrel_in_transaction(1));
}

TEST_F(QueryText, OpeningAndSizeLimits) {
    connect();
    ASSERT_EQ(0, qrel_query_setup(1, "mod   ", 5));
    EXPECT_STREQ("mod", context[1].module);
    drain_messages();
    EXPECT_EQ(-1, qrel_query_setup(1, "again", 6));
    EXPECT_NE(std::string::npos,
              drain_text().find("Failed to close last query connection before starting a new query"));
    // Each qrel_query call appends a blank and its text. This one leaves room for one character,
    // so " y" would make 112639 + 2 = 112641.
    std::string big(QREL_QUERY_BUFFER_SIZE - 2, 'x');
    EXPECT_EQ(0, qrel_query(1, big.c_str()));  // blank + text = 112639 characters
    drain_messages();
    EXPECT_EQ(-1, qrel_query(1, "y"));
    EXPECT_NE(std::string::npos,
              drain_text().find("Query size <112641> exceeded maximum command buffer size <112640>"));
    qrel_close_query(1);
    drain_messages();
    EXPECT_EQ(-1, qrel_get_exec(1));
    EXPECT_NE(std::string::npos, drain_text().find("cannot execute get_exec after query closed"));
}

TEST_F(QueryText, QuerySetupConnectsOnFirstUse) {
    oqrel_setup(2, QREL_OPT_EMPTY_PASSWORD, "");
    EXPECT_EQ(2, oqrel_query_setup(2, "first", 1, QREL_SQL, server, database, returning_handler));
    EXPECT_EQ(QREL_SLOT_IN_USE, qrel_connected(2));
    qrel_query(2, "select count(*) as n from t");
    int n = 0;
    qrel_bind_int(2, "n", &n);
    EXPECT_EQ(0, oqrel_get_exec(2));
    EXPECT_EQ(3, n);
    qrel_close_query(2);
    drain_messages();
    // Any language other than QREL_SQL is refused; the returning handler lets the test go on to
    // read the message.
    oqrel_query_setup(2, "wrong", 2, 1, server, database, returning_handler);
    EXPECT_NE(std::string::npos, drain_text().find("Invalid query language type"));
}

}  // namespace
