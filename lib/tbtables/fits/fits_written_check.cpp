// Walks of a FITS file's headers made outside the FITS library.  After a file was written and
// closed: the file is synced to disk and must hold every block its headers promise (a write that
// failed without being reported, on a full disk or at a file-size limit, leaves it shorter than its
// headers say).  Before a file is opened: a header card the FITS library cannot read safely.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "fits_bridge.h"

namespace tbl {
namespace {

constexpr std::int64_t kBlock = 2880;
constexpr std::int64_t kCard = 80;

// The integer value of a card, or fallback when it has none.
std::int64_t card_int(const char* card, std::int64_t fallback) {
    if (card[8] != '=') return fallback;
    std::string value(card + 10, kCard - 10);
    char* end = nullptr;
    long long v = std::strtoll(value.c_str(), &end, 10);
    return end == value.c_str() ? fallback : v;
}

bool card_is(const char* card, const char* key) {
    std::size_t n = std::strlen(key);
    if (std::memcmp(card, key, n) != 0) return false;
    for (std::size_t i = n; i < 8; ++i)
        if (card[i] != ' ') return false;
    return true;
}

bool read_at(int fd, char* buf, std::int64_t n, std::int64_t at) {
    std::int64_t got = 0;
    while (got < n) {
        ssize_t k = ::pread(fd, buf + got, static_cast<std::size_t>(n - got), at + got);
        if (k < 0 && errno == EINTR) continue;
        if (k <= 0) return false;
        got += k;
    }
    return true;
}

// The blocks of a file, from a first piece read in one go (enough for the headers of most small
// files) and otherwise one block at a time.
struct Blocks {
    int fd;
    const char* head = nullptr;
    std::int64_t head_bytes = 0;
    std::vector<char> block;
    // The 2880 bytes at pos, or null when the file ends before them.
    const char* at(std::int64_t pos) {
        if (pos + kBlock <= head_bytes) return head + pos;
        block.resize(kBlock);
        return read_at(fd, block.data(), kBlock, pos) ? block.data() : nullptr;
    }
};

// Walks the headers of the file's HDUs in order, handing every card to on_card (which may stop
// the walk by returning false); "" at the end of the file, else where the file ends too soon.  A
// size below 0 is unknown: the walk then ends quietly where the blocks end.
std::string walk_headers(Blocks& blocks, std::int64_t size, const std::function<bool(const char*)>& on_card) {
    std::int64_t pos = 0;
    while (size < 0 || pos < size) {
        // One header: blocks up to the END card, then the data it describes.
        std::int64_t bitpix = 8, naxis = 0, pcount = 0, gcount = 1;
        std::vector<std::int64_t> axes;
        bool groups = false, ended = false;
        while (!ended) {
            const char* block = size >= 0 && pos + kBlock > size ? nullptr : blocks.at(pos);
            if (block == nullptr) return size < 0 ? "" : "ends inside a header";
            pos += kBlock;
            for (std::int64_t c = 0; c < kBlock && !ended; c += kCard) {
                const char* card = block + c;
                if (!on_card(card)) return "";
                if (card_is(card, "END")) ended = true;
                else if (card_is(card, "BITPIX")) bitpix = card_int(card, 8);
                else if (card_is(card, "NAXIS")) naxis = card_int(card, 0);
                else if (card_is(card, "PCOUNT")) pcount = card_int(card, 0);
                else if (card_is(card, "GCOUNT")) gcount = card_int(card, 1);
                else if (card_is(card, "GROUPS")) groups = card[29] == 'T';
                else if (std::memcmp(card, "NAXIS", 5) == 0 && card[5] >= '1' && card[5] <= '9') {
                    std::size_t n = static_cast<std::size_t>(std::atoi(std::string(card + 5, 3).c_str()));
                    if (n >= 1 && n <= 999) {
                        if (axes.size() < n) axes.resize(n, 0);
                        axes[n - 1] = card_int(card, 0);
                    }
                }
            }
        }
        std::int64_t elements = 0;
        if (naxis > 0) {
            elements = 1;
            for (std::int64_t i = 0; i < naxis && i < 999; ++i) {
                std::int64_t len = i < static_cast<std::int64_t>(axes.size()) ? axes[i] : 0;
                if (i == 0 && groups && len == 0) continue;
                if (len < 0 || (len > 0 && elements > (std::int64_t{1} << 50) / len)) return "has impossible sizes";
                elements *= len;
            }
        }
        if (pcount < 0 || pcount > (std::int64_t{1} << 50) || gcount < 0 || gcount > (std::int64_t{1} << 20))
            return "has impossible sizes";
        const std::int64_t bytes = (bitpix < 0 ? -bitpix : bitpix) / 8 * gcount * (pcount + elements);
        if (bytes < 0 || bytes > (std::int64_t{1} << 60)) return "has impossible sizes";
        pos += (bytes + kBlock - 1) / kBlock * kBlock;
        if (size >= 0 && pos > size) return "is shorter than its headers say";
    }
    return "";
}

// A column name card (TTYPEn) whose value is not a quoted string and runs to 69 characters or
// more: the FITS library copies such a value into a column name without a length check.
bool unreadable_card(const char* card) {
    if (std::memcmp(card, "TTYPE", 5) != 0 || card[8] != '=') return false;
    std::int64_t first = 9, last = kCard;
    while (first < kCard && card[first] == ' ') ++first;
    while (last > first && card[last - 1] == ' ') --last;
    return first < kCard && card[first] != '\'' && last - first >= 69;
}

// Opens path (read-only, with more flags), relative to its held directory's descriptor when it
// leads through one.
int open_file(const std::string& path, int flags) {
    int dirfd = -1;
    const char* base = nullptr;
    if (fits_held_name(path, dirfd, base)) return ::openat(dirfd, base, O_RDONLY | O_CLOEXEC | flags);
    return ::open(path.c_str(), O_RDONLY | O_CLOEXEC | flags);
}

}  // namespace

bool fits_held_name(const std::string& path, int& dirfd, const char*& base) {
    constexpr std::string_view kFdDir = "/proc/self/fd/";
    if (path.compare(0, kFdDir.size(), kFdDir) != 0) return false;
    std::size_t k = kFdDir.size(), digits = 0;
    long fd = 0;
    for (; k < path.size() && path[k] >= '0' && path[k] <= '9' && digits < 9; ++k, ++digits)
        fd = fd * 10 + (path[k] - '0');
    if (digits == 0 || k >= path.size() || path[k] != '/') return false;
    const std::size_t first = k + 1;
    const std::string_view rest = std::string_view(path).substr(first);
    if (rest.empty() || rest == "." || rest == ".." || rest.find('/') != std::string_view::npos) return false;
    dirfd = static_cast<int>(fd);
    base = path.c_str() + first;
    return true;
}

std::string fits_write_shortfall(const std::string& path) {
    int fd = open_file(path, 0);
    if (fd < 0) return "";  // not a disk file of ours: nothing to judge
    std::string problem;
    struct stat st {};
    if (::fsync(fd) != 0 && errno != EINVAL) {
        problem = std::string("Cannot write file: ") + std::strerror(errno);
    } else if (::fstat(fd, &st) == 0) {
        Blocks blocks{fd, nullptr, 0, {}};
        const std::string shortfall = walk_headers(blocks, st.st_size, [](const char*) { return true; });
        if (!shortfall.empty())
            problem = "Cannot write file: it " + shortfall + " (" + std::to_string(st.st_size) + " bytes written)";
    }
    ::close(fd);
    return problem;
}

std::string fits_unreadable_header(const std::string& path, FitsWholeFile* whole) {
    // Not blocking: a FIFO or device is left to the FITS library's own open.
    int fd = open_file(path, O_NONBLOCK);
    if (fd < 0) return "";
    std::string problem;
    // One read takes the headers of most files whole, and their length with them.
    constexpr std::int64_t kFirstPiece = 16 * kBlock;
    static thread_local std::vector<char> first(kFirstPiece);
    Blocks blocks{fd, first.data(), 0, {}};
    ssize_t got = ::pread(fd, first.data(), kFirstPiece, 0);
    blocks.head_bytes = got > 0 ? got : 0;
    // A first piece shorter than asked for is the whole file.
    const std::int64_t size = got >= 0 && got < kFirstPiece ? got : -1;
    walk_headers(blocks, size, [&](const char* card) {
        if (!unreadable_card(card)) return true;
        problem = "bad header card " + std::string(card, 8) + ": a column name must be a quoted string";
        return false;
    });
    // The bytes just checked are the whole of a regular file: they are what the caller opens, and
    // the file is known by this descriptor's device and inode.
    struct stat st {};
    if (whole != nullptr && problem.empty() && size > 0 && ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) &&
        st.st_size == size) {
        whole->bytes.assign(first.data(), first.data() + size);
        whole->file.dev = st.st_dev;
        whole->file.ino = st.st_ino;
        whole->file.known = true;
    }
    ::close(fd);
    return problem;
}

}  // namespace tbl
