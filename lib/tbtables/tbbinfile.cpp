// What the row- and column-ordered back ends share at the file level: the open mode of a table
// file, the removal of a new file that could not be written whole, and the rebuild that replaces a
// table's file by a new one in a new layout (written beside the table's file, synced, renamed over
// it in one step, then reopened).
#include "tbtables.h"

namespace tbl {

vos::FileMode binary_file_mode(int iomode) {
    switch (iomode) {
    case READ_ONLY: return vos::READ_ONLY;
    case NEW_FILE: return vos::NEW_FILE;
    case TEMP_FILE: return vos::TEMP_FILE;
    default: return vos::READ_WRITE;
    }
}

void abandon_new_file(TableDescriptor* tp) {
    vos::BinaryFile* f = tp->file;
    tp->file = nullptr;
    // A path that existed before (a device, an older file) is never removed.
    if (vos::made_by_open(f)) vos::delete_on_close(f);
    try {
        vos::close_binary(f);
    } catch (const vos::Error&) {}
}

void rebuild_binary_file(TableDescriptor* tp,
                         const std::function<void(vos::BinaryFile* oldfd, vos::BinaryFile* newfd)>& copy) {
    const std::int64_t bufsize = vos::buffer_size_chars(tp->file);
    // The file the table's name designates (through a symbolic link: the link's target) is the one
    // replaced.  The new file is a work file, filled completely, size record included, then
    // synced, given the old file's permissions and renamed over it in one step (or written into it
    // where a rename must not be used: the old file's buffered bytes reach it first).
    // Through the directory held since the table was opened: a change of directory since, or of the
    // directory's path, does not matter.
    const std::string path =
        vos::replacement_target(tp->expanded_name.empty() ? vos::file_path(tp->file) : tp->expanded_name);
    vos::flush(tp->file);
    const std::string tmp = vos::make_file_beside(path, ".tbl", "", tp->name);
    vos::BinaryFile* newfd = nullptr;
    const int written_rows = tp->written_rows;
    try {
        newfd = vos::open_binary(tmp, vos::READ_WRITE);
        copy(tp->file, newfd);
        vos::BinaryFile* table = tp->file;
        tp->file = newfd;
        try {
            tbtwsi(tp);
        } catch (...) {
            tp->file = table;
            throw;
        }
        tp->file = table;
        vos::flush(newfd);
        vos::BinaryFile* f = newfd;
        newfd = nullptr;
        vos::close_binary(f);
        vos::replace_with(tmp, path, tp->name);
    } catch (const vos::Error& e) {
        if (newfd) {
            try {
                vos::close_binary(newfd);
            } catch (const vos::Error&) {}
        }
        vos::discard_file(tmp);
        tp->written_rows = written_rows;
        vos::raise_error(e.code, vos::rename_in_message(e.what(), tmp, tp->name));
    }
    // The table's name now holds the new file; the old one is released without being deleted.
    vos::BinaryFile* old = tp->file;
    tp->file = nullptr;
    if (tp->iomode == TEMP_FILE) {
        vos::keep_on_close(old);
        tp->delete_on_close = true;
    }
    try {
        vos::close_binary(old);
    } catch (const vos::Error&) { vos::clear_error(); }
    int mode = tp->iomode == NEW_FILE || tp->iomode == TEMP_FILE ? READ_WRITE : tp->iomode;
    tp->file = vos::open_binary(path, binary_file_mode(mode));
    if (bufsize > 0) vos::set_buffer_size(tp->file, bufsize);
    tbtwsi(tp);
    vos::flush(tp->file);
}

}  // namespace tbl
