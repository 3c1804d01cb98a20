// Binary element I/O: one element at a file position in its stored form, in the file's byte order.
// Reads refuse a short read; writes refuse a position inside the file's records.
#include <algorithm>
#include <cstring>

#include "tb_element.h"
#include "tbtables.h"

namespace tbl {
namespace {

// Moves single cells between memory and a table's file. The typed routines convert through a small
// byte buffer, and their file access goes through read_exact and write_at, which seek first and so
// do not depend on where an earlier call left the file. Lengths count chars of 2 bytes: a double
// is 4, an int 2, a short 1. The row number is not used; the offset alone picks the cell.
constexpr int kMaxStringChars = 1023;

void read_exact(TableDescriptor* tp, std::int64_t offset, void* buf, int nchars, const char* routine) {
    vos::seek(tp->file, offset);
    std::int64_t got = vos::read(tp->file, buf, nchars);
    if (got == vos::kEOF || got < nchars) tb_error(ERR_GENERAL, std::string(routine) + ":  unexpected end of file");
}

// The position is tested before the seek, so a refused write leaves the file untouched.
void write_at(TableDescriptor* tp, std::int64_t offset, const void* buf, int nchars) {
    if (offset < tp->data_start || offset < 1) tb_error(ERR_GENERAL, "row number less than one is invalid");
    vos::seek(tp->file, offset);
    vos::write(tp->file, buf, nchars);
}

}  // namespace

// Both text routines take their width from here, which keeps them within their fixed buffers: a
// cell of 2000 chars is handled as 1023, or 2046 bytes.
int string_cell_chars(const ColumnDescriptor* cp) { return std::min(binary_element_chars(cp), kMaxStringChars); }

void tbegpb(TableDescriptor* tp, ColumnDescriptor*, std::int64_t offset, int, bool& value) {
    unsigned char b[4];
    read_exact(tp, offset, b, 2, "tbegpb");
    // A Boolean is stored as a 2-char int, and whatever is not zero reads as true.
    value = load_i32(b, tp->little_endian) != 0;
}
void tbegpd(TableDescriptor* tp, ColumnDescriptor*, std::int64_t offset, int, double& value) {
    unsigned char b[8];
    read_exact(tp, offset, b, 4, "tbegpd");
    // No undefined-value conversion happens here: a stored kStoredIndefD comes back as 1.6e38, for
    // the caller to recognize.
    value = load_f64(b, tp->little_endian);
}
void tbegpr(TableDescriptor* tp, ColumnDescriptor*, std::int64_t offset, int, float& value) {
    unsigned char b[4];
    read_exact(tp, offset, b, 2, "tbegpr");
    value = load_f32(b, tp->little_endian);
}
void tbegpi(TableDescriptor* tp, ColumnDescriptor*, std::int64_t offset, int, int& value) {
    unsigned char b[4];
    read_exact(tp, offset, b, 2, "tbegpi");
    value = load_i32(b, tp->little_endian);
}
void tbegps(TableDescriptor* tp, ColumnDescriptor*, std::int64_t offset, int, short& value) {
    unsigned char b[2];
    read_exact(tp, offset, b, 1, "tbegps");
    value = load_i16(b, tp->little_endian);
}
void tbegpt(TableDescriptor* tp, ColumnDescriptor* cp, std::int64_t offset, int, std::string& buffer, int maxch) {
    const int nchar = string_cell_chars(cp);
    static thread_local unsigned char buf[2 * kMaxStringChars + 2];
    if (nchar > 0) read_exact(tp, offset, buf, nchar, "tbegpt");
    const std::size_t limit = static_cast<std::size_t>(std::max(nchar, 0)) * 2;
    // Text ends at the first zero byte or, in a full cell, at the cell's end. A 4-char cell
    // holding "abc" and zeros gives 3 characters, or 2 when maxch is 2. With no width, limit is 0
    // and the result is empty.
    const void* zero = std::memchr(buf, 0, limit);
    const std::size_t n = zero ? static_cast<std::size_t>(static_cast<const unsigned char*>(zero) - buf) : limit;
    buffer.assign(reinterpret_cast<const char*>(buf), std::min<std::size_t>(n, std::max(maxch, 0)));
}

void tbeppb(TableDescriptor* tp, ColumnDescriptor*, std::int64_t offset, int, bool value) {
    unsigned char b[4];
    store_i32(b, value ? 1 : 0, tp->little_endian);
    write_at(tp, offset, b, 2);
}
void tbeppd(TableDescriptor* tp, ColumnDescriptor*, std::int64_t offset, int, double value) {
    unsigned char b[8];
    store_f64(b, value, tp->little_endian);
    write_at(tp, offset, b, 4);
}
void tbeppr(TableDescriptor* tp, ColumnDescriptor*, std::int64_t offset, int, float value) {
    unsigned char b[4];
    store_f32(b, value, tp->little_endian);
    write_at(tp, offset, b, 2);
}
void tbeppi(TableDescriptor* tp, ColumnDescriptor*, std::int64_t offset, int, int value) {
    unsigned char b[4];
    store_i32(b, value, tp->little_endian);
    write_at(tp, offset, b, 2);
}
void tbepps(TableDescriptor* tp, ColumnDescriptor*, std::int64_t offset, int, short value) {
    unsigned char b[2];
    store_i16(b, value, tp->little_endian);
    write_at(tp, offset, b, 1);
}
void tbeppt(TableDescriptor* tp, ColumnDescriptor* cp, std::int64_t offset, int, std::string_view string) {
    const int nchar = string_cell_chars(cp);
    if (nchar <= 0) return;
    static thread_local unsigned char buf[2 * kMaxStringChars + 2];
    const std::size_t bytes = static_cast<std::size_t>(nchar) * 2;
    // The whole cell is cleared because the buffer still holds the previous call's text, and
    // because a shorter string must wipe out the longer one in the file.
    std::memset(buf, 0, bytes);
    // Text longer than the cell is cut. Eight characters fill a 4-char cell with no ending zero,
    // which tbegpt accepts.
    const std::size_t n = std::min({string.size(), bytes, std::size_t{2 * kMaxStringChars}});
    if (n > 0) std::memcpy(buf, string.data(), n);
    write_at(tp, offset, buf, nchar);
}

}  // namespace tbl
