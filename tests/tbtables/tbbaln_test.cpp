/*
 * Checks how a requested column type is turned into a stored type and a length in two-byte units,
 * where a negative type is a character count rounded up, so that -5 takes 3 units.
 */
#include <gtest/gtest.h>
#include "tbtables.h"

TEST(Tbbaln, ElementLengths) {
    struct Case {
        int in, dtype, dlen;
    } cases[] = {{1, 1, 2}, {3, 3, 1}, {4, 4, 2}, {6, 6, 2}, {7, 7, 4}, {-5, -5, 3}, {-4, -4, 2}, {-1022, -1022, 511}};
    for (auto c : cases) {
        int dt = 0, dl = 0;
        tbl::tbbaln(c.in, dt, dl);
        EXPECT_EQ(dt, c.dtype) << c.in;
        EXPECT_EQ(dl, c.dlen) << c.in;
    }
}

TEST(Tbbaln, RefusedTypes) {
    for (int bad : {0, 2, 5, 8, -1023}) {
        int dt = 99, dl = 99;
        try {
            tbl::tbbaln(bad, dt, dl);
            FAIL() << bad;
        } catch (const vos::Error& e) {
            EXPECT_EQ(e.code, 42);
            EXPECT_STREQ(e.what(), bad == -1023 ? "char string column can't be that wide"
                                                : "invalid data type for a table column");
        }
        // A refused type must leave both outputs at the values they had before the call.
        EXPECT_EQ(dt, 99);
        EXPECT_EQ(dl, 99);
    }
}
