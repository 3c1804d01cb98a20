// The CFITSIO bridge: text limits, results left alone on failure, and CFITSIO errors raised with
// the message stack joined.
#include <fitsio.h>

#include "fits_bridge.h"
#include "fits_fixture.h"

using namespace fits_test;

namespace {

TEST(FitsBridge, ErrorsCarryTheJoinedMessageStack) {
    tbl::ftcmsg();
    EXPECT_NO_THROW(tbl::tbferr(0));
    ffpmsg("first message");
    ffpmsg("second message");
    Raised r = raised([] { tbl::tbferr(107); });
    EXPECT_EQ(r.code, 107);
    EXPECT_EQ(r.message, "first message second message");
    std::string m = "x";
    tbl::fsgmsg(m);
    EXPECT_EQ(m, "");  // the stack is left empty
    // No message at all: CFITSIO's text for the status says what happened.
    r = raised([] { tbl::tbferr(202); });
    EXPECT_EQ(r.code, 202);
    EXPECT_FALSE(r.message.empty());
}

TEST(FitsBridge, TextLimitsAndUntouchedResults) {
    EXPECT_EQ(tbl::strpak(std::string(80, 'k'), tbl::kKeyNameMax).size(), 72u);
    EXPECT_EQ(tbl::strpak(std::string("ab\0cd", 5), 10), "ab");
    TempDir dir;
    std::string f = dir.file("b.fits");
    python(dir,
           "fits.BinTableHDU.from_columns([fits.Column(name='s', format='30A10', array=np.array(["
           "'aaaaaaaaaabbbbbbbbbbcccccccccc']))]).writeto('" +
               f + "')");
    OpenTable t(f, tbl::READ_ONLY);
    int status = 0;
    std::string value = "keep value", comment = "keep comment";
    tbl::fsgkey(t->fits, "NOSUCH", value, comment, status);
    EXPECT_EQ(status, 202);
    EXPECT_EQ(value, "keep value");
    EXPECT_EQ(comment, "keep comment");
    tbl::ftcmsg();
    status = 0;
    std::string out[3];
    bool anynul = false;
    tbl::fsgcvs(t->fits, 1, 1, 1, 3, "", out, 8, anynul, status);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(out[0], "aaaaaaaa");
    EXPECT_EQ(out[1], "bbbbbbbb");
    EXPECT_EQ(out[2], "cccccccc");
}

// A name through a held directory is looked up relative to the directory's descriptor: only the
// exact form "/proc/self/fd/<n>/<base>" is split, anything else is left to be looked up by name.
TEST(FitsBridge, HeldNamesSplitIntoDescriptorAndBase) {
    struct Case {
        std::string name;
        bool held;
        int fd;
        std::string base;
    };
    const std::vector<Case> cases = {
        {"/proc/self/fd/7/t.fits", true, 7, "t.fits"},
        {"/proc/self/fd/123/a b[1].fits", true, 123, "a b[1].fits"},
        {"/proc/self/fd/7/sub/t.fits", false, 0, ""},
        {"/proc/self/fd/7/", false, 0, ""},
        {"/proc/self/fd/7/..", false, 0, ""},
        {"/proc/self/fd/7/.", false, 0, ""},
        {"/proc/self/fd/7", false, 0, ""},
        {"/proc/self/fd//t.fits", false, 0, ""},
        {"/proc/self/fd/x7/t.fits", false, 0, ""},
        {"/proc/self/fd/9999999999/t.fits", false, 0, ""},
        {"/proc/self/fdx/7/t.fits", false, 0, ""},
        {"/tmp/proc/self/fd/7/t.fits", false, 0, ""},
        {"t.fits", false, 0, ""},
    };
    for (const Case& c : cases) {
        int fd = -1;
        const char* base = nullptr;
        EXPECT_EQ(tbl::fits_held_name(c.name, fd, base), c.held) << c.name;
        if (!c.held) continue;
        EXPECT_EQ(fd, c.fd) << c.name;
        EXPECT_EQ(std::string(base), c.base) << c.name;
    }
}

}  // namespace
