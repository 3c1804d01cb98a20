#include <gtest/gtest.h>

#include <csignal>
#include <cstring>

#include "zbind_internal.h"

namespace {

int g_handler_calls = 0;
int g_code_seen_by_handler = 0;
void counting_handler() {
    ++g_handler_calls;
    g_code_seen_by_handler = c_iraferr();
}

// Each test starts and ends with no error kept, whatever ran before it in the same process.
struct BridgeFixture : ::testing::Test {
    static void clear_all() {
        while (c_poperr() >= 0) {}
        vos::clear_error();
        zbind::clear_zbinderr();
    }
    void SetUp() override { clear_all(); }
    void TearDown() override { clear_all(); }
};

TEST_F(BridgeFixture, ErrorStateDescribesTheLastCallOnly) {
    EXPECT_FALSE(zbind::run_call([] { vos::raise_error(42, "tbtopn:  table not found"); }));
    EXPECT_EQ(c_iraferr(), 42);
    EXPECT_STREQ(c_iraferrmsg(), "tbtopn:  table not found");
    EXPECT_FALSE(vos::error_pending());  // taken over by the bridge

    EXPECT_TRUE(zbind::run_call([] {}));
    EXPECT_EQ(c_iraferr(), 0);
    EXPECT_STREQ(c_iraferrmsg(), "");

    // Codes below 1 reach the caller as 1; a message of 300 characters keeps its first 255.
    const std::string long_message = std::string(250, 'a') + "bcdefghijklmnopqrstuvwxyzabcdefghijklmnopqrstuvwxyz";
    EXPECT_FALSE(zbind::run_call([&] { vos::raise_error(0, long_message); }));
    EXPECT_EQ(c_iraferr(), 1);
    EXPECT_EQ(std::strlen(c_iraferrmsg()), 255u);
    EXPECT_EQ(std::string(c_iraferrmsg()), long_message.substr(0, 255));

    // Other exceptions never escape a call.
    EXPECT_FALSE(zbind::run_call([] { throw std::runtime_error("boom"); }));
    EXPECT_EQ(c_iraferr(), 1);
    EXPECT_STREQ(c_iraferrmsg(), "boom");

    // The same steps done by hand, as the entry points do them.
    zbind::clear_zbinderr();
    EXPECT_EQ(c_iraferr(), 0);
    zbind::set_zbinderr();  // nothing pending: the code 0 is stored as 99
    EXPECT_EQ(c_iraferr(), 99);
}

TEST_F(BridgeFixture, PushedHandlersRunAfterEachFailingCall) {
    g_handler_calls = 0;
    EXPECT_EQ(c_pusherr(counting_handler), 1);
    zbind::run_call([] {});
    EXPECT_EQ(g_handler_calls, 0);
    zbind::run_call([] { vos::raise_error(7, "x"); });
    zbind::run_call([] { vos::raise_error(8, "y"); });
    EXPECT_EQ(g_handler_calls, 2);
    EXPECT_EQ(g_code_seen_by_handler, 8);
    EXPECT_EQ(c_poperr(), 0);
    zbind::run_call([] { vos::raise_error(9, "z"); });
    EXPECT_EQ(g_handler_calls, 2);
    EXPECT_EQ(c_iraferr(), 9);

    // Only the top handler runs; a null top entry runs nothing.
    EXPECT_EQ(c_pusherr(counting_handler), 1);
    EXPECT_EQ(c_pusherr(nullptr), 2);
    zbind::run_call([] { vos::raise_error(9, "z"); });
    EXPECT_EQ(g_handler_calls, 2);
}

TEST_F(BridgeFixture, HandlerStackBounds) {
    EXPECT_EQ(c_poperr(), -1);
    for (int i = 1; i <= 32; ++i) EXPECT_EQ(c_pusherr(counting_handler), i);
    EXPECT_EQ(c_pusherr(counting_handler), -1);
    EXPECT_EQ(c_poperr(), 31);
    EXPECT_EQ(c_pusherr(counting_handler), 32);
    for (int i = 31; i >= 0; --i) EXPECT_EQ(c_poperr(), i);
    EXPECT_EQ(c_poperr(), -1);
}

TEST_F(BridgeFixture, BridgeErrorsUnwindToATrapOrEndTheProcess) {
    // The death tests below need a process in which no trap was ever posted (c_irafinit posts
    // one for good): each runs in a fresh run of this program, not a fork of this one.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // With a trap posted the error is raised to it.
    EXPECT_TRUE(vos::run_trapped([] { zbind::zbinder(5, "bridge error"); }));
    EXPECT_EQ(vos::pending_error_code(), 5);
    EXPECT_EQ(vos::pending_error_message(), "bridge error");
    // The same code again while it is pending is ignored.
    EXPECT_FALSE(vos::run_trapped([] { zbind::zbinder(5, "again"); }));
    EXPECT_EQ(vos::pending_error_message(), "bridge error");
    vos::clear_error();
    // Without a trap: the no-handler text and status -1.
    EXPECT_EXIT(zbind::zbinder(5, "bridge error"), ::testing::ExitedWithCode(255),
                "^IRAF error: bridge error \\(5\\)\nNo user-posted exception handler!  Aborting...\n$");
    // A fatal error with a trap posted.
    EXPECT_EXIT(
        {
            vos::TrapGuard trap;
            zbind::zbindfl(-4, "fatal one");
        },
        ::testing::ExitedWithCode(255), "^IRAF fatal error: fatal one \\(1\\)\nAborting...\n$");
    // A second, different error while one is pending is fatal.
    EXPECT_EXIT(
        {
            vos::post_error(3, "first");
            zbind::zbinder(6, "second");
        },
        ::testing::ExitedWithCode(255), "IRAF error: first \\(3\\)");
}

TEST_F(BridgeFixture, WarningsArePrintedAndTheProgramGoesOn) {
    testing::internal::CaptureStderr();
    zbind::zbindxt(12, "only a warning", zbind::SEV_WARNING);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "IRAF warning: only a warning (12)\n");
    EXPECT_STREQ(c_iraferrmsg(), "only a warning");
    EXPECT_EQ(c_iraferr(), 0);  // the code of a warning is not kept
    zbind::ceract(zbind::SEV_NONE);
    EXPECT_FALSE(vos::error_pending());
}

// Each signal becomes its exception and ends the process with the fatal text and status -1.
TEST(ExceptionHandler, SignalsBecomeFatalErrors) {
    struct {
        int signo;
        const char* text;
    } cases[] = {
        {SIGINT, "^IRAF fatal error: Interrupt \\(503\\)\nAborting...\n$"},
        {SIGTERM, "^IRAF fatal error: Termination request \\(503\\)\nAborting...\n$"},
        {SIGSEGV, "^IRAF fatal error: Segmentation violation \\(501\\)\nAborting...\n$"},
        {SIGBUS, "^IRAF fatal error: Bus error \\(501\\)\nAborting...\n$"},
        {SIGFPE, "^IRAF fatal error: Floating point exception \\(502\\)\nAborting...\n$"},
        {SIGPIPE, "^IRAF fatal error: Write to IPC with no reader \\(504\\)\nAborting...\n$"},
    };
    for (const auto& c : cases) {
        EXPECT_EXIT(
            {
                c_irafinit();
                std::printf("buffered output is dropped");
                std::raise(c.signo);
            },
            ::testing::ExitedWithCode(255), c.text)
            << c.signo;
    }
}

volatile int g_depth_limit = -1;  // never reached: the recursion runs until the stack is gone
int deep(int n) {
    volatile char pad[1024];
    pad[0] = static_cast<char>(n);
    if (n == g_depth_limit) return 0;
    return deep(n + 1) + pad[0];
}

TEST(ExceptionHandler, StackOverflowStillReportsTheAccessViolation) {
    EXPECT_EXIT(
        {
            c_irafinit();
            std::printf("%d", deep(0));
        },
        ::testing::ExitedWithCode(255), "^IRAF fatal error: Segmentation violation \\(501\\)\nAborting...\n$");
}

TEST(ExceptionHandler, WithoutAnyTrapTheNoHandlerTextIsUsed) {
    // A process in which no trap was ever posted: a fresh run of this program, not a fork of one
    // in which an earlier test called c_irafinit.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            zbind::zbindih();
            std::raise(SIGINT);
        },
        ::testing::ExitedWithCode(255),
        "^IRAF error: Interrupt \\(503\\)\nNo user-posted exception handler!  Aborting...\n$");
    EXPECT_EXIT(
        {
            zbind::zbindih();
            vos::TrapGuard trap;
            std::raise(SIGINT);
        },
        ::testing::ExitedWithCode(255), "^IRAF fatal error: Interrupt \\(503\\)\nAborting...\n$");
    // The state records the exception for anyone who looks.
    EXPECT_EXIT({ zbind::zbindxh(777); }, ::testing::ExitedWithCode(255), "Unknown exception \\(1\\)");
}

// An error that leaves a noexcept routine, as one that leaves main, reaches nobody's trap.
void raise_untrapped() noexcept { vos::raise_error(17, "nobody traps this"); }

TEST(ExceptionHandler, AnErrorNoTrapCatchesEndsTheProcess) {
    EXPECT_EXIT(
        {
            c_irafinit();
            raise_untrapped();
        },
        ::testing::ExitedWithCode(255),
        "^IRAF error: nobody traps this \\(17\\)\nNo user-posted exception handler!  Aborting...\n$");
}

}  // namespace
