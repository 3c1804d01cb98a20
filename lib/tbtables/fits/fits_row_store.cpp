// The raw rows of one FITS binary table kept in memory between column calls (fits_row_store.h).
#include "fits_row_store.h"

#include <fitsio.h>
#include <sys/mman.h>

#include <memory>

namespace tbl {

namespace {

// What the stored rows belong to: the FITS library's shared file record, the HDU and where its rows
// lie.  Any of them changing (a drop was missed) makes the store unusable.
struct Store {
    const void* file = nullptr;
    int hdu = -1;
    long long data_start = -1;
    long long rows = 0;
    long long row_bytes = 0;
    std::unique_ptr<unsigned char[], void (*)(unsigned char*)> bytes{nullptr, [](unsigned char*) {}};
};

// Memory for the rows in pages as large as the system gives on request: every column call walks all
// of it, and with small pages most of that walk goes to finding the pages.
constexpr std::size_t kLargePage = 2 << 20;
std::size_t mapped_size(long long size) {
    return (static_cast<std::size_t>(size) + kLargePage - 1) / kLargePage * kLargePage;
}
std::size_t g_mapped = 0;
void unmap_rows(unsigned char* p) {
    if (p) ::munmap(p, g_mapped);
}
unsigned char* map_rows(long long size) {
    void* p = ::mmap(nullptr, mapped_size(size), PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (p == MAP_FAILED) return nullptr;
    ::madvise(p, mapped_size(size), MADV_HUGEPAGE);
    // Faulted in with one call rather than page by page as the read fills them (where the system
    // cannot, the read faults them in as before).
    ::madvise(p, mapped_size(size), MADV_POPULATE_WRITE);
    g_mapped = mapped_size(size);
    return static_cast<unsigned char*>(p);
}

Store& store() {
    static Store s;
    return s;
}

fitsfile* F(FitsUnit* unit) { return unit ? static_cast<fitsfile*>(unit->fptr) : nullptr; }

// The current HDU is a binary table whose structure the FITS library has read for this handle.
const FITSfile* binary_table(fitsfile* f) {
    constexpr LONGLONG kDataUndefined = -1;
    if (f == nullptr || f->Fptr == nullptr) return nullptr;
    const FITSfile* t = f->Fptr;
    if (f->HDUposition != t->curhdu || t->datastart == kDataUndefined || t->hdutype != BINARY_TBL) return nullptr;
    return t;
}

bool holds(const Store& s, const FITSfile* t) {
    return s.bytes && s.file == t && s.hdu == t->curhdu && s.data_start == t->datastart && s.rows == t->numrows &&
           s.row_bytes == t->rowlength;
}

}  // namespace

bool fits_stored_rows(FitsUnit* unit, bool load, FitsStoredRows& stored) {
    fitsfile* f = F(unit);
    const FITSfile* t = binary_table(f);
    if (t == nullptr) return false;
    Store& s = store();
    if (!holds(s, t)) {
        fits_drop_stored_rows();
        const long long size = static_cast<long long>(t->numrows) * t->rowlength;
        if (!load || size <= 0 || size > kFitsStoreBytes) return false;
        std::unique_ptr<unsigned char[], void (*)(unsigned char*)> bytes(map_rows(size), unmap_rows);
        if (!bytes) return false;
        int status = 0;
        ffpmrk();
        ffgtbb(f, 1, 1, size, bytes.get(), &status);
        if (status != 0) {
            ffcmrk();
            return false;
        }
        s.file = t;
        s.hdu = t->curhdu;
        s.data_start = t->datastart;
        s.rows = t->numrows;
        s.row_bytes = t->rowlength;
        s.bytes = std::move(bytes);
    }
    stored.bytes = s.bytes.get();
    stored.rows = s.rows;
    stored.row_bytes = s.row_bytes;
    return true;
}

void fits_write_stored_rows(FitsUnit* unit, long long row, long long n, int& status) {
    if (status != 0) return;
    fitsfile* f = F(unit);
    const FITSfile* t = binary_table(f);
    Store& s = store();
    if (t == nullptr || !holds(s, t) || row < 1 || n < 0 || row + n - 1 > s.rows) {
        fits_drop_stored_rows();
        status = BAD_ROW_NUM;
        return;
    }
    if (n == 0) return;
    unit->changed = true;
    ffptbb(f, row, 1, n * s.row_bytes, s.bytes.get() + (row - 1) * s.row_bytes, &status);
    // The FITS library's buffers are written and emptied afterwards: a record it still held from
    // before could otherwise be served to its own reads in place of what went to the file.
    ffflsh(f, TRUE, &status);
    // The FITS library may have written part of them: the file and the store no longer agree.
    if (status != 0) fits_drop_stored_rows();
}

void fits_drop_stored_rows() {
    Store& s = store();
    s.bytes.reset();
    s.file = nullptr;
    s.hdu = -1;
    s.data_start = -1;
    s.rows = 0;
    s.row_bytes = 0;
}

}  // namespace tbl
