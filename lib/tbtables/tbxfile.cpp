// Row-ordered binary tables at the file level: creating the file, the undefined-row template, row
// positions, appending undefined rows, finishing new columns, and rebuilding the file in a new
// layout (written beside the table, synced and renamed over it in one step).
#include <algorithm>
#include <cstring>

#include "tbtables.h"

namespace tbl {
namespace {

// The template grows but is not shrunk here, and elements already set keep their values. Call this
// before using rowlen elements from data(), since rowlen may have been raised after the template
// was made.
void ensure_template(TableDescriptor* tp) {
    if (static_cast<int>(tp->row_template.size()) < tp->rowlen) tp->row_template.resize(tp->rowlen, 0);
}

vos::FileMode open_mode(int iomode) {
    switch (iomode) {
    case READ_ONLY: return vos::READ_ONLY;
    case NEW_FILE: return vos::NEW_FILE;
    case TEMP_FILE: return vos::TEMP_FILE;
    default: return vos::READ_WRITE;
    }
}

}  // namespace

// Creates the file from the sizes and columns already in the descriptor. On a library error the
// descriptor is left with no open file and an empty template.
void tbxnew(TableDescriptor* tp) {
    // A negative row length means that none was chosen; 0 is kept as it is.
    if (tp->rowlen < 0) tp->rowlen = 5;
    tp->little_endian = false;
    tp->file = vos::open_binary(tp->name, open_mode(tp->iomode));
    try {
        tbtwsi(tp);
        if (tp->maxpar > 0) {
            std::vector<unsigned char> blanks(static_cast<std::size_t>(tp->maxpar) * 80, ' ');
            vos::seek(tp->file, 25);
            vos::write(tp->file, blanks.data(), static_cast<std::int64_t>(tp->maxpar) * kParSlotChars);
        }
        // The template must have its full length before the column loop, just as tbxwnc calls
        // ensure_template before tbbnll.
        tp->row_template.assign(tp->rowlen, 0);
        for (int n = 1; n <= tp->ncols; ++n) {
            ColumnDescriptor* cp = column_at(tp, n);
            tbcwcd(tp, cp);
            tbbnll(tp, cp);
        }
        // Column slots beyond the defined ones are filled too, each from a default descriptor that
        // carries just its number. With ncols 3 and maxcols 5 these are slots 4 and 5.
        for (int n = tp->ncols + 1; n <= tp->maxcols; ++n) {
            ColumnDescriptor spare;
            spare.colnum = n;
            tbcwcd(tp, &spare);
        }
    } catch (const vos::Error&) {
        // The pointer is taken out of the descriptor before the close, so tp does not keep a
        // closed file. A second error from the close is dropped so that the first one reaches the
        // caller.
        vos::BinaryFile* f = tp->file;
        tp->file = nullptr;
        tp->row_template.clear();
        try { vos::close_binary(f); } catch (const vos::Error&) {}
        throw;
    }
}

// Row 1 lies at data_start itself. The row number is widened before the multiplication: 100000
// rows of length 50000 would overflow a 32-bit product.
std::int64_t tbxoff(TableDescriptor* tp, int row) {
    return tp->data_start + static_cast<std::int64_t>(row - 1) * tp->rowlen;
}

// One seek is enough because the rows are written back to back: with nrows 10 and row 13 it writes
// 11, 12 and 13. nrows is not changed here, so the caller must raise it.
void tbxwer(TableDescriptor* tp, int row) {
    if (row <= tp->nrows || tp->rowlen <= 0) return;
    ensure_template(tp);
    vos::seek(tp->file, tbxoff(tp, tp->nrows + 1));
    for (int k = tp->nrows + 1; k <= row; ++k) vos::write(tp->file, tp->row_template.data(), tp->rowlen);
}

void tbxwnc(TableDescriptor* tp, const std::vector<ColumnDescriptor*>& colptr, int ncols, int old_colused) {
    ensure_template(tp);
    for (int i = 0; i < ncols; ++i) tbbnll(tp, colptr[i]);
    for (int i = 0; i < ncols; ++i) tbcwcd(tp, colptr[i]);
    if (tp->nrows > 0) tbxncn(tp, old_colused, tp->row_template);
}

// Writes just the part of each row between the old and the new used length, leaving earlier
// columns alone. With old_colused 6 and colused 10, four elements go in at offset 6 of every row.
void tbxncn(TableDescriptor* tp, int old_colused, const std::vector<std::uint16_t>& templ) {
    const int n = tp->colused - old_colused;
    if (n <= 0) return;
    // Without this test the write below would read past the end of the template.
    if (static_cast<int>(templ.size()) < tp->colused)
        tb_error(ERR_GENERAL, "tbxncn:  row template too short; table or memory corrupted?");
    for (int k = 1; k <= tp->nrows; ++k) {
        vos::seek(tp->file, tbxoff(tp, k) + old_colused);
        vos::write(tp->file, templ.data() + old_colused, n);
    }
}

// The old sizes come as arguments because tp already holds the new ones; nrows is the same in both
// layouts.
void tbxscp(TableDescriptor* tp, vos::BinaryFile* oldfd, vos::BinaryFile* newfd, int old_maxpar,
            int old_maxcols, int old_ncols, int old_rowlen, int old_colused) {
    ensure_template(tp);
    // One buffer serves both layouts, so it takes the longest of the lengths. It starts as the
    // template, and each read replaces just its first old_colused elements. The elements after
    // them therefore keep their undefined values in every row written.
    std::vector<std::uint16_t> row(static_cast<std::size_t>(std::max({tp->rowlen, old_rowlen, old_colused, 1})), 0);
    std::copy(tp->row_template.begin(), tp->row_template.begin() + tp->rowlen, row.begin());
    // Zeros hold the place of the size record; tbxsiz has it written once the rows are copied.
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
            vos::seek(oldfd, old_start + static_cast<std::int64_t>(k - 1) * old_rowlen);
            std::int64_t got = vos::read(oldfd, row.data(), old_colused);
            if (got == vos::kEOF || got < old_colused) tb_error(ERR_GENERAL, "tbxscp:  unexpected end of file");
        }
        vos::seek(newfd, new_start + static_cast<std::int64_t>(k - 1) * tp->rowlen);
        vos::write(newfd, row.data(), tp->rowlen);
    }
}

// Call this after the new sizes are in tp, with the old ones as arguments. If building or renaming
// the new file raises a library error, tp->file is still the old table.
void tbxsiz(TableDescriptor* tp, int old_maxpar, int old_maxcols, int old_ncols, int old_rowlen,
            int old_colused) {
    ensure_template(tp);
    // With no rows and the same header sizes nothing in the file has to move, so a new row length
    // alone needs no rebuild.
    if (tp->nrows <= 0 && tp->maxpar == old_maxpar && tp->maxcols == old_maxcols) return;

    const std::int64_t bufsize = vos::buffer_size_chars(tp->file);
    // The file the table's name designates (through a symbolic link: the link's target) is the one
    // replaced.  The new file is made in its directory (removed at close unless kept), filled
    // completely, size record included, then synced, given the old file's permissions and renamed
    // over it in one step.
    const std::string path = vos::replacement_target(vos::file_name(tp->file));
    vos::BinaryFile* newfd = vos::open_temp_binary(vos::directory_of(path), "tbl");
    try {
        const std::string tmp = vos::file_name(newfd);
        tbxscp(tp, tp->file, newfd, old_maxpar, old_maxcols, old_ncols, old_rowlen, old_colused);
        vos::BinaryFile* table = tp->file;
        tp->file = newfd;
        // tbtwsi works on tp->file, so the new file is put there for this one call. Both ways out
        // put the table's own file back, which the error path and the later close depend on.
        try { tbtwsi(tp); } catch (...) { tp->file = table; throw; }
        tp->file = table;
        vos::flush(newfd);
        vos::replace_with(tmp, path);
        // Marked as kept only after the rename, so that a failed replacement still removes the
        // temporary file at close.
        vos::keep_on_close(newfd);
        vos::BinaryFile* f = newfd;
        // Cleared before the close so that the handler below does not close the same file twice.
        newfd = nullptr;
        vos::close_binary(f);
    } catch (const vos::Error&) {
        if (newfd) { try { vos::close_binary(newfd); } catch (const vos::Error&) {} }
        throw;
    }
    // The table's name now holds the new file; the old one is released without being deleted.
    vos::BinaryFile* old = tp->file;
    tp->file = nullptr;
    if (tp->iomode == TEMP_FILE) {
        vos::keep_on_close(old);
        tp->delete_on_close = true;
    }
    try { vos::close_binary(old); } catch (const vos::Error&) { vos::clear_error(); }
    // The file now exists with its contents, so a table opened as new or temporary is reopened for
    // reading and writing rather than created again.
    int mode = tp->iomode == NEW_FILE || tp->iomode == TEMP_FILE ? READ_WRITE : tp->iomode;
    tp->file = vos::open_binary(path, open_mode(mode));
    if (bufsize > 0) vos::set_buffer_size(tp->file, bufsize);
    tbtwsi(tp);
    vos::flush(tp->file);
}

}  // namespace tbl
