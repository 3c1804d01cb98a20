// Room on disk for a growing binary file: the first growths of an open take just what they need,
// so a file written in a step or two has nothing past its end, not even before its close; a file
// that goes on growing takes room ahead of its end, and gives it back at its close.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <vector>

#include "test_files.h"
#include "vos.h"

namespace {

using testfiles::TempDir;

// Bytes allocated to the file beyond `size`.
long long blocks_past(const std::string& name, long long size) {
    struct stat st {};
    if (::stat(name.c_str(), &st) != 0) return -1;
    return static_cast<long long>(st.st_blocks) * 512 - size;
}

// Whether the file system under dir allocates blocks past a file's end.
bool allocates_ahead(const std::string& dir) {
    const std::string probe = dir + "/probe";
    const int fd = ::open(probe.c_str(), O_RDWR | O_CREAT, 0644);
    const bool ok = fd >= 0 && ::fallocate(fd, FALLOC_FL_KEEP_SIZE, 0, 1 << 20) == 0;
    if (fd >= 0) ::close(fd);
    ::unlink(probe.c_str());
    return ok;
}

struct Steps {
    const char* what;
    long long size;  // bytes the steps write
    std::function<void(vos::BinaryFile*)> run;
};

TEST(BinaryFileRoom, AFileWrittenInAFewStepsHasNothingPastItsEnd) {
    TempDir dir;
    const std::vector<unsigned char> data(200000, 0x5A);
    const unsigned char pattern[2] = {7, 7};
    const Steps cases[] = {
        {"one large write", 200000, [&](vos::BinaryFile* f) { vos::write(f, data.data(), 100000); }},
        {"records, then rows in one write", 201536,
         [&](vos::BinaryFile* f) {
             vos::reserve(f, 769);
             vos::write_through(f, 1, data.data(), 768);
             vos::seek(f, 769);
             vos::write(f, data.data(), 100000);
         }},
        {"the whole length reserved, then fills", 97536,
         [&](vos::BinaryFile* f) {
             vos::reserve(f, 48769);
             vos::write_through(f, 1, data.data(), 768);
             vos::fill_later(f, {{769, pattern, 1, 24000}, {24769, pattern, 1, 24000}});
         }},
    };
    for (const Steps& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string name = dir.file("steps.bin");
        std::filesystem::remove(name);
        vos::BinaryFile* f = vos::open_binary(name, vos::NEW_FILE);
        c.run(f);
        vos::flush(f);
        EXPECT_EQ(static_cast<long long>(std::filesystem::file_size(name)), c.size);
        EXPECT_LE(blocks_past(name, c.size), 4096) << "room was taken ahead";
        vos::close_binary(f);
        EXPECT_LE(blocks_past(name, c.size), 4096);
    }
}

TEST(BinaryFileRoom, AFileThatGoesOnGrowingTakesRoomAheadUntilItsClose) {
    TempDir dir;
    if (!allocates_ahead(dir.path)) GTEST_SKIP() << "this file system allocates no room ahead";
    const std::string name = dir.file("grow.bin");
    vos::BinaryFile* f = vos::open_binary(name, vos::NEW_FILE);
    const std::vector<unsigned char> row(96, 0x33);
    constexpr int kRows = 200;
    for (int k = 0; k < kRows; ++k) vos::write(f, row.data(), 48);
    // Rows buffered or written, the room ahead of them is on disk.
    EXPECT_GE(blocks_past(name, 96LL * kRows), 128 * 1024);
    vos::close_binary(f);
    EXPECT_EQ(std::filesystem::file_size(name), 96u * kRows);
    EXPECT_LE(blocks_past(name, 96LL * kRows), 4096);
}

}  // namespace
