#include <gtest/gtest.h>

#include <cstring>
#include <random>

#include "test_files.h"
#include "vos.h"

namespace {

using testfiles::TempDir;

// Random seeks, reads and writes of a few chars against an in-memory copy of the file, with a
// small buffer so that the transfers cross buffer boundaries and land at odd char offsets.
TEST(BinaryFile, RandomSmallTransfersMatchAModelAcrossBufferBoundaries) {
    TempDir dir;
    const std::string name = dir.file("model.bin");
    std::vector<unsigned char> model;
    std::mt19937 rng(12345);
    vos::BinaryFile* f = vos::open_binary(name, vos::NEW_FILE);
    vos::set_buffer_size(f, 300);  // 600 bytes: a transfer often straddles two windows
    EXPECT_EQ(vos::buffer_size_chars(f), 300);
    for (int step = 0; step < 4000; ++step) {
        const std::int64_t size_chars = static_cast<std::int64_t>(model.size() + 1) / 2;
        const std::int64_t at = 1 + static_cast<std::int64_t>(rng() % (size_chars + 40));
        const std::int64_t n = 1 + static_cast<std::int64_t>(rng() % (step % 50 == 0 ? 900 : 7));
        vos::seek(f, at);
        ASSERT_EQ(vos::note(f), at);
        const std::size_t byte = static_cast<std::size_t>(at - 1) * 2;
        if (rng() % 2) {
            std::vector<unsigned char> data(static_cast<std::size_t>(n) * 2);
            for (auto& b : data) b = static_cast<unsigned char>(rng());
            vos::write(f, data.data(), n);
            if (model.size() < byte + data.size()) model.resize(byte + data.size(), 0);
            std::memcpy(model.data() + byte, data.data(), data.size());
            ASSERT_EQ(vos::note(f), at + n);
        } else {
            std::vector<unsigned char> got(static_cast<std::size_t>(n) * 2, 0xEE);
            std::int64_t r = vos::read(f, got.data(), n);
            if (byte >= model.size()) {
                ASSERT_EQ(r, vos::kEOF) << "step " << step;
                continue;
            }
            const std::int64_t expect =
                std::min<std::int64_t>(n, (static_cast<std::int64_t>(model.size() - byte) + 1) / 2);
            ASSERT_EQ(r, expect) << "step " << step;
            ASSERT_EQ(0, std::memcmp(got.data(), model.data() + byte, std::min(got.size(), model.size() - byte)))
                << "step " << step;
        }
        ASSERT_EQ(vos::file_size_chars(f), static_cast<std::int64_t>(model.size() + 1) / 2);
    }
    vos::close_binary(f);

    // Everything reached the disk, gaps included as zeros.
    std::string disk = dir.read("model.bin");
    ASSERT_EQ(disk.size(), model.size());
    EXPECT_EQ(0, std::memcmp(disk.data(), model.data(), model.size()));
}

TEST(BinaryFile, ReadingAtTheEndAndAnOddTrailingByte) {
    TempDir dir;
    dir.write("odd.bin", std::string("abcde"));  // two chars and one byte
    vos::BinaryFile* f = vos::open_binary(dir.file("odd.bin"), vos::READ_ONLY);
    EXPECT_EQ(vos::file_size_chars(f), 3);
    char buf[8];
    std::memset(buf, 'x', sizeof buf);
    EXPECT_EQ(vos::read(f, buf, 4), 3);  // the odd byte counts as a char padded with zero
    EXPECT_EQ(std::string(buf, 6), std::string("abcde\0", 6));
    EXPECT_EQ(vos::read(f, buf, 1), vos::kEOF);
    vos::seek(f, vos::kEOFPosition);
    EXPECT_EQ(vos::read(f, buf, 1), vos::kEOF);
    vos::seek(f, 2);
    EXPECT_EQ(vos::read(f, buf, 1), 1);
    EXPECT_EQ(std::string(buf, 2), "cd");
    // A read-only file refuses writes.
    try {
        vos::write(f, "zz", 1);
        FAIL() << "write to a read-only file";
    } catch (const vos::Error& e) { EXPECT_EQ(e.code, 1); }
    vos::close_binary(f);
    EXPECT_EQ(dir.read("odd.bin"), "abcde");
}

TEST(BinaryFile, ReadWriteKeepsWhatIsNotOverwrittenAndAppendWritesAtTheEnd) {
    TempDir dir;
    dir.write("rw.bin", "0123456789");
    vos::BinaryFile* f = vos::open_binary(dir.file("rw.bin"), vos::READ_WRITE);
    vos::seek(f, 3);
    vos::write(f, "ab", 1);
    vos::close_binary(f);
    EXPECT_EQ(dir.read("rw.bin"), "0123ab6789");

    f = vos::open_binary(dir.file("rw.bin"), vos::APPEND);
    vos::seek(f, 1);
    vos::write(f, "XY", 1);
    vos::close_binary(f);
    EXPECT_EQ(dir.read("rw.bin"), "0123ab6789XY");

    // NEW_FILE starts empty.
    f = vos::open_binary(dir.file("rw.bin"), vos::NEW_FILE);
    EXPECT_EQ(vos::file_size_chars(f), 0);
    vos::close_binary(f);
    EXPECT_EQ(dir.read("rw.bin"), "");
}

TEST(BinaryFile, PositionsBeyondFourGigabytes) {
    TempDir dir;
    vos::BinaryFile* f = vos::open_binary(dir.file("big.bin"), vos::NEW_FILE);
    const vos::FileCharOffset far = 3'000'000'001LL;  // byte 6e9, past every 32-bit count
    vos::seek(f, far);
    vos::write(f, "hi", 1);
    EXPECT_EQ(vos::note(f), far + 1);
    EXPECT_EQ(vos::file_size_chars(f), far);
    vos::close_binary(f);
    f = vos::open_binary(dir.file("big.bin"), vos::READ_ONLY);
    EXPECT_EQ(vos::file_size_chars(f), far);
    char buf[2] = {};
    vos::seek(f, far);
    ASSERT_EQ(vos::read(f, buf, 1), 1);
    EXPECT_EQ(std::string(buf, 2), "hi");
    vos::seek(f, far - 1);
    ASSERT_EQ(vos::read(f, buf, 1), 1);
    EXPECT_EQ(std::string(buf, 2), std::string(2, '\0'));
    vos::close_binary(f);
}

TEST(BinaryFile, TemporaryFilesAreExclusiveAndRemovedUnlessKept) {
    TempDir dir;
    // TEMP_FILE never opens a file that is already there.
    dir.write("exists.bin", "data");
    EXPECT_THROW(vos::open_binary(dir.file("exists.bin"), vos::TEMP_FILE), vos::Error);
    EXPECT_EQ(dir.read("exists.bin"), "data");

    vos::BinaryFile* t = vos::open_binary(dir.file("t.bin"), vos::TEMP_FILE);
    vos::write(t, "ab", 1);
    vos::close_binary(t);
    EXPECT_FALSE(vos::file_exists(dir.file("t.bin")));

    // A temporary file renamed over a table survives its close.
    vos::BinaryFile* r = vos::open_temp_binary(dir.path, "tbl");
    const std::string tmp_name = vos::file_name(r);
    EXPECT_EQ(vos::directory_of(tmp_name), dir.path + "/");
    EXPECT_EQ(tmp_name.substr(dir.path.size() + 1, 3), "tbl");
    vos::write(r, "new!", 2);
    vos::flush(r);
    vos::keep_on_close(r);
    vos::rename_file(tmp_name, dir.file("exists.bin"));
    vos::close_binary(r);
    EXPECT_EQ(dir.read("exists.bin"), "new!");

    // A file reopened after it replaced a temporary table is removed at close once marked.
    vos::BinaryFile* reopened = vos::open_binary(dir.file("exists.bin"), vos::READ_WRITE);
    vos::delete_on_close(reopened);
    vos::close_binary(reopened);
    EXPECT_FALSE(vos::file_exists(dir.file("exists.bin")));

    vos::BinaryFile* gone = vos::open_temp_binary(dir.path, "tbl");
    const std::string gone_name = vos::file_name(gone);
    EXPECT_TRUE(vos::file_exists(gone_name));
    vos::close_binary(gone);
    EXPECT_FALSE(vos::file_exists(gone_name));
}

TEST(BinaryFile, OpenFailuresNameTheFile) {
    TempDir dir;
    try {
        vos::open_binary(dir.file("missing.bin"), vos::READ_ONLY);
        FAIL() << "opened a missing file";
    } catch (const vos::Error& e) {
        EXPECT_EQ(e.code, 1);
        EXPECT_NE(std::string(e.what()).find("missing.bin"), std::string::npos) << e.what();
        EXPECT_TRUE(vos::error_pending());
    }
    vos::clear_error();
    EXPECT_THROW(vos::open_binary(dir.path, vos::READ_ONLY), vos::Error);  // a directory
}

TEST(BinaryFile, LargeTransfersBypassTheBufferWithoutLosingBufferedWrites) {
    TempDir dir;
    vos::BinaryFile* f = vos::open_binary(dir.file("large.bin"), vos::NEW_FILE);
    vos::set_buffer_size(f, 256);
    std::string big(5000, '\0');
    for (std::size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>('a' + i % 26);
    vos::write(f, "12", 1);  // buffered
    vos::write(f, big.data(), 2500);  // direct, after the buffered char
    vos::seek(f, 2);
    vos::write(f, "ZZ", 1);  // buffered again, over the direct data
    vos::seek(f, 1);
    std::string back(5002, '\0');
    ASSERT_EQ(vos::read(f, back.data(), 2501), 2501);
    EXPECT_EQ(back.substr(0, 4), "12ZZ");
    EXPECT_EQ(back.substr(4), big.substr(2));
    vos::close_binary(f);
    EXPECT_EQ(dir.read("large.bin"), "12ZZ" + big.substr(2));
}

// Cells of many blocks far apart written and read in turn (a row of a column-ordered table at a
// time), more blocks than the file keeps windows, each block longer than a window; between them,
// large transfers, writes through, mapped reads and other opens after a flush see the same bytes.
TEST(BinaryFile, CellsOfManyBlocksInTurnAgreeWithAModel) {
    TempDir dir;
    const std::string name = dir.file("blocks.bin");
    constexpr int kBlocks = 45, kCells = 700;  // 4-char cells: a block is 5600 bytes, 11 windows of 512
    constexpr std::int64_t kBlockChars = 4 * kCells;
    std::vector<unsigned char> model(static_cast<std::size_t>(kBlocks * kBlockChars * 2), 0);
    vos::BinaryFile* f = vos::open_binary(name, vos::NEW_FILE);
    vos::set_buffer_size(f, 256);
    std::mt19937 rng(7);
    auto cell_at = [&](int b, int c) { return 1 + b * kBlockChars + 4 * c; };
    auto write_cell = [&](int b, int c) {
        unsigned char data[8];
        for (auto& x : data) x = static_cast<unsigned char>(rng());
        vos::seek(f, cell_at(b, c));
        vos::write(f, data, 4);
        std::memcpy(model.data() + (cell_at(b, c) - 1) * 2, data, 8);
    };
    auto read_matches = [&](std::int64_t at, std::int64_t nchars) {
        std::vector<unsigned char> got(static_cast<std::size_t>(nchars) * 2);
        vos::seek(f, at);
        return vos::read(f, got.data(), nchars) == nchars &&
               std::memcmp(got.data(), model.data() + (at - 1) * 2, got.size()) == 0;
    };
    for (int c = 0; c < kCells; ++c)
        for (int b = 0; b < kBlocks; ++b) write_cell(b, c);
    for (int round = 0; round < 3; ++round) {
        for (int c = 0; c < kCells; ++c)
            for (int b = 0; b < kBlocks; ++b) {
                ASSERT_TRUE(read_matches(cell_at(b, c), 4)) << "block " << b << " cell " << c;
                if ((b + c + round) % 5 == 0) write_cell(b, c);
            }
        // A whole block read directly, a write through over cells held in windows, a mapped read.
        const int b = static_cast<int>(rng() % kBlocks);
        EXPECT_TRUE(read_matches(cell_at(b, 0), kBlockChars));
        unsigned char through[40];
        for (auto& x : through) x = static_cast<unsigned char>(rng());
        vos::write_through(f, cell_at(b, 3), through, 20);
        std::memcpy(model.data() + (cell_at(b, 3) - 1) * 2, through, sizeof through);
        EXPECT_TRUE(read_matches(cell_at(b, 0), 40));
        const unsigned char* mapped = vos::map_for_read(f, 1, static_cast<std::int64_t>(model.size() / 2));
        ASSERT_NE(mapped, nullptr);
        EXPECT_EQ(0, std::memcmp(mapped, model.data(), model.size()));
        // Another open of the file, after a flush, reads what was written.
        vos::flush(f);
        EXPECT_EQ(dir.read("blocks.bin"), std::string(model.begin(), model.end()));
    }
    vos::close_binary(f);
    EXPECT_EQ(dir.read("blocks.bin"), std::string(model.begin(), model.end()));
}

// Cells taken in place (read_in_place, write_in_place) and under holds kept between calls, in
// turn over blocks far apart (more than the file keeps windows), mixed with plain transfers, large
// transfers, writes through, buffer-size changes and flushes, against a model: a hold never shows
// stale bytes after its window moved, and every cell written through a hold reaches the file.
// Part of the file starts as a pending fill, which windows take over from its pattern.
TEST(BinaryFile, CellsInPlaceAndUnderHoldsAgreeWithAModel) {
    TempDir dir;
    const std::string name = dir.file("held.bin");
    constexpr int kBlocks = 40, kCells = 600;  // 2-char cells: 2400 bytes a block
    constexpr std::int64_t kBlockChars = 2 * kCells;
    std::vector<unsigned char> model(static_cast<std::size_t>(kBlocks * kBlockChars * 2), 0);
    vos::BinaryFile* f = vos::open_binary(name, vos::NEW_FILE);
    vos::set_buffer_size(f, 256);
    const unsigned char pattern[4] = {0x11, 0x22, 0x33, 0x44};
    vos::fill_later(f, 1, pattern, 2, kBlocks * kBlockChars);
    for (std::size_t k = 0; k < model.size(); ++k) model[k] = pattern[k % 4];
    std::mt19937 rng(99);
    std::vector<vos::WindowHold> reads(kBlocks), writes(kBlocks);
    auto cell_at = [&](int b, int c) { return 1 + b * kBlockChars + 2 * c; };
    auto put = [&](int b, int c) {
        const std::int64_t at = cell_at(b, c);
        unsigned char data[4];
        for (auto& x : data) x = static_cast<unsigned char>(rng());
        std::memcpy(model.data() + (at - 1) * 2, data, 4);
        unsigned char* p = vos::held_chars(writes[b], f, at, 2);
        if (!p) p = vos::write_in_place(f, at, 2, rng() % 2 ? &writes[b] : nullptr);
        if (p) {
            std::memcpy(p, data, 4);
        } else {
            vos::seek(f, at);
            vos::write(f, data, 2);
        }
    };
    auto matches = [&](int b, int c) {
        const std::int64_t at = cell_at(b, c);
        const unsigned char* p = vos::held_chars(reads[b], f, at, 2);
        if (!p) p = vos::read_in_place(f, at, 2, &reads[b]);
        return p && std::memcmp(p, model.data() + (at - 1) * 2, 4) == 0;
    };
    for (int round = 0; round < 4; ++round) {
        for (int c = 0; c < kCells; ++c)
            for (int b = 0; b < kBlocks; ++b) {
                if ((b + c + round) % 3 == 0) put(b, c);
                ASSERT_TRUE(matches(b, c)) << "round " << round << " block " << b << " cell " << c;
            }
        // Between the passes: a write through, a large read, plain transfers, a flush.
        const int b = static_cast<int>(rng() % kBlocks);
        unsigned char through[8] = {1, 2, 3, 4, 5, 6, 7, 8};
        vos::write_through(f, cell_at(b, 5), through, 4);
        std::memcpy(model.data() + (cell_at(b, 5) - 1) * 2, through, 8);
        std::vector<unsigned char> big(static_cast<std::size_t>(kBlockChars) * 2);
        vos::seek(f, cell_at(b, 0));
        ASSERT_EQ(vos::read(f, big.data(), kBlockChars), kBlockChars);
        EXPECT_EQ(0, std::memcmp(big.data(), model.data() + (cell_at(b, 0) - 1) * 2, big.size()));
        if (round == 1) vos::set_buffer_size(f, 300);
        if (round == 2) {
            vos::flush(f);
            EXPECT_EQ(dir.read("held.bin"), std::string(model.begin(), model.end()));
        }
    }
    // Reads alone, the windows clean: they move from block to block with nothing to write back.
    vos::flush(f);
    for (int round = 0; round < 2; ++round)
        for (int c = 0; c < kCells; c += 3)
            for (int b = 0; b < kBlocks; ++b) ASSERT_TRUE(matches(b, c)) << "block " << b << " cell " << c;
    vos::close_binary(f);
    EXPECT_EQ(dir.read("held.bin"), std::string(model.begin(), model.end()));
}

// Another open of a file sees a fill a window took over (laid from its pattern, not yet written
// back), as it sees a fill still pending.
TEST(BinaryFile, AnotherOpenSeesAFillAWindowTookOver) {
    TempDir dir;
    const std::string name = dir.file("fill.bin");
    vos::BinaryFile* f = vos::open_binary(name, vos::NEW_FILE);
    const unsigned char pattern[2] = {0xAB, 0xCD};
    vos::fill_later(f, 1, pattern, 1, 100000);
    unsigned char* p = vos::write_in_place(f, 40001, 1);
    ASSERT_NE(p, nullptr);
    p[0] = p[1] = 0x77;
    vos::BinaryFile* g = vos::open_binary(name, vos::READ_ONLY);
    std::vector<unsigned char> got(200000);
    vos::seek(g, 1);
    ASSERT_EQ(vos::read(g, got.data(), 100000), 100000);
    for (std::size_t k = 0; k < got.size(); ++k)
        ASSERT_EQ(got[k], k == 80000 || k == 80001 ? 0x77 : pattern[k % 2]) << k;
    vos::close_binary(g);
    vos::close_binary(f);
}

// A cell stored in place whose window cannot be written back: the error is raised at the flush,
// and again at the close, never lost.
TEST(BinaryFile, AWindowThatCannotBeWrittenFailsTheFlushAndTheClose) {
    vos::BinaryFile* f = nullptr;
    try {
        f = vos::open_binary("/dev/full", vos::READ_WRITE);
    } catch (const vos::Error&) { GTEST_SKIP() << "no /dev/full here"; }
    vos::WindowHold hold;
    unsigned char* p = vos::write_in_place(f, 101, 4, &hold);
    ASSERT_NE(p, nullptr);
    std::memset(p, 0x5A, 8);
    unsigned char* q = vos::held_chars(hold, f, 105, 2);
    ASSERT_NE(q, nullptr);
    std::memset(q, 0x5B, 4);
    std::string flushed, closed;
    try {
        vos::flush(f);
    } catch (const vos::Error& e) { flushed = e.what(); }
    EXPECT_NE(flushed.find("Cannot write file"), std::string::npos) << flushed;
    EXPECT_EQ(vos::held_chars(hold, f, 105, 2), nullptr);  // the hold lapsed with the write-back
    try {
        vos::close_binary(f);
    } catch (const vos::Error& e) { closed = e.what(); }
    EXPECT_NE(closed.find("Cannot write file"), std::string::npos) << closed;
    vos::clear_error();
}

TEST(BinaryFile, LogicalDirectoriesInNames) {
    TempDir dir;
    vos::env_set("mirnbintest", dir.path);
    vos::BinaryFile* f = vos::open_binary("mirnbintest$x.bin", vos::NEW_FILE);
    vos::write(f, "ok", 1);
    EXPECT_EQ(vos::file_name(f), dir.path + "/x.bin");
    vos::close_binary(f);
    EXPECT_EQ(dir.read("x.bin"), "ok");
    vos::env_reset();
}

}  // namespace
