// Fills left for later (fill_later): large writes that cover a fill leave nothing of it to write,
// another open of the file or a copy sees the fill, and the room is taken at the call.  (Fills
// against reads, writes, mappings and flushes at random: the model test in binfile_map_test.cpp.)
#include <gtest/gtest.h>
#include <sys/mount.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "test_files.h"
#include "vos.h"

namespace {

using testfiles::TempDir;

// A fill covered by large writes costs nothing more: the file ends up with exactly the written
// bytes where they were written, the fill elsewhere, and the file has its whole length at once.
TEST(BinaryFileFill, LargeWritesOverAFillAndTheFileLengthAtOnce) {
    TempDir dir;
    const std::string name = dir.file("cover.bin");
    vos::BinaryFile* f = vos::open_binary(name, vos::NEW_FILE);
    const unsigned char pattern[4] = {1, 2, 3, 4};
    vos::fill_later(f, 1, pattern, 2, 100000);  // 200000 bytes
    EXPECT_EQ(std::filesystem::file_size(name), 200000u);
    std::vector<unsigned char> data(150000, 0x77);
    vos::seek(f, 1 + 10000);
    vos::write(f, data.data(), 75000);
    vos::close_binary(f);
    const auto disk = testfiles::read_bytes(name);
    ASSERT_EQ(disk.size(), 200000u);
    for (std::size_t k = 0; k < disk.size(); ++k) {
        const unsigned char want = k >= 20000 && k < 170000 ? 0x77 : pattern[k % 4];
        ASSERT_EQ(disk[k], want) << k;
    }
}

// Another open of the same file, or a copy of it, sees the fill written.
TEST(BinaryFileFill, AnotherOpenOrACopySeesTheFill) {
    TempDir dir;
    const std::string name = dir.file("shared.bin"), copy = dir.file("copy.bin");
    vos::BinaryFile* f = vos::open_binary(name, vos::NEW_FILE);
    const unsigned char pattern[2] = {0xAB, 0xCD};
    vos::fill_later(f, 1, pattern, 1, 50000);
    vos::BinaryFile* g = vos::open_binary(name, vos::READ_ONLY);
    std::vector<unsigned char> got(100000);
    vos::seek(g, 1);
    ASSERT_EQ(vos::read(g, got.data(), 50000), 50000);
    for (std::size_t k = 0; k < got.size(); ++k) ASSERT_EQ(got[k], pattern[k % 2]) << k;
    vos::close_binary(g);
    const unsigned char second[2] = {0xCD, 0xCD};
    vos::fill_later(f, 25001, second, 1, 100);
    vos::copy_file(name, copy);
    const auto copied = testfiles::read_bytes(copy);
    ASSERT_EQ(copied.size(), 100000u);
    for (std::size_t k = 0; k < copied.size(); ++k)
        ASSERT_EQ(copied[k], k >= 50000 && k < 50200 ? 0xCD : pattern[k % 2]) << k;
    vos::close_binary(f);
}

// The room for a fill is taken at the call: on a full disk the fill raises there, not at close.
TEST(BinaryFileFill, AFullDiskFailsTheFillAtTheCall) {
    TempDir dir;
    const bool mounted = ::mount("tmpfs", dir.path.c_str(), "tmpfs", 0, "size=256k") == 0;
    if (!mounted) GTEST_SKIP() << "mounting a tmpfs is not permitted here: " << std::strerror(errno);
    const std::string name = dir.file("full.bin");
    vos::BinaryFile* f = vos::open_binary(name, vos::NEW_FILE);
    const unsigned char pattern[2] = {9, 9};
    std::string error;
    try {
        vos::fill_later(f, 1, pattern, 1, 1000000);
    } catch (const vos::Error& e) {
        vos::clear_error();
        error = e.what();
    }
    EXPECT_NE(error.find("Cannot write file"), std::string::npos) << error;
    vos::fill_later(f, 1, pattern, 1, 10000);  // fits
    EXPECT_NO_THROW(vos::close_binary(f));
    const auto disk = testfiles::read_bytes(name);
    EXPECT_EQ(disk, std::vector<unsigned char>(20000, 9));
    ::umount2(dir.path.c_str(), MNT_DETACH);
}

// Several fills at once (a new table's column blocks): each lies where it was asked, in its own
// pattern and phase, the file has its whole length at once, and a gap between fills reads as
// zeros.
TEST(BinaryFileFill, SeveralFillsAtOnceEachInItsPlace) {
    TempDir dir;
    const std::string name = dir.file("many.bin");
    vos::BinaryFile* f = vos::open_binary(name, vos::NEW_FILE);
    const unsigned char a[2] = {0xA1, 0xA2}, b[4] = {0xB1, 0xB2, 0xB3, 0xB4}, c[2] = {0xC1, 0xC1};
    // chars [1, 1001) of a, [1001, 3001) of b, a gap, [4001, 4501) of c.
    vos::fill_later(f, {{1, a, 1, 1000}, {1001, b, 2, 2000}, {4001, c, 1, 500}});
    EXPECT_EQ(std::filesystem::file_size(name), 9000u);
    vos::close_binary(f);
    const auto disk = testfiles::read_bytes(name);
    ASSERT_EQ(disk.size(), 9000u);
    for (std::size_t k = 0; k < disk.size(); ++k) {
        const unsigned char want = k < 2000 ? a[k % 2] : k < 6000 ? b[(k - 2000) % 4] : k < 8000 ? 0 : c[0];
        ASSERT_EQ(disk[k], want) << k;
    }
}

// The room for several fills is taken at the call for all of them: on a full disk the call raises
// and none of them is left to be written.
TEST(BinaryFileFill, SeveralFillsOnAFullDiskFailAtTheCall) {
    TempDir dir;
    const bool mounted = ::mount("tmpfs", dir.path.c_str(), "tmpfs", 0, "size=256k") == 0;
    if (!mounted) GTEST_SKIP() << "mounting a tmpfs is not permitted here: " << std::strerror(errno);
    const std::string name = dir.file("full.bin");
    vos::BinaryFile* f = vos::open_binary(name, vos::NEW_FILE);
    const unsigned char small[2] = {1, 1}, large[2] = {2, 2};
    std::string error;
    try {
        vos::fill_later(f, {{1, small, 1, 100}, {101, large, 1, 1000000}});
    } catch (const vos::Error& e) {
        vos::clear_error();
        error = e.what();
    }
    EXPECT_NE(error.find("Cannot write file"), std::string::npos) << error;
    EXPECT_NO_THROW(vos::close_binary(f));
    EXPECT_EQ(std::filesystem::file_size(name), 0u);
    ::umount2(dir.path.c_str(), MNT_DETACH);
}

}  // namespace
