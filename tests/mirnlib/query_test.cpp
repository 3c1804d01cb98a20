/*
 * Checks build_qry, which fills a query template and sends it out in pieces, and enquote, which
 * puts quotes around a value. In a template '^' takes the next argument, braces repeat their
 * content over lists that end with an empty string, and square brackets hold a separator. A
 * Recorder makes record the sender, so the pieces collect in the global sent instead of going to a
 * database. Templates with errors end the process and therefore run in a child.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "mirnlib.h"
#include "test_support.h"

using testsupport::run_child;

namespace {

// The text is copied into a string, so a piece stays as it was sent whatever happens to the
// sender's buffer afterwards.
struct Sent {
    int conn;
    std::string text;
};
// This has to be global because record receives only the connection and the text, with no way to
// pass in a place to store them.
std::vector<Sent> sent;

int record(int conn, const char* text) {
    sent.push_back({conn, text});
    return 0;
}

// Pieces are sent as the database library joins them: each after one blank.
std::string joined() {
    std::string all;
    for (const Sent& s : sent) all += " " + s.text;
    return all;
}

// Creating one empties the record and installs the sender. Nothing is undone when it goes out of
// scope, so a test that sends several queries under one Recorder clears sent between them.
struct Recorder {
    Recorder() {
        sent.clear();
        mirn_query_sender = record;
    }
};

}  // namespace

TEST(Query, PlainTemplateIsSentInPiecesEndingAtBlanks) {
    Recorder r;
    const char* sql =
        "create unique nonclustered index tmp_i on #temp1(compname, useafter_date) "
        "and some more words to make a third piece of text go out";
    build_qry(3, sql);
    // The test stops here if the text was not split, since the loop would then have no complete
    // piece to check.
    ASSERT_GE(sent.size(), 2u);
    std::string rebuilt;
    for (size_t i = 0; i < sent.size(); ++i) {
        EXPECT_EQ(sent[i].conn, 3);
        if (i + 1 < sent.size()) {
            // Every piece but the last ends with the first blank that took it past 60 characters.
            const std::string& t = sent[i].text;
            EXPECT_GT(t.size(), 60u) << t;
            EXPECT_EQ(t.back(), ' ') << t;
            // The search starts before the final blank. An earlier blank at index 60 or later
            // would already have closed the piece with at least 61 characters.
            size_t before = t.find_last_of(' ', t.size() - 2);
            EXPECT_TRUE(before == std::string::npos || before < 60) << t;
        }
        rebuilt += sent[i].text;
    }
    EXPECT_EQ(rebuilt, sql);
    EXPECT_EQ(sent[0].text, "create unique nonclustered index tmp_i on #temp1(compname, useafter_date) ");
}

TEST(Query, PieceBoundaries) {
    Recorder r;
    std::string word60(60, 'w');
    // Sixty letters and a blank make 61 characters, which closes the piece. With 59 letters the
    // first blank only reaches 60, so the piece runs on to the blank after "x".
    build_qry(1, (word60 + " x y").c_str());
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[0].text, word60 + " ");
    EXPECT_EQ(sent[1].text, "x y");

    sent.clear();
    std::string word59(59, 'w');
    build_qry(1, (word59 + " x y").c_str());
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[0].text, word59 + " x ");

    sent.clear();
    build_qry(1, "");
    ASSERT_EQ(sent.size(), 1u);  // the last piece goes out even when empty
    EXPECT_EQ(sent[0].text, "");

    // Blanks that come from arguments never end a piece; the template's next blank does.
    sent.clear();
    std::string long_arg(100, 'a');
    long_arg[50] = ' ';
    build_qry(1, "x = ^ and", long_arg.c_str());
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[0].text, "x = " + long_arg + " ");
    EXPECT_EQ(sent[1].text, "and");
}

TEST(Query, ArgumentsRepetitionsAndSeparators) {
    const char* xyz[] = {"x", "y", "z", ""};
    const char* one[] = {"only", ""};
    const char* ab[] = {"a", "b", ""};
    const char* cols[] = {"c1", "c2", ""};
    // In a repetition the bracketed separator appears only between passes, whether it stands at
    // the end or at the front. "{^ = ^[ and ]}" stops when the shorter list ends, so "z" is not
    // used. An inner list starts again on each outer pass, giving "a:x,y,z; b:x,y,z". Outside a
    // repetition bracketed text is left out, and a backslash makes the next character literal. The
    // blank before each expected text comes from joined().
    struct Case {
        std::function<void()> call;
        const char* want;
    } cases[] = {
        {[&] { build_qry(1, "a in ({^[, ]})", xyz); }, " a in (x, y, z)"},
        {[&] { build_qry(1, "a in ({^[, ]})", one); }, " a in (only)"},
        {[&] { build_qry(1, "where d < ^ and e = ^", "\"Jan 1 2000\"", "'N'"); },
         " where d < \"Jan 1 2000\" and e = 'N'"},
        {[&] { build_qry(1, "select {^[,]} from t where k = ^", cols, "7"); }, " select c1,c2 from t where k = 7"},
        {[&] { build_qry(1, "{^ = ^[ and ]}", ab, xyz); }, " a = x and b = y"},
        {[&] { build_qry(1, "\\^ \\{ \\[x\\] \\\\ ^", "arg"); }, " ^ { [x] \\ arg"},
        {[&] { build_qry(1, "a ] b"); }, " a  b"},
        {[&] { build_qry(1, "[left out]x"); }, " x"},
        {[&] { build_qry(1, "{^:{^[,]}[; ]}", ab, xyz); }, " a:x,y,z; b:x,y,z"},
        {[&] { build_qry(1, "({[, ]^})", xyz); }, " (x, y, z)"},
        {[&] { build_qry(1, "({[, ]^})", one); }, " (only)"},
    };
    for (const Case& c : cases) {
        // The recorder must exist before the query is built, which is why the cases hold their
        // calls as functions.
        Recorder r;
        c.call();
        EXPECT_EQ(joined(), c.want);
    }
}

TEST(Query, LongListRepeatsUpTo1000Passes) {
    std::vector<std::string> values;
    std::vector<const char*> list;
    for (int i = 0; i < 1000; ++i) values.push_back(std::to_string(i));
    // The pointers are taken only after values is complete, because a growing vector moves its
    // strings and would leave earlier pointers dangling.
    for (const std::string& v : values) list.push_back(v.c_str());
    list.push_back("");
    Recorder r;
    build_qry(2, "in ({^[, ]})", list.data());
    std::string want = " in (";
    for (int i = 0; i < 1000; ++i) want += (i ? ", " : "") + values[static_cast<size_t>(i)];
    // Pieces end only at template blanks, so joining them adds blanks after ", " separators.
    std::string got;
    for (const Sent& s : sent) got += s.text;
    // The pieces are put together without added blanks here; the single one in front matches the
    // start of want.
    EXPECT_EQ(" " + got, want + ")");
    for (const Sent& s : sent) EXPECT_EQ(s.conn, 2);
}

TEST(Query, TemplateErrorsAre47) {
    const char* xyz[] = {"x", "y", "z", ""};
    // One value more than the 1000 passes allowed.
    std::vector<std::string> values(1001, "v");
    std::vector<const char*> list;
    for (const std::string& v : values) list.push_back(v.c_str());
    list.push_back("");
    struct Case {
        std::function<void()> call;
        const char* err;
    } cases[] = {
        {[] { build_qry(1, "a }"); }, "Syntax error in query format (a })\n"},
        {[&] { build_qry(1, "{{{{{{{{{^}}}}}}}}}", xyz); }, "Syntax error in query format ({{{{{{{{{^}}}}}}}}})\n"},
        {[&] { build_qry(1, "{^[,]}", list.data()); }, "Syntax error in query format ({^[,]})\n"},
        {[] { build_qry(1, "{no argument}"); }, "Syntax error in query format ({no argument})\n"},
    };
    for (const Case& c : cases) {
        auto o = run_child([&] {
            // The child installs the sender itself, so pieces sent before the error is noticed
            // land in its own copy of the record.
            mirn_query_sender = record;
            c.call();
        });
        EXPECT_EQ(o.status, 1);
        EXPECT_EQ(o.err, c.err);
    }
    // Eight nested repetitions are allowed (each level ends with its own list).
    const char* one[] = {"1", ""};
    Recorder r;
    build_qry(1, "{{{{{{{{^}^}^}^}^}^}^}^}", one, one, one, one, one, one, one, one);
    EXPECT_EQ(joined(), " 11111111");
}

TEST(Query, ListShorterThanThePassEndsTheRepetition) {
    const char* xyz[] = {"x", "y", "z", ""};
    const char* a[] = {"a", ""};
    const char* none[] = {""};
    Recorder r;
    // The second pass would still find "y" in the first list, but the second list has ended. The
    // whole pass is dropped, including "y" and the separator.
    build_qry(1, "{^^[,]}", xyz, a);
    EXPECT_EQ(joined(), " xa");
    sent.clear();
    build_qry(1, "({^[,]})", none);
    EXPECT_EQ(joined(), " ()");
}

TEST(Query, Enquote) {
    // Double quotes are the normal choice. A text that contains them but no single quote is put in
    // single quotes, and one with both kinds gets double quotes with the inner ones doubled. The
    // long cases are at the accepted limit: 501 characters without doubling, or 500 counted after
    // doubling.
    struct Case {
        std::string in;
        std::string want;
    } cases[] = {
        {"Jan 1 2000", "\"Jan 1 2000\""},
        {"", "\"\""},
        {"it's", "\"it's\""},
        {"say \"hi\"", "'say \"hi\"'"},
        {"it's \"x\"", "\"it's \"\"x\"\"\""},
        {std::string(501, 'a'), "\"" + std::string(501, 'a') + "\""},
        {"\"" + std::string(500, 'b'), "'\"" + std::string(500, 'b') + "'"},
        {"'\"" + std::string(497, 'c'), "\"'\"\"" + std::string(497, 'c') + "\""},
    };
    for (const Case& c : cases) EXPECT_EQ(enquote(c.in.c_str()), c.want) << c.in.substr(0, 20);
}

TEST(Query, EnquoteRefusesTooLongTexts) {
    std::string plain(502, 'q');
    std::string both = "'\"" + std::string(498, 'c');  // with its quote doubled: 501 after the opening quote
    for (const std::string& text : {plain, both}) {
        // A text that is too long ends the process, so each one needs its own child. The message
        // shows only its first 40 characters.
        auto o = run_child([&] { enquote(text.c_str()); });
        EXPECT_EQ(o.status, 1);
        EXPECT_EQ(o.err, "String too long for internal buffer (enquote: " + text.substr(0, 40) + ")\n");
    }
}
