// Column-ordered tables at the file level: creating the file, cell positions, undefined values
// written into whole column blocks, finishing columns defined on an open table, and room for a row
// beyond the allocation (the growth rule, then a rebuild through the reserved-space change).
#include <algorithm>
#include <cstring>

#include "tbtables.h"
#include "column_tables.h"

namespace tbl {
namespace {

// Rows of undefined values written per transfer when a block is filled.
constexpr int kFillRows = 1 << 16;

}  // namespace

bool undefined_cell(const ColumnDescriptor* cp, bool little_endian, std::uint16_t* cell) {
    const int len = cp->length;
    switch (cp->datatype) {
    case TY_BOOL:
    case TY_INT:
    case TY_REAL:
        for (int k = 0; k + 2 <= len; k += 2) {
            if (cp->datatype == TY_BOOL) store_i32(cell + k, 0, little_endian);
            else if (cp->datatype == TY_INT) store_i32(cell + k, vos::INDEFI, little_endian);
            else store_f32(cell + k, vos::INDEFR, little_endian);
        }
        return true;
    case TY_SHORT:
        for (int k = 0; k < len; ++k) store_i16(cell + k, vos::INDEFS, little_endian);
        return true;
    case TY_DOUBLE:
        for (int k = 0; k + 4 <= len; k += 4) store_f64(cell + k, kStoredIndefD, little_endian);
        return true;
    default:
        if (cp->datatype < 0 || cp->datatype == TY_CHAR) {
            std::fill(cell, cell + len, std::uint16_t{0});
            return true;
        }
        return false;
    }
}

bool write_undefined_cells(TableDescriptor* tp, vos::BinaryFile* fd, const ColumnDescriptor* cp, int firstrow,
                           int lastrow) {
    const int len = cp->length;
    if (len <= 0) return true;
    std::vector<std::uint16_t> cell(static_cast<std::size_t>(len), 0);
    if (!undefined_cell(cp, tp->little_endian, cell.data())) return false;
    if (firstrow > lastrow) return true;
    const std::int64_t rows = std::int64_t(lastrow) - firstrow + 1;
    const std::int64_t per_chunk = std::min<std::int64_t>(rows, std::max(1, kFillRows / len));
    std::vector<std::uint16_t> block(static_cast<std::size_t>(per_chunk * len));
    for (std::int64_t r = 0; r < per_chunk; ++r) std::copy(cell.begin(), cell.end(), block.begin() + r * len);
    vos::seek(fd, tbyoff(tp, cp, firstrow));
    for (std::int64_t done = 0; done < rows; done += per_chunk)
        vos::write(fd, block.data(), std::min(per_chunk, rows - done) * len);
    return true;
}

namespace {

// Undefined values into every row of every column of the table's new file, left to the file to
// write when first needed (a column then written whole is written once), with the file's room and
// length taken once for all of them.
void fill_new_columns(TableDescriptor* tp) {
    std::vector<std::vector<std::uint16_t>> cells;
    std::vector<vos::Fill> fills;
    cells.reserve(static_cast<std::size_t>(tp->ncols));
    for (int n = 1; n <= tp->ncols; ++n) {
        const ColumnDescriptor* cp = column_at(tp, n);
        const int len = cp->length;
        if (len <= 0) continue;
        std::vector<std::uint16_t>& cell = cells.emplace_back(static_cast<std::size_t>(len), 0);
        if (!undefined_cell(cp, tp->little_endian, cell.data())) continue;
        fills.push_back({tbyoff(tp, cp, 1), cell.data(), len, std::int64_t(tp->allrows) * len});
    }
    vos::fill_later(tp->file, fills);
}

}  // namespace

void tbyopn(TableDescriptor* tp) { tp->row_template.clear(); }

void tbynew(TableDescriptor* tp) {
    if (tp->allrows < 1) tp->allrows = 100;
    tp->little_endian = false;
    tp->file = vos::open_binary(tp->name, binary_file_mode(tp->iomode));
    try {
        // The whole file's room first, in one step: its size is known now.
        vos::reserve(tp->file, tp->data_start + std::int64_t(tp->allrows) * tp->colused);
        tp->row_template.clear();
        write_new_records(tp);
        // The size record (no rows yet) goes first: its write would bring the fills to the disk.
        tbtwsi(tp);
        fill_new_columns(tp);
    } catch (const vos::Error&) {
        abandon_new_file(tp);
        throw;
    }
}

std::int64_t tbyoff(const TableDescriptor* tp, const ColumnDescriptor* cp, int row) {
    return tp->data_start + std::int64_t(cp->offset) * tp->allrows + std::int64_t(row - 1) * cp->length;
}

void tbyscn(TableDescriptor* tp, vos::BinaryFile* fd, const std::vector<ColumnDescriptor*>& colptr, int ncols,
            int firstrow, int lastrow) {
    for (int i = 0; i < ncols; ++i) write_undefined_cells(tp, fd, colptr[i], firstrow, lastrow);
}

void tbyncn(TableDescriptor* tp, const std::vector<ColumnDescriptor*>& colptr, int ncols) {
    tbyscn(tp, tp->file, colptr, ncols, 1, tp->allrows);
}

void tbywnc(TableDescriptor* tp, const std::vector<ColumnDescriptor*>& colptr, int ncols) {
    for (int i = 0; i < ncols; ++i) tbcwcd(tp, colptr[i]);
    tbyncn(tp, colptr, ncols);
}

int tbygrw(int row) {
    // Single precision, as files made elsewhere were grown: row 101 gives 221, 1000 gives 1300.
    const float wanted = static_cast<float>(row) * 1.2f + 100.0f;
    if (!(wanted < 2147483648.0f)) tb_error(ERR_GENERAL, "tbywer:  too many rows for a column-ordered table");
    return static_cast<int>(wanted);
}

void tbywer(TableDescriptor* tp, int row) {
    if (row <= tp->allrows) return;
    tbtchs(tp, -1, -1, -1, tbygrw(row));
}

}  // namespace tbl
