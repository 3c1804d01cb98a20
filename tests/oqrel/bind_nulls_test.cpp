// What each kind of bound variable receives from the embedded driver: values, and for a NULL
// cell the null value set for the bind's type, or its zero or blank without one.
#include "oqrel_test_support.h"

#include <cstring>
#include <functional>

using namespace oqrel_test;

namespace {

template <class T> std::string bytes(T x) { return std::string(reinterpret_cast<const char*>(&x), sizeof x); }

class BindNulls : public EmbeddedDb {
protected:
    // Reads "select <expr> as v from t where id = <id>" with v bound by bind into a buffer of size
    // bytes filled with '#'; gives the buffer.
    std::string fetch(const std::string& expr, int id, const std::function<int(void*)>& bind, size_t size) {
        std::string out(size, '#');
        open_query(1, "select " + expr + " as v from t where id = " + std::to_string(id));
        EXPECT_EQ(0, bind(out.data()));
        EXPECT_EQ(0, oqrel_get_exec(1));
        qrel_close_query(1);
        return out;
    }
};

TEST_F(BindNulls, EachBindTypeWithAndWithoutANullValue) {
    using std::string_literals::operator""s;
    struct Case {
        const char* what;
        const char* expr;
        int id;  // row 2 holds NULL in note and score
        std::function<int(void*)> bind;
        size_t size;
        std::string plain;  // no null value set
        std::string with_nulls;  // after the null values below are set
    };
    auto as_short = [](void* p) { return qrel_bind_short(1, "v", (short*)p); };
    auto as_int = [](void* p) { return qrel_bind_int(1, "v", (int*)p); };
    auto as_double = [](void* p) { return qrel_bind_double(1, "v", (double*)p); };
    auto as_float = [](void* p) { return qrel_bind_float(1, "v", (float*)p); };
    auto as_char = [](void* p) { return qrel_bind_single_char(1, "v", (char*)p); };
    auto as_binary = [](void* p) { return qrel_bind_binary(1, "v", p, 4); };
    auto as_string = [](void* p) { return qrel_bind_string(1, "v", (char*)p, 6); };
    const Case cases[] = {
        {"short NULL", "score", 2, as_short, sizeof(short), bytes<short>(0), bytes<short>(-5)},
        {"short value", "id", 3, as_short, sizeof(short), bytes<short>(3), bytes<short>(3)},
        {"int NULL", "score", 2, as_int, sizeof(int), bytes(0), bytes(-99)},
        {"double NULL", "score", 2, as_double, sizeof(double), bytes(0.0), bytes(-1.5)},
        {"double value", "score", 3, as_double, sizeof(double), bytes(3.25), bytes(3.25)},
        {"real NULL", "score", 2, as_float, sizeof(float), bytes(0.0f), bytes(2.5f)},
        {"real value", "score", 1, as_float, sizeof(float), bytes(1.5f), bytes(1.5f)},
        {"char NULL", "note", 2, as_char, 2, " #", "?#"},
        {"char value", "name", 1, as_char, 2, "A#", "A#"},
        {"binary NULL", "note", 2, as_binary, 5, "\0\0\0\0#"s, "\xab\xcd\0\0#"s},
        {"binary value cut", "name", 1, as_binary, 5, "Alph#", "Alph#"},
        {"string NULL", "note", 2, as_string, 7, "\0######"s, "n/a\0###"s},
        {"string value cut", "name", 1, as_string, 7, "Alpha\0#"s, "Alpha\0#"s},
    };
    connect();
    for (const Case& k : cases) EXPECT_EQ(k.plain, fetch(k.expr, k.id, k.bind, k.size)) << k.what;

    short s = -5;
    int i = -99;
    double d = -1.5;
    float r = 2.5f;
    char ch = '?';
    const unsigned char bin[] = {0xab, 0xcd};
    ASSERT_EQ(0, qrel_set_null(1, QREL_TYPE_SHORT, 0, &s));
    ASSERT_EQ(0, qrel_set_null(1, QREL_TYPE_INT, 0, &i));
    ASSERT_EQ(0, qrel_set_null(1, QREL_TYPE_DOUBLE, 0, &d));
    ASSERT_EQ(0, qrel_set_null(1, QREL_TYPE_REAL, 0, &r));
    ASSERT_EQ(0, qrel_set_null(1, QREL_TYPE_CHAR, 0, &ch));
    ASSERT_EQ(0, qrel_set_null(1, QREL_TYPE_BINARY, 2, bin));
    ASSERT_EQ(0, qrel_set_null(1, QREL_TYPE_STRING, 0, "n/a"));
    for (const Case& k : cases) EXPECT_EQ(k.with_nulls, fetch(k.expr, k.id, k.bind, k.size)) << k.what;
}

}  // namespace
