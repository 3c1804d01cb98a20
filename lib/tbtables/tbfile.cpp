// The records of a binary table file: the size record, header-parameter slots, column-definition
// records (a new file's written at once), the data start, and the copies of records made by a
// rebuild.  Values are stored big-endian in new files; a file found little-endian is read and
// written in its own order.
#include <algorithm>
#include <cstring>
#include <filesystem>
#include <memory>
#include <vector>

#include "tbtables.h"
#include "fits/fits_tables.h"

namespace tbl {
namespace {

bool is_binary(const TableDescriptor* tp) { return tp->type == TBL_TYPE_S_ROW || tp->type == TBL_TYPE_S_COL; }

void put_text_field(unsigned char* field, std::string_view text, std::size_t width) {
    std::memset(field, 0, width);
    std::memcpy(field, text.data(), std::min(text.size(), width));
}

std::string get_text_field(const unsigned char* field, std::size_t width) {
    std::size_t n = 0;
    while (n < width && field[n] != 0) ++n;
    return std::string(reinterpret_cast<const char*>(field), n);
}

[[noreturn]] void corrupt(const std::string& what) {
    tb_error(ERR_GENERAL, "tbtopn:  " + what + "; table or memory corrupted?");
}

// A data type a column record may hold; checked before any size is computed from it, since the
// string sizes of the most negative types do not fit an int.
bool valid_stored_type(int t) {
    return t == TY_BOOL || t == TY_SHORT || t == TY_INT || t == TY_REAL || t == TY_DOUBLE || t == TY_CHAR ||
           (t < 0 && t > -2147483647);
}

// The most room, in chars, that a file may reserve without holding data that backs it.
constexpr std::int64_t kMaxUnbackedChars = std::int64_t(1) << 24;

// Where the header-parameter slots start (chars, from 1): after the size record.
constexpr std::int64_t kParSlotsStart = 25;

// The size record counting nrows rows (a row-ordered table's allocated rows are its rows).
void encode_size_record(const TableDescriptor* tp, int nrows, unsigned char* rec) {
    const int allrows = tp->type == TBL_TYPE_S_ROW ? nrows : tp->allrows;
    const int w[12] = {tp->npar,    tp->maxpar, nrows,    allrows, tp->ncols, tp->maxcols,
                       tp->colused, tp->rowlen, tp->type, 3,       0,         0};
    for (int k = 0; k < 12; ++k) store_i32(rec + 4 * k, w[k], tp->little_endian);
}

// The definition record of column cp (64 bytes).
void encode_column_record(const TableDescriptor* tp, const ColumnDescriptor* cp, unsigned char* rec) {
    const bool le = tp->little_endian;
    store_i32(rec, cp->colnum, le);
    store_i32(rec + 4, cp->offset, le);
    store_i32(rec + 8, cp->length, le);
    store_i32(rec + 12, cp->datatype, le);
    put_text_field(rec + 16, std::string_view(cp->name).substr(0, SZ_COLNAME), 20);
    put_text_field(rec + 36, std::string_view(cp->units).substr(0, SZ_COLNAME), 20);
    std::string_view fmt = cp->format;
    put_text_field(rec + 56, fmt.empty() ? fmt : fmt.substr(1), 8);
}

// Where column n's definition record starts (chars, from 1).
std::int64_t column_record_at(const TableDescriptor* tp, int n) {
    return tbtbod(tp->maxpar, 0) + kColRecordChars * static_cast<std::int64_t>(n - 1);
}

}  // namespace

std::int64_t tbtbod(int maxpar, int maxcols) {
    return 40 * static_cast<std::int64_t>(maxpar) + 32 * static_cast<std::int64_t>(maxcols) + 25;
}

int binary_element_chars(const ColumnDescriptor* cp) {
    switch (cp->datatype) {
    case TY_BOOL:
    case TY_INT:
    case TY_REAL: return 2;
    case TY_SHORT: return 1;
    case TY_DOUBLE: return 4;
    case TY_CHAR: return cp->length;
    default: return cp->datatype < 0 ? (-cp->datatype + 1) / 2 : 0;
    }
}

int tbalen(const ColumnDescriptor* cp) {
    const int len = cp->length;
    switch (cp->stored_type != 0 ? cp->stored_type : cp->datatype) {
    case TY_BOOL:
    case TY_INT:
    case TY_REAL: return len <= 2 ? 1 : len / 2;
    case TY_SHORT: return len <= 1 ? 1 : len;
    case TY_DOUBLE: return len <= 4 ? 1 : len / 4;
    default: {
        int t = cp->stored_type != 0 ? cp->stored_type : cp->datatype;
        int size = t == TY_CHAR ? len : t < 0 ? (-t + 1) / 2 : 0;
        return size > 0 ? len / size : 0;
    }
    }
}

void tbtrsi(TableDescriptor* tp) {
    if (tp->type == TBL_TYPE_TEXT) {
        tp->data_start = 0;
        return;
    }
    if (tp->type == TBL_TYPE_FITS) {
        tbfrsi(tp);
        return;
    }
    unsigned char rec[48];
    vos::seek(tp->file, vos::kBOF);
    std::int64_t got = vos::read(tp->file, rec, kSizeRecordChars);
    if (got == vos::kEOF || got <= 0) tb_error(ERR_EMPTY_FILE, "table data file is empty");
    if (got < kSizeRecordChars) corrupt("size record is incomplete");
    int type = load_i32(rec + 32, false);
    bool le = false;
    if (type != TBL_TYPE_S_ROW && type != TBL_TYPE_S_COL) {
        int swapped = load_i32(rec + 32, true);
        if (swapped == TBL_TYPE_S_ROW || swapped == TBL_TYPE_S_COL) {
            type = swapped;
            le = true;
        }
    }
    tp->type = type;
    if (type != TBL_TYPE_S_ROW && type != TBL_TYPE_S_COL) tb_error(ERR_TABLE_TYPE, "unknown table type");
    tp->little_endian = le;
    int w[10];
    for (int k = 0; k < 10; ++k) w[k] = load_i32(rec + 4 * k, le);
    tp->npar = w[0];
    tp->maxpar = w[1];
    tp->nrows = w[2];
    tp->written_rows = w[2];
    tp->allrows = w[3];
    tp->ncols = w[4];
    tp->maxcols = w[5];
    tp->colused = w[6];
    tp->rowlen = w[7];
    tp->version = w[9];
    tp->data_start = tbtbod(tp->maxpar, tp->maxcols);
}

void tbtwsi(TableDescriptor* tp) {
    if (tp->type == TBL_TYPE_TEXT) return;
    if (tp->type == TBL_TYPE_FITS) {
        tbfwsi(tp);
        return;
    }
    // The rows go to the disk first and the size record after them, so that the record never
    // counts rows the file does not hold.  When the rows could not be written, the record keeps the
    // count it last gave (fewer when rows were deleted since), and the error is raised.
    std::unique_ptr<vos::Error> failed;
    try {
        vos::flush(tp->file);
    } catch (const vos::Error& e) { failed = std::make_unique<vos::Error>(e); }
    const int nrows = failed ? std::min(tp->nrows, tp->written_rows) : tp->nrows;
    if (tp->type == TBL_TYPE_S_ROW && !failed) tp->allrows = tp->nrows;
    unsigned char rec[48];
    encode_size_record(tp, nrows, rec);
    tp->written_size_file = nullptr;
    try {
        vos::write_through(tp->file, vos::kBOF, rec, kSizeRecordChars);
    } catch (const vos::Error&) {
        if (failed) throw *failed;
        throw;
    }
    if (failed) throw *failed;
    tp->written_rows = nrows;
    std::memcpy(tp->written_size_record.data(), rec, sizeof rec);
    tp->written_size_file = tp->file;
}

bool file_holds_table(const TableDescriptor* tp) {
    if (tp->file == nullptr || tp->written_size_file != tp->file) return false;
    unsigned char rec[48];
    encode_size_record(tp, tp->nrows, rec);
    // Fills a new file still leaves for later lie in rows no size record counts yet (every record
    // that counts rows is written after them), so they are no part of the table.
    return std::memcmp(rec, tp->written_size_record.data(), sizeof rec) == 0 && !vos::holds_unwritten(tp->file);
}

void tbcwcd(TableDescriptor* tp, ColumnDescriptor* cp) {
    if (tp->type == TBL_TYPE_TEXT) return;
    if (tp->type == TBL_TYPE_FITS) {
        tbfwcd(tp, cp);
        return;
    }
    if (cp->colnum < 1 || cp->colnum > tp->maxcols)
        tb_error(ERR_GENERAL, "tbcwcd:  column number out of range; table or memory corrupted?");
    unsigned char rec[64];
    encode_column_record(tp, cp, rec);
    vos::seek(tp->file, column_record_at(tp, cp->colnum));
    vos::write(tp->file, rec, kColRecordChars);
}

void write_new_records(TableDescriptor* tp) {
    // The whole head of the file is made here and written in one step, straight to the file.
    const std::int64_t chars = tbtbod(tp->maxpar, tp->maxcols) - 1;
    std::vector<unsigned char> head(static_cast<std::size_t>(chars) * 2, 0);
    encode_size_record(tp, tp->nrows, head.data());
    std::memset(head.data() + 2 * (kParSlotsStart - 1), ' ', static_cast<std::size_t>(tp->maxpar) * kParSlotChars * 2);
    for (int n = 1; n <= tp->maxcols; ++n) {
        ColumnDescriptor spare;
        spare.colnum = n;
        const ColumnDescriptor* cp = n <= tp->ncols ? column_at(tp, n) : &spare;
        if (cp->colnum < 1 || cp->colnum > tp->maxcols)
            tb_error(ERR_GENERAL, "tbcwcd:  column number out of range; table or memory corrupted?");
        encode_column_record(tp, cp, head.data() + 2 * (column_record_at(tp, cp->colnum) - 1));
    }
    vos::write_through(tp->file, vos::kBOF, head.data(), chars);
}

void tbcrcd(TableDescriptor* tp, ColumnDescriptor* cp, int colnum) {
    if (!is_binary(tp)) tb_error(ERR_GENERAL, "tbcrcd:  internal error");
    unsigned char rec[64];
    vos::seek(tp->file, tbtbod(tp->maxpar, 0) + kColRecordChars * static_cast<std::int64_t>(colnum - 1));
    std::int64_t got = vos::read(tp->file, rec, kColRecordChars);
    if (got == vos::kEOF || got < kColRecordChars)
        tb_error(ERR_EOF_COLUMNS, "tbcrcd:  EOF while reading column info for table");
    const bool le = tp->little_endian;
    cp->colnum = load_i32(rec, le);
    cp->offset = load_i32(rec + 4, le);
    cp->length = load_i32(rec + 8, le);
    cp->datatype = load_i32(rec + 12, le);
    cp->stored_type = cp->datatype;
    if (!valid_stored_type(cp->stored_type)) corrupt("bad data type of column " + std::to_string(colnum));
    cp->nelem = tbalen(cp);
    cp->scale = 1.0;
    cp->zero = 0.0;
    if (cp->datatype == TY_CHAR) {
        // Old convention: a string of 2 x length characters.
        long long n = 2LL * cp->length;
        cp->datatype = static_cast<int>(std::clamp(n, -2147483647LL, 2147483647LL)) * -1;
    }
    cp->name = get_text_field(rec + 16, 20);
    cp->units = get_text_field(rec + 36, 20);
    cp->format.assign(1, '%');
    cp->format += get_text_field(rec + 56, 8);
}

void validate_binary_table(TableDescriptor* tp) {
    // Compared in bytes: a file whose last char is cut in half is short as well.
    std::error_code ec;
    const auto on_disk = std::filesystem::file_size(vos::file_name(tp->file), ec);
    const std::int64_t bytes = ec ? 2 * vos::file_size_chars(tp->file) : static_cast<std::int64_t>(on_disk);
    if (tp->maxpar < 0 || tp->npar < 0 || tp->npar > tp->maxpar) corrupt("bad header-parameter counts");
    if (tp->maxcols < 0 || tp->ncols < 0 || tp->ncols > tp->maxcols) corrupt("bad column counts");
    if (tp->colused < 0 || tp->rowlen < tp->colused) corrupt("bad row length");
    if (tp->nrows < 0 || tp->allrows < 0) corrupt("bad row counts");
    std::int64_t records_end = tbtbod(tp->maxpar, tp->maxcols) - 1;
    if (2 * records_end > bytes) corrupt("file is shorter than its records");
    // Room that no data in the file backs (a row-ordered row length while there are no rows, the
    // unused part of a column-ordered row length, the rows of a column-ordered table without
    // columns) is bounded, so that a damaged size cannot make one call write gigabytes.
    auto unbacked = [](std::int64_t chars) { return chars > kMaxUnbackedChars; };
    if (tp->type == TBL_TYPE_S_ROW) {
        // Allocated rows are the rows in use in this layout; the writer stores them so.
        tp->allrows = tp->nrows;
        const std::int64_t data_end = records_end + static_cast<std::int64_t>(tp->nrows) * tp->rowlen;
        if (tp->nrows > 0 && 2 * data_end > bytes) corrupt("file is shorter than its rows");
        if (tp->nrows == 0 && unbacked(std::int64_t(tp->rowlen) - tp->colused))
            corrupt("row length is larger than the table can hold");
    } else {
        if (tp->allrows < tp->nrows) corrupt("bad row counts");
        const std::int64_t data_end = records_end + static_cast<std::int64_t>(tp->allrows) * tp->colused;
        if (tp->allrows > 0 && tp->colused > 0 && 2 * data_end > bytes) corrupt("file is shorter than its rows");
        if (unbacked(std::int64_t(tp->rowlen) - tp->colused)) corrupt("row length is larger than the table can hold");
        if (tp->colused == 0 && unbacked(tp->allrows)) corrupt("allocated rows are more than the table can hold");
    }
}

namespace {

// Checks column n after its record was read: a known type, its own number, and a width that holds
// a whole number of elements of that type (one element in a column-ordered table).
void validate_column(TableDescriptor* tp, ColumnDescriptor* cp, int n) {
    const std::string which = "column " + std::to_string(n);
    if (!valid_stored_type(cp->stored_type)) corrupt("bad data type of " + which);
    if (cp->colnum != n) corrupt("bad number of " + which);
    if (cp->offset < 0 || cp->length <= 0 || static_cast<std::int64_t>(cp->offset) + cp->length > tp->colused)
        corrupt(which + " lies outside the row");
    const int element = binary_element_chars(cp);
    if (element <= 0 || cp->length % element != 0 || (tp->type == TBL_TYPE_S_COL && cp->length != element))
        corrupt(which + " has a width that does not fit its data type");
}

}  // namespace

void validate_binary_columns(TableDescriptor* tp) {
    for (int n = 1; n <= tp->ncols; ++n) validate_column(tp, column_at(tp, n), n);
    // Columns lie side by side in the row, in any order, none over another, and the used row length
    // ends where the last of them ends.  A column-ordered table keeps them in column order with no
    // gap, since each column's block in the file starts at its offset times the allocated rows.
    std::vector<const ColumnDescriptor*> order(tp->columns.begin(), tp->columns.begin() + tp->ncols);
    if (tp->type == TBL_TYPE_S_ROW)
        std::stable_sort(order.begin(), order.end(),
                         [](const ColumnDescriptor* a, const ColumnDescriptor* b) { return a->offset < b->offset; });
    std::int64_t end = 0;
    for (const ColumnDescriptor* cp : order) {
        if (cp->offset < end || (tp->type == TBL_TYPE_S_COL && cp->offset != end))
            corrupt("column " + std::to_string(cp->colnum) + " overlaps another or leaves a gap before it");
        end = static_cast<std::int64_t>(cp->offset) + cp->length;
    }
    if (end != tp->colused) corrupt("used row length does not match the columns");
}

void write_par_slot(TableDescriptor* tp, int parnum, std::string_view record) {
    if (parnum < 1 || parnum > tp->maxpar)
        tb_error(ERR_GENERAL, "header parameter number out of range; table or memory corrupted?");
    unsigned char slot[80];
    put_text_field(slot, record.substr(0, 80), 80);
    vos::seek(tp->file, kParSlotsStart + kParSlotChars * static_cast<std::int64_t>(parnum - 1));
    vos::write(tp->file, slot, kParSlotChars);
}

std::string read_par_slot(TableDescriptor* tp, int parnum) {
    if (parnum < 1 || parnum > tp->maxpar)
        tb_error(ERR_GENERAL, "header parameter number out of range; table or memory corrupted?");
    unsigned char slot[80] = {};
    vos::seek(tp->file, kParSlotsStart + kParSlotChars * static_cast<std::int64_t>(parnum - 1));
    std::int64_t got = vos::read(tp->file, slot, kParSlotChars);
    if (got == vos::kEOF || got < kParSlotChars)
        tb_error(ERR_GENERAL, "unexpected end of file reading a header parameter");
    return get_text_field(slot, 80);
}

void tbtscu(TableDescriptor* tp, vos::BinaryFile* oldfd, vos::BinaryFile* newfd, int oldmaxpar) {
    const int k = std::min(tp->maxpar, oldmaxpar);
    unsigned char slot[80];
    for (int n = 1; n <= k; ++n) {
        const std::int64_t at = 25 + 40 * static_cast<std::int64_t>(n - 1);
        std::memset(slot, 0, sizeof slot);
        vos::seek(oldfd, at);
        vos::read(oldfd, slot, kParSlotChars);
        vos::seek(newfd, at);
        vos::write(newfd, slot, kParSlotChars);
    }
    std::memset(slot, ' ', sizeof slot);
    for (int n = k + 1; n <= tp->maxpar; ++n) {
        vos::seek(newfd, 25 + 40 * static_cast<std::int64_t>(n - 1));
        vos::write(newfd, slot, kParSlotChars);
    }
}

void tbtscd(TableDescriptor* tp, vos::BinaryFile* oldfd, vos::BinaryFile* newfd, int oldmaxpar, int oldncols) {
    std::int64_t from = tbtbod(oldmaxpar, 0), to = tbtbod(tp->maxpar, 0);
    unsigned char rec[64];
    for (int n = 1; n <= oldncols; ++n) {
        std::memset(rec, 0, sizeof rec);
        vos::seek(oldfd, from);
        vos::read(oldfd, rec, kColRecordChars);
        vos::seek(newfd, to);
        vos::write(newfd, rec, kColRecordChars);
        from += kColRecordChars;
        to += kColRecordChars;
    }
    std::memset(rec, 0, sizeof rec);
    for (int n = oldncols + 1; n <= tp->maxcols; ++n) {
        vos::seek(newfd, to);
        vos::write(newfd, rec, kColRecordChars);
        to += kColRecordChars;
    }
}

}  // namespace tbl
