// Logins, password files, server and database names, text size.
#include "oqrel_test_support.h"

#include <cstring>

using namespace oqrel_test;

namespace {

class Connect : public EmbeddedDb {};

TEST_F(Connect, FetchesRowsOfASimpleSelect) {
    connect();
    open_query(1, "select id, name from t order by id");
    int id = 0;
    char name[31];
    ASSERT_EQ(0, qrel_bind_int(1, "id", &id));
    ASSERT_EQ(0, qrel_bind_string(1, "name", name, sizeof name));
    std::vector<std::pair<int, std::string>> rows;
    int r;
    while ((r = oqrel_get_exec(1)) == 0) rows.emplace_back(id, name);
    EXPECT_EQ(1, r);
    EXPECT_EQ(1, oqrel_get_exec(1));   // again after the end
    ASSERT_EQ(3u, rows.size());
    EXPECT_EQ(std::make_pair(1, std::string("Alpha")), rows[0]);
    EXPECT_EQ(std::make_pair(2, std::string("Beta  two")), rows[1]);
    EXPECT_EQ(0, qrel_close_query(1));
    EXPECT_EQ(0, qrel_close_query(1));   // closing twice does nothing
}

}  // namespace
