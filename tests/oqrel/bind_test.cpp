// Binding result columns by name: matching, text, dates as text and cracked, NULLs.
#include "oqrel_test_support.h"
#include "qrel_internal.h"

#include <cstring>

using namespace oqrel_test;

namespace {

// Opens queries on connection 1, binds local variables to result columns by name and checks what
// each fetch leaves in them. Where a test fetches, the binds come after open_query and before the
// first oqrel_get_exec, which is where names are matched to columns. A fetch overwrites the bound
// variables, so their values are checked or copied before the next one. Some tests also reach into
// context[1] to see which column a bind got or to turn on blank padding.
class Binding : public EmbeddedDb {};

TEST_F(Binding, MatchesByNameWithRedundantAndMissingColumns) {
    connect();
    // name twice: the second is redundant and stays unread.
    open_query(1, "select name, note, name from t where id = 1");
    char name[16], note[16];
    int note_length = 0;
    // Trailing blanks and letter case in the bind name do not matter: "NAME  " finds the column
    // name.
    ASSERT_EQ(0, qrel_bind_string(1, "NAME  ", name, sizeof name));
    ASSERT_EQ(0, qrel_bind_text(1, "Note", note, &note_length));
    qrel_set_report_level(QREL_WARN);
    drain_messages();
    ASSERT_EQ(0, oqrel_get_exec(1));
    qrel_set_report_level(QREL_ERR);
    EXPECT_STREQ("Alpha", name);
    EXPECT_EQ("first", std::string(note, note_length));
    // Columns count from 1, so name is 1 and note is 2, and the repeated name in column 3 takes no
    // bind. Text binds are kept in special, apart from binds.
    EXPECT_EQ(1, context[1].binds[0].column);
    EXPECT_EQ(2, context[1].special[0].column);
    qrel_close_query(1);

    open_query(1, "select id, score from t");
    int id;
    qrel_bind_int(1, "id", &id);
    drain_messages();
    // A selected column that nothing is bound to makes the first fetch fail, unlike the repeated
    // column above.
    EXPECT_EQ(-1, oqrel_get_exec(1));
    EXPECT_NE(std::string::npos, drain_text().find("Missing bind statement for column <score> in this query"));
    qrel_close_query(1);

    // A bind without a column is only a warning.
    open_query(1, "select id from t where id = 2");
    double unused;
    qrel_bind_int(1, "id", &id);
    qrel_bind_double(1, "absent", &unused);
    EXPECT_EQ(0, oqrel_get_exec(1));
    EXPECT_EQ(2, id);
    qrel_close_query(1);
}

TEST_F(Binding, TypesAndNulls) {
    connect();
    open_query(1, "select id, name, score, note, born from t order by id");
    short id_short;
    char initial;
    double score;
    char note[32];
    int note_length;
    int parts[10];
    ASSERT_EQ(0, qrel_bind_short(1, "id", &id_short));
    ASSERT_EQ(0, qrel_bind_single_char(1, "name", &initial));
    ASSERT_EQ(0, qrel_bind_double(1, "score", &score));
    ASSERT_EQ(0, qrel_bind_text(1, "note", note, &note_length));
    ASSERT_EQ(0, qrel_bind_datetime(1, "born", parts));
    struct Row {
        short id;
        char initial;
        double score;
        std::string note;
        int parts[10];
        int score_null, note_null;
    };
    // The month counts from 0 and the day of the year from 1: 1 April 2000 has month 3 and day 31
    // + 29 + 31 + 1 = 92, and 6 is its weekday, a Saturday. A NULL date gives month -1 and zeros
    // elsewhere.
    const Row rows[] = {
        {1, 'A', 1.5, "first", {2000, 3, 1, 92, 6, 12, 0, 0, 0, 0}, QREL_NOT_NULL, QREL_NOT_NULL},
        {2, 'B', 0.0, "", {2000, 8, 9, 253, 6, 9, 5, 0, 0, 0}, QREL_IS_NULL, QREL_IS_NULL},
        {3, 'g', 3.25, " ", {0, -1, 0, 0, 0, 0, 0, 0, 0, 0}, QREL_NOT_NULL, QREL_NOT_NULL},
    };
    for (const Row& want : rows) {
        ASSERT_EQ(0, oqrel_get_exec(1));
        EXPECT_EQ(want.id, id_short);
        EXPECT_EQ(want.initial, initial);
        EXPECT_DOUBLE_EQ(want.score, score);
        // The string is built from note_length because the length, not an end byte, says where
        // bound text stops; for NULL it is 0.
        EXPECT_EQ(want.note, std::string(note, note_length)) << want.id;
        EXPECT_EQ(std::vector<int>(want.parts, want.parts + 10), std::vector<int>(parts, parts + 10)) << want.id;
        // The NULL state is asked for by the address of the bound variable and belongs to the row
        // just fetched.
        EXPECT_EQ(want.score_null, qrel_is_null(1, &score)) << want.id;
        EXPECT_EQ(want.note_null, qrel_is_null(1, note)) << want.id;
    }
    EXPECT_EQ(1, oqrel_get_exec(1));
    int never_bound;
    drain_messages();
    EXPECT_EQ(-1, qrel_is_null(1, &never_bound));
    EXPECT_NE(std::string::npos, drain_text().find("Can't check for database NULLs on unbound application variable"));
    qrel_close_query(1);
}

TEST_F(Binding, DatesAsTextAndNullValues) {
    sqlite(
        "insert into t (id, born) values (4, '2026-12-17 00:00:00.5');"
        "insert into t (id, born) values (5, '1999-01-31 23:59:59.997');");
    connect();
    int marker = -99;
    ASSERT_EQ(0, qrel_set_null(1, QREL_TYPE_INT, 0, &marker));
    ASSERT_EQ(0, qrel_set_null(1, QREL_TYPE_STRING, 0, "n/a"));
    // Grouping by the key keeps one row per group, so max(born) must equal born in each row.
    open_query(1, "select born, score as s, max(born) as latest from t group by id order by id");
    char born[32], latest[32];
    int s;
    qrel_bind_string(1, "born", born, sizeof born);
    qrel_bind_string(1, "latest", latest, sizeof latest);
    qrel_bind_int(1, "s", &s);
    std::vector<std::string> texts, maxima;
    std::vector<int> scores;
    while (oqrel_get_exec(1) == 0) {
        texts.push_back(born);
        maxima.push_back(latest);
        scores.push_back(s);
    }
    // Noon is 12 PM and midnight 12 AM, so 00:00:00.5 becomes 12:00:00:500AM. The NULL date of row
    // 3 takes the null value of the STRING type, as the bind's type decides and not the column's.
    EXPECT_EQ((std::vector<std::string>{"Apr  1 2000 12:00:00:000PM", "Sep  9 2000  9:05:00:000AM", "n/a",
                                        "Dec 17 2026 12:00:00:500AM", "Jan 31 1999 11:59:59:997PM"}),
              texts);
    EXPECT_EQ(texts, maxima);  // an expression over a DATETIME column is a date too
    // Scores bound as int lose their fraction, 1.5 giving 1 and 3.25 giving 3; NULL gives the
    // marker.
    EXPECT_EQ((std::vector<int>{1, -99, 3, -99, -99}), scores);
    qrel_close_query(1);
    EXPECT_STREQ("STRING", qrel_syb_typ_map(QREL_TYPE_STRING));
    EXPECT_STREQ("FLOAT8", qrel_syb_typ_map(QREL_TYPE_DOUBLE));
}

TEST_F(Binding, StringsAreCutToTheBufferAndBlankPaddedWhenAsked) {
    connect();
    open_query(1, "select name from t where id = 2");
    char small[6];
    memset(small, '#', sizeof small);
    // The size passed is one less than the array, so the last '#' shows any write past the limit.
    qrel_bind_string(1, "name", small, 5);
    ASSERT_EQ(0, oqrel_get_exec(1));
    EXPECT_STREQ("Beta", small);  // four characters and the end byte in five
    EXPECT_EQ('#', small[5]);
    qrel_close_query(1);

    open_query(1, "select name from t where id in (1, 3) order by id");
    context[1].blank_padded = 1;
    char padded[11];
    memset(padded, '#', sizeof padded);
    qrel_bind_string(1, "name", padded, 10);
    ASSERT_EQ(0, oqrel_get_exec(1));
    // With blank padding all ten bytes are text or blanks and there is no end byte, so the result
    // is compared by length.
    EXPECT_EQ("Alpha     #", std::string(padded, 11));
    ASSERT_EQ(0, oqrel_get_exec(1));
    EXPECT_EQ("gamma     #", std::string(padded, 11));
    qrel_close_query(1);

    sqlite("update t set name = 'abcdefghijklmnop' where id = 1;");
    open_query(1, "select name from t where id = 1");
    context[1].blank_padded = 1;
    qrel_bind_string(1, "name", padded, 10);
    ASSERT_EQ(0, oqrel_get_exec(1));
    EXPECT_EQ("abcdefghij#", std::string(padded, 11));
    qrel_close_query(1);
}

TEST_F(Binding, BindTableHoldsAtMost250) {
    connect();
    ASSERT_EQ(0, qrel_query_setup(1, "many", 1));
    int var;
    // The limit counts binds, not variables: one variable serves for all of c0 to c249, and the
    // next bind is refused.
    for (int i = 0; i < QREL_MAX_BINDS; ++i) ASSERT_EQ(0, qrel_bind_int(1, ("c" + std::to_string(i)).c_str(), &var));
    EXPECT_EQ(-1, qrel_bind_int(1, "one_more", &var));
    qrel_close_query(1);
}

}  // namespace
