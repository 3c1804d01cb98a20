// Datetime text of the embedded driver: texts that are no date are refused without reading past
// their end, also through the SQL that compares strings.
#include "embedded.h"
#include "oqrel_test_support.h"

using namespace oqrel_test;

TEST(EmbeddedDates, ShortAndBlankTextsAreNoDates) {
    // Blank runs long enough to live on the heap end in one or two letters, or in nothing: a
    // month name read past the end of the text is caught by the address sanitizer.
    for (const char* tail : {"", "J", "ja", "x"}) {
        for (int blanks : {0, 1, 15, 16, 40}) {
            const std::string text = std::string(blanks, ' ') + tail;
            EmbDate d;
            EXPECT_FALSE(emb_parse_date(text, d)) << '"' << text << '"';
        }
    }
    EmbDate d;
    ASSERT_TRUE(emb_parse_date("Jan 5 2001 1:02pm", d));
    EXPECT_EQ(13, d.hour);
    EXPECT_FALSE(emb_parse_date("Jan 5 2001 1:02p", d));
}

class EmbeddedDateSql : public EmbeddedDb {};

TEST_F(EmbeddedDateSql, BlankStringComparedWithAStringGivesNoRow) {
    connect();
    open_query(1, "select id from t where 'x' = '" + std::string(40, ' ') + "'");
    int id = 0;
    qrel_bind_int(1, "id", &id);
    EXPECT_EQ(1, oqrel_get_exec(1));
    qrel_close_query(1);
}
