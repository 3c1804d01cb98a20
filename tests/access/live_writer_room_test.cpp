// A table that another process is growing, opened read-write beside it.  The writer reserves room
// on disk past the file's end as it grows; an open beside it must not give that room back (on a
// full disk the writer's rows would then have nowhere to go), and a close that wrote nothing must
// write nothing (a FITS close would otherwise rewrite the fill after the rows its header counts,
// over rows the writer has written but not counted yet).  Room that a killed writer left is still
// given back by the next read-write open.  The writer is a forked child; pipes pace it.
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "access_fixture.h"

using namespace access_test;
using namespace tbl;

namespace {

constexpr int kFirstRows = 10;  // written before the writer starts
constexpr int kMinGrownRows = 20000;  // more than the FITS library's buffers hold
constexpr long long kRoomWanted = 200 * 1024;  // room past the end when the writer pauses
constexpr int kMoreRows = 4000;  // written after the pause, inside that room

// Bytes allocated past the file's end.
long long room_past_end(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return -1;
    return static_cast<long long>(st.st_blocks) * 512 - static_cast<long long>(st.st_size);
}

void make_table(const std::string& path, int type = 0) {
    TableDescriptor* tp = tbtopn(path, NEW_FILE, nullptr);
    if (type == TBL_TYPE_S_COL) tbpset(tp, TBL_WHTYPE, type);
    ColumnDescriptor *i, *d;
    tbcdef1(tp, i, "i", "", "", TY_INT, 1);
    tbcdef1(tp, d, "d", "", "", TY_DOUBLE, 1);
    tbtcre(tp);
    for (int r = 1; r <= kFirstRows; ++r) {
        tbepti(tp, i, r, r);
        tbeptd(tp, d, r, r * 0.5);
    }
    tbtclo(tp);
}

// Waits for an int on fd (bounded); false when none came.
bool wait_int(int fd, int& value) {
    pollfd p{fd, POLLIN, 0};
    return ::poll(&p, 1, 20000) == 1 && ::read(fd, &value, sizeof value) == sizeof value;
}

// The writer: grows the table row by row until it has room reserved well past its end (where the
// file system reserves none, up to a bound), sends its row count on `ready`, waits for a word on
// `go`, adds kMoreRows rows and closes.  Exits 0 when every call succeeded.
[[noreturn]] void writer(const std::string& path, int ready, int go) {
    ::alarm(30);
    int status = 1;
    try {
        TableDescriptor* tp = tbtopn(path, READ_WRITE, nullptr);
        ColumnDescriptor *i = tbcnum(tp, 1), *d = tbcnum(tp, 2);
        int r = kFirstRows;
        auto add = [&] {
            ++r;
            tbepti(tp, i, r, r);
            tbeptd(tp, d, r, r * 0.5);
        };
        while (r < kMinGrownRows || (room_past_end(path) < kRoomWanted && r < 5 * kMinGrownRows)) add();
        int word = 0;
        if (::write(ready, &r, sizeof r) != sizeof r || !wait_int(go, word)) ::_exit(2);
        for (int k = 0; k < kMoreRows; ++k) add();
        tbtclo(tp);
        status = 0;
    } catch (const vos::Error& e) { std::fprintf(stderr, "writer: %s\n", e.what()); }
    ::_exit(status);
}

struct Writer {
    pid_t pid = -1;
    int ready[2] = {-1, -1}, go[2] = {-1, -1};
    explicit Writer(const std::string& path) {
        if (::pipe(ready) != 0 || ::pipe(go) != 0) return;
        pid = ::fork();
        if (pid == 0) writer(path, ready[1], go[0]);
    }
    ~Writer() {
        if (pid > 0) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, nullptr, 0);
        }
        for (int fd : {ready[0], ready[1], go[0], go[1]})
            if (fd >= 0) ::close(fd);
    }
    int rows = 0;  // rows when it paused
    bool paused() { return pid > 0 && wait_int(ready[0], rows); }
    // Lets it finish; its exit status (-1 when it did not exit).
    int finish() {
        const int word = 1;
        if (::write(go[1], &word, sizeof word) != sizeof word) return -1;
        int st = 0;
        ::waitpid(pid, &st, 0);
        pid = -1;
        return WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    }
    void kill() {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, nullptr, 0);
        pid = -1;
    }
};

// Opens the table read-write, reads a cell, closes it without writing.
void open_beside(const std::string& path) {
    TableDescriptor* tp = tbtopn(path, READ_WRITE, nullptr);
    int v = 0;
    tbegti(tp, tbcnum(tp, 1), 1, v);
    EXPECT_EQ(v, 1);
    tbtclo(tp);
}

// "" when the table holds rows 1..nrows as written, else the first difference.
std::string rows_problem(const std::string& path, int nrows) {
    std::string problem;
    error_of(
        [&] {
            TableDescriptor* tp = tbtopn(path, READ_ONLY, nullptr);
            if (tp->nrows != nrows) problem = "the table has " + std::to_string(tp->nrows) + " rows";
            ColumnDescriptor *i = tbcnum(tp, 1), *d = tbcnum(tp, 2);
            for (int r = 1; problem.empty() && r <= tp->nrows; ++r) {
                int iv = 0;
                double dv = 0;
                tbegti(tp, i, r, iv);
                tbegtd(tp, d, r, dv);
                if (iv != r || dv != r * 0.5) problem = "row " + std::to_string(r) + " reads " + std::to_string(iv);
            }
            tbtclo(tp);
        },
        &problem);
    vos::clear_error();
    return problem;
}

std::string fitsverify_problems(const std::string& file) {
    std::string out;
    FILE* p = ::popen(("fitsverify -e " + file + " 2>&1").c_str(), "r");
    char buf[512];
    while (p && std::fgets(buf, sizeof buf, p)) out += buf;
    if (p) ::pclose(p);
    return out.find("0 warning(s) and 0 error(s)") != std::string::npos ? "" : out;
}

struct Kind {
    const char* what;
    const char* file;
};
const Kind kKinds[] = {{"row-ordered", "t.tab"}, {"FITS", "t.fits"}};

// The writer pauses with room reserved; this process opens the table read-write and closes it;
// then (full_disk) the disk is filled; then the writer adds rows inside its room and closes.
void live_writer_case(const std::string& path, const Kind& kind, const SmallDisk* full_disk) {
    SCOPED_TRACE(kind.what);
    make_table(path);
    Writer w(path);
    ASSERT_TRUE(w.paused()) << "the writer did not get going";
    const long long room = room_past_end(path);
    if (full_disk) { ASSERT_GE(room, kRoomWanted) << "no room was reserved ahead"; }
    open_beside(path);
    if (room >= kRoomWanted) {
        EXPECT_GE(room_past_end(path), room) << "the open beside the writer gave back its room";
    }
    if (full_disk) full_disk->fill(0);
    EXPECT_EQ(w.finish(), 0) << "the writer failed";
    EXPECT_EQ(rows_problem(path, w.rows + kMoreRows), "");
    if (std::string(kind.file) == "t.fits") { EXPECT_EQ(fitsverify_problems(path), ""); }
}

}  // namespace

TEST(LiveWriterRoom, AnOpenBesideAWriterKeepsItsRoomAndRows) {
    for (const Kind& kind : kKinds) {
        TempDir dir;
        live_writer_case(dir.file(kind.file), kind, nullptr);
    }
}

TEST(LiveWriterRoom, OnAFullDiskTheWriterStillHasItsRoom) {
    for (const Kind& kind : kKinds) {
        SmallDisk disk("4m");
        if (!disk.mounted) GTEST_SKIP() << "mounting a tmpfs is not permitted here: " << std::strerror(errno);
        live_writer_case(disk.dir.file(kind.file), kind, &disk);
    }
}

TEST(LiveWriterRoom, RoomAKilledWriterLeftIsGivenBackByTheNextReadWriteOpen) {
    for (const Kind& kind : kKinds) {
        SCOPED_TRACE(kind.what);
        TempDir dir;
        const std::string path = dir.file(kind.file);
        make_table(path);
        Writer w(path);
        ASSERT_TRUE(w.paused()) << "the writer did not get going";
        w.kill();
        ASSERT_GE(room_past_end(path), kRoomWanted);
        // A read-only open leaves it; a read-write open gives it back.
        TableDescriptor* tp = tbtopn(path, READ_ONLY, nullptr);
        tbtclo(tp);
        EXPECT_GE(room_past_end(path), kRoomWanted);
        open_beside(path);
        EXPECT_LE(room_past_end(path), 64 * 1024);
    }
}

// A read-write open that writes nothing leaves the file as it was, byte for byte: for FITS also with
// bytes after the rows its header counts (rows another program has written and not counted yet)
// and a block past the end.
TEST(LiveWriterRoom, AReadWriteOpenThatWritesNothingLeavesTheFileAsItWas) {
    struct Case {
        const char* what;
        const char* file;
        int type;
    };
    for (const Case& c : {Case{"row-ordered", "t.tab", 0}, Case{"column-ordered", "t.tab", TBL_TYPE_S_COL},
                          Case{"FITS", "t.fits", 0}}) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        const std::string path = dir.file(c.file);
        make_table(path, c.type);
        if (std::string(c.file) == "t.fits") {
            std::string bytes = testfiles::read_file(path);
            ASSERT_EQ(bytes.size() % 2880, 0u);
            // The rows end early in the last block: its last 200 bytes are fill.
            bytes.replace(bytes.size() - 200, 200, std::string(200, '\x5a'));
            bytes += std::string(2880, '\x33');
            testfiles::write_file(path, bytes);
        }
        const std::string before = testfiles::read_file(path);
        open_beside(path);
        EXPECT_TRUE(testfiles::read_file(path) == before) << "the file changed";
    }
}

// Two opens of one file in this process hold two locks: the second gives back none of the first's
// room, at its open or its close; the first gives it back at its own close, once it is alone.
TEST(LiveWriterRoom, ASecondOpenInThisProcessKeepsTheFirstOnesRoom) {
    for (const Kind& kind : kKinds) {
        SCOPED_TRACE(kind.what);
        TempDir dir;
        const std::string path = dir.file(kind.file);
        make_table(path);
        TableDescriptor* tp = tbtopn(path, READ_WRITE, nullptr);
        ColumnDescriptor *i = tbcnum(tp, 1), *d = tbcnum(tp, 2);
        int r = kFirstRows;
        while (r < kMinGrownRows || (room_past_end(path) < kRoomWanted && r < 5 * kMinGrownRows)) {
            ++r;
            tbepti(tp, i, r, r);
            tbeptd(tp, d, r, r * 0.5);
        }
        const long long room = room_past_end(path);
        if (room < kRoomWanted) {
            tbtclo(tp);
            GTEST_SKIP() << "this file system reserves no room ahead";
        }
        // The second open may have the first one's buffered rows written (the FITS library shares
        // its buffers between them): the blocks the file has are what must not shrink.
        const long long blocks = room + static_cast<long long>(std::filesystem::file_size(path));
        open_beside(path);
        EXPECT_GE(room_past_end(path) + static_cast<long long>(std::filesystem::file_size(path)), blocks)
            << "the second open gave back the first one's room";
        tbtclo(tp);
        EXPECT_LE(room_past_end(path), 64 * 1024) << "the room was not given back at the close";
        EXPECT_EQ(rows_problem(path, r), "");
    }
}
