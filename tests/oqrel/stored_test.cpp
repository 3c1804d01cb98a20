// Stored-procedure calls through the scripted driver: the parameters passed to DB-Library, the
// description of the call, return values copied by the registered kind, and the refusals.
#include "oqrel_fortran.h"
#include "scripted_driver.h"

#include <algorithm>
#include <cctype>

#include <cmath>
#include <cstring>
#include <functional>

using namespace oqrel_test;

namespace {

// Checks what a stored-procedure call passes to DB-Library and what becomes of the answers. A test
// opens a query with call(), registers parameters and compares script.params; meanwhile the
// library writes a readable description of the call into the query buffer. With script.rets filled
// in, oqrel_get_exec sends the call and copies the returned values into the registered variables.
// Further tests cover refused parameters, failed sends and disconnecting, and SQL mode, where the
// same parameter functions record values that are later written into the query text.
class Stored : public ScriptedDb {
protected:
    // Opens a query that calls procedure.
    void call(const char* procedure) {
        // A failing ASSERT leaves only this helper; the test that called it goes on.
        ASSERT_EQ(0, qrel_query_setup(1, "stored", 1));
        ASSERT_EQ(0, qrel_stored_command(1, procedure));
    }
};

// Fills up to the next multiple of 80 and adds at least one blank: "stored procedure: p" has 19
// characters and gets 61 blanks, while a line of 80 grows to 160.
std::string padded(const std::string& line) {
    return line + std::string((line.size() / 80 + 1) * 80 - line.size(), ' ');
}

TEST_F(Stored, ParametersReachDbLibraryAsTheTablesSay) {
    // The procedure name loses its trailing blanks and is lower-cased before it is passed on.
    call("Count_Stars   ");
    EXPECT_EQ("count_stars", script.procedure);
    EXPECT_EQ(oqrel::ExecState::SendCall, context[1].exec_state);

    // The zero byte in the middle shows that the given size of 3 decides what is sent.
    static const unsigned char bin[] = {0x01, 0x00, 0xff};
    // Return variables start with distinct values because their current contents are sent along
    // with the call.
    int ri = 11;
    short rs = 12;
    double rd = 13.5;
    float rf = 14.5f;
    char rstr[9] = "ab\0junk";  // only the characters before the end byte are sent
    char rc = 'q';
    // An input name loses its trailing blanks but keeps its case, giving @Ch; a return name is
    // lower-cased as well, so "RI  " below becomes @ri.
    ASSERT_EQ(0, qrel_single_char_param(1, "Ch ", 'x'));
    ASSERT_EQ(0, qrel_int_param(1, "i", 42));
    ASSERT_EQ(0, qrel_short_param(1, "s", -7));
    ASSERT_EQ(0, qrel_double_param(1, "d", 2.5));
    ASSERT_EQ(0, qrel_real_param(1, "r", 1.25f));
    // The trailing blank of the value is kept in a procedure call, hence a length of 8; SQL mode
    // would drop it.
    ASSERT_EQ(0, qrel_string_param(1, "str", "O'Brien "));
    ASSERT_EQ(0, qrel_binary_param(1, "bin", bin, 3));
    ASSERT_EQ(0, qrel_null_param(1, "nothing"));
    ASSERT_EQ(0, qrel_int_ret_param(1, "RI  ", &ri));
    ASSERT_EQ(0, qrel_short_ret_param(1, "rs", &rs));
    ASSERT_EQ(0, qrel_double_ret_param(1, "rd", &rd));
    ASSERT_EQ(0, qrel_float_ret_param(1, "rf", &rf));
    ASSERT_EQ(0, qrel_string_ret_param(1, "rstr", rstr, 8));
    ASSERT_EQ(0, qrel_single_char_ret_param(1, "rc", &rc));

    // The fields are name, status, type, maxlen, datalen, whether a value was passed, and its
    // bytes. Status 1 marks a return parameter. A datalen of -1 goes with fixed-size types. Only
    // character return parameters give a maxlen: @rstr has room for 8 characters and sends the 2
    // before its end byte.
    const std::vector<RpcCall> expected = {
        {"@Ch", 0, 47, -1, 1, true, "x"},
        {"@i", 0, 56, -1, -1, true, bytes_of(42)},
        {"@s", 0, 52, -1, -1, true, bytes_of((short)-7)},
        {"@d", 0, 62, -1, -1, true, bytes_of(2.5)},
        {"@r", 0, 59, -1, -1, true, bytes_of(1.25f)},
        {"@str", 0, 47, -1, 8, true, "O'Brien "},
        {"@bin", 0, 45, -1, 3, true, std::string("\x01\x00\xff", 3)},
        {"@nothing", 0, 45, -1, 0, false, ""},
        {"@ri", 1, 56, -1, -1, true, bytes_of(11)},
        {"@rs", 1, 52, -1, -1, true, bytes_of((short)12)},
        {"@rd", 1, 62, -1, -1, true, bytes_of(13.5)},
        {"@rf", 1, 59, -1, -1, true, bytes_of(14.5f)},
        {"@rstr", 1, 47, 8, 2, true, "ab"},
        {"@rc", 1, 47, 1, 1, true, "q"},
    };
    // Has to stop the test on a mismatch, since the loop below indexes script.params by the size
    // of expected.
    ASSERT_EQ(expected.size(), script.params.size());
    for (size_t k = 0; k < expected.size(); ++k) EXPECT_EQ(expected[k], script.params[k]) << expected[k].name;

    // The description shows return names in the caller's case, RI, although @ri is sent, and shows
    // no values for them.
    std::string description = padded("stored procedure: count_stars") + padded("char input param Ch = \"x\"") +
                              padded("int input param i = 42") + padded("short input param s = -7") +
                              padded("double input param d = 2.500000") + padded("real input param r = 1.250000") +
                              padded("string input param str = \"O'Brien \"") +
                              padded("binary input param bin = 0x0100ff") + padded("input param nothing = NULL") +
                              padded("int return param RI") + padded("short return param rs") +
                              padded("double return param rd") + padded("float return param rf") +
                              padded("string(8) return param rstr") + padded("single_char return param rc");
    EXPECT_EQ(description, context[1].query);
    // The copies of the values live until the query is closed.
    EXPECT_EQ(7, context[1].rpc_count);
    // Eight inputs were registered but the null one has no value to copy, hence seven copies;
    // return parameters are counted separately.
    EXPECT_EQ(6, context[1].return_count);

    // Sending the call: no result sets, the return values come back.
    script.rets = {{"@ri", 56, bytes_of(99)}};
    // Only @ri is answered. The five other return parameters get no value, and that does not make
    // the step fail.
    EXPECT_EQ(1, oqrel_get_exec(1));
    EXPECT_EQ(99, ri);
}

TEST_F(Stored, DescriptionLinesArePaddedToEightyAndCut) {
    call("p");
    ASSERT_EQ(0, qrel_int_param(1, "id", 7));
    std::string text = context[1].query;
    // Two lines of 80: the heading and one parameter.
    ASSERT_EQ(160u, text.size());
    EXPECT_EQ(0u, text.find("stored procedure: p"));
    EXPECT_EQ(80u, text.find("int input param id = 7"));
    // A line of exactly 80 characters gets 80 more blanks; a long one is cut at 511.
    qrel_close_query(1);
    call("p");
    // The fixed text takes 19 characters, so a name of 61 makes the line exactly 80 long.
    std::string name(80 - strlen("input param  = NULL"), 'n');
    ASSERT_EQ(0, qrel_null_param(1, name.c_str()));
    EXPECT_EQ(80u + 160u, strlen(context[1].query));
    std::vector<unsigned char> big(400, 0xab);
    ASSERT_EQ(0, qrel_binary_param(1, "b", big.data(), (int)big.size()));
    // 400 bytes would need 800 hex digits. The line is cut to 511 characters and then padded to
    // the next multiple of 80, which is 560.
    EXPECT_EQ(80u + 160u + 560u, strlen(context[1].query));
    // The cut affects only the description; DB-Library still receives all 400 bytes.
    EXPECT_EQ(400, script.params.back().datalen);
}

// A variable of type T between guard bytes.
template <class T, size_t N = 1> struct Guarded {
    unsigned char before[16];
    T value[N];
    unsigned char after[16];
    // Fills the whole object with the guard pattern first and then sets the values, so a write
    // just before or after value changes a guard byte. T has to be a type that memset may
    // overwrite.
    Guarded(T initial) {
        memset(this, 0xa5, sizeof *this);
        for (size_t k = 0; k < N; ++k) value[k] = initial;
    }
    bool intact() const {
        for (unsigned char b : before)
            if (b != 0xa5) return false;
        for (unsigned char b : after)
            if (b != 0xa5) return false;
        return true;
    }
};

TEST_F(Stored, ReturnedValuesAreConvertedToTheRegisteredKind) {
    struct Value {
        const char* label;
        Returned ret;
    };
    // The second value comes back as @OUT for a parameter registered as out, which covers matching
    // without regard to case.
    const Value values[] = {
        {"char 42", {"@out", 47, "42"}},
        {"varchar text", {"@OUT", 39, "value99"}},
        {"short", {"@out", 52, bytes_of((short)-7)}},
        {"int", {"@out", 56, bytes_of(70000)}},
        {"real", {"@out", 59, bytes_of(2.5f)}},
        {"float", {"@out", 62, bytes_of(3e10)}},
        {"NULL", {"@out", 56, "", true}},
    };
    // Expected per value, in the order above; "=" marks a variable left unchanged. Character
    // data is cut to the variable; a number whose text does not fit is refused, not cut into
    // another number.
    const char* ints[] = {"42", "=", "-7", "70000", "2", "=", "="};
    // 70000 is above the largest short, 32767, so the variable keeps its value; 2.5 loses its
    // fraction and becomes 2.
    const char* shorts[] = {"42", "=", "-7", "=", "2", "=", "="};
    const char* doubles[] = {"42", "=", "-7", "70000", "2.5", "3e+10", "="};
    const char* floats[] = {"42", "=", "-7", "70000", "2.5", "3e+10", "="};
    // The variable holds 5 characters: value99 is cut to value, and 70000 just fits. A NULL
    // empties the string, whereas the numeric kinds keep what they had.
    const char* strings[] = {"42", "value", "-7", "70000", "2.5", "=", ""};
    // Character data gives its first character, so 42 yields 4, but a number is refused even when
    // it is as short as -7. The NUL stands for a returned NULL.
    const char chars[] = {'4', 'v', '=', '=', '=', '=', '\0'};

    for (int padded_mode = 0; padded_mode <= 1; ++padded_mode) {
        for (size_t v = 0; v < std::size(values); ++v) {
            SCOPED_TRACE(std::string(values[v].label) + (padded_mode ? " blank-padded" : ""));
            Guarded<int> i(1234);
            Guarded<short> s(123);
            Guarded<double> d(0.5);
            Guarded<float> f(0.25f);
            Guarded<char, 6> str('z');
            Guarded<char> c('q');
            // Each kind gets a query of its own, closed again at the end, so all six variables
            // meet the same answer independently.
            auto run = [&](auto register_out) {
                call("p");
                // Set directly in the connection's context before the parameter is registered,
                // which gives the padded behaviour without going through the Fortran twins.
                context[1].blank_padded = padded_mode;
                ASSERT_EQ(0, register_out());
                script.rets = {values[v].ret};
                drain_messages();
                // The step gives 1 even where the value cannot be converted; such a failure shows
                // only in the messages and in the unchanged variable.
                EXPECT_EQ(1, oqrel_get_exec(1));
                qrel_close_query(1);
            };
            run([&] { return qrel_int_ret_param(1, "out", i.value); });
            run([&] { return qrel_short_ret_param(1, "out", s.value); });
            run([&] { return qrel_double_ret_param(1, "out", d.value); });
            run([&] { return qrel_float_ret_param(1, "out", f.value); });
            // Length 5 for an array of 6: the sixth element is for the end byte, which only the C
            // mode writes.
            run([&] { return qrel_string_ret_param(1, "out", str.value, 5); });
            run([&] { return qrel_single_char_ret_param(1, "out", c.value); });
            EXPECT_TRUE(i.intact() && s.intact() && d.intact() && f.intact() && str.intact() && c.intact());

            // Turns a table entry into the expected number, with "=" standing for the value the
            // variable started with.
            auto num = [](const char* e, double unchanged) { return strcmp(e, "=") == 0 ? unchanged : atof(e); };
            EXPECT_EQ(num(ints[v], 1234), i.value[0]);
            EXPECT_EQ(num(shorts[v], 123), s.value[0]);
            EXPECT_EQ(num(doubles[v], 0.5), d.value[0]);
            // The expected value is narrowed to float too, so that 3e10 is rounded the same way on
            // both sides.
            EXPECT_EQ((float)num(floats[v], 0.25), f.value[0]);
            std::string want = strings[v];
            // Only the float value 3e10 reaches this branch, and there the single character is
            // refused as well, so both keep their initial contents.
            if (want == "=") {
                EXPECT_EQ(std::string(5, 'z'), std::string(str.value, 5));
                EXPECT_EQ('z', str.value[5]);
                EXPECT_EQ('q', c.value[0]);
            } else if (padded_mode) {
                EXPECT_EQ(want + std::string(5 - want.size(), ' '), std::string(str.value, 5));
                EXPECT_EQ('z', str.value[5]);  // no end byte in blank-padded mode
                // "=" leaves q in place, a NULL becomes a blank instead of a NUL, and anything
                // else is stored as it is.
                EXPECT_EQ(chars[v] == '=' ? 'q' : chars[v] ? chars[v] : ' ', c.value[0]);
            } else {
                EXPECT_STREQ(want.c_str(), str.value);
                EXPECT_EQ(chars[v] == '=' ? 'q' : chars[v], c.value[0]);
            }
        }
    }
}

TEST_F(Stored, ConversionFailuresAndMissingValuesAreReported) {
    int i = 5, other = 6;
    call("p");
    ASSERT_EQ(0, qrel_int_ret_param(1, "out", &i));
    ASSERT_EQ(0, qrel_int_ret_param(1, "missing", &other));
    // Begins with digits but is no number as a whole: it has to be refused, not read as 12.
    script.rets = {{"@Out", 39, "12abc"}};
    drain_messages();
    // Both problems are reported as messages only; the step itself still ends normally.
    EXPECT_EQ(1, oqrel_get_exec(1));
    std::string text = drain_text();
    EXPECT_EQ(5, i);
    EXPECT_EQ(6, other);
    EXPECT_NE(std::string::npos, text.find("Return parameter <@out>: a value of type 39 cannot be stored in a INT"))
        << text;
    EXPECT_NE(std::string::npos, text.find("Return parameter <@missing> received no value")) << text;
}

TEST_F(Stored, ReturnVariablesAreWrittenOnce) {
    int i = 5;
    call("p");
    ASSERT_EQ(0, qrel_int_ret_param(1, "out", &i));
    script.rets = {{"@out", 56, bytes_of(77)}};
    EXPECT_EQ(1, oqrel_get_exec(1));
    EXPECT_EQ(77, i);
    // Changed by hand so that a second copy of 77 would be noticed. The answers are emptied as
    // well, so a second attempt at copying would have to report a missing value.
    i = 1;
    script.rets = {};
    drain_messages();
    EXPECT_EQ(1, oqrel_get_exec(1));  // asked again: no copy and no report
    EXPECT_EQ(1, i);
    EXPECT_EQ("", drain_text());
}

TEST_F(Stored, NonZeroReturnStatusFailsWithoutCopying) {
    int i = 5;
    call("p");
    ASSERT_EQ(0, qrel_int_ret_param(1, "out", &i));
    script.rets = {{"@out", 56, bytes_of(77)}};
    // A value for @out is waiting, so an unchanged variable shows that the return status is looked
    // at before anything is copied.
    script.retstatus = 3;
    drain_messages();
    EXPECT_EQ(-1, oqrel_get_exec(1));
    EXPECT_EQ(5, i);
    // The caller learns of the failure only from the -1, as no message is issued.
    EXPECT_EQ("", drain_text());
}

TEST_F(Stored, RefusalsAndFailures) {
    // Refused before DB-Library sees anything.
    call("p");
    char buf[4] = "";
    std::string long_name(150, 'a');
    struct Case {
        const char* label;
        std::function<int()> call;
        const char* message;
    };
    const Case cases[] = {
        {"negative size", [] { return qrel_binary_param(1, "b", "x", -1); }, "Negative size <-1> for parameter b"},
        {"negative length", [&] { return qrel_string_ret_param(1, "s", buf, -2); },
         "Negative length <-2> for parameter s"},
        {"second call", [] { return qrel_stored_command(1, "q"); }, "already calls a stored procedure"},
        {"text", [] { return qrel_text_param(1, "t", "abc"); },
         "Text column cannot be used as parameter to stored procedures"},
    };
    for (const Case& c : cases) {
        drain_messages();
        EXPECT_EQ(-1, c.call()) << c.label;
        EXPECT_NE(std::string::npos, drain_text().find(c.message)) << c.label;
    }
    // None of the four refusals reached the driver, and the second procedure name did not start
    // another call. The open call stays usable, as the parameters below show.
    EXPECT_TRUE(script.params.empty());
    EXPECT_EQ(1, script.rpcinit_calls);

    // Names are cut so that "@" and the name fit the field.
    ASSERT_EQ(0, qrel_int_param(1, long_name.c_str(), 1));
    // A null variable is accepted at registration and takes up an entry like any other return
    // parameter.
    ASSERT_EQ(0, qrel_int_ret_param(1, long_name.c_str(), nullptr));
    EXPECT_EQ("@" + std::string(98, 'a'), script.params[0].name);
    EXPECT_EQ("@" + std::string(98, 'a'), script.params[1].name);

    // A parameter DB-Library refuses: -1, and its copy is not kept (the leak checker sees the rest).
    script.refuse_params = {"@bad", "@badret"};
    int out = 0;
    drain_messages();
    EXPECT_EQ(-1, qrel_string_param(1, "bad", "value"));
    EXPECT_EQ(-1, qrel_int_ret_param(1, "badret", &out));
    EXPECT_NE(std::string::npos, drain_text().find("error on qrel_syb_int_ret_param"));
    // The one entry in each count belongs to the long-named parameters above; the two refused ones
    // added nothing.
    EXPECT_EQ(1, context[1].rpc_count);
    EXPECT_EQ(1, context[1].return_count);
    qrel_close_query(1);

    // The RPC-buffer table holds 256 values.
    call("p");
    // All 256 entries are free again only because closing the previous query released its own.
    // Names may repeat, so one name is enough to fill the table.
    for (int k = 0; k < 256; ++k) ASSERT_EQ(0, qrel_int_param(1, "i", k));
    drain_messages();
    // The 257th value is refused, with k running from 0 to 255 before it.
    EXPECT_EQ(-1, qrel_int_param(1, "i", 256));
    EXPECT_NE(std::string::npos, drain_text().find("Too many stored procedure parameters"));
    qrel_close_query(1);

    // Sending fails.
    struct Send {
        bool rpcsend, sqlok;
        const char* message;
    };
    // The first case fails while sending; in the second the send succeeds and the completion check
    // after it fails.
    for (Send s : {Send{true, false, "get_exec:dbrpcsend failed."}, Send{false, true, "get_exec:dbsqlok failed."}}) {
        call("p");
        script.fail_rpcsend = s.rpcsend;
        script.fail_sqlok = s.sqlok;
        drain_messages();
        EXPECT_EQ(-1, oqrel_get_exec(1));
        EXPECT_NE(std::string::npos, drain_text().find(s.message));
        qrel_close_query(1);
    }
    // A return parameter outside a procedure call has no call to join.
    script.fail_rpcsend = script.fail_sqlok = false;
    ASSERT_EQ(0, qrel_query_setup(1, "plain", 2));
    // The driver still counts the calls made earlier in this test and would accept the parameter,
    // so the count is put back to 0 by hand.
    script.rpcinit_calls = 0;
    drain_messages();
    EXPECT_EQ(-1, qrel_int_ret_param(1, "x", &out));
    EXPECT_NE(std::string::npos, drain_text().find("error on qrel_syb_int_ret_param"));
}

TEST_F(Stored, AQueryWhoseCallWasNotSetUpIsNotSent) {
    // The query buffer then holds the description of the call, which is no SQL to send.
    struct Case {
        const char* label;
        std::function<void()> set_up;
    };
    int out = 0;
    const Case cases[] = {
        {"refused dbrpcinit",
         [] {
             // Raised for this one call only. The later failure of oqrel_get_exec must therefore
             // come from what the library remembers, not from the driver refusing again.
             script.fail_rpcinit = true;
             EXPECT_EQ(-1, qrel_stored_command(1, "p"));
             script.fail_rpcinit = false;
         }},
        {"return parameter in an SQL batch",
         [&] {
             ASSERT_EQ(0, qrel_query(1, "select 1 as oneint"));
             // The refused call of the first case was not counted, so the driver still has no call
             // to add this parameter to and turns it down.
             EXPECT_EQ(-1, qrel_int_ret_param(1, "n", &out));
             // The query text is left as it was, with the blank that qrel_query puts in front;
             // even so it must not be sent after the failed registration.
             EXPECT_STREQ(" select 1 as oneint", context[1].query);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        ASSERT_EQ(0, qrel_query_setup(1, "stored", 1));
        c.set_up();
        // Emptied so that the check after the step can tell whether any text was passed to the
        // driver.
        script.sql.clear();
        drain_messages();
        EXPECT_EQ(-1, oqrel_get_exec(1));
        EXPECT_EQ("", script.sql);
        EXPECT_NE(std::string::npos, drain_text().find("stored procedure call failed"));
        // Closing ends the failed state, which is what lets the next query on this connection run.
        EXPECT_EQ(0, qrel_close_query(1));
        // The next query of the connection runs as usual.
        ASSERT_EQ(0, qrel_query_setup(1, "plain", 2));
        ASSERT_EQ(0, qrel_query(1, "select 2"));
        EXPECT_EQ(1, oqrel_get_exec(1));
        EXPECT_EQ(" select 2", script.sql);
        EXPECT_EQ(0, qrel_close_query(1));
    }
}

TEST_F(Stored, NulCharactersAreQuotedAsEmptyStrings) {
    ASSERT_EQ(0, qrel_query_setup(1, "sql", 3));
    ASSERT_EQ(0, qrel_query(1, "select @a, @b, 'x' from y where z = @c"));
    ASSERT_EQ(0, qrel_single_char_param(1, "a", '\0'));
    ASSERT_EQ(0, qrel_single_char_param(1, "b", '\0'));
    ASSERT_EQ(0, qrel_single_char_param(1, "c", 'C'));
    EXPECT_EQ(1, oqrel_get_exec(1));
    // A quoted literal has to keep its place between quotes, so each NUL is written as '' and the
    // text stays valid SQL.
    EXPECT_EQ(" select '', '', 'x' from y where z = 'C'", script.sql);
}

TEST_F(Stored, DisconnectingWithTheQueryOpenFreesItsCopies) {
    // The leak checker of the sanitizer build sees any copy left behind.
    ASSERT_EQ(0, qrel_query_setup(1, "sql", 4));
    // Values can be recorded before any query text is given, so there are copies to free even
    // though nothing was sent.
    ASSERT_EQ(0, qrel_string_param(1, "s", "a recorded copy"));
    ASSERT_EQ(0, qrel_binary_param(1, "b", "xy", 2));
    ASSERT_EQ(0, qrel_disconnect_dbms(1));
    // Copies for SQL mode are counted in input_count and those of a procedure call in rpc_count,
    // so each half of the test checks its own counter.
    EXPECT_EQ(0, context[1].input_count);

    oqrel_setup(1, QREL_OPT_EMPTY_PASSWORD, "");
    ASSERT_EQ(0, oqrel_connect(1, QREL_SYBASE, "SCRIPTED", "scriptdb", returning_handler));
    // The disconnect has already released the copies; closing the query afterwards still succeeds.
    ASSERT_EQ(0, qrel_close_query(1));
    ASSERT_EQ(0, qrel_query_setup(1, "stored", 5));
    ASSERT_EQ(0, qrel_stored_command(1, "p"));
    ASSERT_EQ(0, qrel_string_param(1, "s", "a call's copy"));
    ASSERT_EQ(0, qrel_int_param(1, "i", 3));
    ASSERT_EQ(0, qrel_disconnect_dbms(1));
    EXPECT_EQ(0, context[1].rpc_count);
    // The fixture's own connection for its tear-down.
    ASSERT_EQ(0, oqrel_connect(1, QREL_SYBASE, "SCRIPTED", "scriptdb", returning_handler));
}

TEST_F(Stored, SqlModeRecordsValuesForSubstitution) {
    ASSERT_EQ(0, qrel_query_setup(1, "sql", 3));
    // Text outside quotes is lower-cased, so X arrives as x and @N still finds the parameter N.
    // The quoted '@s' is a literal and is not replaced.
    ASSERT_EQ(0, qrel_query(1, "select @s, @N, @b, @c, @i, @sh, @d, @r, @t, '@s' from X"));
    static const unsigned char bin[] = {0x00, 0xab};
    // Trailing blanks go from both the name and the value, and the quote is doubled: the result is
    // 'O''Brien'.
    ASSERT_EQ(0, qrel_string_param(1, "s  ", "O'Brien  "));
    ASSERT_EQ(0, qrel_null_param(1, "N"));
    ASSERT_EQ(0, qrel_binary_param(1, "b", bin, 2));
    ASSERT_EQ(0, qrel_single_char_param(1, "c", 'Q'));
    ASSERT_EQ(0, qrel_int_param(1, "i", -42));
    ASSERT_EQ(0, qrel_short_param(1, "sh", 7));
    ASSERT_EQ(0, qrel_double_param(1, "d", 0.25));
    ASSERT_EQ(0, qrel_real_param(1, "r", 2.0f));
    ASSERT_EQ(0, qrel_text_param(1, "t", "long text"));
    ASSERT_EQ(0, qrel_int_param(1, "s", 1));  // a second value under one name: the first is used
    // In SQL mode nothing is passed as a procedure parameter; the values appear only in the text
    // sent.
    EXPECT_TRUE(script.params.empty());
    EXPECT_EQ(1, oqrel_get_exec(1));
    EXPECT_EQ(
        " select 'O''Brien', null, 0x00ab, 'Q', -42, 7, 2.500000000000000e-01, 2.000000e+00, 'long text', '@s' "
        "from x",
        script.sql);
    qrel_close_query(1);

    // The text parameter's own size limit.
    ASSERT_EQ(0, qrel_query_setup(1, "sql", 4));
    // Exactly at the limit and already refused. One character less, 112639, is accepted below.
    std::string huge(112640, 'x');
    drain_messages();
    EXPECT_EQ(-1, qrel_text_param(1, "t", huge.c_str()));
    EXPECT_NE(std::string::npos,
              drain_text().find("Text column <t> data size <112640> exceeded maximum command buffer size <112640>"));
    huge.pop_back();
    EXPECT_EQ(0, qrel_text_param(1, "t", huge.c_str()));
}

// Parameter names at their limits: a name of 98 characters is passed whole as "@" and the name,
// a longer one (99, or far longer) as "@" and its first 98 characters, so that the 100-byte field
// always holds it; the Fortran twins take 99 characters of a blank-padded argument and then do the
// same (a return parameter's name lower-cased).  A returned value under the cut name reaches the
// variable.
TEST_F(Stored, ParameterNamesAtTheirLengthLimits) {
    const std::string base = "Name_" + std::string(200, 'x');
    for (const std::size_t length : {97u, 98u, 99u, 100u, 200u}) {
        for (const bool fortran : {false, true}) {
            // The closing Z marks where the name ends: it survives at lengths 97 and 98 and is cut
            // off from 99 on.
            const std::string given = base.substr(0, length - 1) + "Z";
            std::string sent = "@" + given.substr(0, std::min<std::size_t>(length, 98));
            std::string returned = sent;
            for (char& ch : returned) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
            call("p");
            int out = -1;
            if (fortran) {
                // For length 97 the first 99 characters are the name and two blanks, so the blanks
                // have to be removed after that cut to give the right name.
                const std::string area = given + std::string(20, ' ');  // blank-padded, as Fortran passes it
                int conn = 1, len = static_cast<int>(area.size()), value = 42;
                ASSERT_EQ(0, qrel_int_param_fc(&conn, area.c_str(), &len, &value));
                ASSERT_EQ(0, qrel_int_ret_param_fc(&conn, area.c_str(), &len, &out));
            } else {
                ASSERT_EQ(0, qrel_int_param(1, given.c_str(), 42));
                ASSERT_EQ(0, qrel_int_ret_param(1, given.c_str(), &out));
            }
            ASSERT_EQ(2u, script.params.size()) << length << " " << fortran;
            EXPECT_EQ(sent, script.params[0].name) << length << " " << fortran;
            EXPECT_EQ(returned, script.params[1].name) << length << " " << fortran;  // lower-cased
            // Answers under the lower-cased, cut name, the one the library sent, and not under the
            // name the caller gave.
            script.rets = {{returned, 56, bytes_of(7)}};
            drain_messages();
            EXPECT_EQ(1, oqrel_get_exec(1)) << length << " " << fortran;
            EXPECT_EQ(7, out) << length << " " << fortran;
            EXPECT_EQ("", drain_text()) << length << " " << fortran;
            EXPECT_EQ(0, qrel_close_query(1));
            // call() does not reset the script, so without this the next round would find more
            // than two parameters.
            script.params.clear();
            script.rets.clear();
        }
    }
}

}  // namespace
