// The raw rows of one FITS binary table kept in memory between column calls (fits_row_store.h).
#include "fits_row_store.h"

#include <fitsio.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>

namespace tbl {

namespace {

// What the stored rows belong to: the FITS library's shared file record, the HDU and where its rows
// lie.  Any of them changing (a drop was missed) makes the store unusable.  Rows first..first+rows-1
// are held; the memory may be larger (capacity bytes) and is kept for the next window.
struct Store {
    const void* file = nullptr;
    int hdu = -1;
    long long data_start = -1;
    long long table_rows = 0;
    long long row_bytes = 0;
    long long first = 1;
    long long rows = 0;
    std::size_t capacity = 0;
    unsigned char* bytes = nullptr;
};

// Memory for the rows in pages as large as the system gives on request: every column call walks all
// of it, and with small pages most of that walk goes to finding the pages.
constexpr std::size_t kLargePage = vos::kLargePage;
std::size_t mapped_size(long long size) {
    return (static_cast<std::size_t>(size) + kLargePage - 1) / kLargePage * kLargePage;
}
unsigned char* map_rows(std::size_t size) {
    void* p = vos::map_large_pages(size, PROT_READ | PROT_WRITE);
    if (!p) return nullptr;
    // Faulted in with one call rather than page by page as the read fills them (where the system
    // cannot, the read faults them in as before).
    ::madvise(p, size, MADV_POPULATE_WRITE);
    return static_cast<unsigned char*>(p);
}

long long g_limit = 0;  // set by a test; 0: the memory share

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
    return s.bytes && s.rows > 0 && s.file == t && s.hdu == t->curhdu && s.data_start == t->datastart &&
           s.table_rows == t->numrows && s.row_bytes == t->rowlength;
}

void release(Store& s) {
    if (s.bytes) ::munmap(s.bytes, s.capacity);
    s = Store{};
}

// Rows first..first+n-1 of the table read into the store (its memory kept when large enough).
bool load_rows(fitsfile* f, const FITSfile* t, long long first, long long n) {
    Store& s = store();
    const long long size = n * t->rowlength;
    const std::size_t need = mapped_size(size);
    if (s.capacity < need) {
        release(s);
        s.bytes = map_rows(need);
        if (s.bytes == nullptr) return false;
        s.capacity = need;
    }
    s.rows = 0;  // nothing held until the read succeeds
    int status = 0;
    ffpmrk();
    ffgtbb(f, first, 1, size, s.bytes, &status);
    if (status != 0) {
        ffcmrk();
        release(s);
        return false;
    }
    s.file = t;
    s.hdu = t->curhdu;
    s.data_start = t->datastart;
    s.table_rows = t->numrows;
    s.row_bytes = t->rowlength;
    s.first = first;
    s.rows = n;
    return true;
}

void describe(const Store& s, FitsStoredRows& stored) {
    stored.bytes = s.bytes;
    stored.first = s.first;
    stored.rows = s.rows;
    stored.row_bytes = s.row_bytes;
    stored.table_rows = s.table_rows;
}

}  // namespace

long long fits_store_limit() {
    if (g_limit > 0) return g_limit;
    static const long long share = [] {
        const long pages = ::sysconf(_SC_PHYS_PAGES), page = ::sysconf(_SC_PAGE_SIZE);
        const long long memory = pages > 0 && page > 0 ? static_cast<long long>(pages) * page : 0;
        return std::max(64LL << 20, memory / 16);
    }();
    return share;
}

void fits_set_store_limit(long long bytes) {
    fits_drop_stored_rows();
    g_limit = std::max(0LL, bytes);
}

bool fits_stored_rows(FitsUnit* unit, bool load, FitsStoredRows& stored) {
    fitsfile* f = F(unit);
    const FITSfile* t = binary_table(f);
    if (t == nullptr) return false;
    Store& s = store();
    const bool whole = holds(s, t) && s.first == 1 && s.rows == s.table_rows;
    const long long size = static_cast<long long>(t->numrows) * t->rowlength;
    if (!whole && load && size > 0 && size <= fits_store_limit() && !load_rows(f, t, 1, t->numrows)) return false;
    if (!holds(s, t)) {
        fits_drop_stored_rows();
        return false;
    }
    describe(s, stored);
    return true;
}

bool fits_hold_rows(FitsUnit* unit, long long first, long long last) {
    fitsfile* f = F(unit);
    const FITSfile* t = binary_table(f);
    if (t == nullptr || t->rowlength <= 0 || first < 1 || last < first || last > t->numrows) return false;
    Store& s = store();
    if (holds(s, t) && first >= s.first && last <= s.first + s.rows - 1) return true;
    const long long window = std::min(1LL << 20, fits_store_limit());  // bytes read ahead at most
    const long long n = std::min<long long>(std::max(last - first + 1, window / t->rowlength), t->numrows - first + 1);
    return load_rows(f, t, first, n);
}

void fits_write_stored_rows(FitsUnit* unit, long long row, long long n, int& status) {
    if (status != 0) return;
    fitsfile* f = F(unit);
    const FITSfile* t = binary_table(f);
    Store& s = store();
    if (t == nullptr || !holds(s, t) || row < s.first || n < 0 || row + n - 1 > s.first + s.rows - 1) {
        fits_drop_stored_rows();
        status = BAD_ROW_NUM;
        return;
    }
    if (n == 0) return;
    unit->changed = true;
    ffptbb(f, row, 1, n * s.row_bytes, s.bytes + (row - s.first) * s.row_bytes, &status);
    // The FITS library's buffers are written and emptied afterwards: a record it still held from
    // before could otherwise be served to its own reads in place of what went to the file.
    ffflsh(f, TRUE, &status);
    // The FITS library may have written part of them: the file and the store no longer agree.
    if (status != 0) fits_drop_stored_rows();
}

void fits_drop_stored_rows() { release(store()); }

}  // namespace tbl
