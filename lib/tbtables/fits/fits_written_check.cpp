// The check made on a FITS file after it was written and closed: the file is synced to disk and
// must hold every block its headers promise.  A write that failed without being reported (a full
// disk, a file-size limit) leaves the file shorter than its headers say, and that is caught here.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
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

}  // namespace

std::string fits_write_shortfall(const std::string& path) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return "";  // not a disk file of ours: nothing to judge
    std::string problem;
    struct stat st {};
    if (::fsync(fd) != 0 && errno != EINVAL) {
        problem = std::string("Cannot write file: ") + std::strerror(errno);
    } else if (::fstat(fd, &st) == 0) {
        const std::int64_t size = st.st_size;
        std::int64_t pos = 0;
        std::vector<char> block(kBlock);
        std::string shortfall;
        while (shortfall.empty() && pos < size) {
            // One header: blocks up to the END card, then the data it describes.
            std::int64_t bitpix = 8, naxis = 0, pcount = 0, gcount = 1;
            std::vector<std::int64_t> axes;
            bool groups = false, ended = false;
            while (!ended) {
                if (pos + kBlock > size || !read_at(fd, block.data(), kBlock, pos)) {
                    shortfall = "ends inside a header";
                    break;
                }
                pos += kBlock;
                for (std::int64_t c = 0; c < kBlock && !ended; c += kCard) {
                    const char* card = block.data() + c;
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
            if (!shortfall.empty()) break;
            std::int64_t elements = 0;
            if (naxis > 0) {
                elements = 1;
                for (std::int64_t i = 0; i < naxis; ++i) {
                    std::int64_t len = i < static_cast<std::int64_t>(axes.size()) ? axes[i] : 0;
                    if (i == 0 && groups && len == 0) continue;
                    elements *= len;
                }
            }
            const std::int64_t bytes = (bitpix < 0 ? -bitpix : bitpix) / 8 * gcount * (pcount + elements);
            pos += (bytes + kBlock - 1) / kBlock * kBlock;
            if (pos > size) shortfall = "is shorter than its headers say";
        }
        if (!shortfall.empty())
            problem = "Cannot write file: it " + shortfall + " (" + std::to_string(size) + " bytes written)";
    }
    ::close(fd);
    return problem;
}

}  // namespace tbl
