// Row-ordered tables: blocks of selected rows read once as raw bytes (one transfer per run of
// consecutive table rows), and single columns decoded from such a block with the cell decoder of
// the column family's reads, so the values, conversions and undefined flags are theirs.
#include "row_tables.h"

#include "tb_access_backends.h"
#include "tbx_cells.h"

namespace tbl {
namespace {

using namespace cells;

// The overloads below all end here. buffer and nullflag need room for b.nrows entries; a block
// whose read failed has nrows 0, so nothing is decoded from it.
template <class T> void decode_column(const TableDescriptor* tp, const RowBlock& b, ColumnDescriptor* cp, T* buffer,
                                      bool* nullflag, int maxch) {
    const Kind k = kind_of(cp);
    if (k == K_INVALID) member_error<T>(ERR_DATATYPE_OP, "tbcgt", "invalid data type");
    const bool little = tp->little_endian;
    // Offsets count chars of two bytes. With offset 3 and row_bytes 20, the column's cells start
    // at bytes 6, 26 and 46.
    const unsigned char* src = b.bytes.data() + static_cast<std::size_t>(cp->offset) * 2;
    for (int j = 0; j < b.nrows; ++j, src += b.row_bytes)
        decode(kColumnRules, cp, k, little, src, maxch, buffer[j], nullflag[j]);
}

}  // namespace

bool tbx_read_block(TableDescriptor* tp, int firstrow, int lastrow, RowBlock& b) {
    // Zero until every run has arrived whole, so a failed read never leaves an earlier block's row
    // count in place.
    b.nrows = 0;
    if (lastrow < firstrow) return true;
    int first = 0, last = 0;
    tbsirow(tp, firstrow, first);
    tbsirow(tp, lastrow, last);
    const std::int64_t rowlen = std::max(tp->rowlen, 1);
    b.row_bytes = static_cast<std::size_t>(rowlen) * 2;
    const std::size_t need = static_cast<std::size_t>(lastrow - firstrow + 1) * b.row_bytes;
    // The buffer only grows, so a block reused for a smaller range keeps spare bytes at its end:
    // go by nrows, not by bytes.size().
    if (b.bytes.size() < need) b.bytes.resize(need);
    bool whole = true;
    // slot is the run's place in the block, counted in rows. If the selected rows are 4, 5 and 9
    // and rowlen is 10, the first run puts 20 chars at byte 0 and the second 10 chars at byte 40.
    backend::for_each_run(tp, firstrow, lastrow, [&](int a, int z, int slot) {
        // The callback cannot end the iteration, so after a short read the remaining runs are
        // passed over without touching the file.
        if (!whole) return;
        const std::int64_t span = static_cast<std::int64_t>(z - a + 1) * rowlen;
        vos::seek(tp->file, tbxoff(tp, a));
        const std::int64_t got =
            vos::read(tp->file, b.bytes.data() + static_cast<std::size_t>(slot) * b.row_bytes, span);
        whole = got == span;
    });
    if (whole) b.nrows = lastrow - firstrow + 1;
    return whole;
}

void tbx_block_column(const TableDescriptor* tp, const RowBlock& b, ColumnDescriptor* cp, short* buffer,
                      bool* nullflag) {
    decode_column(tp, b, cp, buffer, nullflag, 0);
}
void tbx_block_column(const TableDescriptor* tp, const RowBlock& b, ColumnDescriptor* cp, int* buffer, bool* nullflag) {
    decode_column(tp, b, cp, buffer, nullflag, 0);
}
void tbx_block_column(const TableDescriptor* tp, const RowBlock& b, ColumnDescriptor* cp, float* buffer,
                      bool* nullflag) {
    decode_column(tp, b, cp, buffer, nullflag, 0);
}
void tbx_block_column(const TableDescriptor* tp, const RowBlock& b, ColumnDescriptor* cp, double* buffer,
                      bool* nullflag) {
    decode_column(tp, b, cp, buffer, nullflag, 0);
}
void tbx_block_column(const TableDescriptor* tp, const RowBlock& b, ColumnDescriptor* cp, std::string* buffer,
                      bool* nullflag, int maxch) {
    decode_column(tp, b, cp, buffer, nullflag, maxch);
}

}  // namespace tbl
