// Every function of the database access library's header, called from a table of cases on the
// embedded driver's test database: the main path checked through another entry point, a failure
// with its result and buffered message where the function has one, and what the failure leaves.
// The completeness test reads the installed header and fails when a declared function is in no
// case.
#include <algorithm>
#include <cctype>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "../oqrel/oqrel_test_support.h"
#include "dblib.h"
#include "qrel_embedded.h"
#include "qrel_internal.h"

using namespace oqrel_test;

namespace {

// One case of the table: the functions it covers and the code that exercises them. The names are
// read without running anything by EveryDeclaredFunctionHasACase, while EveryCase runs the code,
// so a name listed here counts as covered even if run never calls it. Keep both parts in step when
// a case changes.
struct OEntry {
    // Must hold at least one name, because EveryCase takes front() as the trace label. A name may
    // stand in more than one entry, as qrel_syb_cur_cnt does, since the completeness test gathers
    // them in a set.
    std::vector<std::string> names;
    // Entries that need a connection capture the fixture's this pointer, so the function may only
    // be run while the test object that built it is alive. A failed ASSERT inside it returns from
    // this function alone: the rest of that case is skipped, and EveryCase still resets and goes
    // on with the next entry.
    std::function<void()> run;
};

// The fixture of the tests below, on top of the embedded test database. It adds the clean-up
// between cases, two ways of reading table t to prove that a connection still works, and the table
// of cases itself. EveryCase runs the whole table inside one test, so the cases share one process
// and one database; anything reset does not undo is still there for the cases that follow.
class OqrelEntryPoints : public EmbeddedDb {
protected:
    // Closes every query and connection, as between tests.
    void reset() {
        // Each slot is looked at, whichever ones a case used, so a case may leave early on a
        // failed ASSERT without closing anything. Only connections, queries and buffered messages
        // are cleared: a case that changes the environment, the report level or the deadlock pause
        // has to put it back itself, and tables it created stay in the database.
        for (int conn = 0; conn < QREL_NUM_CONNECTIONS; ++conn) {
            if (qrel_connected(conn) == QREL_SLOT_IN_USE) {
                // The query goes first, while its connection is still open; the disconnect then
                // frees the slot so that a later case can expect QREL_SLOT_FREE.
                qrel_close_query(conn);
                qrel_disconnect_dbms(conn);
            }
        }
        // Messages left by one case, or by the closes above, would otherwise be found by the next
        // case's drain_text and make a missing report look present.
        drain_messages();
    }

    // The ids of table t, in order, read on connection conn (checks that it still works).
    std::string ids(int conn) {
        // The connection must have no query open when this is called, which is why the cases close
        // theirs first. The last argument is the statement number recorded with the query; the
        // deadlock case shows such a number turning up as cmd in its log.
        open_query(conn, "select id from t order by id", 9);
        int id = 0;
        std::string out;
        qrel_bind_int(conn, "id", &id);
        while (oqrel_get_exec(conn) == 0) out += std::to_string(id) + " ";
        // The loop above ends on any result other than 0, an error as well as the end of the rows.
        // A read that breaks off therefore gives a shorter text than the expected "1 2 3 ", and
        // the caller's comparison fails without a separate check of the status. Each id is
        // followed by a blank, the last one too.
        qrel_close_query(conn);
        return out;
    }

    // The ids of table t, in order, read straight through the driver on handle h.
    static std::string handle_ids(QrelDbHandle* h) {
        // Goes around the connection table and the query contexts, so it also works for a handle
        // that belongs to no connection number, such as the one made by qrel_syb_init_database.
        // The driver steps have to come in this order: text, execute, results, bind, then rows.
        const QdbDriver& d = qdb();
        std::string out;
        // The word "failed" cannot be mistaken for a list of ids, so a refused statement shows up
        // as such in the caller's comparison instead of as an empty table.
        if (d.cmd(h, "select id from t order by id") != QDB_SUCCEED || d.sqlexec(h) != QDB_SUCCEED) return "failed";
        while (d.results(h) == QDB_SUCCEED) {
            int id = 0;
            if (!d.rows(h)) continue;
            // Columns are counted from 1 here. The bind is made anew for each result set because
            // the variable lives inside the loop body.
            d.bind(h, 1, QREL_TYPE_INT, 0, &id);
            while (d.nextrow(h) == QDB_REG_ROW) out += std::to_string(id) + " ";
        }
        return out;
    }

    // Builds the table afresh on each call and runs none of it, so the completeness test can ask
    // for the names alone. The order of the entries matters little to each case, but not nothing:
    // they share one database when EveryCase runs them, so a table created by an earlier entry
    // already exists for a later one.
    std::vector<OEntry> entries() {
        return {
            {{"qrel_param_len"},
             [] {
                 // The length of the name at the start of the text, lower-cased in place; no failure
                 // of its own (a text without a name gives 0 and is left alone).
                 char name[] = "Star_Name1, more";
                 // The name ends at the first character that cannot belong to one: in "Star_Name1,
                 // more" the underscore and the digit count and the comma stops it, which gives
                 // 10.
                 EXPECT_EQ(qrel_param_len(name), 10);
                 EXPECT_STREQ(name, "star_name1, more");
                 char none[] = " X";
                 // The text begins with a blank, so there is no name at its start. The capital X
                 // behind the blank shows that nothing further on is lower-cased.
                 EXPECT_EQ(qrel_param_len(none), 0);
                 EXPECT_STREQ(none, " X");
             }},
            {{"qrel_translate_logical"},
             [] {
                 // The value of an environment name; null when it is not set.
                 setenv("QREL_ENTRY_TEST_NAME", "/some/where", 1);
                 const char* v = qrel_translate_logical("QREL_ENTRY_TEST_NAME");
                 // Checked with ASSERT because the comparison after it would read through a null
                 // pointer.
                 ASSERT_NE(v, nullptr);
                 EXPECT_STREQ(v, "/some/where");
                 unsetenv("QREL_ENTRY_TEST_NAME");
                 EXPECT_EQ(qrel_translate_logical("QREL_ENTRY_TEST_NAME"), nullptr);
             }},
            {{"qrel_string_upper", "qrel_string_lower", "qrel_delete_trailing", "qrel_trim_str", "qrel_lowercase_str",
              "qrel_strstr"},
             [] {
                 char a[] = "MiXed 1";
                 qrel_string_upper(a);
                 EXPECT_STREQ(a, "MIXED 1");
                 // The result is the length of the text, 7 for "MiXed 1", blank and digit
                 // included.
                 EXPECT_EQ(qrel_string_lower(a), 7);
                 EXPECT_STREQ(a, "mixed 1");
                 char b[] = "text   ";
                 // Three blanks are removed and the result is 1, so it is not a count of the
                 // characters cut off.
                 EXPECT_EQ(qrel_delete_trailing(b), 1);
                 EXPECT_STREQ(b, "text");
                 char blank[] = "    ";
                 EXPECT_EQ(qrel_trim_str(blank), 0) << "an all-blank text trims to nothing";
                 EXPECT_STREQ(blank, "");
                 char c[] = "  Some Text  ";
                 // Trims both ends and lower-cases in one step; 9 is the length of what remains,
                 // "some text", with the blank in the middle kept.
                 EXPECT_EQ(qrel_lowercase_str(c), 9);
                 EXPECT_STREQ(c, "some text");
                 const char* hay = "abcabc";
                 // The result points into the text searched, not to a copy: "ca" first starts at
                 // index 2 of "abcabc". Comparing pointers checks the place as well as the match.
                 EXPECT_EQ(qrel_strstr(hay, "ca"), hay + 2);
                 EXPECT_EQ(qrel_strstr(hay, "x"), nullptr);
             }},
            {{"qrel_get_end_quote", "qrel_tolower_query", "qrel_request_trans"},
             [] {
                 const char* q = "'it''s' rest";
                 // The doubled quote at indexes 3 and 4 stands for a quote inside the literal and
                 // must be stepped over; the literal ends at index 6. A search that stopped at the
                 // first quote after the opening one would give 3.
                 EXPECT_EQ(qrel_get_end_quote(q), q + 6);
                 EXPECT_EQ(qrel_get_end_quote("'open"), nullptr);
                 char text[] = "SELECT 'KeepMe' FROM T";
                 // Starts at a value that is neither result, so the 0 expected below must have
                 // been written by the call and not just left there.
                 int status = 7;
                 qrel_tolower_query(text, &status);
                 EXPECT_EQ(status, 0);
                 // Only the text outside the quotes is lower-cased. Changing the literal would
                 // change which rows a query matches.
                 EXPECT_STREQ(text, "select 'KeepMe' from t");
                 char bad[] = "SELECT 'open";
                 qrel_tolower_query(bad, &status);
                 EXPECT_EQ(status, -1);
                 EXPECT_NE(drain_text().find("mismatched quotes"), std::string::npos);
                 // The word is looked for with a blank on each side, and the query text starts
                 // with a blank so that a first word can match. The second text holds the same
                 // words inside quotes and must give 0, or an ordinary value could be taken for
                 // the start of a transaction.
                 EXPECT_EQ(qrel_request_trans(" begin tran", " begin "), 1);
                 EXPECT_EQ(qrel_request_trans(" select ' begin tran'", " begin "), 0);
             }},
            {{"qrel_time", "qrel_get_system_time", "qrel_get_current_time", "qrel_get_username", "qrel_get_nodename"},
             [] {
                 // Seconds since 1970 passed 1.0e9 in 2001, so the lower bound tells a clock time
                 // from a small count such as the time the process has used. The next check allows
                 // equality because two calls may read the same instant.
                 const double t0 = qrel_time();
                 EXPECT_GT(t0, 1.0e9);
                 EXPECT_GE(qrel_time(), t0);
                 // The buffers start empty, so a function that writes nothing fails the checks for
                 // non-empty text. The texts themselves depend on the machine and the user and
                 // cannot be compared with fixed values; only the pattern of the time is tested.
                 char date[64] = "", time_text[64] = "", now[64] = "", user[64] = "", node[64] = "";
                 qrel_get_system_time(date, time_text);
                 EXPECT_TRUE(std::regex_search(time_text, std::regex("[0-9][0-9]:[0-9][0-9]"))) << time_text;
                 EXPECT_NE(std::string(date), "");
                 EXPECT_NE(std::string(qrel_get_current_time(now)), "");
                 qrel_get_username(user);
                 EXPECT_NE(std::string(user), "");
                 // The size passed is one less than the buffer, which leaves a byte for the
                 // terminating null.
                 EXPECT_NE(std::string(qrel_get_nodename(node, 63)), "");
             }},
            {{"oqrel_setup", "oqrel_connect", "qrel_connected", "qrel_disconnect_dbms"},
             [this] {
                 // Relies on slot 1 being free at the start, which reset sees to after each entry.
                 // The checks go through the states in turn: free, in use after connecting, free
                 // again after the disconnect.
                 EXPECT_EQ(qrel_connected(1), QREL_SLOT_FREE);
                 connect(1);
                 EXPECT_EQ(qrel_connected(1), QREL_SLOT_IN_USE);
                 EXPECT_EQ(ids(1), "1 2 3 ");
                 // A database that does not exist: refused with a message; connection 2 stays free
                 // and connection 1 keeps working.
                 oqrel_setup(2, QREL_OPT_EMPTY_PASSWORD, "");
                 // Emptied just before the call that must fail, so that the text found afterwards
                 // can only come from it. The same step stands before the failing calls in the
                 // other cases.
                 drain_messages();
                 // The handler passed here returns to its caller. With the default handler a
                 // failure ends the process, as the case for qrel_default_error_handler shows, and
                 // the result -1 could never be looked at.
                 EXPECT_EQ(oqrel_connect(2, QREL_SYBASE, server, "nosuchdb", returning_handler), -1);
                 EXPECT_NE(drain_text(), "");
                 EXPECT_EQ(qrel_connected(2), QREL_SLOT_FREE);
                 EXPECT_EQ(ids(1), "1 2 3 ");
                 EXPECT_EQ(qrel_disconnect_dbms(1), 0);
                 EXPECT_EQ(qrel_connected(1), QREL_SLOT_FREE);
             }},
            {{"qrel_query_setup", "qrel_query", "qrel_get_query", "qrel_int_param", "qrel_short_param",
              "qrel_double_param", "qrel_real_param", "qrel_string_param", "qrel_single_char_param", "qrel_null_param",
              "qrel_binary_param", "qrel_text_param", "qrel_param_val", "qrel_get_param_value"},
             [this] {
                 connect(1);
                 ASSERT_EQ(qrel_query_setup(1, "entry", 4), 0);
                 // Before a stored command the parameters are values for the query's @names.
                 const unsigned char bytes[] = {0x00, 0xab, 0x10};
                 // These values are kept under their names for the query set up just above. They
                 // must be recorded after qrel_query_setup and before qrel_query, which puts them
                 // in place of the @names.
                 ASSERT_EQ(qrel_int_param(1, "id", 2), 0);
                 ASSERT_EQ(qrel_short_param(1, "small", -3), 0);
                 ASSERT_EQ(qrel_double_param(1, "x", 0.5), 0);
                 ASSERT_EQ(qrel_real_param(1, "r", 2.0f), 0);
                 // The value has trailing blanks and a quote on purpose: read back below it is
                 // 'O''Brien', with the blanks cut, the inner quote doubled and the whole put in
                 // quotes, ready to stand in a statement.
                 ASSERT_EQ(qrel_string_param(1, "who", "O'Brien   "), 0);
                 ASSERT_EQ(qrel_single_char_param(1, "ch", 'q'), 0);
                 ASSERT_EQ(qrel_null_param(1, "nothing"), 0);
                 ASSERT_EQ(qrel_binary_param(1, "bin", bytes, 3), 0);
                 ASSERT_EQ(qrel_text_param(1, "note", "long text"), 0);
                 char value[128];
                 // Looks a value up by its exact name, while qrel_get_param_value below takes a
                 // text that starts with a name.
                 EXPECT_EQ(qrel_param_val(1, "small", value), 0);
                 EXPECT_STREQ(value, "-3");
                 int length = 0;
                 // The name is read from the start of the text and compared in lower case: WHO
                 // finds the parameter recorded as "who", the rest of the text is ignored, and
                 // length receives 3, the number of characters the name took up.
                 EXPECT_EQ(qrel_get_param_value(1, "WHO rest", value, &length), 0);
                 EXPECT_STREQ(value, "'O''Brien'");
                 EXPECT_EQ(length, 3);
                 // One query with each way of writing a value: integers plain, the double with 15
                 // decimals, the real with 6, a character in quotes, null as a word and the bytes
                 // in hexadecimal. The last @id stands inside quotes and must stay as it is. The
                 // result replaces the text in place and is longer than it, so the buffer needs
                 // room to spare.
                 char text[256] = " SELECT @id, @small, @x, @r, @ch, @nothing, @bin, '@id' FROM T";
                 EXPECT_EQ(qrel_get_query(1, text, '@'), 0);
                 EXPECT_STREQ(text,
                              " select 2, -3, 5.000000000000000e-01, 2.000000e+00, 'q', null, 0x00ab10, '@id' from t");
                 // A name without a value: -1, a message, and the text as it was.
                 char missing[64] = " select @nope";
                 drain_messages();
                 EXPECT_EQ(qrel_get_query(1, missing, '@'), -1);
                 EXPECT_NE(drain_text().find("query parameter <@nope> has no value."), std::string::npos);
                 // The text is left whole on failure, its first blank included, so a caller never
                 // sees a half-substituted query.
                 EXPECT_STREQ(missing, " select @nope");
                 EXPECT_EQ(qrel_get_param_value(1, "nope", value, &length), -1);
                 EXPECT_NE(drain_text().find("<@nope> has no value"), std::string::npos);
                 // The query runs with its parameters substituted.
                 ASSERT_EQ(qrel_query(1, "select name from t where id = @id"), 0);
                 // The length given to a string bind does not count the terminating null, so a
                 // variable of 31 characters is bound with 30.
                 char name[31];
                 qrel_bind_string(1, "name", name, 30);
                 ASSERT_EQ(oqrel_get_exec(1), 0);
                 EXPECT_STREQ(name, "Beta  two");
                 qrel_close_query(1);
                 // A query text longer than the command buffer is refused with a message; the
                 // connection goes on working.
                 ASSERT_EQ(qrel_query_setup(1, "entry", 5), 0);
                 // The quoted value alone is as long as the command buffer, so the whole statement
                 // is too long whatever size QREL_QUERY_BUFFER_SIZE has.
                 const std::string huge =
                     "select id from t where name = '" + std::string(QREL_QUERY_BUFFER_SIZE, 'x') + "'";
                 drain_messages();
                 EXPECT_EQ(qrel_query(1, huge.c_str()), -1);
                 EXPECT_NE(drain_text().find("exceeded maximum command buffer size"), std::string::npos);
                 qrel_close_query(1);
                 EXPECT_EQ(ids(1), "1 2 3 ");
             }},
            {{"qrel_bind_int", "qrel_bind_double", "qrel_bind_string", "qrel_syb_bind_int", "qrel_syb_bind_double",
              "qrel_syb_bind_string", "oqrel_get_exec", "qrel_close_query", "qrel_record_count", "qrel_is_null",
              "qrel_syb_is_null"},
             [this] {
                 // The variables are bound by column name once, before the first fetch; each
                 // oqrel_get_exec then fills them with the next row. The rows used here are (1,
                 // Alpha, 1.5), id 2 with a null score, and id 3 with 3.25.
                 connect(1);
                 open_query(1, "select id, name, score from t order by id");
                 int id = 0;
                 double score = 0;
                 char name[31];
                 ASSERT_EQ(qrel_bind_int(1, "id", &id), 0);
                 ASSERT_EQ(qrel_bind_string(1, "name", name, 30), 0);
                 ASSERT_EQ(qrel_bind_double(1, "score", &score), 0);
                 ASSERT_EQ(oqrel_get_exec(1), 0);
                 EXPECT_EQ(id, 1);
                 EXPECT_STREQ(name, "Alpha");
                 EXPECT_EQ(score, 1.5);
                 // The column is found by the address of the variable bound to it, not by its
                 // name, so the same pointer must be passed as in the bind. The answer belongs to
                 // the row fetched last: not null for the first row, null for the second.
                 EXPECT_EQ(qrel_is_null(1, &score), QREL_NOT_NULL);
                 ASSERT_EQ(oqrel_get_exec(1), 0);
                 EXPECT_EQ(qrel_is_null(1, &score), QREL_IS_NULL);
                 EXPECT_EQ(qrel_syb_is_null(1, &score), QREL_IS_NULL);
                 ASSERT_EQ(oqrel_get_exec(1), 0);
                 // The fourth fetch finds the three rows used up. The count is read after that and
                 // before the query is closed.
                 EXPECT_EQ(oqrel_get_exec(1), QREL_NO_MORE_RESULTS);
                 EXPECT_EQ(qrel_record_count(1), 3);
                 EXPECT_EQ(qrel_close_query(1), 0);
                 open_query(1, "select id, name, score from t where id = 3");
                 // Binds made through the qrel_syb_ functions are filled by the same
                 // oqrel_get_exec, so the two families can be mixed within a query.
                 ASSERT_EQ(qrel_syb_bind_int(1, "id", &id), 0);
                 ASSERT_EQ(qrel_syb_bind_string(1, "name", name, 30), 0);
                 ASSERT_EQ(qrel_syb_bind_double(1, "score", &score), 0);
                 ASSERT_EQ(oqrel_get_exec(1), 0);
                 EXPECT_STREQ(name, "gamma");
                 EXPECT_EQ(score, 3.25);
                 qrel_close_query(1);
                 // A result column left unbound fails the fetch with a message; the bound
                 // variable is left as it was.
                 open_query(1, "select id, score from t");
                 // A value that is no id in the table: if the fetch had stored a row before
                 // noticing the unbound column, 42 would be gone.
                 int other = 42;
                 ASSERT_EQ(qrel_bind_int(1, "id", &other), 0);
                 drain_messages();
                 EXPECT_EQ(oqrel_get_exec(1), -1);
                 EXPECT_NE(drain_text().find("Missing bind statement for column <score>"), std::string::npos);
                 EXPECT_EQ(other, 42);
                 qrel_close_query(1);
                 EXPECT_EQ(ids(1), "1 2 3 ");
             }},
            {{"qrel_bind_short", "qrel_syb_bind_short", "qrel_bind_single_char", "qrel_syb_bind_single_char",
              "qrel_bind_float", "qrel_syb_bind_float", "qrel_bind_text", "qrel_syb_bind_text_or_image",
              "qrel_bind_datetime", "qrel_syb_bind_datetime", "qrel_get_exec", "qrel_syb_get_exec",
              "qrel_syb_close_query", "qrel_current_record_count", "qrel_syb_cur_cnt", "qrel_syb_record_count",
              "qrel_syb_typ_map"},
             [this] {
                 connect(1);
                 // The same row is read twice, once through each family of bind functions, with
                 // the same checks afterwards. The variables are declared inside the loop, so the
                 // second round cannot pass on values left by the first.
                 for (int syb = 0; syb <= 1; ++syb) {
                     SCOPED_TRACE(syb ? "qrel_syb_ binds" : "qrel_ binds");
                     open_query(1, "select id, name, score, note, born from t where id = 1");
                     short id = 0;
                     char initial = 0;
                     float score = 0;
                     char note[32];
                     int note_length = 0;
                     // The date arrives as separate numbers: year, month and day at indexes 0 to
                     // 2, and the hour at index 5. The row's date gives 2000, 3, 1 and 12 there.
                     int parts[10];
                     if (syb) {
                         ASSERT_EQ(qrel_syb_bind_short(1, "id", &id), 0);
                         ASSERT_EQ(qrel_syb_bind_single_char(1, "name", &initial), 0);
                         ASSERT_EQ(qrel_syb_bind_float(1, "score", &score), 0);
                         ASSERT_EQ(qrel_syb_bind_text_or_image(1, "note", note, &note_length), 0);
                         ASSERT_EQ(qrel_syb_bind_datetime(1, "born", parts), 0);
                         ASSERT_EQ(qrel_syb_get_exec(1), 0);
                     } else {
                         ASSERT_EQ(qrel_bind_short(1, "id", &id), 0);
                         ASSERT_EQ(qrel_bind_single_char(1, "name", &initial), 0);
                         ASSERT_EQ(qrel_bind_float(1, "score", &score), 0);
                         ASSERT_EQ(qrel_bind_text(1, "note", note, &note_length), 0);
                         ASSERT_EQ(qrel_bind_datetime(1, "born", parts), 0);
                         ASSERT_EQ(qrel_get_exec(1), 0);
                     }
                     EXPECT_EQ(id, 1);
                     // A single-character bind on a longer text takes its first character, here
                     // the A of "Alpha".
                     EXPECT_EQ(initial, 'A');
                     EXPECT_EQ(score, 1.5f);
                     // Built from the length the bind reported, not by looking for a terminating
                     // null, because a text column is delivered as bytes and a count.
                     EXPECT_EQ(std::string(note, note_length), "first");
                     EXPECT_EQ(parts[0], 2000);
                     EXPECT_EQ(parts[1], 3);
                     EXPECT_EQ(parts[2], 1);
                     EXPECT_EQ(parts[5], 12);
                     EXPECT_EQ(qrel_current_record_count(1), 1);
                     EXPECT_EQ(qrel_syb_cur_cnt(1), 1);
                     if (syb) EXPECT_EQ(qrel_syb_close_query(1), 0);
                     else EXPECT_EQ(qrel_close_query(1), 0);
                 }
                 open_query(1, "select id from t");
                 int id = 0;
                 qrel_bind_int(1, "id", &id);
                 // Fetches until the result is no longer 0, so that the total below covers all
                 // three rows.
                 while (qrel_get_exec(1) == 0) {}
                 EXPECT_EQ(qrel_syb_record_count(1), 3);
                 qrel_close_query(1);
                 EXPECT_STREQ(qrel_syb_typ_map(QREL_TYPE_REAL), "REAL4");
                 // A type number without a name gives a fixed word, not a null pointer, so the
                 // result can be printed as it is.
                 EXPECT_STREQ(qrel_syb_typ_map(12345), "UNKNOWN");
                 // A column bound twice: a warning, the first bind holds.
                 open_query(1, "select name from t where id = 2");
                 // The two variables start with different texts, so the check of first shows that
                 // the value came from the fetch and that the second bind did not take the column
                 // over.
                 char first[31] = "", second[31] = "unset";
                 qrel_bind_string(1, "name", first, 30);
                 qrel_syb_bind_string(1, "name", second, 30);
                 ASSERT_EQ(qrel_get_exec(1), 0);
                 EXPECT_STREQ(first, "Beta  two");
                 qrel_close_query(1);
                 // A fetch on a connection with no query open fails with a message.
                 drain_messages();
                 EXPECT_EQ(qrel_get_exec(1), -1);
                 EXPECT_NE(drain_text(), "");
                 EXPECT_EQ(ids(1), "1 2 3 ");
             }},
            {{"qrel_get_status", "qrel_get_alternate_status", "qrel_set_alternate_status", "oqrel_set_status",
              "oqrel_get_status", "qrel_get_current_process", "qrel_get_next_proc_num", "qrel_demand_connection",
              "qrel_is_demand_connection", "qrel_set_textsize", "qrel_syb_set_textsize", "qrel_backend_cpu_time",
              "qrel_module_name", "oqrel_query_setup", "oqrel_connected_query_setup", "qrel_syb_query_setup",
              "qrel_syb_sql"},
             [this] {
                 connect(1);
                 int next = -1;
                 EXPECT_EQ(qrel_get_next_proc_num(&next), 0);
                 // Connection 1 was opened above and 0 was not, so the search for a free number,
                 // which starts at the bottom, stops at 0. The variable starts at -1 to show that
                 // it was set.
                 EXPECT_EQ(next, 0) << "connection 0 is the first free one";
                 qrel_demand_connection(2);
                 EXPECT_EQ(qrel_is_demand_connection(2), 1);
                 EXPECT_EQ(qrel_is_demand_connection(99), 0) << "no such connection";
                 // The limit is smaller than the note "first", which therefore arrives as "fir"
                 // with the length 3. It belongs to the connection and stays in force after the
                 // query is closed, so it is raised again below.
                 EXPECT_EQ(qrel_set_textsize(1, 3), 0);
                 open_query(1, "select note from t where id = 1");
                 char note[32];
                 int length = 0;
                 qrel_bind_text(1, "note", note, &length);
                 ASSERT_EQ(oqrel_get_exec(1), 0);
                 EXPECT_EQ(std::string(note, length), "fir") << "cut at the text size";
                 qrel_close_query(1);
                 EXPECT_EQ(qrel_syb_set_textsize(1, 100), 0);
                 EXPECT_EQ(qrel_backend_cpu_time(1), 0);
                 ASSERT_EQ(oqrel_connected_query_setup(1, "modA", 12, returning_handler), 0);
                 char module[64] = "";
                 int number = 0;
                 // Only a result of -1 is ruled out here, as the case for a number outside the
                 // table expects 1 from the same function; the module name and number are what
                 // show that the setup was recorded.
                 EXPECT_NE(qrel_module_name(1, module, &number), -1);
                 EXPECT_STREQ(module, "modA");
                 EXPECT_EQ(number, 12);
                 // Setting up a query on connection 1 has made it the current one. Some calls
                 // below work on the current connection and take no number.
                 EXPECT_EQ(qrel_get_current_process(), 1);
                 ASSERT_EQ(qrel_syb_sql(1, "select id from t where id = 3"), 0);
                 int id = 0;
                 qrel_bind_int(1, "id", &id);
                 ASSERT_EQ(oqrel_get_exec(1), 0);
                 EXPECT_EQ(id, 3);
                 qrel_close_query(1);
                 // The setup replaces the module and number kept for the connection: modA gives
                 // way to modB. The query before it has been closed by then.
                 ASSERT_EQ(qrel_syb_query_setup(1, "modB", 13), 0);
                 qrel_module_name(1, module, &number);
                 EXPECT_STREQ(module, "modB");
                 qrel_close_query(1);
                 // A statement the server refuses: the status records it, the alternate status is
                 // -1, and the next query on the connection works.
                 open_query(1, "select nosuchcolumn from t");
                 drain_messages();
                 // The bad column name is noticed when the statement runs, not when it is set up,
                 // so the failure appears at the first fetch.
                 EXPECT_EQ(oqrel_get_exec(1), -1);
                 EXPECT_NE(drain_text(), "");
                 EXPECT_NE(qrel_get_status(1), 0);
                 int alternate = 0;
                 // Despite its name the call also hands a value back: the alternate status is
                 // stored in the caller's variable, and the result 0 only says that the call
                 // worked. The variable starts at 0 so that the -1 must have been written.
                 EXPECT_EQ(oqrel_set_status(1, &alternate), 0);
                 EXPECT_EQ(alternate, -1);
                 EXPECT_EQ(oqrel_get_status(1), -1);
                 // The alternate status can be set by hand to any number; the 5 read back shows
                 // that it replaced the -1 of the failed statement.
                 EXPECT_EQ(qrel_set_alternate_status(1, 5), 0);
                 EXPECT_EQ(qrel_get_alternate_status(1), 5);
                 qrel_close_query(1);
                 EXPECT_EQ(ids(1), "1 2 3 ");
                 // oqrel_query_setup connects when needed: here to a database that does not exist.
                 oqrel_setup(2, QREL_OPT_EMPTY_PASSWORD, "");
                 // Slots 2 and 3 are both marked as having an empty password before they are used;
                 // without the mark the connection would look for the user's password file, which
                 // this case does not provide.
                 oqrel_setup(3, QREL_OPT_EMPTY_PASSWORD, "");
                 drain_messages();
                 EXPECT_EQ(oqrel_query_setup(2, "modC", 1, QREL_SQL, server, "nosuchdb", returning_handler), -1);
                 EXPECT_NE(drain_text(), "");
                 EXPECT_EQ(qrel_connected(2), QREL_SLOT_FREE);
                 // On success it gives the connection number, with the query set up on it.
                 EXPECT_EQ(oqrel_query_setup(3, "modC", 1, QREL_SQL, server, database, returning_handler), 3);
                 EXPECT_EQ(qrel_connected(3), QREL_SLOT_IN_USE);
                 qrel_close_query(3);
                 EXPECT_EQ(ids(3), "1 2 3 ");
             }},
            {{"qrel_insert_msg", "qrel_sig", "qrel_suppress", "qrel_set_report_destination", "qrel_perf_rpt",
              "qrel_get_image_name", "qrel_default_error_handler", "qrel_error_handler", "qrel_msg_handler"},
             [] {
                 // Each line holds 80 characters and a terminating null. A text of 100 characters
                 // is split into 80 and 20, which gives the count 2 and a full first line.
                 static char lines[QREL_MSG_LINES][81];
                 int count = 0;
                 qrel_insert_msg(lines, &count, std::string(100, 'a').c_str());
                 EXPECT_EQ(count, 2) << "a text of 100 characters takes two lines";
                 EXPECT_EQ(std::strlen(lines[0]), 80u);
                 // The value is handed back unchanged when it is not a failure. A negative one is
                 // tried only in the child below, with the failure signal suppressed.
                 EXPECT_EQ(qrel_sig(5), 5);
                 EXPECT_EQ(qrel_sig(0), 0);
                 char image[256] = "";
                 qrel_get_image_name(image);
                 EXPECT_NE(std::string(image), "");
                 // In a child: reports to a stream, a suppressed failure, the default handler's exit.
                 ChildResult r = run_child([] {
                     // Run in a child because the default handler ends the process, and because
                     // the changed destination and report level would otherwise stay in force for
                     // the later cases.
                     qrel_set_report_destination(stderr, nullptr);
                     qrel_set_report_level(QREL_INFO);
                     qrel_perf_rpt(3, 0.5);
                     qrel_suppress(1);
                     // Status 3 is kept for this one check: the child cannot report a test failure
                     // itself, so the parent tells this exit from the default handler's by its
                     // number.
                     if (qrel_sig(-1) != -1) _exit(3);
                     qrel_suppress(0);
                     qrel_msg_handler(nullptr, 5701, 1, 10, "Changed database context", "SRV", "", 0);
                     qrel_error_handler(nullptr, 9, 20009, 0, "Unable to connect", "");
                     qrel_default_error_handler();
                 });
                 EXPECT_NE(r.status, 0) << "the default handler ends the process";
                 EXPECT_NE(r.status, 3);
                 EXPECT_NE(r.err.find("QREL_DEFAULT_ERROR_HANDLER"), std::string::npos) << r.err;
             }},
            {{"qrel_connect_dbms", "qrel_establish_error_handler", "qrel_reset_default_setup", "qrel_init_connection",
              "qrel_set_ql", "qrel_in_transaction", "qrel_syb_in_transaction", "qrel_cancel", "qrel_syb_cancel"},
             [this] {
                 qrel_init_connection();  // a second call changes nothing
                 // The variable goes into qrel_connect_dbms by address and is checked afterwards,
                 // because the call may change the number. With slot 5 demanded beforehand it must
                 // still be 5.
                 int conn = 5;
                 oqrel_setup(5, QREL_OPT_EMPTY_PASSWORD, "");
                 qrel_demand_connection(5);
                 EXPECT_EQ(qrel_establish_error_handler(&conn, returning_handler), 0);
                 char db[32] = "testdb", srv[32] = "TESTSRV";
                 ASSERT_EQ(qrel_connect_dbms(QREL_SYBASE, db, srv, "", "", &conn), 0);
                 EXPECT_EQ(conn, 5);
                 EXPECT_EQ(ids(5), "1 2 3 ");
                 EXPECT_EQ(qrel_set_ql(5, QREL_SQL), 0);
                 EXPECT_EQ(qrel_in_transaction(5), QREL_NOT_IN_TRANSACTION);
                 EXPECT_EQ(qrel_syb_in_transaction(5), QREL_NOT_IN_TRANSACTION);
                 // One row of three is fetched and the query is then cancelled in the middle, so
                 // that rows are still waiting. The second cancel, through the other name, must
                 // give 0 as well, and the read afterwards shows that the leftover rows do not get
                 // into the next query.
                 open_query(5, "select id from t order by id");
                 int id = 0;
                 qrel_bind_int(5, "id", &id);
                 ASSERT_EQ(oqrel_get_exec(5), 0);
                 EXPECT_EQ(qrel_cancel(5), 0);
                 EXPECT_EQ(qrel_syb_cancel(5), 0);
                 qrel_close_query(5);
                 EXPECT_EQ(ids(5), "1 2 3 ") << "the connection works after a cancel";
                 drain_messages();
                 EXPECT_EQ(qrel_set_ql(5, -1), -1);
                 EXPECT_NE(drain_text().find("Invalid query type"), std::string::npos);
                 // Connection 6, never connected, with a handler that returns: refused with messages.
                 int six = 6;
                 qrel_demand_connection(6);
                 qrel_establish_error_handler(&six, returning_handler);
                 drain_messages();
                 EXPECT_EQ(qrel_cancel(6), -1);
                 EXPECT_NE(drain_text(), "");
                 char nodb[32] = "nosuchdb";
                 EXPECT_EQ(qrel_connect_dbms(QREL_SYBASE, nodb, srv, "", "", &six), -1);
                 EXPECT_NE(drain_text(), "");
                 EXPECT_EQ(qrel_connected(6), QREL_SLOT_FREE);
                 // Puts back the settings used for future connections on this slot; the connection
                 // already open must not notice.
                 qrel_reset_default_setup(5);
                 EXPECT_EQ(ids(5), "1 2 3 ") << "the open connection keeps working";
             }},
            {{"qrel_stored_command",      "qrel_syb_stored_command",   "qrel_syb_single_char_param",
              "qrel_syb_int_param",       "qrel_syb_short_param",      "qrel_syb_double_param",
              "qrel_syb_real_param",      "qrel_syb_string_param",     "qrel_syb_binary_param",
              "qrel_syb_null_param",

              "qrel_int_ret_param",       "qrel_short_ret_param",      "qrel_double_ret_param",
              "qrel_float_ret_param",     "qrel_string_ret_param",     "qrel_single_char_ret_param",
              "qrel_syb_int_ret_param",   "qrel_syb_short_ret_param",  "qrel_syb_double_ret_param",
              "qrel_syb_float_ret_param", "qrel_syb_string_ret_param", "qrel_syb_single_char_ret_param"},
             [this] {
                 // The embedded driver takes a procedure from the table qrel_procedure: a name and
                 // a body of SQL with @names for its parameters. A body gives an output parameter
                 // its value by updating the row of that name in qrel_output, and its status
                 // through the row return_status. Quotes are doubled here because each body is
                 // itself an SQL literal. The table stays in the database after this case.
                 sqlite(
                     "create table qrel_procedure (name text primary key, body text not null);\n"
                     "create table p (s text, e text, n text, d float, sh integer, b blob, c text, r float);\n"
                     "insert into qrel_procedure values ('keep', "
                     "'insert into p (s, e, n, d, sh, b, c, r) values (@s, @e, @n, @d, @sh, @b, @c, @r)');\n"
                     "insert into qrel_procedure values ('outs', "
                     "'update qrel_output set value = @v where name = ''@i'' "
                     " update qrel_output set value = @v where name = ''@sh'' "
                     " update qrel_output set value = 2.5 where name = ''@d'' "
                     " update qrel_output set value = 0.5 where name = ''@f'' "
                     " update qrel_output set value = ''abc'' where name = ''@s'' "
                     " update qrel_output set value = ''z'' where name = ''@c''');\n"
                     "insert into qrel_procedure values ('fails3', "
                     "'update qrel_output set value = 9 where name = ''@i'' "
                     " update qrel_output set value = 3 where name = ''return_status''');\n");
                 connect(1);
                 const unsigned char bytes[] = {0x00, 0xab};
                 // Parameters passed (never spliced into the text), each way of passing them once.
                 ASSERT_EQ(qrel_query_setup(1, "stored", 1), 0);
                 // From here on a parameter call adds an argument for the procedure instead of a
                 // value for @names in a query text. The stored command must therefore come after
                 // the query setup and before the parameters.
                 ASSERT_EQ(qrel_stored_command(1, "keep"), 0);
                 EXPECT_EQ(qrel_syb_string_param(1, "s", "it's"), 0);
                 EXPECT_EQ(qrel_syb_null_param(1, "e"), 0);
                 EXPECT_EQ(qrel_syb_int_param(1, "n", 5), 0);
                 EXPECT_EQ(qrel_syb_double_param(1, "d", 1.5), 0);
                 EXPECT_EQ(qrel_syb_short_param(1, "sh", 2), 0);
                 EXPECT_EQ(qrel_syb_binary_param(1, "b", bytes, 2), 0);
                 EXPECT_EQ(qrel_syb_single_char_param(1, "c", 'x'), 0);
                 EXPECT_EQ(qrel_syb_real_param(1, "r", 0.25f), 0);
                 // The procedure only inserts, so the first fetch runs it and at once reports that
                 // there are no rows. The fetch is still needed: without it nothing would be
                 // executed.
                 EXPECT_EQ(oqrel_get_exec(1), QREL_NO_MORE_RESULTS);
                 qrel_close_query(1);
                 // Read back outside the library, with the columns in a fixed order. The quote in
                 // it's arrives single because the value is passed and not written into a
                 // statement, the null is shown as a word by coalesce, and hex shows that the
                 // leading zero byte was kept.
                 EXPECT_EQ(sqlite("select s, coalesce(e, 'NULL'), n, d, sh, hex(b), c, r from p order by n;"),
                           "it's|NULL|5|1.5|2|00AB|x|0.25\n");
                 // Output parameters, through both families.
                 for (int syb = 0; syb <= 1; ++syb) {
                     SCOPED_TRACE(syb ? "qrel_syb_ return parameters" : "qrel_ return parameters");
                     ASSERT_EQ(qrel_query_setup(1, "stored", 3), 0);
                     ASSERT_EQ(qrel_stored_command(1, "outs"), 0);
                     qrel_int_param(1, "v", 7);
                     // None of these starting values equals what the procedure returns, so each
                     // check below proves that its variable was written.
                     int i = -1;
                     short sh = -1;
                     double d = -1;
                     float f = -1;
                     // Room for 10 characters and the terminating null; the 10 is what the return
                     // parameter below is told.
                     char text[11] = "", c = '-';
                     if (syb) {
                         EXPECT_EQ(qrel_syb_int_ret_param(1, "i", &i), 0);
                         EXPECT_EQ(qrel_syb_short_ret_param(1, "sh", &sh), 0);
                         EXPECT_EQ(qrel_syb_double_ret_param(1, "d", &d), 0);
                         EXPECT_EQ(qrel_syb_float_ret_param(1, "f", &f), 0);
                         EXPECT_EQ(qrel_syb_string_ret_param(1, "s", text, 10), 0);
                         EXPECT_EQ(qrel_syb_single_char_ret_param(1, "c", &c), 0);
                     } else {
                         EXPECT_EQ(qrel_int_ret_param(1, "i", &i), 0);
                         EXPECT_EQ(qrel_short_ret_param(1, "sh", &sh), 0);
                         EXPECT_EQ(qrel_double_ret_param(1, "d", &d), 0);
                         EXPECT_EQ(qrel_float_ret_param(1, "f", &f), 0);
                         EXPECT_EQ(qrel_string_ret_param(1, "s", text, 10), 0);
                         EXPECT_EQ(qrel_single_char_ret_param(1, "c", &c), 0);
                     }
                     // The return variables are filled by the fetch that reaches the end of the
                     // procedure, so they may only be read after this result. The integer and the
                     // short both come from @v, which is 7; the others are constants in the body.
                     EXPECT_EQ(oqrel_get_exec(1), QREL_NO_MORE_RESULTS);
                     EXPECT_EQ(i, 7);
                     EXPECT_EQ(sh, 7);
                     EXPECT_EQ(d, 2.5);
                     EXPECT_EQ(f, 0.5f);
                     EXPECT_STREQ(text, "abc");
                     EXPECT_EQ(c, 'z');
                     qrel_close_query(1);
                 }
                 // A procedure that returns status 3: its outputs are not copied.
                 ASSERT_EQ(qrel_query_setup(1, "stored", 4), 0);
                 ASSERT_EQ(qrel_stored_command(1, "fails3"), 0);
                 // The body does set @i to 9 before it sets its status to 3, so a value of -1
                 // afterwards shows that the status held the copy back, not that there was nothing
                 // to copy.
                 int i = -1;
                 qrel_int_ret_param(1, "i", &i);
                 drain_messages();
                 oqrel_get_exec(1);
                 EXPECT_EQ(i, -1);
                 qrel_close_query(1);
                 EXPECT_EQ(ids(1), "1 2 3 ");
             }},
            {{"qrel_syb_inbind_single_char", "qrel_syb_inbind_int", "qrel_syb_inbind_short", "qrel_syb_inbind_double",
              "qrel_syb_inbind_float", "qrel_syb_inbind_string", "qrel_syb_inbind_binary", "qrel_syb_inbind_null"},
             [this] {
                 // Outside a procedure call the recorders keep values for the query's @names.
                 connect(1);
                 // No stored command follows this setup, so the inbind functions do the same as
                 // the ordinary parameter functions before a query. The expected text below has
                 // the same forms as in the case for qrel_get_query.
                 ASSERT_EQ(qrel_query_setup(1, "entry", 6), 0);
                 const unsigned char bytes[] = {0x00, 0xab};
                 EXPECT_EQ(qrel_syb_inbind_single_char(1, "ch", 'q'), 0);
                 EXPECT_EQ(qrel_syb_inbind_int(1, "id", 2), 0);
                 EXPECT_EQ(qrel_syb_inbind_short(1, "small", -3), 0);
                 EXPECT_EQ(qrel_syb_inbind_double(1, "x", 0.5), 0);
                 EXPECT_EQ(qrel_syb_inbind_float(1, "r", 2.0f), 0);
                 EXPECT_EQ(qrel_syb_inbind_string(1, "who", "it's"), 0);
                 EXPECT_EQ(qrel_syb_inbind_binary(1, "bin", bytes, 2), 0);
                 EXPECT_EQ(qrel_syb_inbind_null(1, "nothing"), 0);
                 char text[256] = " select @ch, @id, @small, @x, @r, @who, @bin, @nothing from t";
                 EXPECT_EQ(qrel_get_query(1, text, '@'), 0);
                 EXPECT_STREQ(text,
                              " select 'q', 2, -3, 5.000000000000000e-01, 2.000000e+00, 'it''s', 0x00ab, null from t");
                 // A negative size: refused with a message, and no value recorded under the name.
                 drain_messages();
                 EXPECT_EQ(qrel_syb_inbind_binary(1, "bad", bytes, -1), -1);
                 EXPECT_NE(drain_text().find("Negative size <-1> for parameter bad"), std::string::npos);
                 char value[128] = "kept";
                 // The lookup must fail, and must leave the caller's buffer alone. The word put
                 // there beforehand is the proof of the second part; it is checked once more after
                 // the calls with bad connection numbers.
                 EXPECT_EQ(qrel_param_val(1, "bad", value), -1);
                 EXPECT_STREQ(value, "kept");
                 // A connection number outside the table: refused, nothing recorded anywhere.
                 drain_messages();
                 // QREL_NUM_CONNECTIONS is the first number past the end of the table and -1 the
                 // last one before it, so an off-by-one range check is caught on either side.
                 EXPECT_EQ(qrel_syb_inbind_int(QREL_NUM_CONNECTIONS, "id", 9), -1);
                 EXPECT_EQ(qrel_syb_inbind_int(-1, "id", 9), -1);
                 EXPECT_NE(drain_text().find("Invalid DBMS connection"), std::string::npos);
                 EXPECT_EQ(qrel_param_val(QREL_NUM_CONNECTIONS, "id", value), -1);
                 EXPECT_EQ(qrel_param_val(-1, "id", value), -1);
                 EXPECT_NE(drain_text().find("Invalid DBMS connection"), std::string::npos);
                 EXPECT_STREQ(value, "kept");
                 // The recorded values are used by the query.
                 ASSERT_EQ(qrel_query(1, "select name from t where id = @id"), 0);
                 char name[31];
                 qrel_bind_string(1, "name", name, 30);
                 ASSERT_EQ(oqrel_get_exec(1), 0);
                 EXPECT_STREQ(name, "Beta  two");
                 qrel_close_query(1);
                 EXPECT_EQ(ids(1), "1 2 3 ");
             }},
            {{"qrel_syb_init_database", "qrel_syb_init_context", "qrel_syb_dbcount", "qrel_syb_check_interrupt",
              "qrel_syb_handle_interrupt", "qrel_syb_cur_cnt"},
             [this] {
                 // A handle of its own, read through the driver.
                 QrelDbHandle* h = nullptr;
                 // The names are given in another case than elsewhere in these tests and still
                 // reach the same database; the message checked below shows the server name in
                 // capitals. The handle belongs to no connection slot, so reset does not find it
                 // and the case closes it through the driver.
                 ASSERT_EQ(qrel_syb_init_database("TestDB", "testsrv", "someone", "", "entry", &h), 0);
                 ASSERT_NE(h, nullptr);
                 EXPECT_EQ(handle_ids(h), "1 2 3 ");
                 // A database that does not exist: -1, a message, the handle variable untouched.
                 QrelDbHandle* untouched = h;
                 drain_messages();
                 EXPECT_EQ(qrel_syb_init_database("nosuchdb", "testsrv", "someone", "", "", &untouched), -1);
                 EXPECT_NE(drain_text().find("Cannot access database <nosuchdb> on server <TESTSRV>"),
                           std::string::npos);
                 EXPECT_EQ(untouched, h);
                 EXPECT_EQ(handle_ids(h), "1 2 3 ");
                 qdb().close(h);
                 // The row count of the connection's query, and the current count.
                 connect(1);
                 open_query(1, "select id from t", 8);
                 int id = 0;
                 qrel_bind_int(1, "id", &id);
                 while (oqrel_get_exec(1) == 0) {}
                 QrelDbHandle* h1 = qrel_connection[1].handle;
                 // Takes a handle but answers for the current connection: the same handle gives -1
                 // further down, once there is no current connection.
                 EXPECT_EQ(qrel_syb_dbcount(h1), 3);
                 EXPECT_EQ(qrel_syb_cur_cnt(1), 3);
                 // A pending cancel is seen once by the interrupt poll, which asks to cancel.
                 EXPECT_EQ(qrel_syb_check_interrupt(h1), 0);
                 EXPECT_EQ(qrel_syb_cancel(1), 0);
                 // The poll uses the request up: 1 the first time after the cancel, 0 the next. If
                 // it stayed set, the following query would be cancelled as well.
                 EXPECT_EQ(qrel_syb_check_interrupt(h1), 1);
                 EXPECT_EQ(qrel_syb_check_interrupt(h1), 0);
                 EXPECT_EQ(qrel_syb_handle_interrupt(h1), QDB_INT_CANCEL);
                 // No current connection (a call on a number outside the table made it so): the
                 // count is -1 and the poll sees nothing; the connection's count is unchanged.
                 qrel_suppress(1);
                 // A number outside the table has no handler of its own that returns, so the
                 // failure signal is suppressed around the call. It is wanted here only for its
                 // side effect, which is to leave the library without a current connection.
                 drain_messages();
                 EXPECT_EQ(qrel_cancel(QREL_NUM_CONNECTIONS), -1);
                 qrel_suppress(0);
                 EXPECT_EQ(qrel_syb_dbcount(h1), -1);
                 EXPECT_EQ(qrel_syb_check_interrupt(h1), 0);
                 // Asked by number, the connection still knows its three rows; only the calls that
                 // go through the current connection have lost sight of them.
                 EXPECT_EQ(qrel_record_count(1), 3);
                 drain_messages();
                 EXPECT_EQ(qrel_syb_cur_cnt(QREL_NUM_CONNECTIONS), -1);
                 EXPECT_EQ(qrel_syb_cur_cnt(-1), -1);
                 EXPECT_NE(drain_text().find("Invalid DBMS connection"), std::string::npos);
                 EXPECT_EQ(qrel_syb_cur_cnt(1), 3);
                 // A fresh context: no query, module "unknown". It has no failure of its own.
                 EXPECT_EQ(qrel_syb_init_context(1), 0);
                 char module[64] = "";
                 int number = -1;
                 qrel_module_name(1, module, &number);
                 EXPECT_STREQ(module, "unknown");
                 EXPECT_EQ(number, 0);
                 EXPECT_EQ(qrel_close_query(1), 0) << "a fresh context has no query to close";
                 EXPECT_EQ(ids(1), "1 2 3 ");
             }},
            {{"qrel_syb_map_col_name_to_num", "qrel_bind_vars", "qrel_syb_dbdata", "qrel_syb_dbdatecrack",
              "qrel_syb_special_data"},
             [this] {
                 connect(1);
                 // The driver steps that oqrel_get_exec otherwise takes are done by hand here, so
                 // that the library's binding steps can be called one at a time between them. The
                 // handle is read straight from the connection table.
                 QrelDbHandle* h = qrel_connection[1].handle;
                 const QdbDriver& d = qdb();
                 // A result column without a bind: -1 with a message, the bound variable untouched.
                 ASSERT_EQ(qrel_query_setup(1, "entry", 9), 0);
                 int id = -1;
                 qrel_bind_int(1, "id", &id);
                 ASSERT_EQ(d.cmd(h, "select id, name from t where id = 2"), QDB_SUCCEED);
                 ASSERT_EQ(d.sqlexec(h), QDB_SUCCEED);
                 ASSERT_EQ(d.results(h), QDB_SUCCEED);
                 drain_messages();
                 // The result has two columns and only id was bound. Both are compared by name
                 // when the binds are applied, so the message names the column that was left out,
                 // and id keeps its -1 because no row has been fetched.
                 EXPECT_EQ(qrel_bind_vars(1), -1);
                 EXPECT_NE(drain_text().find("Missing bind statement for column <name> in this query"),
                           std::string::npos);
                 EXPECT_EQ(id, -1);
                 qrel_close_query(1);
                 // Columns matched by name, then bound: the next row fills the variables.
                 ASSERT_EQ(qrel_query_setup(1, "entry", 10), 0);
                 char name[11] = "";
                 int parts[10] = {};
                 char note[16];
                 int note_length = -1;
                 qrel_bind_int(1, "id", &id);
                 qrel_bind_string(1, "name", name, 10);
                 qrel_bind_datetime(1, "born", parts);
                 qrel_bind_text(1, "note", note, &note_length);
                 ASSERT_EQ(d.cmd(h, "select id, name, born, note from t where id = 1"), QDB_SUCCEED);
                 ASSERT_EQ(d.sqlexec(h), QDB_SUCCEED);
                 ASSERT_EQ(d.results(h), QDB_SUCCEED);
                 // The order is fixed: the results must be open so that the column names are
                 // known, the names are matched to column numbers, and the binds use those
                 // numbers. Only then does nextrow have variables to fill.
                 EXPECT_EQ(qrel_syb_map_col_name_to_num(1), 0);
                 EXPECT_EQ(qrel_bind_vars(1), 0);
                 // Number and string columns are in their variables as soon as the row is fetched.
                 // The date and the note are not, which is why they are checked only after the
                 // next step.
                 ASSERT_EQ(d.nextrow(h), QDB_REG_ROW);
                 EXPECT_EQ(id, 1);
                 EXPECT_STREQ(name, "Alpha");
                 // The text and date columns are copied by the special-data step.
                 EXPECT_EQ(qrel_syb_special_data(1), 0);
                 EXPECT_EQ(parts[0], 2000);
                 EXPECT_EQ(parts[1], 3);
                 EXPECT_EQ(parts[5], 12);
                 EXPECT_EQ(std::string(note, note_length), "first");
                 // Straight from the row: a string padded to its length, a date in parts.
                 char raw[8];
                 // Column 2 is the name. It is copied to exactly 7 characters, "Alpha" and two
                 // blanks, with no reliance on a terminating null; hence the comparison by length.
                 EXPECT_EQ(qrel_syb_dbdata(h, QREL_TYPE_STRING, raw, 2, 7, nullptr), 1);
                 EXPECT_EQ(std::string(raw, 7), "Alpha  ");
                 QrelDateRec date{};
                 EXPECT_EQ(qrel_syb_dbdatecrack(h, &date, 3), QDB_SUCCEED);
                 EXPECT_EQ(date.year, 2000);
                 EXPECT_EQ(date.month, 3);
                 EXPECT_EQ(date.day, 1);
                 EXPECT_EQ(date.hour, 12);
                 // A column the row does not have: the date fails and is left as it was; the
                 // data copy has no failure and fills the buffer with blanks.
                 QrelDateRec kept = date;
                 // The row has four columns, so 9 does not exist. The record still holds the good
                 // date from the call above, and comparing it with the copy shows that the failure
                 // wrote nothing.
                 EXPECT_NE(qrel_syb_dbdatecrack(h, &date, 9), QDB_SUCCEED);
                 EXPECT_EQ(date.year, kept.year);
                 EXPECT_EQ(date.hour, kept.hour);
                 EXPECT_EQ(qrel_syb_dbdata(h, QREL_TYPE_STRING, raw, 9, 3, nullptr), 1);
                 EXPECT_EQ(std::string(raw, 3), "   ");
                 qrel_close_query(1);
                 EXPECT_EQ(ids(1), "1 2 3 ");
             }},
            {{"qrel_set_null", "qrel_syb_set_null", "qrel_syb_dbsetnull"},
             [this] {
                 // The value a null column gives a bound variable, per type.
                 connect(1);
                 const double dnull = -99.0;
                 const float fnull = -7.0f;
                 const short snull = -5;
                 // One null value is set through each of the three layers, for three different
                 // types, so the reads below check that all layers end up in the same place and
                 // that one type does not overwrite another.
                 EXPECT_EQ(qrel_set_null(1, QREL_TYPE_DOUBLE, 0, &dnull), 0);
                 EXPECT_EQ(qrel_syb_set_null(1, QREL_TYPE_REAL, 0, &fnull), 0);
                 EXPECT_EQ(qrel_syb_dbsetnull(qrel_connection[1].handle, QREL_TYPE_SHORT, 0, &snull), QDB_SUCCEED);
                 // Reads the null score of id 2 three times, into a double, a float and a short.
                 // The column is the same each time, so what decides the value is the type of the
                 // bound variable. Each query is closed before the next because the connection
                 // holds one at a time. It is used again after the refused calls.
                 auto nulls = [&](double& d, float& f, short& s) {
                     open_query(1, "select score from t where id = 2");
                     qrel_bind_double(1, "score", &d);
                     ASSERT_EQ(oqrel_get_exec(1), 0);
                     qrel_close_query(1);
                     open_query(1, "select score from t where id = 2");
                     qrel_bind_float(1, "score", &f);
                     ASSERT_EQ(oqrel_get_exec(1), 0);
                     qrel_close_query(1);
                     open_query(1, "select score from t where id = 2");
                     qrel_bind_short(1, "score", &s);
                     ASSERT_EQ(oqrel_get_exec(1), 0);
                     qrel_close_query(1);
                 };
                 // The variables start at 0, which is none of the values set above, so a fetch
                 // that left them alone would be seen.
                 double d = 0;
                 float f = 0;
                 short s = 0;
                 nulls(d, f, s);
                 EXPECT_EQ(d, -99.0);
                 EXPECT_EQ(f, -7.0f);
                 EXPECT_EQ(s, -5);
                 // A type without a null value: refused through each layer, the others kept.
                 const int other = 1;
                 drain_messages();
                 EXPECT_EQ(qrel_set_null(1, 12345, 0, &other), -1);
                 EXPECT_NE(drain_text().find("Can't define NULL value for this type"), std::string::npos);
                 EXPECT_EQ(qrel_syb_set_null(1, 12345, 0, &other), -1);
                 EXPECT_NE(drain_text().find("Can't define NULL value for this type"), std::string::npos);
                 // This layer answers with the driver's QDB_FAIL where the two above it give -1,
                 // and no message is looked for here.
                 EXPECT_EQ(qrel_syb_dbsetnull(qrel_connection[1].handle, 12345, 0, &other), QDB_FAIL);
                 int two = 2;
                 // Connection 2 is never opened. It gets a handler that returns, so that the
                 // refusal comes back as a result.
                 qrel_demand_connection(2);
                 qrel_establish_error_handler(&two, returning_handler);
                 EXPECT_EQ(qrel_set_null(2, QREL_TYPE_DOUBLE, 0, &other), -1);
                 EXPECT_NE(drain_text().find("Invalid DBMS connection"), std::string::npos);
                 nulls(d, f, s);
                 EXPECT_EQ(d, -99.0);
                 EXPECT_EQ(f, -7.0f);
                 EXPECT_EQ(s, -5);
             }},
            {{"qrel_bind_binary", "qrel_bind_image", "qrel_syb_bind_binary"},
             [this] {
                 // Two short values in hexadecimal. The first starts with a zero byte, which a
                 // copy that treated it as text would stop at; the last byte of the second has its
                 // high bit set.
                 sqlite(
                     "create table b (id integer, bin blob, img blob);\n"
                     "insert into b values (1, x'00ab10', x'010203ff');\n");
                 connect(1);
                 for (int syb = 0; syb <= 1; ++syb) {
                     SCOPED_TRACE(syb ? "qrel_syb_bind_binary" : "qrel_bind_binary");
                     open_query(1, "select bin, img from b");
                     // One byte longer than the length bound below and filled with 9, so that a
                     // copy of more than 3 bytes, or a terminating null, shows up in the fourth.
                     unsigned char bin[4] = {9, 9, 9, 9};
                     char img[8];
                     int img_length = -1;
                     if (syb) ASSERT_EQ(qrel_syb_bind_binary(1, "bin", bin, 3), 0);
                     else ASSERT_EQ(qrel_bind_binary(1, "bin", bin, 3), 0);
                     ASSERT_EQ(qrel_bind_image(1, "img", img, &img_length), 0);
                     ASSERT_EQ(oqrel_get_exec(1), 0);
                     EXPECT_EQ(bin[0], 0x00);
                     EXPECT_EQ(bin[1], 0xab);
                     EXPECT_EQ(bin[2], 0x10);
                     EXPECT_EQ(bin[3], 9) << "nothing past the length given";
                     // The length starts at -1, and max keeps it from turning into a huge size if
                     // the fetch never set it; the comparison then fails with an empty text
                     // instead. The image holds no zero byte, so it can be compared with a plain
                     // literal.
                     EXPECT_EQ(std::string(img, (size_t)std::max(img_length, 0)), "\x01\x02\x03\xff");
                     qrel_close_query(1);
                 }
                 // A connection that is not open: refused with a message; connection 1 goes on.
                 unsigned char bin[3] = {7, 7, 7};
                 char img[8] = "kept";
                 int img_length = 4;
                 int two = 2;
                 qrel_demand_connection(2);
                 qrel_establish_error_handler(&two, returning_handler);
                 drain_messages();
                 EXPECT_EQ(qrel_bind_binary(2, "bin", bin, 3), -1);
                 EXPECT_EQ(qrel_bind_image(2, "img", img, &img_length), -1);
                 EXPECT_NE(drain_text().find("Invalid DBMS connection"), std::string::npos);
                 EXPECT_EQ(bin[0], 7);
                 EXPECT_EQ(img_length, 4);
                 EXPECT_EQ(ids(1), "1 2 3 ");
             }},
            {{"qrel_authenticate", "qrel_get_username_password"},
             [this] {
                 // Password files <user>.dat in the ACAREA directory: "server password" lines.
                 char login[64] = "";
                 // The password file is named after the user in lower case, so the login name is
                 // lower-cased before the file is written. The calls below pass the name as the
                 // system gives it.
                 qrel_get_username(login);
                 std::string user = login;
                 // The cast is needed because tolower is undefined for a negative char, which a
                 // name with letters outside ASCII can hold.
                 for (char& ch : user) ch = (char)std::tolower((unsigned char)ch);
                 const std::string area = root + "/passwords/";
                 mkdir(area.c_str(), 0700);
                 std::ofstream(area + user + ".dat") << "OTHERSRV null\ntestsrv Secret1\n";
                 std::ofstream(area + "someone.dat") << "othersrv x\n";
                 setenv("ACAREA", area.c_str(), 1);
                 char password[40] = "stale";
                 // The server is asked for in capitals while its line in the file is in small
                 // letters, so the match does not depend on case. The buffer starts with an old
                 // text to show that it is overwritten, by an empty text too in the call after the
                 // next check.
                 EXPECT_EQ(qrel_authenticate("TESTSRV", login, password), 0);
                 EXPECT_STREQ(password, "secret1") << "lines are read in lower case";
                 EXPECT_EQ(qrel_authenticate("othersrv", login, password), 0);
                 EXPECT_STREQ(password, "") << "null is no password";
                 // A slot with no password of its own looks the user's file up.
                 qrel_reset_default_setup(3);
                 char who[100] = "", pw[40] = "";
                 EXPECT_EQ(qrel_get_username_password(3, "TESTSRV", who, pw), 0);
                 EXPECT_EQ(std::string(who), user);
                 EXPECT_STREQ(pw, "secret1");
                 // Failures: no line for the server, a name that would leave the directory, no
                 // directory set. Each gives -1 and a message, and no password.
                 drain_messages();
                 // The call before left the buffer empty, so it is filled again: only then does
                 // the empty text below show that a failure clears it.
                 std::strcpy(password, "stale");
                 EXPECT_EQ(qrel_authenticate("testsrv", "someone", password), -1);
                 EXPECT_NE(drain_text().find(
                               "Couldn't find password in password file for user (someone) on this server (testsrv)"),
                           std::string::npos);
                 EXPECT_STREQ(password, "");
                 EXPECT_EQ(qrel_authenticate("testsrv", "../someone", password), -1);
                 EXPECT_NE(drain_text().find("Couldn't open password file for user (../someone)."), std::string::npos);
                 unsetenv("ACAREA");
                 char pw2[40] = "";
                 char who2[100] = "someone";
                 // The slot has no password and the directory name is gone, so the lookup fails
                 // before any file is opened. The caller's user name is left as it was.
                 EXPECT_EQ(qrel_get_username_password(3, "testsrv", who2, pw2), -1);
                 EXPECT_NE(drain_text().find("Couldn't translate logical name for password files directory."),
                           std::string::npos);
                 EXPECT_STREQ(who2, "someone");
                 EXPECT_STREQ(pw2, "");
                 // The file's password is what a connection without QREL_OPT_EMPTY_PASSWORD uses.
                 setenv("ACAREA", area.c_str(), 1);
                 // Sets the slot back once more so that the connection below has to find the
                 // password by itself, from the directory named again just above. ACAREA is
                 // removed at the end so that later cases do not see it.
                 qrel_reset_default_setup(3);
                 EXPECT_EQ(oqrel_connect(3, QREL_SYBASE, server, database, returning_handler), 0);
                 EXPECT_EQ(ids(3), "1 2 3 ");
                 unsetenv("ACAREA");
             }},
            {{"qrel_dead_retry", "qrel_report_dead", "qrel_set_deadlock_sleep"},
             [this] {
                 sqlite(
                     "create table qrel_deadlock (date_time varchar(30), module varchar(100), cmd int, "
                     "relname varchar(30), dbuser varchar(30), node varchar(30), dead_retry int);");
                 auto log = [this] {
                     // Sorted by rowid, the order in which the rows were added, so that the text
                     // grows at its end from one check to the next. The columns with the time, the
                     // user and the node vary and are left out.
                     return sqlite("select module, cmd, dead_retry from qrel_deadlock order by rowid;");
                 };
                 // Static so that the function below can use it without a capture: only a lambda
                 // that captures nothing converts to a plain function pointer. The function adds
                 // up the seconds asked for instead of sleeping.
                 static int pauses = 0;
                 qrel_sleep_t previous = qrel_set_deadlock_sleep([](int seconds) { pauses += seconds; });
                 connect(4);
                 // A deadlock on the first try: retried after the pause, logged, the row read.
                 qrel_embedded_inject_deadlock(1, QREL_DEADLOCK_AT_EXEC, "where id = 2");
                 open_query(4, "select id from t where id = 2", 3);
                 int id = 0;
                 qrel_bind_int(4, "id", &id);
                 EXPECT_EQ(oqrel_get_exec(4), 0);
                 EXPECT_EQ(id, 2);
                 // One retry asks for one pause of 10 seconds, so a second hidden retry would show
                 // as 20.
                 EXPECT_EQ(pauses, 10);
                 qrel_close_query(4);
                 EXPECT_EQ(log(), "test|3|0\n");
                 // Called directly: a retry granted (1) and logged; a row logged by report_dead.
                 ASSERT_EQ(qrel_query_setup(4, "direct", 5), 0);
                 // Called without a real deadlock. The row it logs carries the module and number
                 // of the setup just above and the retry number 0, while the next call logs the 7
                 // it is given.
                 EXPECT_EQ(qrel_dead_retry(4), 1);
                 EXPECT_EQ(qrel_report_dead(qrel_connection[4].handle, 7), 1);
                 qrel_close_query(4);
                 EXPECT_EQ(log(), "test|3|0\ndirect|5|0\ndirect|5|7\n");
                 // Inside a transaction there is no retry (0), with a message; no current
                 // connection: nothing logged (0).
                 open_query(4, "begin transaction", 6);
                 oqrel_get_exec(4);
                 qrel_close_query(4);
                 // An ASSERT because the refusal tested next depends on it: without an open
                 // transaction qrel_dead_retry would grant the retry.
                 ASSERT_EQ(qrel_in_transaction(4), QREL_IN_TRANSACTION);
                 drain_messages();
                 EXPECT_EQ(qrel_dead_retry(4), 0);
                 EXPECT_NE(
                     drain_text().find("Database deadlock encountered in transaction. QREL cannot retry the query."),
                     std::string::npos);
                 // Ends the transaction so that the connection can be used again and the read at
                 // the end is an ordinary one.
                 open_query(4, "rollback transaction", 7);
                 oqrel_get_exec(4);
                 qrel_close_query(4);
                 qrel_suppress(1);
                 // As in the case for qrel_syb_dbcount, a number outside the table leaves no
                 // current connection. The query for the number 8 below confirms that no row was
                 // written, beyond the result 0.
                 qrel_cancel(QREL_NUM_CONNECTIONS);
                 qrel_suppress(0);
                 drain_messages();
                 EXPECT_EQ(qrel_report_dead(qrel_connection[4].handle, 8), 0);
                 EXPECT_EQ(sqlite("select count(*) from qrel_deadlock where dead_retry = 8;"), "0\n");
                 // The pause has no failure: a null one restores the real pause.
                 EXPECT_NE(qrel_set_deadlock_sleep(previous), nullptr);
                 qrel_set_deadlock_sleep(nullptr);
                 EXPECT_EQ(ids(4), "1 2 3 ");
             }},
            {{"qrel_syb_cur_stat"},
             [this] {
                 // Reports the rows and time of the connection's query; no failure of its own
                 // (the connection is checked by the calls that lead to it). In a child, so that
                 // the report level and destination stay as they are here; it has its own
                 // connection.
                 ChildResult r = run_child([this] {
                     // Opened inside the child, and again by the parent afterwards, so that the
                     // two processes never share one connection.
                     connect(1);
                     qrel_set_report_destination(stderr, nullptr);
                     qrel_set_report_level(QREL_STAT);
                     open_query(1, "select id from t", 2);
                     int id = 0;
                     qrel_bind_int(1, "id", &id);
                     while (oqrel_get_exec(1) == 0) {}
                     qrel_syb_cur_stat(1);
                 });
                 EXPECT_EQ(r.status, 0);
                 // The count appears in the report between angle brackets; the time next to it
                 // varies and is not checked.
                 EXPECT_NE(r.err.find("<3> recs"), std::string::npos) << r.err;
                 connect(1);
                 EXPECT_EQ(ids(1), "1 2 3 ");
             }},
            {{"qrel_syb_get_ret_param"},
             [this] {
                 // The table may be there already from the case for the stored commands, which
                 // EveryCase runs before this one in the same database; hence "if not exists" and
                 // "or replace".
                 sqlite(
                     "create table if not exists qrel_procedure (name text primary key, body text not null);\n"
                     "insert or replace into qrel_procedure values ('outs1', "
                     "'update qrel_output set value = @v where name = ''@i''');\n");
                 connect(1);
                 ASSERT_EQ(qrel_query_setup(1, "stored", 2), 0);
                 ASSERT_EQ(qrel_stored_command(1, "outs1"), 0);
                 qrel_int_param(1, "v", 7);
                 int i = -1;
                 qrel_int_ret_param(1, "i", &i);
                 EXPECT_EQ(oqrel_get_exec(1), QREL_NO_MORE_RESULTS);
                 EXPECT_EQ(i, 7);
                 // Copied again from the handle, once more after the variable was changed.
                 QrelDbHandle* h = qrel_connection[1].handle;
                 i = -1;
                 // The values are still on the handle while the query is open, so the copy can be
                 // repeated: the variable was set back to -1 and becomes 7 again. It takes a
                 // handle, yet it needs a current connection to find the variables, as the last
                 // part shows.
                 EXPECT_EQ(qrel_syb_get_ret_param(h), 0);
                 EXPECT_EQ(i, 7);
                 // No current connection: -1 and nothing copied.
                 i = -1;
                 qrel_suppress(1);
                 qrel_cancel(QREL_NUM_CONNECTIONS);
                 qrel_suppress(0);
                 EXPECT_EQ(qrel_syb_get_ret_param(h), -1);
                 EXPECT_EQ(i, -1);
                 qrel_close_query(1);
                 EXPECT_EQ(ids(1), "1 2 3 ");
             }},
            {{"qrel_report", "qrel_set_report_level", "qrel_get_msg"},
             [] {
                 drain_messages();
                 // An error-level report has to pass the level in force, so the level is set first
                 // instead of trusting what earlier cases left.
                 qrel_set_report_level(QREL_ERR);
                 qrel_report("entry", QREL_ERR, "failure number %d", 7);
                 const std::string text = drain_text();
                 EXPECT_NE(text.find("failure number 7"), std::string::npos) << text;
                 const char* line = nullptr;
                 // A nonzero result means that no message is left, so a caller reads lines for as
                 // long as it gets 0.
                 EXPECT_NE(qrel_get_msg(&line), 0) << "the buffer is empty once read";
             }},
        };
    }
};

}  // namespace

// The names of the functions declared in the header at path whose declaration matches pattern
// (its first group is the name).
std::set<std::string> oqrel_declared_functions(const std::string& path,
                                               const char* pattern = R"(\b((?:oqrel|qrel)_[A-Za-z0-9_]*)\s*\()") {
    // Works on the text of the header, without a compiler: comments are taken out, then each match
    // of the pattern is collected. The default pattern takes a qrel_ or oqrel_ name directly
    // followed by an opening parenthesis. A file that cannot be read fails the check below and
    // gives an empty set.
    std::ifstream in(path);
    EXPECT_TRUE(in.good()) << path;
    std::stringstream ss;
    ss << in.rdbuf();
    std::string text = ss.str();
    // Comments go first because they may mention functions with parentheses. Each becomes a blank
    // so that the words on its two sides do not run together. The class [\s\S] stands for any
    // character including a line break, which a dot does not match here.
    text = std::regex_replace(text, std::regex(R"(/\*[\s\S]*?\*/)"), " ");
    text = std::regex_replace(text, std::regex(R"(//[^\n]*)"), " ");
    std::set<std::string> names;
    // Kept in a variable because the iterators refer to the regex for as long as the loop runs; a
    // temporary would be gone by then.
    const std::regex decl(pattern);
    for (auto it = std::sregex_iterator(text.begin(), text.end(), decl); it != std::sregex_iterator(); ++it)
        names.insert((*it)[1]);
    return names;
}

// Compares the names in the case table with the declarations in both directions, so a new function
// without a case fails and so does a case whose function was renamed or removed. It runs no case;
// EveryCase does that.
TEST_F(OqrelEntryPoints, EveryDeclaredFunctionHasACase) {
    const std::set<std::string> declared = oqrel_declared_functions(MIRN_OQREL_HEADER);
    // Guards the loops below: with an unreadable header or a pattern that no longer fits, the set
    // of declared names would be nearly empty and the first loop would have nothing to complain
    // about.
    EXPECT_GT(declared.size(), 100u);
    std::set<std::string> covered;
    for (const OEntry& e : entries()) covered.insert(e.names.begin(), e.names.end());
    for (const std::string& name : declared)
        EXPECT_TRUE(covered.count(name)) << name << " is declared but has no case in this test";
    for (const std::string& name : covered)
        EXPECT_TRUE(declared.count(name)) << name << " has a case but is not declared";
}

// Runs the whole table in order within one test, with a reset after each entry. The trace names
// the first function of the entry, so a failure can be placed although all entries share this one
// test.
TEST_F(OqrelEntryPoints, EveryCase) {
    for (const OEntry& e : entries()) {
        SCOPED_TRACE(e.names.front());
        e.run();
        reset();
    }
}

// Every function taking a connection number, called with a number outside the connection table:
// its result, its report, and that neither the connection table nor the query contexts changed
// (under the sanitizers, a read or write past the tables also fails the test).
namespace {
// One function called with a bad connection number, and what is expected of it. The call takes the
// number so that the same entry serves for -1 and for the first number past the end; any further
// arguments are fixed inside it.
struct OutsideCase {
    const char* name;
    std::function<int(int)> call;
    int result;  // kGivesConn: the number passed
    // Only a part of the report has to match. A null here means that the report is not looked at,
    // so such an entry would not notice an unexpected message.
    const char* message;  // the report expected, or null where the function reports nothing
};
// Stands for "the number that was passed", which differs between the two calls of an entry. No
// function here is expected to return INT_MIN itself, so it cannot be confused with a real result.
constexpr int kGivesConn = INT_MIN;
constexpr const char* kInvalid = "Invalid DBMS connection";

// Builds the table for ConnectionNumberOutsideTheTable, which calls it twice: once for the names
// alone and once to run the calls. An entry whose function returns nothing wraps it and gives 0,
// and those with output arguments also check the buffers inside the call.
std::vector<OutsideCase> outside_cases() {
    // Static because the calls run after this function has returned, and because the lambdas can
    // then use the variables without capturing them. The entries share them, so an entry that
    // changed one would affect those after it.
    static char text[64], user[100], password[40], module[100];
    static int i;
    static short s;
    static char c;
    static double d;
    static float f;
    static int len, parts[10];
    static unsigned char bytes[4];
    // Puts known texts into the shared buffers each time the table is built, not between entries.
    // The checks for "kept" and "select 1" rely on no entry writing to them.
    auto fill = [] {
        strcpy(text, "select 1");
        strcpy(user, "kept");
        strcpy(password, "kept");
        strcpy(module, "kept");
        i = 7;
    };
    fill();
    return {
        {"oqrel_setup", [](int n) { return oqrel_setup(n, QREL_OPT_USER, "other"); }, kGivesConn, nullptr},
        {"qrel_reset_default_setup",
         [](int n) {
             qrel_reset_default_setup(n);
             return 0;
         },
         0, nullptr},
        {"qrel_connected", [](int n) { return qrel_connected(n); }, -1, "is an invalid process number"},
        {"qrel_demand_connection", [](int n) { return qrel_demand_connection(n); }, 1, nullptr},
        {"qrel_is_demand_connection", [](int n) { return qrel_is_demand_connection(n); }, 0, nullptr},
        {"oqrel_connect", [](int n) { return oqrel_connect(n, QREL_SYBASE, "TESTSRV", "testdb", nullptr); }, -1,
         "use QREL_CONN_1 .. QREL_CONN_10"},
        {"qrel_get_username_password",
         [](int n) {
             int r = qrel_get_username_password(n, "TESTSRV", user, password);
             EXPECT_STREQ(user, "kept");
             EXPECT_STREQ(password, "kept");
             return r;
         },
         -1, kInvalid},
        {"qrel_syb_init_context", [](int n) { return qrel_syb_init_context(n); }, -1, kInvalid},
        {"qrel_disconnect_dbms", [](int n) { return qrel_disconnect_dbms(n); }, -1, kInvalid},
        {"qrel_set_textsize", [](int n) { return qrel_set_textsize(n, 100); }, -1, kInvalid},
        {"qrel_syb_set_textsize", [](int n) { return qrel_syb_set_textsize(n, 100); }, -1, kInvalid},
        {"qrel_backend_cpu_time", [](int n) { return qrel_backend_cpu_time(n); }, -1, kInvalid},
        {"qrel_set_ql", [](int n) { return qrel_set_ql(n, QREL_SQL); }, -1, "Invalid DBMS Query Language"},
        {"qrel_module_name",
         [](int n) {
             // This function does clear its outputs for a bad number: the module becomes empty and
             // the 5 becomes 0. It is unlike its neighbours, whose outputs must stay as they were.
             int number = 5;
             int r = qrel_module_name(n, module, &number);
             EXPECT_STREQ(module, "");
             EXPECT_EQ(number, 0);
             return r;
         },
         1, nullptr},
        {"oqrel_query_setup",
         [](int n) { return oqrel_query_setup(n, "m", 1, QREL_SQL, "TESTSRV", "testdb", nullptr); }, kGivesConn,
         kInvalid},
        {"oqrel_connected_query_setup", [](int n) { return oqrel_connected_query_setup(n, "m", 1, nullptr); }, -1,
         kInvalid},
        {"qrel_query_setup", [](int n) { return qrel_query_setup(n, "m", 1); }, -1, kInvalid},
        {"qrel_syb_query_setup", [](int n) { return qrel_syb_query_setup(n, "m", 1); }, -1, kInvalid},
        {"qrel_query", [](int n) { return qrel_query(n, "select 2"); }, -1, kInvalid},
        {"qrel_syb_sql", [](int n) { return qrel_syb_sql(n, "select 2"); }, -1, kInvalid},
        {"qrel_get_query",
         [](int n) {
             int r = qrel_get_query(n, text, '@');
             EXPECT_STREQ(text, "select 1");
             return r;
         },
         -1, kInvalid},
        {"qrel_get_param_value",
         [](int n) {
             int length = 0;
             int r = qrel_get_param_value(n, "id", text, &length);
             EXPECT_STREQ(text, "select 1");
             return r;
         },
         -1, kInvalid},
        {"qrel_param_val",
         [](int n) {
             int r = qrel_param_val(n, "id", text);
             EXPECT_STREQ(text, "select 1");
             return r;
         },
         -1, kInvalid},
        {"qrel_in_transaction", [](int n) { return qrel_in_transaction(n); }, -1, kInvalid},
        {"qrel_syb_in_transaction", [](int n) { return qrel_syb_in_transaction(n); }, -1, kInvalid},
        {"qrel_bind_short", [](int n) { return qrel_bind_short(n, "id", &s); }, -1, kInvalid},
        {"qrel_bind_int", [](int n) { return qrel_bind_int(n, "id", &i); }, -1, kInvalid},
        {"qrel_bind_single_char", [](int n) { return qrel_bind_single_char(n, "id", &c); }, -1, kInvalid},
        {"qrel_bind_binary", [](int n) { return qrel_bind_binary(n, "id", bytes, 4); }, -1, kInvalid},
        {"qrel_bind_double", [](int n) { return qrel_bind_double(n, "id", &d); }, -1, kInvalid},
        {"qrel_bind_float", [](int n) { return qrel_bind_float(n, "id", &f); }, -1, kInvalid},
        {"qrel_bind_string", [](int n) { return qrel_bind_string(n, "id", text, 10); }, -1, kInvalid},
        {"qrel_bind_text", [](int n) { return qrel_bind_text(n, "id", text, &len); }, -1, kInvalid},
        {"qrel_bind_image", [](int n) { return qrel_bind_image(n, "id", text, &len); }, -1, kInvalid},
        {"qrel_bind_datetime", [](int n) { return qrel_bind_datetime(n, "id", parts); }, -1, kInvalid},
        {"qrel_syb_bind_short", [](int n) { return qrel_syb_bind_short(n, "id", &s); }, -1, kInvalid},
        {"qrel_syb_bind_int", [](int n) { return qrel_syb_bind_int(n, "id", &i); }, -1, kInvalid},
        {"qrel_syb_bind_single_char", [](int n) { return qrel_syb_bind_single_char(n, "id", &c); }, -1, kInvalid},
        {"qrel_syb_bind_binary", [](int n) { return qrel_syb_bind_binary(n, "id", bytes, 4); }, -1, kInvalid},
        {"qrel_syb_bind_double", [](int n) { return qrel_syb_bind_double(n, "id", &d); }, -1, kInvalid},
        {"qrel_syb_bind_float", [](int n) { return qrel_syb_bind_float(n, "id", &f); }, -1, kInvalid},
        {"qrel_syb_bind_string", [](int n) { return qrel_syb_bind_string(n, "id", text, 10); }, -1, kInvalid},
        {"qrel_syb_bind_text_or_image", [](int n) { return qrel_syb_bind_text_or_image(n, "id", text, &len); }, -1,
         kInvalid},
        {"qrel_syb_bind_datetime", [](int n) { return qrel_syb_bind_datetime(n, "id", parts); }, -1, kInvalid},
        {"qrel_bind_vars", [](int n) { return qrel_bind_vars(n); }, -1, kInvalid},
        {"qrel_syb_map_col_name_to_num", [](int n) { return qrel_syb_map_col_name_to_num(n); }, -1, kInvalid},
        {"qrel_syb_special_data", [](int n) { return qrel_syb_special_data(n); }, -1, kInvalid},
        {"qrel_set_null", [](int n) { return qrel_set_null(n, QREL_TYPE_INT, 4, &i); }, -1, kInvalid},
        {"qrel_syb_set_null", [](int n) { return qrel_syb_set_null(n, QREL_TYPE_INT, 4, &i); }, -1, kInvalid},
        {"qrel_is_null", [](int n) { return qrel_is_null(n, &i); }, -1, kInvalid},
        {"qrel_syb_is_null", [](int n) { return qrel_syb_is_null(n, &i); }, -1, kInvalid},
        {"oqrel_get_exec", [](int n) { return oqrel_get_exec(n); }, -1, kInvalid},
        {"qrel_get_exec", [](int n) { return qrel_get_exec(n); }, -1, kInvalid},
        {"qrel_syb_get_exec", [](int n) { return qrel_syb_get_exec(n); }, -1, kInvalid},
        {"qrel_get_status", [](int n) { return qrel_get_status(n); }, 0, nullptr},
        {"qrel_get_alternate_status", [](int n) { return qrel_get_alternate_status(n); }, 0, nullptr},
        {"qrel_set_alternate_status", [](int n) { return qrel_set_alternate_status(n, 9); }, 0, nullptr},
        {"oqrel_set_status", [](int n) { return oqrel_set_status(n, &i); }, 0, nullptr},
        {"oqrel_get_status", [](int n) { return oqrel_get_status(n); }, 0, nullptr},
        {"qrel_close_query", [](int n) { return qrel_close_query(n); }, -1, kInvalid},
        {"qrel_syb_close_query", [](int n) { return qrel_syb_close_query(n); }, -1, kInvalid},
        {"qrel_record_count", [](int n) { return qrel_record_count(n); }, -1, kInvalid},
        {"qrel_current_record_count", [](int n) { return qrel_current_record_count(n); }, -1, kInvalid},
        {"qrel_syb_record_count", [](int n) { return qrel_syb_record_count(n); }, -1, kInvalid},
        {"qrel_syb_cur_cnt", [](int n) { return qrel_syb_cur_cnt(n); }, -1, kInvalid},
        {"qrel_cancel", [](int n) { return qrel_cancel(n); }, -1, kInvalid},
        {"qrel_syb_cancel", [](int n) { return qrel_syb_cancel(n); }, -1, kInvalid},
        {"qrel_stored_command", [](int n) { return qrel_stored_command(n, "p"); }, -1, kInvalid},
        {"qrel_syb_stored_command", [](int n) { return qrel_syb_stored_command(n, "p"); }, -1, kInvalid},
        {"qrel_single_char_param", [](int n) { return qrel_single_char_param(n, "a", 'x'); }, -1, kInvalid},
        {"qrel_int_param", [](int n) { return qrel_int_param(n, "a", 1); }, -1, kInvalid},
        {"qrel_short_param", [](int n) { return qrel_short_param(n, "a", 1); }, -1, kInvalid},
        {"qrel_double_param", [](int n) { return qrel_double_param(n, "a", 1.0); }, -1, kInvalid},
        {"qrel_real_param", [](int n) { return qrel_real_param(n, "a", 1.0f); }, -1, kInvalid},
        {"qrel_string_param", [](int n) { return qrel_string_param(n, "a", "v"); }, -1, kInvalid},
        {"qrel_binary_param", [](int n) { return qrel_binary_param(n, "a", bytes, 4); }, -1, kInvalid},
        {"qrel_text_param", [](int n) { return qrel_text_param(n, "a", "v"); }, -1, kInvalid},
        {"qrel_null_param", [](int n) { return qrel_null_param(n, "a"); }, -1, kInvalid},
        {"qrel_syb_single_char_param", [](int n) { return qrel_syb_single_char_param(n, "a", 'x'); }, -1, kInvalid},
        {"qrel_syb_int_param", [](int n) { return qrel_syb_int_param(n, "a", 1); }, -1, kInvalid},
        {"qrel_syb_short_param", [](int n) { return qrel_syb_short_param(n, "a", 1); }, -1, kInvalid},
        {"qrel_syb_double_param", [](int n) { return qrel_syb_double_param(n, "a", 1.0); }, -1, kInvalid},
        {"qrel_syb_real_param", [](int n) { return qrel_syb_real_param(n, "a", 1.0f); }, -1, kInvalid},
        {"qrel_syb_string_param", [](int n) { return qrel_syb_string_param(n, "a", "v"); }, -1, kInvalid},
        {"qrel_syb_binary_param", [](int n) { return qrel_syb_binary_param(n, "a", bytes, 4); }, -1, kInvalid},
        {"qrel_syb_null_param", [](int n) { return qrel_syb_null_param(n, "a"); }, -1, kInvalid},
        {"qrel_syb_inbind_single_char", [](int n) { return qrel_syb_inbind_single_char(n, "a", 'x'); }, -1, kInvalid},
        {"qrel_syb_inbind_int", [](int n) { return qrel_syb_inbind_int(n, "a", 1); }, -1, kInvalid},
        {"qrel_syb_inbind_short", [](int n) { return qrel_syb_inbind_short(n, "a", 1); }, -1, kInvalid},
        {"qrel_syb_inbind_double", [](int n) { return qrel_syb_inbind_double(n, "a", 1.0); }, -1, kInvalid},
        {"qrel_syb_inbind_float", [](int n) { return qrel_syb_inbind_float(n, "a", 1.0f); }, -1, kInvalid},
        {"qrel_syb_inbind_string", [](int n) { return qrel_syb_inbind_string(n, "a", "v"); }, -1, kInvalid},
        {"qrel_syb_inbind_binary", [](int n) { return qrel_syb_inbind_binary(n, "a", bytes, 4); }, -1, kInvalid},
        {"qrel_syb_inbind_null", [](int n) { return qrel_syb_inbind_null(n, "a"); }, -1, kInvalid},
        {"qrel_int_ret_param", [](int n) { return qrel_int_ret_param(n, "a", &i); }, -1, kInvalid},
        {"qrel_short_ret_param", [](int n) { return qrel_short_ret_param(n, "a", &s); }, -1, kInvalid},
        {"qrel_double_ret_param", [](int n) { return qrel_double_ret_param(n, "a", &d); }, -1, kInvalid},
        {"qrel_float_ret_param", [](int n) { return qrel_float_ret_param(n, "a", &f); }, -1, kInvalid},
        {"qrel_string_ret_param", [](int n) { return qrel_string_ret_param(n, "a", text, 10); }, -1, kInvalid},
        {"qrel_single_char_ret_param", [](int n) { return qrel_single_char_ret_param(n, "a", &c); }, -1, kInvalid},
        {"qrel_syb_int_ret_param", [](int n) { return qrel_syb_int_ret_param(n, "a", &i); }, -1, kInvalid},
        {"qrel_syb_short_ret_param", [](int n) { return qrel_syb_short_ret_param(n, "a", &s); }, -1, kInvalid},
        {"qrel_syb_double_ret_param", [](int n) { return qrel_syb_double_ret_param(n, "a", &d); }, -1, kInvalid},
        {"qrel_syb_float_ret_param", [](int n) { return qrel_syb_float_ret_param(n, "a", &f); }, -1, kInvalid},
        {"qrel_syb_string_ret_param", [](int n) { return qrel_syb_string_ret_param(n, "a", text, 10); }, -1, kInvalid},
        {"qrel_syb_single_char_ret_param", [](int n) { return qrel_syb_single_char_ret_param(n, "a", &c); }, -1,
         kInvalid},
        // 0 is the refusal to retry.
        {"qrel_dead_retry", [](int n) { return qrel_dead_retry(n); }, 0, kInvalid},
        {"qrel_syb_cur_stat",
         [](int n) {
             qrel_syb_cur_stat(n);
             return 0;
         },
         0, kInvalid},
    };
}

}  // namespace

// Calls each function whose first parameter is "int conn" with the numbers just outside the table,
// and checks result, report and memory. Two live connections are kept open throughout and used
// again at the end. The report destination, level and failure signal are changed for the loop and
// put back before those last reads.
TEST_F(OqrelEntryPoints, ConnectionNumberOutsideTheTable) {
    // Every function declared with a connection number has a case.
    std::set<std::string> taking =
        oqrel_declared_functions(MIRN_OQREL_HEADER, R"(\b((?:oqrel|qrel)_\w+)\s*\(\s*int\s+conn\b)");
    std::set<std::string> in_table;
    for (const OutsideCase& oc : outside_cases()) in_table.insert(oc.name);
    // Compared as whole sets, so both a function without an entry and an entry without a
    // declaration fail. The pattern needs the parameter to be named conn and to come first;
    // functions that take the number by pointer do not match it.
    EXPECT_EQ(in_table, taking);

    // Two connections, one in the middle of a query with a bound column, so that a stray
    // write into either table shows.
    connect(1);
    // The last slot lies next to the first number past the end, where a write that runs over by
    // one would start from.
    connect(QREL_NUM_CONNECTIONS - 1);
    int id = 0;
    open_query(QREL_NUM_CONNECTIONS - 1, "select id from t order by id");
    ASSERT_EQ(qrel_bind_int(QREL_NUM_CONNECTIONS - 1, "id", &id), 0);
    ASSERT_EQ(oqrel_get_exec(QREL_NUM_CONNECTIONS - 1), 0);
    drain_messages();
    // Copies both tables byte for byte, including the pointers and the bound columns, so any
    // change is seen without naming the fields. What a pointer leads to is not covered.
    auto snapshot = [] {
        std::string bytes(reinterpret_cast<const char*>(qrel_connection), sizeof qrel_connection);
        bytes.append(reinterpret_cast<const char*>(context), sizeof context);
        return bytes;
    };
    // The reports go to a file of their own: a call that sets the current connection to the
    // number given reports only there, not into the message buffer.
    FILE *first = nullptr, *second = nullptr;
    // The present destinations are kept so that they can be put back after the loop, before the
    // temporary file is closed.
    qrel_report_destinations(&first, &second);
    FILE* out = tmpfile();
    ASSERT_NE(out, nullptr);
    qrel_set_report_destination(out, nullptr);
    // Below the error level, so that errors are written though the failure signal is suppressed.
    qrel_set_report_level(QREL_WARN);
    // Returns what was written to the report file since the given position. The flush is needed
    // before reading, and the move to the end afterwards both readies the stream for writing
    // again, which C requires between a read and a write, and keeps the next report from landing
    // in the middle.
    auto reported_from = [out](long from) {
        fflush(out);
        fseek(out, from, SEEK_SET);
        std::string text;
        char buf[4096];
        // Reads in pieces until fread gives 0, so a report longer than the buffer is still
        // returned whole.
        for (size_t k; (k = fread(buf, 1, sizeof buf, out)) > 0;) text.append(buf, k);
        fseek(out, 0, SEEK_END);
        return text;
    };
    // Many of these calls have no handler for such a number, and the default one would end the
    // process at the first failure. The reports are still written, because the level was lowered
    // above.
    qrel_suppress(1);
    for (const OutsideCase& oc : outside_cases()) {
        for (int n : {-1, (int)QREL_NUM_CONNECTIONS}) {
            SCOPED_TRACE(std::string(oc.name) + " on " + std::to_string(n));
            // Taken before each single call, so a change is blamed on the function that made it
            // and not on a later one.
            const std::string before = snapshot();
            fseek(out, 0, SEEK_END);
            const long from = ftell(out);
            // With kGivesConn the expected result is n itself: -1 in the first round and
            // QREL_NUM_CONNECTIONS in the second. For oqrel_query_setup the first of these looks
            // the same as a plain failure, so there the message check tells more than the result.
            EXPECT_EQ(oc.call(n), oc.result == kGivesConn ? n : oc.result);
            const std::string reported = reported_from(from);
            // Some calls also put their report into the message buffer; it is emptied so that it
            // does not fill up over the many calls.
            drain_messages();
            if (oc.message) { EXPECT_NE(reported.find(oc.message), std::string::npos) << reported; }
            // Compared with EXPECT_TRUE, not EXPECT_EQ, so that a failure prints the sentence here
            // instead of two large blocks of raw bytes.
            EXPECT_TRUE(snapshot() == before) << "the connection table or a query context changed";
        }
    }
    qrel_suppress(0);
    qrel_set_report_level(QREL_ERR);
    // Must come before the file is closed, or the next report would go to a closed stream.
    qrel_set_report_destination(first, second);
    fclose(out);
    // Both connections still work, the open query where it was.
    EXPECT_EQ(oqrel_get_exec(QREL_NUM_CONNECTIONS - 1), 0);
    // One row was fetched before the loop, so this fetch must give the second, with id 2. That
    // proves that the open query kept its place and that its bind still points to the variable.
    EXPECT_EQ(id, 2);
    qrel_close_query(QREL_NUM_CONNECTIONS - 1);
    EXPECT_EQ(ids(1), "1 2 3 ");
}
