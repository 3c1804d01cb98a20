// Mapped access to binary files: the bytes seen and stored through map_for_read / map_for_write
// agree with read / write and the buffer window at every step, files grow through the mapping with
// zeros between, and whatever the mapping cannot do safely (past the end, a file cut behind our
// back, a full disk, a hole with no room for it) declines instead of faulting.
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <functional>
#include <fstream>
#include <random>

#include "test_files.h"
#include "vos.h"

namespace {

using testfiles::TempDir;

std::string error_of(const std::function<void()>& f) {
    try {
        f();
    } catch (const vos::Error& e) {
        vos::clear_error();
        return e.what();
    }
    return "";
}

// Random plain and mapped transfers, fills left for later (fill_later) and flushes against an
// in-memory copy of the file, with a small window so that dirty window bytes, pending fills and
// mapped stores meet often.
TEST(BinaryFileMap, MappedAndPlainTransfersAndFillsAgreeWithAModel) {
    TempDir dir;
    const std::string name = dir.file("model.bin");
    std::vector<unsigned char> model;
    std::mt19937 rng(777);
    vos::BinaryFile* f = vos::open_binary(name, vos::NEW_FILE);
    vos::set_buffer_size(f, 300);
    int mapped_reads = 0, mapped_writes = 0;
    auto random_bytes = [&](std::size_t n) {
        std::vector<unsigned char> v(n);
        for (auto& b : v) b = static_cast<unsigned char>(rng());
        return v;
    };
    for (int step = 0; step < 3000; ++step) {
        const std::int64_t size_chars = static_cast<std::int64_t>(model.size() + 1) / 2;
        const std::int64_t at = 1 + static_cast<std::int64_t>(rng() % (size_chars + 300));
        const std::int64_t n = 1 + static_cast<std::int64_t>(rng() % (step % 20 == 0 ? 5000 : 400));
        const std::size_t byte = static_cast<std::size_t>(at - 1) * 2, bytes = static_cast<std::size_t>(n) * 2;
        SCOPED_TRACE("step " + std::to_string(step));
        switch (rng() % 7) {
        case 4: {  // a fill with a pattern of 1 to 4 chars
            const auto pattern = random_bytes(2 * (1 + rng() % 4));
            vos::fill_later(f, at, pattern.data(), static_cast<std::int64_t>(pattern.size() / 2), n);
            if (model.size() < byte + bytes) model.resize(byte + bytes, 0);
            for (std::size_t k = 0; k < bytes; ++k) model[byte + k] = pattern[k % pattern.size()];
            break;
        }
        case 5:  // what another reader of the file sees after a flush
            vos::flush(f);
            ASSERT_TRUE(testfiles::read_bytes(name) == model);
            break;
        case 0: {  // plain write
            const auto data = random_bytes(bytes);
            vos::seek(f, at);
            vos::write(f, data.data(), n);
            if (model.size() < byte + bytes) model.resize(byte + bytes, 0);
            std::memcpy(model.data() + byte, data.data(), bytes);
            break;
        }
        case 1: {  // plain read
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
        case 2: {  // mapped read: the range inside the file, or a decline
            const unsigned char* p = vos::map_for_read(f, at, n);
            if (byte + bytes > model.size()) {
                ASSERT_EQ(p, nullptr);
                break;
            }
            ASSERT_NE(p, nullptr);
            ASSERT_EQ(std::memcmp(p, model.data() + byte, bytes), 0);
            ++mapped_reads;
            break;
        }
        default: {  // mapped write, growing the file with zeros between when it lies past the end
            unsigned char* p = vos::map_for_write(f, at, n);
            ASSERT_NE(p, nullptr);
            if (model.size() < byte + bytes) model.resize(byte + bytes, 0);
            for (std::size_t k = 0; k < bytes; ++k) ASSERT_EQ(p[k], model[byte + k]) << k;
            const auto data = random_bytes(bytes);
            std::memcpy(p, data.data(), bytes);
            std::memcpy(model.data() + byte, data.data(), bytes);
            ++mapped_writes;
            break;
        }
        }
        ASSERT_EQ(vos::file_size_chars(f), static_cast<std::int64_t>(model.size() + 1) / 2);
    }
    EXPECT_GT(mapped_reads, 100);
    EXPECT_GT(mapped_writes, 100);
    vos::close_binary(f);
    const std::vector<unsigned char> disk = testfiles::read_bytes(name);
    ASSERT_EQ(disk.size(), model.size());
    EXPECT_TRUE(disk == model);
}

TEST(BinaryFileMap, DeclinesWhatItCannotMapAndRefusesReadOnlyWrites) {
    TempDir dir;
    const std::string name = dir.file("f.bin");
    dir.write("f.bin", std::string(4000, 'a') + "b");  // an odd trailing byte
    vos::BinaryFile* f = vos::open_binary(name, vos::READ_ONLY);
    // Inside the file, up to its last whole char; the padded last char and beyond are declined.
    const unsigned char* p = vos::map_for_read(f, 1, 2000);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p[3999], 'a');
    EXPECT_EQ(vos::map_for_read(f, 1, 2001), nullptr);
    EXPECT_EQ(vos::map_for_read(f, 3000, 1), nullptr);
    EXPECT_EQ(vos::map_for_read(f, 0, 1), nullptr);
    EXPECT_EQ(vos::map_for_read(f, 1, 0), nullptr);
    EXPECT_NE(error_of([&] { vos::map_for_write(f, 1, 1); }).find("read-only"), std::string::npos);
    // Cut behind the file's back: what is gone is declined, never a fault; read gives the short count.
    ASSERT_EQ(::truncate(name.c_str(), 1000), 0);
    EXPECT_EQ(vos::map_for_read(f, 1, 2000), nullptr);
    ASSERT_NE(vos::map_for_read(f, 1, 500), nullptr);
    std::vector<char> buf(4000);
    vos::seek(f, 1);
    EXPECT_EQ(vos::read(f, buf.data(), 2000), 500);
    vos::close_binary(f);

    // An APPEND file writes at its end only: mapped writes are declined.
    f = vos::open_binary(name, vos::APPEND);
    EXPECT_EQ(vos::map_for_write(f, 1, 10), nullptr);
    vos::close_binary(f);
}

// Bytes written into the window reach the mapping, and bytes stored through the mapping are what
// later plain reads and writes see (the window never keeps a stale copy).
TEST(BinaryFileMap, TheWindowAndTheMappingNeverDisagree) {
    TempDir dir;
    vos::BinaryFile* f = vos::open_binary(dir.file("w.bin"), vos::NEW_FILE);
    std::vector<char> zeros(200000, 0);
    vos::write(f, zeros.data(), 100000);
    vos::seek(f, 11);
    vos::write(f, "abcd", 2);  // stays in the window
    const unsigned char* r = vos::map_for_read(f, 11, 2);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(r), 4), "abcd");
    char got[5] = {};
    vos::seek(f, 11);
    vos::read(f, got, 2);  // the window now holds these chars
    unsigned char* w = vos::map_for_write(f, 11, 2);
    ASSERT_NE(w, nullptr);
    std::memcpy(w, "WXYZ", 4);
    vos::seek(f, 11);
    vos::read(f, got, 2);
    EXPECT_EQ(std::string(got, 4), "WXYZ");
    vos::seek(f, 12);
    vos::write(f, "qq", 1);  // a small write into the same place
    vos::close_binary(f);
    EXPECT_EQ(dir.read("w.bin").substr(20, 4), "WXqq");
}

// A tmpfs of the given size for the life of the object (mounted false where not permitted).
struct SmallDisk {
    TempDir dir;
    bool mounted = false;
    explicit SmallDisk(const std::string& size) {
        mounted = ::mount("tmpfs", dir.path.c_str(), "tmpfs", 0, ("size=" + size).c_str()) == 0;
    }
    ~SmallDisk() {
        if (mounted) ::umount2(dir.path.c_str(), MNT_DETACH);
    }
};

// On a full disk a mapped write is declined before anything changes (a store into a page with no
// room behind it would be a bus error), growing or over a hole alike; the plain write then reports
// the error.
TEST(BinaryFileMap, AFullDiskDeclinesMappedWrites) {
    SmallDisk disk("256k");
    if (!disk.mounted) GTEST_SKIP() << "mounting a tmpfs is not permitted here: " << std::strerror(errno);
    const std::string name = disk.dir.file("f.bin");
    vos::BinaryFile* f = vos::open_binary(name, vos::NEW_FILE);
    std::vector<unsigned char> data(100000, 0x5A);
    unsigned char* p = vos::map_for_write(f, 1, 50000);  // fits
    ASSERT_NE(p, nullptr);
    std::memcpy(p, data.data(), 100000);
    EXPECT_EQ(vos::map_for_write(f, 50001, 200000), nullptr);  // 400 kB more does not
    EXPECT_EQ(vos::file_size_chars(f), 50000);
    EXPECT_EQ(std::filesystem::file_size(name), 100000u);
    // A hole (the file made longer without blocks) with no room left to fill it.
    {
        std::ofstream filler(disk.dir.file("filler"), std::ios::binary);
        std::string kb(1024, 'x');
        for (int k = 0; k < 400 && filler; ++k) filler << kb;
    }
    vos::close_binary(f);
    ASSERT_EQ(::truncate(name.c_str(), 300000), 0);
    f = vos::open_binary(name, vos::READ_WRITE);
    EXPECT_EQ(vos::map_for_write(f, 60001, 10000), nullptr);
    EXPECT_EQ(vos::file_size_chars(f), 150000);
    vos::seek(f, 150001);
    EXPECT_NE(error_of([&] { vos::write(f, data.data(), 50000); }).find("Cannot write file"), std::string::npos);
    EXPECT_EQ(error_of([&] { vos::close_binary(f); }), "");
    std::ifstream in(name, std::ios::binary);
    std::string head(100000, '\0');
    in.read(head.data(), 100000);
    EXPECT_EQ(head, std::string(100000, 'Z'));
}

}  // namespace
