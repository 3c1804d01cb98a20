// Stored procedures on the embedded driver, end to end: procedures are rows of qrel_procedure,
// their parameters are bound (never spliced), outputs and the return status come from the
// connection's qrel_output table. The sqlite3 shell checks what was written.
#include "oqrel_test_support.h"
#include "oqrel_fortran.h"
#include "qrel_internal.h"

#include <cstring>

using namespace oqrel_test;

namespace {

// Runs whole procedure calls against an SQLite database and checks both the host variables and the
// tables. The fixture stores the procedure bodies as text before it connects. A test sets up a
// query, names the procedure, registers inputs, outputs and column bindings, and then steps with
// oqrel_get_exec, which gives 0 for a row, 1 at the end and -1 on failure. A procedure returns
// values by updating the rows of qrel_output named after its output parameters, and reports
// failure through the row return_status.
class StoredEmbedded : public EmbeddedDb {
protected:
    void SetUp() override {
        EmbeddedDb::SetUp();
        // Each body is itself an SQL literal, so quotes inside it are doubled: ''@n'' is stored as
        // '@n'. The statements of a body follow one another without semicolons. stars_below spells
        // its parameter both @Limit and @limit, and the single value registered as limit has to
        // serve both.
        sqlite(
            "create table qrel_procedure (name text primary key, body text not null);\n"
            "create table p (s text, e text, n text, d float, sh integer, b blob, c text, r float);\n"
            "insert into qrel_procedure values ('stars_below', "
            "'select id, name from t where score < @Limit order by id "
            " update qrel_output set value = (select count(*) from t where score < @limit) where name = ''@n'' "
            " update qrel_output set value = ''max '' || (select max(name) from t) where name = ''@label''');\n"
            "insert into qrel_procedure values ('fails3', "
            "'update qrel_output set value = 9 where name = ''@n'' "
            " update qrel_output set value = 3 where name = ''return_status''');\n"
            "insert into qrel_procedure values ('keep', "
            "'insert into p (s, e, n, d, sh, b, c, r) values (@s, @e, @n, @d, @sh, @b, @c, @r) "
            " update qrel_output set value = @s where name = ''@echo''');\n"
            "insert into qrel_procedure values ('needs_x', 'select @x x');\n"
            "insert into qrel_procedure values ('nulls', "
            "'update qrel_output set value = null where name <> ''return_status''');\n");
        connect();
    }
};

TEST_F(StoredEmbedded, RowsThenOutputsAfterTheLastFetch) {
    ASSERT_EQ(0, qrel_query_setup(1, "stored", 1));
    // The row is named stars_below, so this also covers finding a procedure whatever the case of
    // the name given.
    ASSERT_EQ(0, qrel_stored_command(1, "STARS_BELOW"));
    ASSERT_EQ(0, qrel_double_param(1, "limit", 3.0));
    int n = -1, id = 0;
    char label[21] = "untouched";
    char name[31];
    ASSERT_EQ(0, qrel_int_ret_param(1, "n", &n));
    // The length counts characters without the end byte, hence 20 for an array of 21; the column
    // binding below takes the full array size instead.
    ASSERT_EQ(0, qrel_string_ret_param(1, "label", label, 20));
    qrel_bind_int(1, "id", &id);
    qrel_bind_string(1, "name", name, sizeof name);
    ASSERT_EQ(0, oqrel_get_exec(1));
    EXPECT_EQ(1, id);
    EXPECT_STREQ("Alpha", name);
    EXPECT_EQ(-1, n);  // not before the results are all read
    EXPECT_STREQ("untouched", label);
    // Only Alpha scores below 3.0, so the second step finds no further row, and it is this step
    // that copies the outputs.
    EXPECT_EQ(1, oqrel_get_exec(1));
    EXPECT_EQ(1, n);
    EXPECT_STREQ("max gamma", label);
    EXPECT_EQ(0, oqrel_get_status(1));
    EXPECT_EQ(0, qrel_close_query(1));
}

TEST_F(StoredEmbedded, FailuresLeaveOutputsUntouched) {
    struct Case {
        const char* procedure;
        int status;
        const char* message;
    };
    // fails3 writes 9 to @n before it reports status 3, so an n still at -1 shows that the copy
    // was held back, not that there was nothing to copy.
    const Case cases[] = {
        {"fails3", 0, ""},  // return status 3: the step fails without a message of the library
        {"nosuch", 2812, "Could not find stored procedure 'nosuch'."},
        {"needs_x", 201, "Procedure needs_x expects parameter @x, which was not supplied."},
    };
    for (const Case& c : cases) {
        ASSERT_EQ(0, qrel_query_setup(1, "stored", 2));
        ASSERT_EQ(0, qrel_stored_command(1, c.procedure));
        int n = -1;
        ASSERT_EQ(0, qrel_int_ret_param(1, "n", &n));
        int x = 0;
        qrel_bind_int(1, "x", &x);
        drain_messages();
        EXPECT_EQ(-1, oqrel_get_exec(1)) << c.procedure;
        EXPECT_EQ(-1, oqrel_get_exec(1)) << c.procedure;  // and the outputs are still not copied
        EXPECT_EQ(-1, n) << c.procedure;
        // This is the number of the error message, such as 2812, and not the procedure's return
        // status: for fails3 it stays 0 although the procedure returned 3.
        EXPECT_EQ(c.status, qrel_get_status(1)) << c.procedure;
        std::string text = drain_text();
        if (*c.message) EXPECT_NE(std::string::npos, text.find(c.message)) << text;
        else EXPECT_EQ("", text);
        EXPECT_EQ(0, qrel_close_query(1));
    }
}

// An output parameter the procedure leaves NULL: a string variable becomes empty (blanks when
// blank-padded, as the Fortran twins ask), a single character NUL (a blank), and a numeric
// variable keeps the value it had; nothing is reported.
TEST_F(StoredEmbedded, NullOutputsEmptyStringsAndKeepNumbers) {
    // The same procedure is called through the C functions and then through the Fortran twins,
    // which ask for blank padding.
    for (const bool fortran : {false, true}) {
        ASSERT_EQ(0, qrel_query_setup(1, "stored", 4));
        ASSERT_EQ(0, qrel_stored_command(1, "nulls"));
        char text[9] = "previous", one = 'q';
        int i = 7;
        short sh = 8;
        float r = 1.5f;
        double d = 2.5;
        if (fortran) {
            // The twins take every argument by address and the name with an explicit length, so
            // name_len has to follow the name: 4 for text, 3 for one.
            int conn = 1, name_len = 4, max = 8;
            ASSERT_EQ(0, qrel_string_ret_param_fc(&conn, "text", &name_len, text, &max));
            name_len = 3;
            ASSERT_EQ(0, qrel_single_char_ret_param_fc(&conn, "one", &name_len, &one));
        } else {
            ASSERT_EQ(0, qrel_string_ret_param(1, "text", text, 8));
            ASSERT_EQ(0, qrel_single_char_ret_param(1, "one", &one));
        }
        ASSERT_EQ(0, qrel_int_ret_param(1, "i", &i));
        ASSERT_EQ(0, qrel_short_ret_param(1, "sh", &sh));
        ASSERT_EQ(0, qrel_float_ret_param(1, "r", &r));
        ASSERT_EQ(0, qrel_double_ret_param(1, "d", &d));
        drain_messages();
        EXPECT_EQ(1, oqrel_get_exec(1)) << fortran;
        EXPECT_EQ("", drain_text()) << fortran;
        // In C only the first character becomes the end byte and the old rest stays, giving
        // "\0revious"; in Fortran all 8 characters become blanks. The explicit length 8 is needed
        // because the expected literal starts with a NUL.
        EXPECT_EQ(std::string(text, 8), fortran ? std::string(8, ' ') : std::string("\0revious", 8)) << fortran;
        EXPECT_EQ(one, fortran ? ' ' : '\0') << fortran;
        EXPECT_EQ(7, i);
        EXPECT_EQ(8, sh);
        EXPECT_EQ(1.5f, r);
        EXPECT_EQ(2.5, d);
        EXPECT_EQ(0, qrel_close_query(1));
    }
}

TEST_F(StoredEmbedded, ParametersAreBoundNeverSpliced) {
    ASSERT_EQ(0, qrel_query_setup(1, "stored", 3));
    ASSERT_EQ(0, qrel_stored_command(1, "keep"));
    const char* hostile = "x'); drop table t; --";
    drain_messages();
    EXPECT_EQ(-1, qrel_text_param(1, "s", hostile));
    EXPECT_NE(std::string::npos, drain_text().find("Text column cannot be used as parameter to stored procedures"));
    // The refused text parameter left nothing behind under this name, so the value can still be
    // given as a string; the capital S serves @s in the body.
    ASSERT_EQ(0, qrel_string_param(1, "S", hostile));
    ASSERT_EQ(0, qrel_string_param(1, "e", ""));  // an empty string reaches the procedure as NULL
    ASSERT_EQ(0, qrel_null_param(1, "n"));
    ASSERT_EQ(0, qrel_double_param(1, "d", 0.125));
    ASSERT_EQ(0, qrel_short_param(1, "sh", -3));
    // The leading zero byte shows that the given size, not an end byte, decides how much is
    // stored.
    static const unsigned char bin[] = {0x00, 0xfe};
    ASSERT_EQ(0, qrel_binary_param(1, "b", bin, 2));
    ASSERT_EQ(0, qrel_single_char_param(1, "c", 'Z'));
    ASSERT_EQ(0, qrel_real_param(1, "r", 1.5f));
    char echo[40] = "";
    ASSERT_EQ(0, qrel_string_ret_param(1, "echo", echo, 39));
    EXPECT_EQ(1, oqrel_get_exec(1));
    EXPECT_STREQ(hostile, echo);
    EXPECT_EQ(0, qrel_close_query(1));
    // quote() tells NULL from an empty string and shows the doubled quote of a stored text. The
    // closing 3 is the row count of t, which proves that the drop table inside the value was never
    // run.
    EXPECT_EQ("'x''); drop table t; --'|NULL|NULL|0.125|-3|X'00FE'|'Z'|1.5\n3\n",
              sqlite("select quote(s), quote(e), quote(n), d, sh, quote(b), quote(c), r from p;\n"
                     "select count(*) from t;"));
}

TEST_F(StoredEmbedded, SqlModeValuesAreWrittenAsLiterals) {
    ASSERT_EQ(0, qrel_query_setup(1, "sql", 4));
    ASSERT_EQ(0, qrel_query(1, "insert into p (s, e, n, d, sh, b, c, r) values (@s, @e, @n, @d, @sh, @b, @c, @r)"));
    static const unsigned char bin[] = {0x00, 0xfe};
    // In the SQL text the quote is doubled and the trailing blanks are dropped, so It's is stored
    // without them.
    ASSERT_EQ(0, qrel_string_param(1, "s", "It's   "));
    // Accepted here, unlike in a procedure call, because the value becomes part of the SQL text.
    ASSERT_EQ(0, qrel_text_param(1, "e", "Text"));
    ASSERT_EQ(0, qrel_null_param(1, "n"));
    ASSERT_EQ(0, qrel_double_param(1, "d", 0.125));
    ASSERT_EQ(0, qrel_short_param(1, "sh", -3));
    ASSERT_EQ(0, qrel_binary_param(1, "b", bin, 2));
    ASSERT_EQ(0, qrel_single_char_param(1, "c", 'Z'));
    ASSERT_EQ(0, qrel_real_param(1, "r", 1.5f));
    EXPECT_EQ(1, oqrel_get_exec(1));
    EXPECT_EQ(0, qrel_close_query(1));
    EXPECT_EQ("'It''s'|'Text'|NULL|0.125|-3|X'00FE'|'Z'|1.5\n",
              sqlite("select quote(s), quote(e), quote(n), d, sh, quote(b), quote(c), r from p;"));
}

// The example of the README, as written there.
TEST_F(StoredEmbedded, ReadmeExample) {
    sqlite(
        "create table thrufile (compname text, filename text, comment text);\n"
        "insert into thrufile values ('wfc3_uvis_f555w', 'a_syn.fits', 'first');\n"
        "insert into thrufile values ('wfc3_uvis_f555w', 'b_syn.fits', 'second');\n"
        "insert into thrufile values ('other', 'c_syn.fits', 'third');\n"
        "insert into qrel_procedure values ('files_of', '\n"
        "  select filename, comment from thrufile where compname = @comp\n"
        "  update qrel_output set value = (select count(*) from thrufile where compname = @comp) where name = "
        "''@n''\n"
        "  update qrel_output set value = 1 where name = ''return_status'' and @comp is null');\n");
    // The first pass matches two rows and ends with 1. In the second @comp is NULL, the comparison
    // matches no row, and the last update of the body sets the return status to 1.
    for (const char* comp : {"wfc3_uvis_f555w", ""}) {
        int n = 0;
        char file[40], comment[80];
        std::string rows;
        qrel_query_setup(1, "files", 1);
        qrel_stored_command(1, "files_of");
        qrel_string_param(1, "comp", comp);
        qrel_int_ret_param(1, "n", &n);
        qrel_bind_string(1, "filename", file, sizeof file);
        qrel_bind_string(1, "comment", comment, sizeof comment);
        // Declared outside the loop because the value that ends it tells a normal end, 1, from a
        // failure, -1.
        int r;
        while ((r = oqrel_get_exec(1)) == 0) rows += std::string(file) + " " + comment + "\n";
        if (*comp) {
            EXPECT_EQ(1, r);
            EXPECT_EQ("a_syn.fits first\nb_syn.fits second\n", rows);
            EXPECT_EQ(2, n);
        } else {
            EXPECT_EQ(-1, r);  // an empty string is NULL: the procedure returns status 1
            EXPECT_EQ(0, n);
        }
        qrel_close_query(1);
    }
}

}  // namespace
