/*
 * Exercises c_irafinit, which loads environment settings at process start, and the zbind routines
 * that turn command text into parameters, stream redirections and task names. The start-up tests
 * run inside EXPECT_EXIT, whose regular expression must match what the child wrote to standard
 * error, and numeric exit codes tell a failed setup from a failed check. The scan tests mostly
 * call syssct in the test process itself, so the parameter table and the pending error are shared
 * state that ScanFixture and the tests reset. Expected values are then read back through
 * param_find and the vos calls.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

#include "test_files.h"
#include "zbind_internal.h"

namespace {

using testfiles::TempDir;

// The start-up changes the whole process (signal handlers, environment, current directory), so
// every start-up runs in a child process; the child reports on its standard error.
void report(const std::string& text) {
    // The text goes straight to descriptor 2 in one write, so nothing waits in a stdio buffer that
    // std::_Exit would discard.
    std::string line = text + "\n";
    (void)!::write(2, line.data(), line.size());
}

// The pattern ^$ demands an empty standard error, so even a warning about the missing file would
// fail the test. Exit code 3 means the setup failed, and 4 that irafinit_called() stayed false.
TEST(Startup, WithoutAnyEnvironmentFileItIsSilent) {
    TempDir dir;
    EXPECT_EXIT(
        {
            ::unsetenv("host");
            if (::chdir(dir.path.c_str()) != 0) std::_Exit(3);
            c_irafinit();
            std::_Exit(zbind::irafinit_called() ? 0 : 4);
        },
        ::testing::ExitedWithCode(0), "^$");
}

TEST(Startup, EnvironmentFileOfTheCurrentDirectoryComesFirst) {
    TempDir dir;
    std::filesystem::create_directories(dir.file("run"));
    std::filesystem::create_directories(dir.file("hostdir/hlib"));
    // The garbage line sits between valid statements, so after=yes proves that reading goes on
    // past it. The value of mydata ends in a slash, so mydata$x.tab becomes the data path followed
    // by /x.tab.
    dir.write("run/zzsetenv.def",
              "# settings of this directory\n"
              "set mirnkey = \"local value\"\n"
              "set mydata = " +
                  dir.file("data") +
                  "/\n"
                  "garbage that is not a statement\n"
                  "set after = yes\n");
    // Both files set mirnkey, but hostonly exists just here. Its empty value in the first child
    // shows that the two files are not merged: the first one found is the one used.
    dir.write("hostdir/hlib/zzsetenv.def", "set mirnkey = host\nset hostonly = 1\n");
    EXPECT_EXIT(
        {
            ::setenv("host", dir.file("hostdir/").c_str(), 1);
            if (::chdir(dir.file("run").c_str()) != 0) std::_Exit(3);
            c_irafinit();
            report("mirnkey=" + vos::env_get("mirnkey"));
            report("hostonly=" + vos::env_get("hostonly"));
            report("after=" + vos::env_get("after"));
            report("expanded=" + vos::expand_vfn("mydata$x.tab"));
            std::_Exit(0);
        },
        ::testing::ExitedWithCode(0),
        "^mirnkey=local value\nhostonly=\nafter=yes\nexpanded=" + dir.file("data") + "/x.tab\n$");

    // Without a file in the current directory, the one under host$hlib is read.
    EXPECT_EXIT(
        {
            ::setenv("host", dir.file("hostdir").c_str(), 1);
            if (::chdir(dir.path.c_str()) != 0) std::_Exit(3);
            c_irafinit();
            report("mirnkey=" + vos::env_get("mirnkey") + " hostonly=" + vos::env_get("hostonly"));
            std::_Exit(0);
        },
        ::testing::ExitedWithCode(0), "^mirnkey=host hostonly=1\n$");
}

TEST(Startup, AnUnreadableEnvironmentFileIsIgnored) {
    TempDir dir;
    // The name exists but has no lines to read, so a check for mere existence would not be enough.
    // The child must end with no pending error and no output.
    std::filesystem::create_directories(dir.file("zzsetenv.def"));  // a directory, not a file
    EXPECT_EXIT(
        {
            if (::chdir(dir.path.c_str()) != 0) std::_Exit(3);
            c_irafinit();
            std::_Exit(vos::error_pending() ? 5 : 0);
        },
        ::testing::ExitedWithCode(0), "^$");
}

// The pipe carries text that looks like an assignment with a continuation line, which is what a
// scan of standard input would take. Closing the write end lets a read beyond the text see end of
// file instead of blocking. Had the start-up read ahead into a buffer, the later read on
// descriptor 0 would come back short, and a stored parameter would show in place of none.
TEST(Startup, StandardInputIsNeverRead) {
    EXPECT_EXIT(
        {
            int fds[2];
            if (::pipe(fds) != 0) std::_Exit(3);
            const char text[] = "a=1 \\\nline for the program\n";
            if (::write(fds[1], text, sizeof text - 1) != sizeof text - 1) std::_Exit(3);
            ::close(fds[1]);
            ::dup2(fds[0], 0);
            c_irafinit();
            // Everything written is still there for the program, at the descriptor level.
            char buf[64] = {};
            ssize_t n = ::read(0, buf, sizeof buf - 1);
            std::string param;
            report("read=" + std::string(buf, n > 0 ? static_cast<std::size_t>(n) : 0) +
                   "param=" + (zbind::param_find("a", param) ? param : "none"));
            std::_Exit(0);
        },
        ::testing::ExitedWithCode(0), "^read=a=1 \\\\\nline for the program\nparam=none\n$");
}

// ---------------------------------------------------------------- the command-line scan

struct ScanFixture : ::testing::Test {
    TempDir dir;
    void SetUp() override { zbind::param_clear(); }
    // Some tests end with an error still pending, such as the one for an absent parameter file,
    // and it must not leak into the next test.
    void TearDown() override {
        zbind::param_clear();
        vos::clear_error();
    }
    // The marker keeps a parameter that was never set apart from one set to an empty value.
    std::string param(const std::string& name) {
        std::string v;
        return zbind::param_find(name, v) ? v : "<unset>";
    }
};

TEST_F(ScanFixture, AssignmentsWithContinuationLines) {
    vos::TextStream* more = vos::open_string("c=\"in quotes\" d='it\\'s' \\\ne=3\nnot=read\n");
    // The command ends in a backslash and newline, so the scan takes the next line from the
    // stream. That line ends the same way and brings in e=3, which has no backslash, so the scan
    // stops there and not=read is left in the stream.
    zbind::syssct(more, "a=5 b+ x- $dol=1 _u = two \\\n");
    vos::close_text(more);
    struct {
        const char* name;
        const char* value;
    } cases[] = {
        {"a", "5"},         {"b", "yes"},  {"x", "no"}, {"$dol", "1"},      {"_u", "two"},
        {"c", "in quotes"}, {"d", "it's"}, {"e", "3"},  {"not", "<unset>"},
    };
    for (const auto& c : cases) EXPECT_EQ(param(c.name), c.value) << c.name;

    // An empty command reads nothing at all from its stream.
    vos::TextStream* untouched = vos::open_string("z=1\n");
    // If either blank command took a line from the stream, the get_line below would no longer
    // return z=1.
    zbind::syssct(untouched, "");
    zbind::syssct(untouched, "   \t");
    std::string line;
    ASSERT_TRUE(vos::get_line(untouched, line));
    EXPECT_EQ(line, "z=1\n");
    vos::close_text(untouched);
    EXPECT_EQ(param("z"), "<unset>");
}

TEST_F(ScanFixture, SyntaxErrors) {
    // Code 1 marks text that is no valid assignment and code 2 a redirection of a descriptor that
    // may not be redirected that way. A digit alone does not make a redirection, so "2 x" gives
    // code 1.
    struct {
        const char* command;
        int code;
        const char* message;
    } cases[] = {
        {"a", 1, "IRAF Main: command syntax error"},  {"a:5", 1, "IRAF Main: command syntax error"},
        {"9>x", 2, "IRAF Main: illegal redirection"}, {"3>x", 2, "IRAF Main: illegal redirection"},
        {"1>x", 2, "IRAF Main: illegal redirection"}, {"4<x", 2, "IRAF Main: illegal redirection"},
        {"!x", 1, "IRAF Main: command syntax error"}, {"2 x", 1, "IRAF Main: command syntax error"},
    };
    for (const auto& c : cases) {
        // The error stays pending after run_trapped returns so that its code and message can be
        // read. It is cleared at the end of each round so that the next command is judged by its
        // own error.
        EXPECT_TRUE(vos::run_trapped([&] { zbind::syssct(nullptr, c.command); })) << c.command;
        EXPECT_EQ(vos::pending_error_code(), c.code) << c.command;
        EXPECT_EQ(vos::pending_error_message(), c.message) << c.command;
        vos::clear_error();
    }
}

TEST_F(ScanFixture, ParameterFilesReportBadLinesAndGoOn) {
    dir.write("pars", "a = 1\nbad line here\n# comment\n\n  c+\nd=\"x y\"\n");
    testing::internal::CaptureStderr();
    zbind::syssct(nullptr, "@" + dir.file("pars") + " e=2");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Bad param assignment, line 2: `bad line here'\n");
    EXPECT_EQ(param("a"), "1");
    EXPECT_EQ(param("c"), "yes");
    EXPECT_EQ(param("d"), "x y");
    EXPECT_EQ(param("e"), "2");
    // A parameter file that cannot be opened leaves its error pending and the scan goes on.
    zbind::syssct(nullptr, "@" + dir.file("absent") + " f=3");
    EXPECT_TRUE(vos::error_pending());
    EXPECT_EQ(param("f"), "3");
}

TEST_F(ScanFixture, RedirectionsOfTheStandardStreams) {
    const std::string out = dir.file("out.log");
    const std::string err = dir.file("err.log");
    dir.write("err.log", "old\n");
    // The child keeps the redirections away from the test process. The flags 1110 show that 2>>
    // redirects CLOUT and leaves STDERR_CH alone, which is why report still reaches the pattern.
    // The flush must come before std::_Exit, which does not flush stdio buffers.
    EXPECT_EXIT(
        {
            zbind::syssct(nullptr, "a=5 b+ >" + out + " 2>>" + err + " 6>$");
            std::printf("to standard output\n");
            vos::put_text(vos::std_stream(vos::CLOUT), "to command output\n");
            vos::flush_all_text();
            std::string a;
            zbind::param_find("a", a);
            report("a=" + a + " redirected=" + std::to_string(vos::is_redirected(vos::STDOUT_CH)) +
                   std::to_string(vos::is_redirected(vos::CLOUT)) + std::to_string(vos::is_redirected(6)) +
                   std::to_string(vos::is_redirected(vos::STDERR_CH)));
            std::_Exit(0);
        },
        ::testing::ExitedWithCode(0), "^a=5 redirected=1110\n$");
    EXPECT_EQ(dir.read("out.log"), "to standard output\n");
    // The old line comes first because >> appends to the file instead of replacing it.
    EXPECT_EQ(dir.read("err.log"), "old\nto command output\n");
}

TEST_F(ScanFixture, InteractiveCommands) {
    vos::TextStream* in =
        vos::open_string("\n   # comment\n  $ mytask  arg1 arg2\n!ls -l\nverylongtasknamethatgoesonandonandon x\n");
    std::string line, command;
    std::size_t ip = 0;
    bool dollar = false;
    // One call passes over the blank line and the comment to reach the first command, and removes
    // the leading $ while setting dollar.
    ASSERT_EQ(zbind::sysged(in, line, command, ip, dollar, zbind::kHostTask), 0);
    EXPECT_EQ(command, "mytask");
    EXPECT_TRUE(dollar);
    EXPECT_EQ(line.substr(ip), "arg1 arg2");
    ASSERT_EQ(zbind::sysged(in, line, command, ip, dollar, zbind::kHostTask), 0);
    EXPECT_EQ(command, "!");
    // The flag was true after the previous command, so this shows that each call sets it afresh.
    EXPECT_FALSE(dollar);
    EXPECT_EQ(line.substr(ip), "ls -l");
    ASSERT_EQ(zbind::sysged(in, line, command, ip, dollar, zbind::kHostTask), 0);
    // The name has 36 characters and is cut to 32. The other four are skipped too, since ip
    // already points at x.
    EXPECT_EQ(command.size(), 32u);
    EXPECT_EQ(line.substr(ip), "x");
    // The stream is used up, and -2 is how sysged reports its end.
    EXPECT_EQ(zbind::sysged(in, line, command, ip, dollar, zbind::kHostTask), -2);
    vos::close_text(in);
}

}  // namespace
