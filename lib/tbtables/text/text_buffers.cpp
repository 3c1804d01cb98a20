// Text tables in memory: column buffers, growth of the allocated rows and keyword slots, undefined
// rows and cells, shifting rows and storing keyword lines.
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <new>

#include "text_internal.h"

namespace tbl {

namespace {

// Blocks from kMapFrom bytes on are mapped, in whole huge pages of kMappedBlock: touching a fresh
// 4 KiB page costs far more than filling it (on some virtual machines a hundred times more), so a
// column that grows past a few pages leaves malloc's small pages early.  Each mapped block
// reserves address space (only address space) for its growth: four times its size, at least
// kReservedRange (kept modest, since the reservations count against a limit on address space).
constexpr std::size_t kMapFrom = std::size_t{64} << 10;
constexpr std::size_t kMappedBlock = vos::kLargePage;
constexpr std::size_t kReservedRange = std::size_t{32} << 20;

std::size_t whole_blocks(std::size_t bytes) { return (bytes + kMappedBlock - 1) / kMappedBlock * kMappedBlock; }

// Makes [block, block + bytes) of a reservation usable.
bool commit(char* block, std::size_t bytes) {
    if (::mprotect(block, bytes, PROT_READ | PROT_WRITE) != 0) return false;
    ::madvise(block, bytes, MADV_HUGEPAGE);  // a hint: without huge pages the block works the same
    return true;
}

// A reservation of `range` bytes aligned to a huge page.
char* reserve(std::size_t range) {
    void* p = vos::map_large_pages(range, PROT_NONE);
    if (!p) throw std::bad_alloc();
    return static_cast<char*>(p);
}

// Moves the used whole blocks of a mapped block to the start of a new reservation `to` (already
// made usable), their pages taken along rather than copied and faulted in again, and gives back the
// rest of the old reservation.  False, with nothing changed, where the system cannot move them.
bool move_pages(char* block, std::size_t used_bytes, std::size_t reserved, char* to) {
#if defined(__linux__) && defined(MREMAP_FIXED)
    if (reserved == 0) return false;
    const std::size_t moved = whole_blocks(used_bytes);
    if (moved > 0 && ::mremap(block, moved, moved, MREMAP_MAYMOVE | MREMAP_FIXED, to) == MAP_FAILED) return false;
    ::munmap(block + moved, reserved - moved);
    return true;
#else
    (void)block, (void)used_bytes, (void)reserved, (void)to;
    return false;
#endif
}

}  // namespace

void* text_cells_resize(void* block, std::size_t used_bytes, std::size_t& bytes, std::size_t& reserved) {
    if (bytes < kMapFrom && reserved == 0) {
        void* p = std::realloc(block, bytes);
        if (!p) throw std::bad_alloc();
        return p;
    }
    bytes = whole_blocks(bytes);
    if (bytes <= reserved) {
        if (!commit(static_cast<char*>(block), bytes)) throw std::bad_alloc();
        return block;
    }
    const std::size_t range = std::max(kReservedRange, whole_blocks(bytes * 4));
    char* p = reserve(range);
    if (!commit(p, bytes)) {
        ::munmap(p, range);
        throw std::bad_alloc();
    }
    if (block) {
        if (!move_pages(static_cast<char*>(block), used_bytes, reserved, p)) {
            std::memcpy(p, block, used_bytes);
            text_cells_free(block, reserved);
        }
    }
    reserved = range;
    return p;
}

void text_cells_free(void* block, std::size_t reserved) {
    if (!block) return;
    if (reserved > 0) ::munmap(block, reserved);
    else std::free(block);
}

void text_require_writable(const TableDescriptor* tp) {
    if (tp->readonly || tp->iomode == READ_ONLY) tb_error(ERR_READONLY, "can't write to table; it's readonly");
}

void text_check_row(const TableDescriptor* tp, int row, const char* routine) {
    if (row < 1 || row > tp->allrows)
        tb_error(ERR_GENERAL, std::string(routine) + ":  row " + std::to_string(row) + " is outside the table");
}

void text_sput(ColumnDescriptor* cp, int row, std::string_view text) {
    char* p = text_scell(cp, row);
    std::size_t n = std::min<std::size_t>(text.size(), cp->text->width);
    std::memcpy(p, text.data(), n);
    std::memset(p + n, 0, cp->text->width + 1 - n);
}

namespace {

// Extends one column buffer to `rows` rows, the new rows undefined.
void grow_column(ColumnDescriptor* cp, int rows) {
    TextColumnBuffer* b = cp->text;
    if (rows <= b->allocated) return;
    if (cp->datatype == TY_DOUBLE) b->d.grow(rows, vos::INDEFD);
    else if (cp->datatype == TY_INT) b->i.grow(rows, vos::INDEFI);
    else b->s.grow(static_cast<std::size_t>(rows) * (b->width + 1), '\0');
    b->allocated = rows;
}

// Takes a column buffer back to `rows` rows after a failed growth.
void shrink_column(ColumnDescriptor* cp, int rows) {
    TextColumnBuffer* b = cp->text;
    if (rows >= b->allocated) return;
    const auto n = static_cast<std::size_t>(std::max(rows, 0));
    if (cp->datatype == TY_DOUBLE) b->d.shrink(n);
    else if (cp->datatype == TY_INT) b->i.shrink(n);
    else b->s.shrink(n * (b->width + 1));
    b->allocated = rows;
}

void set_undefined(ColumnDescriptor* cp, int row, const char* routine) {
    if (cp->datatype == TY_DOUBLE) text_dcell(cp, row) = vos::INDEFD;
    else if (cp->datatype == TY_INT) text_icell(cp, row) = vos::INDEFI;
    else if (cp->datatype < 0) text_scell(cp, row)[0] = '\0';
    else tb_error(ERR_DATATYPE_OP, std::string(routine) + ":  bad datatype");
}

// Copies cell `from` to cell `to` of one column.
void copy_cell(ColumnDescriptor* cp, int from, int to) {
    if (cp->datatype == TY_DOUBLE) text_dcell(cp, to) = text_dcell(cp, from);
    else if (cp->datatype == TY_INT) text_icell(cp, to) = text_icell(cp, from);
    else if (cp->datatype < 0) std::memcpy(text_scell(cp, to), text_scell(cp, from), cp->text->width + 1);
    else tb_error(ERR_DATATYPE_OP, "tbzsft:  table or memory corrupted?");
}

}  // namespace

namespace {

// Maps the column's type to its stored type and gives it a buffer of undefined cells.  (Defining a
// column on a read-only table is refused by the generic column definition; the reader of a
// read-only table adds its columns here.)
void make_buffer(TableDescriptor* tp, ColumnDescriptor* cp) {
    int type = cp->datatype;
    switch (type) {
    case TY_REAL: type = TY_DOUBLE; break;
    case TY_SHORT: type = TY_INT; break;
    case TY_BOOL: type = -8; break;
    case TY_CHAR: type = -2 * cp->length; break;
    case TY_DOUBLE:
    case TY_INT: break;
    default:
        if (type >= 0) tb_error(ERR_GENERAL, "tbzadd:  invalid data type");
    }
    cp->datatype = cp->stored_type = type;
    cp->length = type == TY_DOUBLE ? 4 : type == TY_INT ? 2 : (-type + 1) / 2;
    delete cp->text;
    cp->text = new TextColumnBuffer;
    cp->text->width = type < 0 ? -type : 0;
    grow_column(cp, std::max(tp->allrows, 0));
}

}  // namespace

void tbzadd(TableDescriptor* tp, ColumnDescriptor* cp) { make_buffer(tp, cp); }

namespace {

// Grows every column buffer to `rows` rows.  Out of memory takes the buffers grown so far back to
// `old_rows` and raises the library's error, so that nothing has changed.
void grow_columns(TableDescriptor* tp, int rows, int old_rows) {
    int c = 0;
    try {
        for (; c < tp->ncols; ++c) {
            ColumnDescriptor* cp = tp->columns[c];
            if (cp && cp->text) grow_column(cp, rows);
        }
    } catch (const std::bad_alloc&) {
        for (int k = 0; k < c; ++k) {
            ColumnDescriptor* cp = tp->columns[k];
            if (cp && cp->text) shrink_column(cp, old_rows);
        }
        vos::raise_out_of_memory();
    }
}

}  // namespace

void text_allocate_rows(TableDescriptor* tp, int rows) {
    if (rows <= tp->allrows) return;
    // The count rises only once every buffer holds the rows.
    grow_columns(tp, rows, tp->allrows);
    tp->allrows = rows;
}

// The descriptor already holds the new sizes; a failure raises the library's error with the
// buffers as they were, and the caller puts the old sizes back.
void tbzsiz(TableDescriptor* tp, int /*old_maxpar*/, int old_allrows) {
    try {
        if (!tp->keywords) tp->keywords = new TextKeywordSlots;
        if (static_cast<int>(tp->keywords->lines.size()) < tp->maxpar) tp->keywords->lines.resize(tp->maxpar);
    } catch (const std::bad_alloc&) { vos::raise_out_of_memory(); }
    grow_columns(tp, tp->allrows, old_allrows);
}

void tbzwer(TableDescriptor* tp, int row) {
    text_require_writable(tp);
    if (row > tp->allrows) text_allocate_rows(tp, row + 1000);
    tp->nrows = std::max(tp->nrows, row);
}

void tbznll(TableDescriptor* tp, int first, int last) {
    text_require_writable(tp);
    first = std::max(first, 1);
    last = std::min(last, tp->allrows);
    for (int c = 0; c < tp->ncols; ++c)
        for (int r = first; r <= last; ++r) set_undefined(tp->columns[c], r, "tbznll");
}

void tbzudf(TableDescriptor* tp, ColumnDescriptor* const* colptr, int numcols, int row) {
    text_require_writable(tp);
    text_check_row(tp, row, "tbzudf");
    for (int k = 0; k < numcols; ++k) set_undefined(colptr[k], row, "tbzudf");
}

void tbzsft(TableDescriptor* tp, int row, int shift) {
    text_require_writable(tp);
    const int nrows = tp->nrows;
    if (row > nrows) {
        if (shift > 0) text_allocate_rows(tp, row + shift - 1);
        return;
    }
    text_allocate_rows(tp, nrows + shift);
    if (shift == 0) return;
    if (nrows + shift < row) {
        for (int c = 0; c < tp->ncols; ++c)
            for (int r = std::max(row, 1); r <= nrows; ++r) set_undefined(tp->columns[c], r, "tbzsft");
        tp->nrows = std::max(row - 1, 0);
        return;
    }
    const int first = std::max(row, 1);
    for (int c = 0; c < tp->ncols; ++c) {
        ColumnDescriptor* cp = tp->columns[c];
        if (shift > 0) {
            for (int r = nrows; r >= first; --r) copy_cell(cp, r, r + shift);
        } else {
            for (int r = first - shift; r <= nrows; ++r) copy_cell(cp, r, r + shift);
            for (int r = std::max(nrows + shift + 1, 1); r <= nrows; ++r) set_undefined(cp, r, "tbzsft");
        }
    }
    tp->nrows = std::max(nrows + shift, 0);
}

void text_swap_rows(TableDescriptor* tp, int row1, int row2) {
    text_require_writable(tp);
    if (row1 == row2) return;
    text_check_row(tp, row1, "tbrswp");
    text_check_row(tp, row2, "tbrswp");
    for (int c = 0; c < tp->ncols; ++c) {
        ColumnDescriptor* cp = tp->columns[c];
        if (cp->datatype == TY_DOUBLE) std::swap(text_dcell(cp, row1), text_dcell(cp, row2));
        else if (cp->datatype == TY_INT) std::swap(text_icell(cp, row1), text_icell(cp, row2));
        else if (cp->datatype < 0)
            std::swap_ranges(text_scell(cp, row1), text_scell(cp, row1) + cp->text->width + 1, text_scell(cp, row2));
        else tb_error(ERR_DATATYPE_OP, "tbrswp:  bad data type; table or memory corrupted?");
    }
}

void text_store_keyword(TableDescriptor* tp, std::string_view line, int n) {
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.remove_suffix(1);
    if (line.empty()) return;
    if (n < 1) n = tp->npar + 1;
    if (n > tp->npar + 1) tb_error(ERR_GENERAL, "tbzkey:  keyword number is out of range");
    if (!tp->keywords || static_cast<int>(tp->keywords->lines.size()) < n) {
        const int old_maxpar = tp->maxpar;
        if (tp->maxpar < n) tp->maxpar = tp->npar + kTextKeywordSlots;
        try {
            tbzsiz(tp, old_maxpar, tp->allrows);
        } catch (const vos::Error&) {
            tp->maxpar = old_maxpar;
            throw;
        }
    }
    tp->keywords->lines[n - 1].assign(line);
    tp->npar = std::max(tp->npar, n);
    tp->modified = true;
}

void tbzkey(TableDescriptor* tp, std::string_view line, int n) {
    text_require_writable(tp);
    // A keyword line is one line of the file: a control character in it could start another.
    std::string_view body = line;
    if (!body.empty() && body.back() == '\n') body.remove_suffix(1);
    for (unsigned char ch : body)
        if ((ch < 0x20 && ch != '\t') || ch == 0x7f)
            tb_error(ERR_GENERAL, "tbzkey:  control character in keyword line");
    text_store_keyword(tp, line, n);
}

std::string_view text_keyword_line(const TableDescriptor* tp, int n) {
    if (!tp->keywords || n < 1 || n > tp->npar || n > static_cast<int>(tp->keywords->lines.size())) return {};
    return tp->keywords->lines[n - 1];
}

ColumnDescriptor* text_add_column(TableDescriptor* tp, const std::string& name, const std::string& units,
                                  const std::string& format, int datatype) {
    std::vector<ColumnDescriptor*> colptr;
    tbcadd(tp, colptr, {name}, {units}, {format}, {datatype}, {1}, 1);
    return colptr[0];
}

}  // namespace tbl
