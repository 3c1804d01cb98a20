// Copies between table types, or through a row selector, over an existing output are renamed into
// place like every other copy: a kill at any moment leaves the old output or the new one, and the
// next change in the directory removes what the killed copy left.  The same for the copy a rename
// saves of its old output.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "../tbtables/tb_test_util.h"
#include "c_tables.h"
#include "small_tables.h"

namespace fs = std::filesystem;

namespace {

std::string summary_of(int rows) {
    return "rows=" + std::to_string(rows) + " last=" + std::to_string(rows * 1.5) + " cols=2";
}

std::vector<std::string> hidden_in(const std::string& dir) {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir))
        if (e.path().filename().string()[0] == '.') names.push_back(e.path().filename().string());
    return names;
}

ino_t inode_of(const std::string& path) {
    struct stat st {};
    ::stat(path.c_str(), &st);
    return st.st_ino;
}

constexpr int kRows = 20000;

// A copy over an existing output that is not a copy of the file's bytes.
struct TypedCopy {
    const char* what;
    std::string input;  // in dir; made with kRows rows
    std::string output;  // in dir; made with 1 row
    int output_type;
    std::string from;  // the input name as the copy gives it ("" = input)
};

std::vector<TypedCopy> typed_copies() {
    return {
        {"text to row-ordered", "src.txt", "out.tab", C_TBL_TYPE_S_ROW, ""},
        {"FITS to row-ordered", "src.fits", "out.tab", C_TBL_TYPE_S_ROW, "src.fits[1]"},
        {"row-ordered to column-ordered", "src.tab", "outc.tab", C_TBL_TYPE_S_COL, ""},
        {"through a row selector", "src.tab", "out.tab", C_TBL_TYPE_S_ROW, "src.tab[r:row = 1:1000000]"},
    };
}

class CopyKill : public ::testing::Test {
protected:
    tbtest::TempDir tmp;
    std::string dir;
    void SetUp() override { dir = tmp.path; }
    std::string in(const TypedCopy& c) const { return dir + "/" + (c.from.empty() ? c.input : c.from); }
};

// Each such copy makes a new file and renames it over the output (a new inode), leaving nothing.
TEST_F(CopyKill, TypedAndSelectorCopiesAreRenamedIntoPlace) {
    for (const TypedCopy& c : typed_copies()) {
        SCOPED_TRACE(c.what);
        make_table(dir + "/" + c.input, 5);
        make_table(dir + "/" + c.output, 1, c.output_type);
        const ino_t old = inode_of(dir + "/" + c.output);
        c_tbtcpy(in(c).c_str(), (dir + "/" + c.output).c_str());
        ASSERT_EQ(c_iraferr(), 0) << c_iraferrmsg();
        EXPECT_NE(inode_of(dir + "/" + c.output), old);
        EXPECT_EQ(summary(dir + "/" + c.output), summary_of(5));
        EXPECT_TRUE(hidden_in(dir).empty());
    }
}

// A child does the copy and is killed after a delay spread over the copy's length: the output is
// the old table or the new one every time, and the next change sweeps what the kills left.
TEST_F(CopyKill, KilledTypedAndSelectorCopiesLeaveOldOrNew) {
    for (const TypedCopy& c : typed_copies()) {
        SCOPED_TRACE(c.what);
        const std::string out = dir + "/" + c.output;
        make_table(dir + "/" + c.input, kRows);
        make_table(out, 1, c.output_type);
        // How long a child takes for one copy here, to spread the kills over it (most of them late,
        // where the new file takes the output's place).
        const auto copy_in_child = [&] {
            const pid_t pid = ::fork();
            if (pid == 0) {
                c_tbtcpy(in(c).c_str(), out.c_str());
                ::_exit(c_iraferr() == 0 ? 0 : 1);
            }
            return pid;
        };
        const auto start = std::chrono::steady_clock::now();
        int status = 0;
        ::waitpid(copy_in_child(), &status, 0);
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
        const auto length =
            std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - start).count();
        EXPECT_EQ(summary(out), summary_of(kRows));
        constexpr int kRounds = 10;
        for (int round = 0; round < kRounds; ++round) {
            make_table(out, 1, c.output_type);
            const pid_t pid = copy_in_child();
            ::usleep(static_cast<useconds_t>(length * (3 * kRounds + 9 * round) / (10 * kRounds)));
            ::kill(pid, SIGKILL);
            ::waitpid(pid, nullptr, 0);
            const std::string got = summary(out);
            EXPECT_TRUE(got == summary_of(1) || got == summary_of(kRows)) << "round " << round << ": " << got;
        }
        make_table(dir + "/small.tab", 2);
        c_tbtcpy((dir + "/small.tab").c_str(), (dir + "/next.tab").c_str());
        ASSERT_EQ(c_iraferr(), 0) << c_iraferrmsg();
        EXPECT_TRUE(hidden_in(dir).empty()) << hidden_in(dir)[0];
    }
}

// A large copy through a row selector and one to another table type, killed the moment the
// output's name shows another file or length: the old table or the new one.
TEST_F(CopyKill, AKillAtTheOutputsFirstChangeLeavesOldOrNew) {
    constexpr int kBig = 300000;
    make_table(dir + "/big.tab", kBig);
    for (const std::string& from : {dir + "/big.tab[r:row = 1:1000000]", dir + "/big.tab"}) {
        SCOPED_TRACE(from);
        const std::string out = dir + "/out.tab";
        make_table(out, 1, C_TBL_TYPE_S_COL);
        struct stat before {};
        ::stat(out.c_str(), &before);
        const pid_t pid = ::fork();
        if (pid == 0) {
            c_tbtcpy(from.c_str(), out.c_str());
            ::_exit(0);
        }
        bool ended = false;
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (!ended && std::chrono::steady_clock::now() < until) {
            struct stat now {};
            if (::stat(out.c_str(), &now) == 0 && (now.st_ino != before.st_ino || now.st_size != before.st_size)) break;
            ended = ::waitpid(pid, nullptr, WNOHANG) == pid;
        }
        if (!ended) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, nullptr, 0);
        }
        const std::string got = summary(out);
        EXPECT_TRUE(got == summary_of(1) || got == summary_of(kBig)) << got;
    }
}

// A rename keeps a copy of the output it replaces until it has deleted its input; killed in
// between, it leaves that copy, which the next change in the directory removes.
TEST_F(CopyKill, RenamesSavedCopyIsSweptAfterAKill) {
    make_table(dir + "/big.tab", kRows);
    make_table(dir + "/small.tab", 2);
    const auto saved_copy_left = [&] {
        for (const std::string& name : hidden_in(dir))
            if (name.rfind(".ren", 0) == 0) return true;
        return false;
    };
    for (int tries = 0; tries < 10 && !saved_copy_left(); ++tries) {
        make_table(dir + "/out.tab", kRows);
        const pid_t pid = ::fork();
        if (pid == 0) {
            for (;;) {
                c_tbtcpy((dir + "/big.tab").c_str(), (dir + "/in.tab").c_str());
                c_tbtren((dir + "/in.tab").c_str(), (dir + "/out.tab").c_str());
            }
        }
        for (int k = 0; k < 20000 && !saved_copy_left(); ++k) ::usleep(100);
        ::kill(pid, SIGKILL);
        ::waitpid(pid, nullptr, 0);
    }
    ASSERT_TRUE(saved_copy_left()) << "no kill landed while a saved copy existed";
    EXPECT_EQ(summary(dir + "/out.tab"), summary_of(kRows));
    c_tbtcpy((dir + "/small.tab").c_str(), (dir + "/next.tab").c_str());
    ASSERT_EQ(c_iraferr(), 0) << c_iraferrmsg();
    EXPECT_TRUE(hidden_in(dir).empty()) << hidden_in(dir)[0];
}

}  // namespace
