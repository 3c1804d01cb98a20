// Fills left for later (fill_later): whatever reaches the file (read, small and large writes,
// mappings, flush, close, another open of the file, a copy) sees the fill where nothing wrote over
// it; large writes that cover a fill leave nothing of it to write; the room is taken at the call.
#include <gtest/gtest.h>
#include <sys/mount.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>

#include "temp_dir.h"
#include "vos.h"

namespace {

std::vector<unsigned char> disk_bytes(const std::string& name) {
    std::ifstream in(name, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The model's copy of a fill of pattern over chars [at, at + n).
void fill_model(std::vector<unsigned char>& model, std::int64_t at, std::int64_t n,
                const std::vector<unsigned char>& pattern) {
    const std::size_t byte = static_cast<std::size_t>(at - 1) * 2, bytes = static_cast<std::size_t>(n) * 2;
    if (model.size() < byte + bytes) model.resize(byte + bytes, 0);
    for (std::size_t k = 0; k < bytes; ++k) model[byte + k] = pattern[k % pattern.size()];
}

// Random fills, plain and mapped transfers, flushes and reopenings against an in-memory copy of the
// file, with a small window so that fills, window bytes and direct transfers meet often.
TEST(BinaryFileFill, FillsAgreeWithAModelWhateverTouchesThem) {
    TempDir dir;
    const std::string name = dir.file("fill.bin");
    std::vector<unsigned char> model;
    std::mt19937 rng(4242);
    vos::BinaryFile* f = vos::open_binary(name, vos::NEW_FILE);
    vos::set_buffer_size(f, 300);
    auto random_bytes = [&](std::size_t n) {
        std::vector<unsigned char> v(n);
        for (auto& b : v) b = static_cast<unsigned char>(rng());
        return v;
    };
    for (int step = 0; step < 3000; ++step) {
        const std::int64_t size_chars = static_cast<std::int64_t>(model.size() + 1) / 2;
        const std::int64_t at = 1 + static_cast<std::int64_t>(rng() % (size_chars + 300));
        const std::int64_t n = 1 + static_cast<std::int64_t>(rng() % (step % 10 == 0 ? 5000 : 400));
        const std::size_t byte = static_cast<std::size_t>(at - 1) * 2, bytes = static_cast<std::size_t>(n) * 2;
        SCOPED_TRACE("step " + std::to_string(step));
        switch (rng() % 7) {
        case 0: case 1: {  // a fill with a pattern of 1 to 4 chars
            const auto pattern = random_bytes(2 * (1 + rng() % 4));
            vos::fill_later(f, at, pattern.data(), static_cast<std::int64_t>(pattern.size() / 2), n);
            fill_model(model, at, n, pattern);
            break;
        }
        case 2: {  // plain write, small or larger than the window
            const auto data = random_bytes(bytes);
            vos::seek(f, at);
            vos::write(f, data.data(), n);
            if (model.size() < byte + bytes) model.resize(byte + bytes, 0);
            std::memcpy(model.data() + byte, data.data(), bytes);
            break;
        }
        case 3: {  // plain read
            std::vector<unsigned char> got(bytes, 0xEE);
            vos::seek(f, at);
            const std::int64_t r = vos::read(f, got.data(), n);
            if (byte >= model.size()) {
                ASSERT_EQ(r, vos::kEOF);
                break;
            }
            const std::size_t avail = std::min(bytes, model.size() - byte);
            ASSERT_EQ(r, static_cast<std::int64_t>((avail + 1) / 2));
            ASSERT_EQ(std::memcmp(got.data(), model.data() + byte, avail), 0);
            break;
        }
        case 4: {  // mapped read
            const unsigned char* p = vos::map_for_read(f, at, n);
            if (byte + bytes > model.size()) break;
            ASSERT_NE(p, nullptr);
            ASSERT_EQ(std::memcmp(p, model.data() + byte, bytes), 0);
            break;
        }
        case 5: {  // mapped write
            unsigned char* p = vos::map_for_write(f, at, n);
            ASSERT_NE(p, nullptr);
            if (model.size() < byte + bytes) model.resize(byte + bytes, 0);
            ASSERT_EQ(std::memcmp(p, model.data() + byte, bytes), 0);
            const auto data = random_bytes(bytes);
            std::memcpy(p, data.data(), bytes);
            std::memcpy(model.data() + byte, data.data(), bytes);
            break;
        }
        default:  // what another reader of the file sees after a flush
            vos::flush(f);
            ASSERT_TRUE(disk_bytes(name) == model);
        }
        ASSERT_EQ(vos::file_size_chars(f), static_cast<std::int64_t>(model.size() + 1) / 2);
    }
    vos::close_binary(f);
    EXPECT_TRUE(disk_bytes(name) == model);
}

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
    const auto disk = disk_bytes(name);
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
    const auto copied = disk_bytes(copy);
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
    const auto disk = disk_bytes(name);
    EXPECT_EQ(disk, std::vector<unsigned char>(20000, 9));
    ::umount2(dir.path.c_str(), MNT_DETACH);
}

}  // namespace
