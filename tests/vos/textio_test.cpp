/*
 * Drives text streams over files in a fresh directory, over the standard streams and over strings
 * in memory. A test opens a stream, moves text with get_line or put_text, closes it, and only then
 * looks at what the file or the captured output holds, since text may reach its destination as
 * late as the close. Tests that provoke a vos::Error call clear_error before they end, so that no
 * recorded error carries over into the next test.
 */
#include <gtest/gtest.h>

#include "test_files.h"
#include "vos.h"

namespace {

using testfiles::TempDir;

TEST(TextStream, LinesKeepTheirNewlineAndLongLinesComeInPieces) {
    TempDir dir;
    dir.write("t.txt", "first\n0123456789\nlast without newline");
    vos::TextStream* t = vos::open_text(dir.file("t.txt"), vos::READ_ONLY);
    std::string line;
    ASSERT_TRUE(vos::get_line(t, line));
    EXPECT_EQ(line, "first\n");
    // A limit cuts a line without losing the rest: of "0123456789\n", limit 4 hands back "0123"
    // and the next call continues with "456789\n".
    ASSERT_TRUE(vos::get_line(t, line, 4));
    EXPECT_EQ(line, "0123");
    ASSERT_TRUE(vos::get_line(t, line, 100));
    EXPECT_EQ(line, "456789\n");
    ASSERT_TRUE(vos::get_line(t, line));
    EXPECT_EQ(line, "last without newline");
    // At the end of the text get_line returns false and also empties line, so the previous line's
    // text does not linger.
    EXPECT_FALSE(vos::get_line(t, line));
    EXPECT_EQ(line, "");
    vos::close_text(t);
}

TEST(TextStream, WritingModes) {
    TempDir dir;
    vos::TextStream* t = vos::open_text(dir.file("w.txt"), vos::NEW_FILE);
    vos::put_text(t, "one\n");
    vos::close_text(t);
    t = vos::open_text(dir.file("w.txt"), vos::APPEND);
    vos::put_text(t, "two\n");
    vos::close_text(t);
    EXPECT_EQ(dir.read("w.txt"), "one\ntwo\n");

    // TEMP_FILE refuses a path that already exists; a new one lasts only until its close, which
    // deletes it.
    EXPECT_THROW(vos::open_text(dir.file("w.txt"), vos::TEMP_FILE), vos::Error);  // exists
    t = vos::open_text(dir.file("tmp.txt"), vos::TEMP_FILE);
    vos::put_text(t, "scratch");
    vos::close_text(t);
    EXPECT_FALSE(vos::file_exists(dir.file("tmp.txt")));

    try {
        vos::open_text(dir.file("none.txt"), vos::READ_ONLY);
        FAIL();
    } catch (const vos::Error& e) { EXPECT_NE(std::string(e.what()).find("none.txt"), std::string::npos); }
    vos::clear_error();
}

TEST(TextStream, AFullDeviceIsReportedNotLost) {
    if (!vos::file_exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
    vos::TextStream* t = vos::open_text("/dev/full", vos::APPEND);
    // The short text is accepted here without an exception; the device's refusal has to surface at
    // close_text, the last chance to report it.
    vos::put_text(t, "data that cannot be written\n");
    EXPECT_THROW(vos::close_text(t), vos::Error);
    vos::clear_error();
}

TEST(TextStream, StandardStreamsByName) {
    for (const char* name : {"STDIN", "STDOUT", "STDERR", "STDGRAPH", "STDIMAGE", "STDPLOT"})
        EXPECT_TRUE(vos::is_standard_stream_name(name)) << name;
    // Names match in exact case and as a whole, so "stdout" and "STDOUT.tab" remain ordinary file
    // names.
    for (const char* name : {"stdout", "STDOUT.tab", "", "CLOUT"})
        EXPECT_FALSE(vos::is_standard_stream_name(name)) << name;
    // Opening a standard name hands back the one shared stream, hence the comparison of pointers.
    EXPECT_EQ(vos::open_text("STDIN", vos::READ_ONLY), vos::std_stream(vos::STDIN_CH));
    EXPECT_EQ(vos::open_text("STDOUT", vos::NEW_FILE), vos::std_stream(vos::STDOUT_CH));
    EXPECT_EQ(vos::open_text("STDERR", vos::NEW_FILE), vos::std_stream(vos::STDERR_CH));
    // The graphics streams have no device: nothing to read, output discarded.
    vos::TextStream* g = vos::open_text("STDGRAPH", vos::READ_ONLY);
    std::string line;
    EXPECT_FALSE(vos::get_line(g, line));
    vos::put_text(vos::open_text("STDPLOT", vos::NEW_FILE), "discarded");
    vos::close_text(g);  // closing a standard stream leaves it usable
    EXPECT_EQ(vos::open_text("STDGRAPH", vos::READ_ONLY), g);
}

TEST(TextStream, StandardOutputThroughItsName) {
    testing::internal::CaptureStdout();
    vos::TextStream* out = vos::open_text("STDOUT", vos::NEW_FILE);
    vos::put_text(out, "to standard output\n");
    vos::close_text(out);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "to standard output\n");
}

TEST(TextStream, StringStreams) {
    vos::TextStream* s = vos::open_string("a\nb");
    std::string line;
    ASSERT_TRUE(vos::get_line(s, line));
    EXPECT_EQ(line, "a\n");
    ASSERT_TRUE(vos::get_line(s, line));
    EXPECT_EQ(line, "b");
    EXPECT_FALSE(vos::get_line(s, line));
    vos::close_text(s);
    // An empty string holds no line at all, so the first read already reports the end.
    s = vos::open_string("");
    EXPECT_FALSE(vos::get_line(s, line));
    vos::close_text(s);
}

}  // namespace
