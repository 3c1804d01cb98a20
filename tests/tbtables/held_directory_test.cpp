// A table is changed in the directory it was opened in, whatever becomes of that directory's path:
// - renamed, with a new directory of the old name made in its place (mv D E; mkdir D): a rebuild,
//   a text write-back and a FITS change on a copy reach the file in E, and nothing is made in D;
// - opened through a symbolic link that was pointed elsewhere since: the file opened is changed;
// - longer than the system's path limit and than the FITS library's file-name limit (a table
//   opened by a relative name in a deep directory): tables of every type are made, changed,
//   rebuilt and closed;
// - no longer reachable through the library's own descriptor: a change is refused before anything
//   changes.
// Messages of a failing change name the table as the caller gave it: never a name that leads
// through the held directory, never an absolute path the caller did not give.
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <memory>

#include "tb_access.h"
#include "tb_header_params.h"
#include "tb_table_copy.h"
#include "tb_test_util.h"

using namespace tbl;
namespace fs = std::filesystem;

namespace {

// A table of the given type (row-ordered unless 12, a text table for a .txt name, FITS for a
// .fits name) with an int column holding 1 .. nrows.
void make_table(const std::string& path, int type, int nrows) {
    if (path.size() > 4 && path.compare(path.size() - 4, 4, ".txt") == 0) {
        std::string text;
        for (int k = 1; k <= nrows; ++k) text += std::to_string(k) + "\n";
        tbtest::write_file(path, text);
        return;
    }
    tbtest::make_int_table(path, type, nrows);
}

using tbtest::files_in;
using tbtest::KeepCwd;

// A change that rewrites the table's file, and what the table then holds.
struct RewriteCase {
    const char* what;
    const char* name;
    int type;
    std::function<void(TableDescriptor*)> change;
    int ncols, nrows;
    bool rewrites;  // the change writes a new file in the table's directory (else: in place)
};

const std::vector<RewriteCase>& rewrite_cases() {
    static const std::vector<RewriteCase> cases = {
        {"row-ordered new column", "t.tab", 0,
         [](TableDescriptor* tp) {
             ColumnDescriptor* c;
             tbcdef1(tp, c, "extra", "", "", TY_DOUBLE, 1);
         },
         2, 5, true},
        {"column-ordered new column", "t.tab", TBL_TYPE_S_COL,
         [](TableDescriptor* tp) {
             ColumnDescriptor* c;
             tbcdef1(tp, c, "extra", "", "", TY_DOUBLE, 1);
         },
         2, 5, false},
        {"column-ordered rows past the allocation", "t.tab", TBL_TYPE_S_COL,
         [](TableDescriptor* tp) {
             const int v[3] = {6, 7, 8};
             tbcpti(tp, column_at(tp, 1), v, 6, 8);
         },
         1, 8, true},
        {"text write-back", "t.txt", 0,
         [](TableDescriptor* tp) {
             const int v[3] = {6, 7, 8};
             tbcpti(tp, column_at(tp, 1), v, 6, 8);
         },
         1, 8, true},
        {"FITS new column", "t.fits", 0,
         [](TableDescriptor* tp) {
             ColumnDescriptor* c;
             tbcdef1(tp, c, "extra", "", "", TY_DOUBLE, 1);
         },
         2, 5, true},
        {"FITS header room", "t.fits", 0,
         [](TableDescriptor* tp) {
             for (int k = 0; k < 120; ++k) tbhadi(tp, "KEY" + std::to_string(k), k);
         },
         1, 5, true},
    };
    return cases;
}

// The table at name (FITS: its first extension) holds what the case leaves: its columns and the
// rows 1, 2, ...
void expect_changed(const RewriteCase& c, const std::string& name) {
    const std::string opened = name + (std::string(c.name) == "t.fits" ? "[1]" : "");
    TableDescriptor* tp = tbtopn(opened, READ_ONLY, nullptr);
    EXPECT_EQ(tbpsta(tp, TBL_NCOLS), c.ncols);
    EXPECT_EQ(tbpsta(tp, TBL_NROWS), c.nrows);
    std::vector<int> v(c.nrows), want(c.nrows);
    std::unique_ptr<bool[]> nulls(new bool[c.nrows]);
    tbcgti(tp, column_at(tp, 1), v.data(), nulls.get(), 1, c.nrows);
    for (int k = 0; k < c.nrows; ++k) want[k] = k + 1;
    EXPECT_EQ(v, want);
    tbtclo(tp);
}

}  // namespace

TEST(HeldDirectory, ChangesReachTheFileOpenedAfterItsDirectoryIsRenamedAndReplaced) {
    for (const RewriteCase& c : rewrite_cases()) {
        SCOPED_TRACE(c.what);
        tbtest::TempDir root;
        fs::create_directory(root / "D");
        make_table(root / ("D/" + std::string(c.name)), c.type, 5);
        {
            KeepCwd keep;
            fs::current_path(root.path);
            TableDescriptor* tp = tbtopn("D/" + std::string(c.name), READ_WRITE, nullptr);
            fs::rename(root / "D", root / "E");
            fs::create_directory(root / "D");
            c.change(tp);
            tbtclo(tp);
        }
        EXPECT_EQ(files_in(root / "D"), std::vector<std::string>{}) << "the change went to the new directory";
        EXPECT_EQ(files_in(root / "E"), std::vector<std::string>{c.name});
        expect_changed(c, root / ("E/" + std::string(c.name)));
    }
}

TEST(HeldDirectory, ChangesReachTheFileOpenedThroughALinkRepointedSince) {
    for (const RewriteCase& c : rewrite_cases()) {
        if (!c.rewrites) continue;
        SCOPED_TRACE(c.what);
        tbtest::TempDir root;
        KeepCwd keep;
        fs::current_path(root.path);
        fs::create_directory("A");
        fs::create_directory("B");
        make_table("A/" + std::string(c.name), c.type, 5);
        make_table("B/" + std::string(c.name), c.type, 3);
        const std::string other = tbtest::read_file("B/" + std::string(c.name));
        const std::string link = std::string("link") + fs::path(c.name).extension().string();
        fs::create_symlink("A/" + std::string(c.name), link);
        TableDescriptor* tp = tbtopn(link, READ_WRITE, nullptr);
        fs::remove(link);
        fs::create_symlink("B/" + std::string(c.name), link);
        c.change(tp);
        tbtclo(tp);
        EXPECT_TRUE(tbtest::read_file("B/" + std::string(c.name)) == other) << "the link's new target was changed";
        EXPECT_EQ(fs::read_symlink(link), "B/" + std::string(c.name));
        EXPECT_EQ(files_in("A"), std::vector<std::string>{c.name});
        expect_changed(c, "A/" + std::string(c.name));
    }
}

namespace {

// A chain of directories below the current one whose path is about `bytes` characters long, made
// and entered by relative names (no absolute name of it could be used); removed the same way.
struct DeepDirectory {
    static constexpr int kLength = 200;
    std::string component = std::string(kLength, 'd');
    int levels = 0;
    explicit DeepDirectory(std::size_t bytes) {
        for (; static_cast<std::size_t>(levels) * (kLength + 1) < bytes; ++levels) {
            if (::mkdir(component.c_str(), 0700) != 0 || ::chdir(component.c_str()) != 0) break;
        }
    }
    ~DeepDirectory() {
        for (; levels > 0; --levels) {
            for (const auto& e : fs::directory_iterator(".")) {
                std::error_code ec;
                if (e.path().filename() != component) fs::remove(e.path().filename(), ec);
            }
            if (::chdir("..") != 0) return;
            ::rmdir(component.c_str());
        }
    }
};

}  // namespace

TEST(HeldDirectory, TablesWorkInADirectoryLongerThanThePathLimits) {
    for (const RewriteCase& c : rewrite_cases()) {
        SCOPED_TRACE(c.what);
        tbtest::TempDir root;
        KeepCwd keep;
        fs::current_path(root.path);
        DeepDirectory deep(PATH_MAX + 1024);
        ASSERT_GT(deep.levels * (DeepDirectory::kLength + 1), PATH_MAX);
        make_table(c.name, c.type, 5);
        TableDescriptor* tp = tbtopn(c.name, READ_WRITE, nullptr);
        c.change(tp);
        tbtclo(tp);
        EXPECT_EQ(files_in("."), std::vector<std::string>{c.name});
        expect_changed(c, c.name);
    }
}

// Copies into and over tables of a directory deeper than the path limits, by relative names: the
// work files of the copy are made and renamed there too.
TEST(HeldDirectory, CopiesWorkInADirectoryLongerThanThePathLimits) {
    tbtest::TempDir root;
    KeepCwd keep;
    fs::current_path(root.path);
    DeepDirectory deep(PATH_MAX + 1024);
    make_table("in.tab", TBL_TYPE_S_ROW, 5);
    make_table("old.fits", 0, 2);
    make_table("old.tab", TBL_TYPE_S_COL, 2);
    const struct {
        const char* out;
        const char* copied;  // where the copy is read back
    } cases[] = {{"new.fits", "new.fits[1]"},
                 {"old.fits", "old.fits[2]"},
                 {"new.tab", "new.tab"},
                 {"old.tab", "old.tab"},
                 {"old.fits[1,overwrite]", "old.fits[1]"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.out);
        std::string message;
        try {
            tbtcpy("in.tab", c.out);
        } catch (const vos::Error& e) {
            message = e.what();
            vos::clear_error();
        }
        EXPECT_EQ(message, "");
        TableDescriptor* tp = tbtopn(c.copied, READ_ONLY, nullptr);
        EXPECT_EQ(tbpsta(tp, TBL_NROWS), 5);
        tbtclo(tp);
    }
    EXPECT_EQ(files_in("."), (std::vector<std::string>{"in.tab", "new.fits", "new.tab", "old.fits", "old.tab"}));
}

TEST(HeldDirectory, AChangeIsRefusedWhenTheDirectoryCanNoLongerBeReached) {
    for (const RewriteCase& c : rewrite_cases()) {
        if (!c.rewrites) continue;
        SCOPED_TRACE(c.what);
        tbtest::TempDir root;
        KeepCwd keep;
        fs::current_path(root.path);
        make_table(c.name, c.type, 5);
        const std::string before = tbtest::read_file(c.name);
        TableDescriptor* tp = tbtopn(c.name, READ_WRITE, nullptr);
        ASSERT_GE(tp->place.dir, 0);
        // Another file now has the descriptor's number (a program that closed descriptors it did
        // not open): its name leads elsewhere.
        const int other = ::open("/", O_PATH | O_DIRECTORY | O_CLOEXEC);
        ASSERT_GE(other, 0);
        ASSERT_EQ(::dup3(other, tp->place.dir, O_CLOEXEC), tp->place.dir);
        ::close(other);
        std::string message;
        try {
            c.change(tp);
        } catch (const vos::Error& e) {
            message = e.what();
            vos::clear_error();
        }
        try {
            tbtclo(tp);  // a text table is written back here
        } catch (const vos::Error& e) {
            if (message.empty()) message = e.what();
            vos::clear_error();
        }
        EXPECT_NE(message.find("its directory can no longer be reached"), std::string::npos) << message;
        EXPECT_NE(message.find(c.name), std::string::npos) << message;
        EXPECT_EQ(message.find("/proc"), std::string::npos) << message;
        // (The keywords that fitted in the header's free room before it ran out are written in place.)
        if (std::string(c.what) != "FITS header room") {
            EXPECT_TRUE(tbtest::read_file(c.name) == before) << "the table was changed";
        }
        EXPECT_EQ(files_in("."), std::vector<std::string>{c.name});
    }
}

TEST(HeldDirectory, MessagesOfAFailingChangeNameTheTableAsGiven) {
    // Each change runs in a child whose file-size limit lets no copy of the table be written.
    for (const RewriteCase& c : rewrite_cases()) {
        SCOPED_TRACE(c.what);
        tbtest::TempDir root;
        const std::string real = fs::canonical(root.path).string();
        KeepCwd keep;
        fs::current_path(root.path);
        make_table(c.name, c.type, 5);
        const auto limit = static_cast<rlim_t>(fs::file_size(c.name) - 1);
        const std::string message_file = root / "message";
        std::fflush(nullptr);
        const pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            std::string message = "no error";
            try {
                TableDescriptor* tp = tbtopn(c.name, READ_WRITE, nullptr);
                std::signal(SIGXFSZ, SIG_IGN);
                const rlimit small{limit, RLIM_INFINITY};
                ::setrlimit(RLIMIT_FSIZE, &small);
                c.change(tp);
                tbtclo(tp);
            } catch (const vos::Error& e) { message = e.what(); }
            const rlimit none{RLIM_INFINITY, RLIM_INFINITY};
            ::setrlimit(RLIMIT_FSIZE, &none);
            tbtest::write_file(message_file, message);
            std::_Exit(0);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
        const std::string message = tbtest::read_file(message_file);
        EXPECT_NE(message, "no error");
        EXPECT_NE(message.find(c.name), std::string::npos) << message;
        EXPECT_EQ(message.find("/proc"), std::string::npos) << message;
        EXPECT_EQ(message.find(real), std::string::npos) << message;
        EXPECT_EQ(message.find(root.path), std::string::npos) << message;
        fs::remove(message_file);
        EXPECT_EQ(files_in("."), std::vector<std::string>{c.name}) << "a work file was left";
    }
}

TEST(HeldDirectory, TheFitsLibrarysMessagesNameTheTableAsGiven) {
    // A file that starts as FITS but whose header has no end: the FITS library names the file.
    tbtest::TempDir root;
    const std::string real = fs::canonical(root.path).string();
    KeepCwd keep;
    fs::current_path(root.path);
    fs::create_directory("sub");
    auto card = [](std::string text) {
        text.resize(80, ' ');
        return text;
    };
    std::string head = card("SIMPLE  =                    T") + card("BITPIX  =                   16") +
                       card("NAXIS   =                    0");
    head.resize(2880, ' ');
    tbtest::write_file("sub/t.fits", head);
    for (int iomode : {READ_ONLY, READ_WRITE}) {
        SCOPED_TRACE(iomode);
        std::string message;
        try {
            tbtclo(tbtopn("sub/t.fits", iomode, nullptr));
        } catch (const vos::Error& e) {
            message = e.what();
            vos::clear_error();
        }
        EXPECT_NE(message, "");
        EXPECT_NE(message.find("sub/t.fits"), std::string::npos) << message;
        EXPECT_EQ(message.find("/proc"), std::string::npos) << message;
        EXPECT_EQ(message.find(real), std::string::npos) << message;
        EXPECT_EQ(message.find(root.path), std::string::npos) << message;
    }
}
