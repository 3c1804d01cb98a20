// The Fortran-callable twins called as a Fortran program calls them: every argument by
// reference, character arguments as blank-padded areas of odd lengths with their lengths.
#include "oqrel_fortran.h"
#include "oqrel_test_support.h"
#include "qrel_internal.h"

#include <cstring>
#include <memory>

using namespace oqrel_test;

namespace {

// A blank-padded character argument: the text and blanks up to an odd length.
struct F {
    // area is declared before len because members are initialised in declaration order and len is
    // computed from area.
    std::string area;
    int len;
    // With the default of three blanks "x" becomes 4 characters, which is even, so one more blank
    // makes it 5. An empty text becomes 3 blanks and stays so.
    F(const std::string& text, int extra = 3) : area(text + std::string((size_t)extra, ' ')), len((int)area.size()) {
        if (len % 2 == 0) area += ' ', ++len;
    }
};

// A function pointer does not convert to const void* by itself. The twins take this type so that
// one argument can carry a routine, the address of an integer 0 or a null pointer.
const void* handler_address(qrel_error_handler_t h) { return reinterpret_cast<const void*>(h); }

// Each test starts with connection 1 opened through the twins themselves. The handler returns, so
// a failed call shows up as a return code the test can check.
class Fortran : public EmbeddedDb {
protected:
    // These are variables and not literals because the twins need an address for each argument.
    // zero also serves as the handler argument 0.
    int c1 = 1, dbms = QREL_SYBASE, zero = 0;
    void SetUp() override {
        EmbeddedDb::SetUp();
        // The procedure body sits inside an SQL literal, so its quotes are doubled: ''@echo'' is
        // stored as '@echo'. The body hands back each value by updating the qrel_output row named
        // after the parameter. The bar appended to @s makes the trailing blanks before it visible.
        sqlite(
            "create table qrel_procedure (name text primary key, body text not null);\n"
            "create table p (s text, e text, n text, d float, sh integer, b blob, c text, r float);\n"
            "insert into qrel_procedure values ('fproc', "
            "'update qrel_output set value = @s || ''|'' where name = ''@echo'' "
            " update qrel_output set value = @i + 1 where name = ''@i'' "
            " update qrel_output set value = 2.5 where name = ''@d'' "
            " update qrel_output set value = 1.5 where name = ''@f'' "
            " update qrel_output set value = -4 where name = ''@sh'' "
            " update qrel_output set value = ''yes'' where name = ''@ch''');\n");
        F opt("x"), server("TESTSRV"), db("testdb");
        int option = QREL_OPT_EMPTY_PASSWORD;
        // Setup answers with the connection number, here 1, whereas the connect call after it
        // answers 0 for success.
        ASSERT_EQ(1, oqrel_setup_fc(&c1, &option, opt.area.data(), &opt.len));
        ASSERT_EQ(0, oqrel_connect_fc(&c1, &dbms, server.area.data(), &server.len, db.area.data(), &db.len,
                                      handler_address(returning_handler)));
    }
    // The query text goes in with the blanks that F adds, and they become part of the stored
    // query. A failed ASSERT leaves only this helper, so the calling test carries on after it.
    void query(const std::string& text, int number = 1) {
        F module("fmodule"), t(text);
        ASSERT_EQ(0, qrel_query_setup_fc(&c1, module.area.data(), &module.len, &number));
        ASSERT_EQ(0, qrel_query_fc(&c1, t.area.data(), &t.len));
    }
};

TEST_F(Fortran, QueryBindFetchAndStatusTwins) {
    EXPECT_EQ(QREL_SLOT_IN_USE, qrel_connected_f(&c1));
    EXPECT_EQ(1, qrel_demand_connection_f(&c1));
    query("select id, name, score from t where id = @id");
    // One padded upper-case name serves both the parameter @id and the column id, so the lookup
    // has to ignore case and trailing blanks.
    F idn("ID"), name("name"), score("score");
    int two = 2, id = 0;
    double sc = 9;
    // The area is larger than the length of 10 passed for it. "Beta  two" has 9 characters, one
    // blank makes 10, and the eleventh must still be '#'.
    char area[12];
    memset(area, '#', sizeof area);
    int ten = 10;
    ASSERT_EQ(0, qrel_int_param_fc(&c1, idn.area.data(), &idn.len, &two));
    ASSERT_EQ(0, qrel_bind_int_fc(&c1, idn.area.data(), &idn.len, &id));
    ASSERT_EQ(0, qrel_bind_string_fc(&c1, name.area.data(), &name.len, area, &ten));
    ASSERT_EQ(0, qrel_bind_double_fc(&c1, score.area.data(), &score.len, &sc));
    ASSERT_EQ(0, oqrel_get_exec_fc(&c1));
    EXPECT_EQ(2, id);
    EXPECT_EQ("Beta  two #", std::string(area, 11));  // blank-padded to 10, no end byte
    // Null is asked for by the address of the bound variable, not by column name. Row 2 has no
    // score, so the address of sc reports null while that of id does not.
    EXPECT_EQ(QREL_IS_NULL, qrel_is_null_f(&c1, &sc));
    EXPECT_EQ(QREL_NOT_NULL, qrel_is_null_f(&c1, &id));
    // Emptying the message store first makes sure that any text found after the next call was
    // reported by that call.
    drain_messages();
    EXPECT_EQ(-1, qrel_is_null_f(&c1, &two));  // never bound: no report
    EXPECT_EQ("", drain_text());
    EXPECT_EQ(1, oqrel_get_exec_fc(&c1));
    EXPECT_EQ(1, qrel_record_count_fc(&c1));
    EXPECT_EQ(1, qrel_current_record_count_fc(&c1));
    EXPECT_EQ(0, qrel_get_status_fc(&c1));
    EXPECT_EQ(0, oqrel_get_status_fc(&c1));
    // The start value of -5 shows that the 0 found later was written through the argument by
    // oqrel_set_status_f.
    int seven = 7, alternate = -5;
    EXPECT_EQ(0, qrel_set_alternate_status_fc(&c1, &seven));
    EXPECT_EQ(7, qrel_get_alternate_status_fc(&c1));
    EXPECT_EQ(0, oqrel_set_status_f(&c1, &alternate));
    EXPECT_EQ(0, alternate);
    EXPECT_EQ(0, qrel_close_query_fc(&c1));
    EXPECT_EQ(QREL_NOT_IN_TRANSACTION, qrel_in_transaction_fc(&c1));
    int size = 1000, language = QREL_SQL;
    EXPECT_EQ(0, qrel_set_textsize_fc(&c1, &size));
    EXPECT_EQ(0, qrel_backend_cpu_time_f(&c1));
    EXPECT_EQ(0, qrel_set_ql_fc(&c1, &language));
    EXPECT_EQ(1, qrel_get_current_process_f());

    // The other bind kinds.
    query("select note, born, name b, id s, score f from t where id = 1", 2);
    // The aliases in the query give each bind kind its own column of the same row: name is read as
    // binary, id as a short and score as a real.
    F note("note"), born("born"), b("b"), s("s"), f("f");
    char text[16] = {0}, bin[6];
    int text_len = 0, parts[10] = {0}, six = 6;
    short sh = 0;
    float fl = 0;
    // The null value is passed with its type code and its size of 4 bytes. Row 1 has a score, so
    // fl must come out as 1.5 and not as this -1.
    int code = QREL_TYPE_REAL, four = 4;
    float null_value = -1;
    ASSERT_EQ(0, qrel_set_null_f(&c1, &code, &four, &null_value));
    ASSERT_EQ(0, qrel_bind_text_fc(&c1, note.area.data(), &note.len, text, &text_len));
    ASSERT_EQ(0, qrel_bind_datetime_fc(&c1, born.area.data(), &born.len, parts));
    ASSERT_EQ(0, qrel_bind_binary_fc(&c1, b.area.data(), &b.len, bin, &six));
    ASSERT_EQ(0, qrel_bind_short_fc(&c1, s.area.data(), &s.len, &sh));
    ASSERT_EQ(0, qrel_bind_float_fc(&c1, f.area.data(), &f.len, &fl));
    ASSERT_EQ(0, qrel_get_exec_fc(&c1));
    // The text is rebuilt from the returned length, so the check does not depend on an end byte.
    EXPECT_EQ("first", std::string(text, (size_t)text_len));
    EXPECT_EQ(2000, parts[0]);
    // Row 1 was born in April and the month part is 3, so months count from 0.
    EXPECT_EQ(3, parts[1]);
    EXPECT_EQ("Alpha", std::string(bin, 5));
    EXPECT_EQ(1, sh);
    EXPECT_EQ(1.5f, fl);
    EXPECT_EQ(0, qrel_close_query_fc(&c1));

    query("select note image from t where id = 1", 3);
    F image("image");
    char bytes[16];
    // Starting at -1 makes sure the length used below was set by the fetch.
    int bytes_len = -1;
    ASSERT_EQ(0, qrel_bind_image_fc(&c1, image.area.data(), &image.len, bytes, &bytes_len));
    ASSERT_EQ(0, qrel_get_exec_fc(&c1));
    EXPECT_EQ("first", std::string(bytes, (size_t)bytes_len));
    EXPECT_EQ(0, qrel_close_query_fc(&c1));
}

TEST(FortranStrings, CopiesTheGivenLengthAndEndsIt) {
    char out[8];
    memset(out, '#', sizeof out);
    qrel_fstr_to_cstr("ab  xyz", 4, out);
    // Four characters are copied and the end byte goes to out[4], so the destination needs one
    // byte more than the length. The three '#' after it show that nothing else was touched. The
    // explicit size of 8 keeps the comparison from stopping at the end byte.
    EXPECT_EQ(std::string("ab  \0###", 8), std::string(out, 8));  // blanks stay
    qrel_fstr_to_cstr("ab", 0, out);
    EXPECT_EQ('\0', out[0]);
    qrel_fstr_to_cstr("ab", -3, out);  // a negative length is an empty text
    EXPECT_EQ('\0', out[0]);
}

TEST_F(Fortran, ParameterTwinsInBothModes) {
    // SQL mode: recorded values, strings by their given length.
    query("insert into p (s, e, n, d, sh, b, c, r) values (@s, @e, @n, @d, @sh, @b, @c, @r)");
    F s("s"), e("e"), n("n"), d("d"), sh("sh"), b("b"), c("c"), r("r");
    // "It's" arrives as 7 characters with its blanks, yet the table must hold it without them.
    // "Zed" goes to the single-character twin, which passes on only the Z.
    F sval("It's"), eval("Text"), cval("Zed");
    double dv = 0.125;
    short shv = -3;
    float rv = 1.5f;
    // The first byte is zero, so the value survives only if the given length decides where it
    // ends.
    unsigned char bv[] = {0x00, 0xfe};
    int two = 2;
    ASSERT_EQ(0, qrel_string_param_fc(&c1, s.area.data(), &s.len, sval.area.data(), &sval.len));
    ASSERT_EQ(0, qrel_text_param_fc(&c1, e.area.data(), &e.len, eval.area.data(), &eval.len));
    ASSERT_EQ(0, qrel_null_param_fc(&c1, n.area.data(), &n.len));
    ASSERT_EQ(0, qrel_double_param_fc(&c1, d.area.data(), &d.len, &dv));
    ASSERT_EQ(0, qrel_short_param_fc(&c1, sh.area.data(), &sh.len, &shv));
    ASSERT_EQ(0, qrel_binary_param_fc(&c1, b.area.data(), &b.len, bv, &two));
    ASSERT_EQ(0, qrel_single_char_param_fc(&c1, c.area.data(), &c.len, cval.area.data(), &cval.len));
    ASSERT_EQ(0, qrel_real_param_fc(&c1, r.area.data(), &r.len, &rv));
    EXPECT_EQ(1, context[1].blank_padded);
    // An insert yields no row, so the first fetch already answers 1 and the statement has run by
    // then.
    EXPECT_EQ(1, oqrel_get_exec_fc(&c1));
    EXPECT_EQ(0, qrel_close_query_fc(&c1));
    // quote() shows what plain output would hide: a real NULL, the exact end of each string, and
    // the bytes of the blob.
    EXPECT_EQ("'It''s'|'Text'|NULL|0.125|-3|X'00FE'|'Z'|1.5\n",
              sqlite("select quote(s), quote(e), quote(n), d, sh, quote(b), quote(c), r from p;"));

    // A procedure call: string values keep their trailing blanks, returned strings come back
    // blank-padded.
    F module("fmodule"), proc("FPROC"), echo("echo"), i("i"), fr("f"), ch("ch");
    int number = 3;
    ASSERT_EQ(0, qrel_query_setup_fc(&c1, module.area.data(), &module.len, &number));
    // The procedure was stored as fproc, so its name is matched without regard to case. This call
    // replaces the query text used in the first half, and the parameters follow it.
    ASSERT_EQ(0, qrel_stored_command_fc(&c1, proc.area.data(), &proc.len));
    F hi("hi", 2);  // "hi" and three blanks (odd length)
    int iv = 41;
    ASSERT_EQ(0, qrel_string_param_fc(&c1, s.area.data(), &s.len, hi.area.data(), &hi.len));
    drain_messages();
    // In a procedure call the text twin passes its value as a string parameter.
    EXPECT_EQ(0, qrel_text_param_fc(&c1, e.area.data(), &e.len, eval.area.data(), &eval.len));
    // The returned text is "hi", three blanks and the bar, 6 characters. Two blanks fill it up to
    // the length of 8 and the ninth byte must stay '#'.
    char echo_area[9];
    memset(echo_area, '#', sizeof echo_area);
    int eight = 8;
    double dout = 0;
    float fout = 0;
    short shout = 0;
    char chout = '#';
    // From here on the library is given addresses to fill later: the variables get their values
    // during the fetch, so they must still exist then.
    ASSERT_EQ(0, qrel_string_ret_param_fc(&c1, echo.area.data(), &echo.len, echo_area, &eight));
    // iv works in both directions: 41 goes in as @i and the procedure's @i + 1 brings back 42.
    ASSERT_EQ(0, qrel_int_ret_param_fc(&c1, i.area.data(), &i.len, &iv));
    ASSERT_EQ(0, qrel_double_ret_param_fc(&c1, d.area.data(), &d.len, &dout));
    ASSERT_EQ(0, qrel_float_ret_param_fc(&c1, fr.area.data(), &fr.len, &fout));
    ASSERT_EQ(0, qrel_short_ret_param_fc(&c1, sh.area.data(), &sh.len, &shout));
    ASSERT_EQ(0, qrel_single_char_ret_param_fc(&c1, ch.area.data(), &ch.len, &chout));
    // The procedure only updates, so there is no row to fetch. The call that reports the end of
    // the results is also the one after which the returned values can be read.
    EXPECT_EQ(1, oqrel_get_exec_fc(&c1));
    EXPECT_EQ("hi   |  #", std::string(echo_area, 9));
    EXPECT_EQ(42, iv);
    EXPECT_EQ(2.5, dout);
    EXPECT_EQ(1.5f, fout);
    EXPECT_EQ(-4, shout);
    // The procedure returns 'yes', of which a single-character area keeps the first letter.
    EXPECT_EQ('y', chout);
    EXPECT_EQ(0, qrel_close_query_fc(&c1));
}

TEST_F(Fortran, ConnectionTwinsAndHandlers) {
    // Exact-length copies for the login; names with blanks are trimmed by the library.
    int c2 = 2, option = QREL_OPT_EMPTY_PASSWORD;
    F opt(""), db("testdb"), server("TESTSRV"), user("Someone"), password("");
    ASSERT_EQ(2, oqrel_setup_fc(&c2, &option, opt.area.data(), &opt.len));
    qrel_demand_connection(2);
    int empty = 0;
    // The database comes before the server here, the reverse of oqrel_connect_fc, and the
    // connection number comes last. The password area holds three blanks but its length is passed
    // as 0, so the login must go by the length.
    ASSERT_EQ(0, qrel_connect_dbms_fc(&dbms, db.area.data(), &db.len, server.area.data(), &server.len, user.area.data(),
                                      &user.len, password.area.data(), &empty, &c2));
    // The number is passed by address, so it is read back: the connection demanded above has to be
    // the one that was opened.
    EXPECT_EQ(2, c2);
    // A handler of 0 or a null pointer is the default handler; a routine is taken as given.
    EXPECT_EQ(0, qrel_establish_error_handler_fc(&c2, &zero));
    EXPECT_EQ(qrel_default_error_handler, qrel_connection[2].error_handler);
    EXPECT_EQ(0, qrel_establish_error_handler_fc(&c2, handler_address(returning_handler)));
    EXPECT_EQ(returning_handler, qrel_connection[2].error_handler);
    // The routine set just before is still in place, so this step passes only if the null pointer
    // really brings the default back.
    EXPECT_EQ(0, qrel_establish_error_handler_fc(&c2, nullptr));
    EXPECT_EQ(qrel_default_error_handler, qrel_connection[2].error_handler);
    EXPECT_EQ(0, qrel_disconnect_dbms_fc(&c2));

    // The outer layer connects a free connection on its first query; a 0 handler means none.
    int c3 = 3, number = 1, language = QREL_SQL;
    F module("m"), srv("TESTSRV"), dbn("testdb");
    oqrel_setup(3, QREL_OPT_EMPTY_PASSWORD, "");
    // A successful setup at this layer answers with the connection number, while the variant for
    // an open connection below answers 0.
    EXPECT_EQ(3, oqrel_query_setup_fc(&c3, module.area.data(), &module.len, &number, &language, srv.area.data(),
                                      &srv.len, dbn.area.data(), &dbn.len, &zero));
    EXPECT_EQ(qrel_default_error_handler, qrel_connection[3].error_handler);
    EXPECT_EQ(0, qrel_close_query_fc(&c3));
    // Closing the query left the connection open, so a second query can start on it, and the
    // handler given here replaces the earlier one.
    EXPECT_EQ(0, oqrel_connected_query_setup_fc(&c3, module.area.data(), &module.len, &number,
                                                handler_address(returning_handler)));
    EXPECT_EQ(returning_handler, qrel_connection[3].error_handler);
    EXPECT_EQ(0, qrel_close_query_fc(&c3));
    EXPECT_EQ(0, qrel_disconnect_dbms_fc(&c3));
}

// Character arguments at their limits: server and database names of 31 characters and a module
// name of 99, each followed by blanks, are taken whole; one character more is cut away.
TEST_F(Fortran, ArgumentNamesAtTheirLimits) {
    // One letter and 30 repeats make 31 characters, the longest name taken whole.
    const std::string srv = "S" + std::string(30, 'v'), dbname = "d" + std::string(30, 'b');
    const std::string dir = root + "/s" + std::string(30, 'v');
    // The server name is a directory under root and the database is a file in it, so the connect
    // below succeeds only if both names arrive exactly.
    mkdir(dir.c_str(), 0755);
    sqlite_shell(dir + "/" + dbname + ".db", "create table z (a int); insert into z values (5);");
    // In the second round the names have 32 characters. No such directory or file exists, so the
    // connection can succeed only after the X has been cut off.
    for (const std::string tail : {"", "X"}) {
        int c4 = 4, option = QREL_OPT_EMPTY_PASSWORD;
        F opt(""), server(srv + tail, 9), db(dbname + tail, 9);
        ASSERT_EQ(4, oqrel_setup_fc(&c4, &option, opt.area.data(), &opt.len));
        ASSERT_EQ(0, oqrel_connect_fc(&c4, &dbms, server.area.data(), &server.len, db.area.data(), &db.len,
                                      handler_address(returning_handler)))
            << tail << drain_text();
        for (const std::string module_tail : {"", "Q"}) {
            // One letter and 98 repeats make 99 characters; with the Q it is 100, and the stored
            // module name must be the same both times.
            const std::string module_name = "M" + std::string(98, 'm');
            F module(module_name + module_tail, 12);
            int number = 7;
            ASSERT_EQ(0, qrel_query_setup_fc(&c4, module.area.data(), &module.len, &number));
            EXPECT_EQ(module_name, context[4].module) << module_tail;
            EXPECT_EQ(0, qrel_close_query_fc(&c4));
        }
        // Connection 4 is released at the end of each round because the next round sets it up
        // again.
        EXPECT_EQ(0, qrel_disconnect_dbms_fc(&c4));
    }
}

TEST_F(Fortran, LongQueryPiecesAreRefusedNotShortened) {
    query("select id from t");
    std::string piece(10240, 'x');
    int len = (int)piece.size();
    drain_messages();
    // The 10261 in the message is the 20 characters already held, a separating blank and the 10240
    // of this piece.
    EXPECT_EQ(-1, qrel_query_fc(&c1, piece.data(), &len));
    EXPECT_NE(std::string::npos, drain_text().find("Query size <10261> exceeded maximum command buffer size <10240>"));
    // The refused piece leaves no trace. What remains is a leading blank, the 16 characters of the
    // query and the three blanks added by F.
    EXPECT_STREQ(" select id from t   ", context[1].query);
    piece.pop_back();
    --len;
    // One character less is accepted, which places the tested boundary at a piece of exactly
    // 10240.
    EXPECT_EQ(0, qrel_query_fc(&c1, piece.data(), &len));
}

TEST_F(Fortran, MessagesAreCutToTheCallersArea) {
    std::string line80(80, 'm');
    // Each tenth character becomes a digit, '0' at position 0, '1' at 10 and so on, so a wrong cut
    // or offset shows in a failure.
    for (int k = 0; k < 80; k += 10) line80[(size_t)k] = (char)('0' + k / 10);
    // Reports are filed under the current connection, so it is set by hand together with the query
    // number that the header needs.
    db_current = 1;
    context[1].query_number = 987654;  // a header is stored before the first line
    drain_messages();
    qrel_report("test", QREL_ERR, "%s", line80.c_str());
    qrel_report("test", QREL_ERR, "short");
    char area[100];
    int ten = 10, hundred = 100;
    // The header line of the query comes first.
    ASSERT_EQ(0, qrel_get_msg_fc(area, &hundred));
    ASSERT_EQ(0, qrel_get_msg_fc(area, &ten));
    // Only the first 10 characters are handed over. The remaining 70 are dropped, since the next
    // call already delivers the following message.
    EXPECT_EQ(line80.substr(0, 10), std::string(area, 10));
    memset(area, '#', sizeof area);
    ASSERT_EQ(0, qrel_get_msg_fc(area, &hundred));
    // Unlike bound strings, a message is filled up with zero bytes: 5 characters and 95 zeros make
    // the 100.
    EXPECT_EQ("short" + std::string(95, '\0'), std::string(area, 100));
    // The answer 1 means that no message is left.
    EXPECT_EQ(1, qrel_get_msg_fc(area, &ten));
    int two = 2, one = 1, off = 0;
    // Only the argument 1 is answered with 1 in these three calls; 2 is answered with 0, just as 0
    // is.
    EXPECT_EQ(0, qrel_suppress_f(&two));
    EXPECT_EQ(1, qrel_suppress_f(&one));
    EXPECT_EQ(0, qrel_suppress_f(&off));
}

TEST_F(Fortran, ReportDestinations) {
    std::string dir = root + "/reports", first = dir + "/first.log", second = dir + "/second.log";
    std::string fresh = dir + "/fresh.log";
    mkdir(dir.c_str(), 0755);
    std::ofstream(first) << "earlier reports\n";
    // Destinations and report level belong to the whole process, so they are changed in a child
    // and the other tests keep theirs. Each failing step ends the child with its own exit code, 2
    // to 5, which tells them apart.
    ChildResult r = run_child([&] {
        F none("NULL"), file(second), good(first), bad(dir + "/missing/x.log"), made(fresh);
        int info = QREL_INFO;
        // NULL first and a file second: reports go to that file only.
        if (qrel_rpt_dest_fc(none.area.data(), &none.len, file.area.data(), &file.len) != 0) _exit(2);
        qrel_set_report_level_fc(&info);
        // A name that cannot be opened: -1, the old destinations stay, the first file keeps what
        // it held and a first file the call made is taken away again.
        if (qrel_rpt_dest_fc(good.area.data(), &good.len, bad.area.data(), &bad.len) != -1) _exit(3);
        if (qrel_rpt_dest_fc(made.area.data(), &made.len, bad.area.data(), &bad.len) != -1) _exit(4);
        qrel_report("test", QREL_INFO, "still here");
        // Once both are open, an existing file is emptied and written from its start.
        if (qrel_rpt_dest_fc(good.area.data(), &good.len, none.area.data(), &none.len) != 0) _exit(5);
        qrel_report("test", QREL_INFO, "now in first");
    });
    EXPECT_EQ(0, r.status);
    // Nothing may appear on standard error: with a file as destination, even the failed opens are
    // reported there.
    EXPECT_EQ("", r.err);
    std::string log = read_file(second);
    EXPECT_NE(std::string::npos, log.find("report level set to QREL_INFO")) << log;
    EXPECT_NE(std::string::npos, log.find("Failed to open file <" + dir + "/missing/x.log>")) << log;
    EXPECT_NE(std::string::npos, log.find("still here")) << log;
    // The last call replaced the destinations and did not add to them, so the old file gets
    // nothing more.
    EXPECT_EQ(std::string::npos, log.find("now in first")) << log;
    std::string first_log = read_file(first);
    EXPECT_NE(std::string::npos, first_log.find("now in first")) << first_log;
    EXPECT_EQ(std::string::npos, first_log.find("earlier reports")) << first_log;
    EXPECT_NE(0, access(fresh.c_str(), F_OK));
}

TEST_F(Fortran, BadConnectionNumbersWriteNothing) {
    qrel_suppress(1);  // the failure signal returns, so every twin can be tried
    // Both library tables are copied after the suppress call, so that only changes made by the
    // twins can show up in the comparison.
    auto contexts = std::make_unique<ContextEntry[]>(QREL_NUM_CONNECTIONS);
    ConnectionSlot slots[QREL_NUM_CONNECTIONS];
    memcpy(contexts.get(), context, sizeof context);
    memcpy(slots, qrel_connection, sizeof slots);
    F name("x"), value("v");
    char area[8] = "", ch = 'c';
    int i = 0, eight = 8, two = 2;
    short sh = 0;
    double d = 0;
    float f = 0;
    for (int conn : {-1, 5, 11, 1000}) {
        // The checks below look alike for each number, so the trace adds the connection number to
        // a failure message.
        SCOPED_TRACE(conn);
        int* k = &conn;
        const char* nm = name.area.data();
        int* nl = &name.len;
        EXPECT_EQ(-1, qrel_bind_string_fc(k, nm, nl, area, &eight));
        EXPECT_EQ(-1, qrel_string_ret_param_fc(k, nm, nl, area, &eight));
        EXPECT_EQ(-1, qrel_single_char_ret_param_fc(k, nm, nl, &ch));
        EXPECT_EQ(-1, qrel_string_param_fc(k, nm, nl, value.area.data(), &value.len));
        EXPECT_EQ(-1, qrel_text_param_fc(k, nm, nl, value.area.data(), &value.len));
        EXPECT_EQ(-1, qrel_single_char_param_fc(k, nm, nl, value.area.data(), &value.len));
        EXPECT_EQ(-1, qrel_int_param_fc(k, nm, nl, &i));
        EXPECT_EQ(-1, qrel_short_param_fc(k, nm, nl, &sh));
        EXPECT_EQ(-1, qrel_double_param_fc(k, nm, nl, &d));
        EXPECT_EQ(-1, qrel_real_param_fc(k, nm, nl, &f));
        EXPECT_EQ(-1, qrel_binary_param_fc(k, nm, nl, area, &two));
        EXPECT_EQ(-1, qrel_null_param_fc(k, nm, nl));
        EXPECT_EQ(-1, qrel_int_ret_param_fc(k, nm, nl, &i));
        EXPECT_EQ(-1, qrel_short_ret_param_fc(k, nm, nl, &sh));
        EXPECT_EQ(-1, qrel_double_ret_param_fc(k, nm, nl, &d));
        EXPECT_EQ(-1, qrel_float_ret_param_fc(k, nm, nl, &f));
        EXPECT_EQ(-1, qrel_bind_int_fc(k, nm, nl, &i));
        EXPECT_EQ(-1, qrel_stored_command_fc(k, nm, nl));
        EXPECT_EQ(-1, qrel_query_fc(k, nm, nl));
        EXPECT_EQ(-1, qrel_is_null_f(k, &i));
    }
    // The tables are compared byte by byte, so a stray write to any entry is found, not just one
    // to the entry a bad number might hit.
    EXPECT_EQ(0, memcmp(contexts.get(), context, sizeof context));
    EXPECT_EQ(0, memcmp(slots, qrel_connection, sizeof slots));
}

TEST_F(Fortran, FortranProgramBindsFetchesAndCallsAProcedure) {
#ifndef QREL_FORTRAN_PROGRAM
    GTEST_SKIP() << "no Fortran compiler was found when the build was configured: the Fortran program is not built";
#else
    // The fixture has already created the procedure table, so one row is enough. This procedure
    // gives both a result row and a returned value, so the program has to fetch before it can read
    // @twice.
    sqlite(
        "insert into qrel_procedure values ('double_it', "
        "'select name from t where id = @id "
        " update qrel_output set value = @id * 2 where name = ''@twice''');\n");
    std::string out = root + "/fortran.out";
    // Error output goes into the same file, so whatever the program or its runtime complains about
    // appears in the failure text.
    int rc = run_shell(std::string(QREL_FORTRAN_PROGRAM) + " > " + shell_quote(out) + " 2>&1");
    std::string text = read_file(out);
    EXPECT_EQ(0, rc) << text;
    // The brackets make the blank padding visible. The procedure is called with id 3, which gives
    // the gamma row and 3 * 2 = 6.
    EXPECT_EQ(
        "row 1 [Alpha     ]\n"
        "row 2 [Beta  two ]\n"
        "row 3 [gamma     ]\n"
        "procedure row [gamma               ]\n"
        "twice 6\n"
        "done\n",
        text);
#endif
}

}  // namespace
