// Memory in large pages: address space that starts on a 2 MiB boundary, so that the system can back
// it with large pages.  On these machines a first touch of a 4 KiB page costs far more than filling
// it, so large arrays, a table's rows in memory and file mappings ask for large pages.
#include <sys/mman.h>

#include <cstdint>

#include "vos.h"

namespace vos {

void* map_large_pages(std::size_t bytes, int prot) {
    const int flags = MAP_PRIVATE | MAP_ANONYMOUS | (prot == PROT_NONE ? MAP_NORESERVE : 0);
    // Room for an aligned start is taken, the rest given back.
    void* area = ::mmap(nullptr, bytes + kLargePage, prot, flags, -1, 0);
    if (area == MAP_FAILED) return nullptr;
    auto* lo = static_cast<unsigned char*>(area);
    auto* start =
        reinterpret_cast<unsigned char*>((reinterpret_cast<std::uintptr_t>(lo) + kLargePage - 1) & ~(kLargePage - 1));
    if (start > lo) ::munmap(lo, static_cast<std::size_t>(start - lo));
    const auto tail = static_cast<std::size_t>(lo + kLargePage - start);
    if (tail > 0) ::munmap(start + bytes, tail);
    // A hint: without large pages the memory works the same.
    if (prot != PROT_NONE) ::madvise(start, bytes, MADV_HUGEPAGE);
    return start;
}

}  // namespace vos
