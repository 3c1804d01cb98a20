// Rebuilding a column-ordered table's file after its header room, column slots or row allocation
// changed: every column block is copied whole into its new place, rows added by the change are
// undefined, and the new file replaces the old one through the rebuild both binary back ends share.
#include <algorithm>
#include <cstring>

#include "tbtables.h"
#include "column_tables.h"

namespace tbl {
namespace {

// Chars moved per transfer when a block is copied.
constexpr std::int64_t kCopyChars = 1 << 18;

}  // namespace

void tbyscp(TableDescriptor* tp, vos::BinaryFile* oldfd, vos::BinaryFile* newfd, int old_maxpar, int old_maxcols,
            int old_ncols, int old_allrows) {
    unsigned char zeros[48] = {};
    vos::seek(newfd, vos::kBOF);
    vos::write(newfd, zeros, kSizeRecordChars);
    tbtscu(tp, oldfd, newfd, old_maxpar);
    tbtscd(tp, oldfd, newfd, old_maxpar, old_ncols);
    const std::int64_t old_start = tbtbod(old_maxpar, old_maxcols);
    const std::int64_t new_start = tbtbod(tp->maxpar, tp->maxcols);
    const int n = std::min(old_allrows, tp->allrows);
    std::vector<std::uint16_t> buf;
    for (int c = 1; c <= old_ncols; ++c) {
        const ColumnDescriptor* cp = column_at(tp, c);
        const std::int64_t total = std::int64_t(n) * cp->length;
        if (total > 0) {
            buf.resize(static_cast<std::size_t>(std::min(total, kCopyChars)));
            const std::int64_t from = old_start + std::int64_t(cp->offset) * old_allrows;
            const std::int64_t to = new_start + std::int64_t(cp->offset) * tp->allrows;
            for (std::int64_t done = 0; done < total; done += kCopyChars) {
                const std::int64_t k = std::min(kCopyChars, total - done);
                vos::seek(oldfd, from + done);
                const std::int64_t got = vos::read(oldfd, buf.data(), k);
                if (got == vos::kEOF || got < k) tb_error(ERR_GENERAL, "tbyscp:  unexpected end of file");
                vos::seek(newfd, to + done);
                vos::write(newfd, buf.data(), k);
            }
        }
        // Rows the change adds are written now, as undefined values, so the file has no gaps.
        if (tp->allrows > old_allrows) write_undefined_cells(tp, newfd, cp, old_allrows + 1, tp->allrows);
    }
}

void tbysiz(TableDescriptor* tp, int old_maxpar, int old_maxcols, int old_ncols, int old_allrows) {
    if (tp->maxpar == old_maxpar && tp->maxcols == old_maxcols && (tp->allrows == old_allrows || old_ncols == 0))
        return;
    if (tp->file == nullptr) return;
    rebuild_binary_file(tp, [&](vos::BinaryFile* oldfd, vos::BinaryFile* newfd) {
        tbyscp(tp, oldfd, newfd, old_maxpar, old_maxcols, old_ncols, old_allrows);
    });
}

}  // namespace tbl
