// Row-ordered binary tables at the file level: creating the file, the undefined-row template, row
// positions, appending undefined rows, finishing new columns, and rebuilding the file in a new
// layout (through the rebuild both binary back ends share).
#include <algorithm>
#include <cstring>

#include "tbtables.h"
#include "tbx_cells.h"
#include "row_tables.h"

namespace tbl {
namespace {

// Bounds the memory an append takes for its copies of the template; a row wider than this is
// written straight from the template, one at a time.
constexpr std::size_t kAppendBlockBytes = 256 * 1024;

// Grows the template but never shrinks it, so it can be longer than a row: take rowlen as the
// length to write, not size(). Growing may move the data, so fetch pointers into it afterwards.
void ensure_template(TableDescriptor* tp) {
    if (static_cast<int>(tp->row_template.size()) < tp->rowlen) tp->row_template.resize(tp->rowlen, 0);
}

}  // namespace

void tbxnew(TableDescriptor* tp) {
    if (tp->rowlen < 0) tp->rowlen = 5;
    tp->little_endian = false;
    tp->file = vos::open_binary(tp->name, binary_file_mode(tp->iomode));
    try {
        // The records' room first, in one step.
        vos::reserve(tp->file, tp->data_start);
        write_new_records(tp);
        // Zeroed at full row length before the loop visits the columns, so chars that no column
        // claims stay zero in appended rows.
        tp->row_template.assign(tp->rowlen, 0);
        for (int n = 1; n <= tp->ncols; ++n) tbbnll(tp, column_at(tp, n));
        tbtwsi(tp);
    } catch (const vos::Error&) {
        // A file error drops the template along with the unfinished file, then goes on to the
        // caller unchanged.
        tp->row_template.clear();
        abandon_new_file(tp);
        throw;
    }
}

// Rows count from 1, and nrows + 1 gives the place for an append. With data_start 1001 and rowlen
// 20, row 3 starts at 1041. The product is formed in 64 bits because it can exceed an int in a
// large table.
std::int64_t tbxoff(TableDescriptor* tp, int row) {
    return tp->data_start + static_cast<std::int64_t>(row - 1) * tp->rowlen;
}

// Writes rows nrows + 1 to row but leaves tp->nrows alone; the caller raises it afterwards.
void tbxwer(TableDescriptor* tp, int row) {
    if (row <= tp->nrows || tp->rowlen <= 0) return;
    ensure_template(tp);
    const std::int64_t at = tbxoff(tp, tp->nrows + 1);
    // Many rows go out as blocks of copies of the template, a few hundred KiB per transfer, stored
    // through the file's mapping when it can have one (the column pass that usually follows then
    // finds the new rows mapped).
    const std::int64_t n = static_cast<std::int64_t>(row) - tp->nrows;
    const std::size_t row_bytes = static_cast<std::size_t>(tp->rowlen) * 2;
    // With rows of 1024 bytes a block holds 256, so 1000 new rows go out as 256, 256, 256 and 232.
    // The upper bound n avoids building copies that a short append would not use; the lower bound
    // 1 covers rows wider than a block.
    const std::int64_t per_block =
        std::clamp<std::int64_t>(static_cast<std::int64_t>(kAppendBlockBytes / row_bytes), 1, n);
    const unsigned char* rows = reinterpret_cast<const unsigned char*>(tp->row_template.data());
    if (per_block > 1) {
        unsigned char* block = cells::work_bytes(cells::WORK_APPEND, row_bytes * static_cast<std::size_t>(per_block));
        for (std::int64_t k = 0; k < per_block; ++k) std::memcpy(block + k * row_bytes, rows, row_bytes);
        rows = block;
    }
    if (n * static_cast<std::int64_t>(row_bytes) >= cells::kMapBytes) {
        if (unsigned char* dst = vos::map_for_write(tp->file, at, n * tp->rowlen)) {
            vos::pass_mapped(tp->file, true, [&] {
                for (std::int64_t k = 0; k < n; k += per_block) {
                    const std::size_t bytes = static_cast<std::size_t>(std::min(per_block, n - k)) * row_bytes;
                    std::memcpy(dst + k * row_bytes, rows, bytes);
                }
            });
            return;
        }
    }
    vos::seek(tp->file, at);
    // One seek is enough, as each write continues where the previous one ended.
    for (std::int64_t k = 0; k < n; k += per_block) vos::write(tp->file, rows, std::min(per_block, n - k) * tp->rowlen);
}

// The template must receive the new columns' undefined values before tbxncn copies them into the
// existing rows.
void tbxwnc(TableDescriptor* tp, const std::vector<ColumnDescriptor*>& colptr, int ncols, int old_colused) {
    ensure_template(tp);
    for (int i = 0; i < ncols; ++i) tbbnll(tp, colptr[i]);
    for (int i = 0; i < ncols; ++i) tbcwcd(tp, colptr[i]);
    if (tp->nrows > 0) tbxncn(tp, old_colused, tp->row_template);
}

// Fills only the chars the new columns added to each existing row: with old_colused 10 and colused
// 14, four chars at offset 10. Rows stay where they are, so rowlen must already have room for
// them.
void tbxncn(TableDescriptor* tp, int old_colused, const std::vector<std::uint16_t>& templ) {
    const int n = tp->colused - old_colused;
    if (n <= 0) return;
    if (static_cast<int>(templ.size()) < tp->colused)
        tb_error(ERR_GENERAL, "tbxncn:  row template too short; table or memory corrupted?");
    for (int k = 1; k <= tp->nrows; ++k) {
        vos::seek(tp->file, tbxoff(tp, k) + old_colused);
        vos::write(tp->file, templ.data() + old_colused, n);
    }
}

void tbxscp(TableDescriptor* tp, vos::BinaryFile* oldfd, vos::BinaryFile* newfd, int old_maxpar, int old_maxcols,
            int old_ncols, int old_rowlen, int old_colused) {
    ensure_template(tp);
    std::vector<std::uint16_t> row(static_cast<std::size_t>(std::max({tp->rowlen, old_rowlen, old_colused, 1})), 0);
    // Each read below replaces only the first old_colused chars, so the template's values after
    // them survive from row to row. With old_colused 10 and rowlen 16, chars 10 to 15 of every new
    // row come from the template.
    std::copy(tp->row_template.begin(), tp->row_template.begin() + tp->rowlen, row.begin());
    unsigned char zeros[48] = {};
    vos::seek(newfd, vos::kBOF);
    vos::write(newfd, zeros, kSizeRecordChars);
    tbtscu(tp, oldfd, newfd, old_maxpar);
    tbtscd(tp, oldfd, newfd, old_maxpar, old_ncols);
    const std::int64_t old_start = tbtbod(old_maxpar, old_maxcols);
    const std::int64_t new_start = tbtbod(tp->maxpar, tp->maxcols);
    vos::seek(newfd, new_start);
    for (int k = 1; k <= tp->nrows; ++k) {
        if (old_colused > 0) {
            // Seeks for each row because the read stops at old_colused, short of the next row when
            // the old rows had unused room.
            vos::seek(oldfd, old_start + static_cast<std::int64_t>(k - 1) * old_rowlen);
            std::int64_t got = vos::read(oldfd, row.data(), old_colused);
            if (got == vos::kEOF || got < old_colused) tb_error(ERR_GENERAL, "tbxscp:  unexpected end of file");
        }
        vos::seek(newfd, new_start + static_cast<std::int64_t>(k - 1) * tp->rowlen);
        vos::write(newfd, row.data(), tp->rowlen);
    }
}

void tbxsiz(TableDescriptor* tp, int old_maxpar, int old_maxcols, int old_ncols, int old_rowlen, int old_colused) {
    ensure_template(tp);
    // Without rows, a changed row length moves nothing in the file; only new parameter or column
    // limits shift where the data starts.
    if (tp->nrows <= 0 && tp->maxpar == old_maxpar && tp->maxcols == old_maxcols) return;

    rebuild_binary_file(tp, [&](vos::BinaryFile* oldfd, vos::BinaryFile* newfd) {
        tbxscp(tp, oldfd, newfd, old_maxpar, old_maxcols, old_ncols, old_rowlen, old_colused);
    });
}

}  // namespace tbl
