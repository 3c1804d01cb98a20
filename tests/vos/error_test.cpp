/*
 * Checks that a raised error travels as an exception and is also kept as a pending record with the
 * same code and message. The record outlives the catch until it is cleared or a later error
 * replaces it, so the tests clear it between steps. run_trapped turns an exception from its body
 * into a true result plus that record, and counts how deeply traps are nested.
 */
#include <gtest/gtest.h>

#include "vos.h"

namespace {

TEST(Errors, RaiseRecordsThePendingErrorAndThrows) {
    vos::clear_error();
    EXPECT_FALSE(vos::error_pending());
    EXPECT_EQ(vos::pending_error_code(), 0);
    struct {
        int code;
        int expect;
    } cases[] = {{5, 5}, {1, 1}, {0, 1}, {-3, 1}};
    // Codes below 1 arrive as 1, since a pending code of 0 means that there is no error.
    for (const auto& c : cases) {
        try {
            vos::raise_error(c.code, "tbtopn:  message");
            FAIL();
        } catch (const vos::Error& e) {
            EXPECT_EQ(e.code, c.expect);
            EXPECT_STREQ(e.what(), "tbtopn:  message");
        }
        EXPECT_TRUE(vos::error_pending());
        EXPECT_EQ(vos::pending_error_code(), c.expect);
        EXPECT_EQ(vos::pending_error_message(), "tbtopn:  message");
        // The argument limits the length: the first 6 characters are "tbtopn".
        EXPECT_EQ(vos::pending_error_message(6), "tbtopn");
    }
    vos::clear_error();
    EXPECT_FALSE(vos::error_pending());
    EXPECT_EQ(vos::pending_error_message(), "");
}

TEST(Errors, MessagesAreCutTo1023Characters) {
    const std::string long_message(2000, 'm');
    try {
        vos::raise_error(7, long_message);
    } catch (const vos::Error& e) { EXPECT_EQ(std::string(e.what()).size(), 1023u); }
    EXPECT_EQ(vos::pending_error_message().size(), 1023u);
    // post_error records without throwing, so it needs no try; code 8 in place of 7 shows the
    // record was replaced.
    vos::post_error(8, long_message);
    EXPECT_EQ(vos::pending_error_code(), 8);
    EXPECT_EQ(vos::pending_error_message().size(), 1023u);
    vos::clear_error();
}

TEST(Errors, TrapsCountThemselvesAndKeepTheError) {
    EXPECT_EQ(vos::trap_count(), 0);
    // Starting from -1 tells a body that never ran from one that saw a count of 0.
    int seen = -1;
    EXPECT_FALSE(vos::run_trapped([&] { seen = vos::trap_count(); }));
    EXPECT_EQ(seen, 1);
    EXPECT_FALSE(vos::error_pending());
    // Errors unwind through every routine to the nearest trap.
    bool after = false;
    EXPECT_TRUE(vos::run_trapped([&] {
        EXPECT_EQ(vos::trap_count(), 1);
        EXPECT_TRUE(vos::run_trapped([&] {
            EXPECT_EQ(vos::trap_count(), 2);
            vos::raise_error(12, "inner");
        }));
        // The inner trap returned normally, but its error stays pending until cleared here.
        EXPECT_EQ(vos::pending_error_code(), 12);
        vos::clear_error();
        vos::raise_error(13, "outer");
        after = true;
    }));
    EXPECT_FALSE(after);
    EXPECT_EQ(vos::trap_count(), 0);
    EXPECT_EQ(vos::pending_error_code(), 13);
    EXPECT_EQ(vos::pending_error_message(), "outer");
    // A later error replaces one that was caught and left pending.
    EXPECT_TRUE(vos::run_trapped([] { vos::raise_error(13, "newer"); }));
    // Both errors carry code 13, so only the message tells them apart.
    EXPECT_EQ(vos::pending_error_message(), "newer");
    vos::clear_error();
}

TEST(Errors, OtherExceptionsBecomeRuntimeErrors) {
    // bad_alloc gets a fixed text, whereas runtime_error keeps its own what(); both take code 1.
    EXPECT_TRUE(vos::run_trapped([] { throw std::bad_alloc(); }));
    EXPECT_EQ(vos::pending_error_code(), 1);
    EXPECT_EQ(vos::pending_error_message(), "out of memory");
    EXPECT_TRUE(vos::run_trapped([] { throw std::runtime_error("boom"); }));
    EXPECT_EQ(vos::pending_error_message(), "boom");
    // An Error thrown without raise_error is recorded all the same.
    vos::clear_error();
    EXPECT_TRUE(vos::run_trapped([] { throw vos::Error(44, "direct"); }));
    EXPECT_EQ(vos::pending_error_code(), 44);
    EXPECT_EQ(vos::pending_error_message(), "direct");
    vos::clear_error();
}

}  // namespace
