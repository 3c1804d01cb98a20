// Element bytes of binary tables read and written at a FileCharOffset, and the work areas of the
// row-ordered cell routines.
#include "tbx_cells.h"

namespace tbl::cells {

void read_chars(TableDescriptor* tp, std::int64_t offset, void* buf, std::int64_t nchars, const char* prefix,
                char letter) {
    if (nchars <= 0) return;
    vos::seek(tp->file, offset);
    std::int64_t got = vos::read(tp->file, buf, nchars);
    if (got == vos::kEOF || got < nchars)
        tb_error(ERR_GENERAL, std::string(prefix) + letter + ":  unexpected end of file");
}

void write_chars(TableDescriptor* tp, std::int64_t offset, const void* buf, std::int64_t nchars) {
    if (nchars <= 0) return;
    if (offset < tp->data_start || offset < 1) tb_error(ERR_GENERAL, "row number less than one is invalid");
    vos::seek(tp->file, offset);
    vos::write(tp->file, buf, nchars);
}

namespace {
std::vector<unsigned char> g_work[WORK_COUNT];
}  // namespace

unsigned char* work_bytes(WorkArea area, std::size_t n) {
    std::vector<unsigned char>& w = g_work[area];
    if (w.size() < n) w.resize(n);
    return w.data();
}

std::string& work_text() {
    static std::string text;
    return text;
}

}  // namespace tbl::cells
