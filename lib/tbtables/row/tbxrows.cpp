// Row-ordered binary tables: setting whole rows or chosen cells undefined from the undefined-row
// template, and shifting rows up (deleting) or down (opening a gap).  Rows lie back to back in the
// file, so a shift moves one contiguous block of rows in large pieces and a null writes the template
// repeated, never one seek and write per cell.
#include <algorithm>
#include <vector>

#include "tbtables.h"
#include "row_tables.h"

namespace tbl {
namespace {

// Chars moved per read and write when rows are shifted or nulled.
constexpr std::int64_t kBlockChars = 1 << 19;

void require_template(TableDescriptor* tp, const char* routine) {
    if (tp->readonly) tb_error(ERR_READONLY, "can't write to table; it's readonly");
    if (tp->rowlen <= 0 || static_cast<int>(tp->row_template.size()) < tp->rowlen)
        tb_error(ERR_GENERAL, std::string(routine) + ":  row template missing; table or memory corrupted?");
}

// Copies `chars` chars from offset `from` to offset `to` of the same file; the ranges may overlap.
void move_chars(vos::BinaryFile* f, std::int64_t from, std::int64_t to, std::int64_t chars,
                std::vector<std::uint16_t>& buf, const char* routine) {
    if (chars <= 0 || from == to) return;
    const std::int64_t piece = std::min(chars, kBlockChars);
    if (static_cast<std::int64_t>(buf.size()) < piece) buf.resize(static_cast<std::size_t>(piece));
    auto copy_piece = [&](std::int64_t at, std::int64_t n) {
        vos::seek(f, from + at);
        std::int64_t got = vos::read(f, buf.data(), n);
        if (got == vos::kEOF || got < n) tb_error(ERR_GENERAL, std::string(routine) + ":  could not read row");
        vos::seek(f, to + at);
        vos::write(f, buf.data(), n);
    };
    if (to < from) {
        for (std::int64_t at = 0; at < chars; at += piece) copy_piece(at, std::min(piece, chars - at));
    } else {
        // Moving towards the end: the last piece first, so no row is overwritten before it moved.
        std::int64_t at = chars;
        while (at > 0) {
            std::int64_t n = std::min(piece, at);
            at -= n;
            copy_piece(at, n);
        }
    }
}

// Writes the template over rows first..last (already clamped, first <= last).
void write_template_rows(TableDescriptor* tp, int first, int last) {
    const std::int64_t rows_per_piece = std::max<std::int64_t>(1, kBlockChars / tp->rowlen);
    const std::int64_t total = static_cast<std::int64_t>(last) - first + 1;
    const std::int64_t nbuf = std::min(rows_per_piece, total);
    std::vector<std::uint16_t> block(static_cast<std::size_t>(nbuf * tp->rowlen));
    for (std::int64_t r = 0; r < nbuf; ++r)
        std::copy(tp->row_template.begin(), tp->row_template.begin() + tp->rowlen, block.begin() + r * tp->rowlen);
    vos::seek(tp->file, tbxoff(tp, first));
    for (std::int64_t done = 0; done < total;) {
        std::int64_t n = std::min(nbuf, total - done);
        vos::write(tp->file, block.data(), n * tp->rowlen);
        done += n;
    }
}

}  // namespace

void tbxnll(TableDescriptor* tp, int first, int last) {
    first = std::max(first, 1);
    last = std::min(last, tp->nrows);
    if (first > last) return;
    require_template(tp, "tbxnll");
    write_template_rows(tp, first, last);
    // An edit reports its own write errors, not a later call.
    vos::flush(tp->file);
}

void tbxudf(TableDescriptor* tp, ColumnDescriptor* const* colptr, int ncols, int row) {
    require_template(tp, "tbxudf");
    const std::int64_t r0 = tbxoff(tp, row);
    for (int k = 0; k < ncols; ++k) {
        const ColumnDescriptor* cp = colptr[k];
        if (!cp) tb_error(ERR_GENERAL, "tbxudf:  column pointer is null");
        if (cp->offset < 0 || cp->length <= 0 || cp->offset + cp->length > tp->rowlen)
            tb_error(ERR_GENERAL, "tbxudf:  column outside the row; table or memory corrupted?");
        vos::seek(tp->file, r0 + cp->offset);
        vos::write(tp->file, tp->row_template.data() + cp->offset, cp->length);
    }
}

void tbxsft(TableDescriptor* tp, int row, int n) {
    const int nrows = tp->nrows;
    if (row > nrows || n == 0) return;
    require_template(tp, "tbxsft");
    row = std::max(row, 1);
    std::vector<std::uint16_t> buf;
    if (n < 0) {
        const int m = static_cast<int>(std::min<std::int64_t>(-static_cast<std::int64_t>(n), nrows - row + 1));
        const std::int64_t moved = static_cast<std::int64_t>(nrows - row - m + 1) * tp->rowlen;
        move_chars(tp->file, tbxoff(tp, row + m), tbxoff(tp, row), moved, buf, "tbxsft");
        write_template_rows(tp, nrows - m + 1, nrows);
        tp->nrows = nrows - m;
        vos::flush(tp->file);
        return;
    }
    if (static_cast<std::int64_t>(nrows) + n > 2147483647)
        tb_error(ERR_GENERAL, "tbxsft:  shift moves rows beyond the largest row number");
    // The room for every row the shift adds comes first: without it nothing is moved.
    vos::reserve(tp->file, tbxoff(tp, nrows + n + 1));
    try {
        // Rows that land more than one row past the end leave undefined rows between.
        if (row + n - 1 > nrows) {
            tbxwer(tp, row + n - 1);
            tp->nrows = row + n - 1;
        }
        const std::int64_t moved = static_cast<std::int64_t>(nrows - row + 1) * tp->rowlen;
        move_chars(tp->file, tbxoff(tp, row), tbxoff(tp, row + n), moved, buf, "tbxsft");
    } catch (const vos::Error&) {
        tp->nrows = nrows;
        throw;
    }
    tp->nrows = nrows + n;
    vos::flush(tp->file);
}

// Exchanges two actual rows of a row-ordered table (both within the file).
void tbxswp(TableDescriptor* tp, int row1, int row2) {
    if (row1 == row2) return;
    std::vector<std::uint16_t> a(static_cast<std::size_t>(std::max(tp->rowlen, 1)));
    std::vector<std::uint16_t> b(a.size());
    vos::seek(tp->file, tbxoff(tp, row1));
    std::int64_t got = vos::read(tp->file, a.data(), tp->rowlen);
    if (got == vos::kEOF || got < tp->rowlen) tb_error(ERR_GENERAL, "tbrswp:  could not read row");
    vos::seek(tp->file, tbxoff(tp, row2));
    got = vos::read(tp->file, b.data(), tp->rowlen);
    if (got == vos::kEOF || got < tp->rowlen) tb_error(ERR_GENERAL, "tbrswp:  could not read row");
    vos::seek(tp->file, tbxoff(tp, row1));
    vos::write(tp->file, b.data(), tp->rowlen);
    vos::seek(tp->file, tbxoff(tp, row2));
    vos::write(tp->file, a.data(), tp->rowlen);
}

}  // namespace tbl
