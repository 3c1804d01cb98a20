// Whole tables: copy, rename and delete.  A copy onto the input's own file is refused before
// anything is opened for writing (it would empty the input first); deleting and renaming refuse
// names with selectors, which would otherwise remove the whole file.  Copies of the same binary
// type without a bracket part copy the file's bytes as they are, through the runtime's copy;
// other copies move scalar columns of one type in blocks of rows, the rest row by row.  Either way
// the output is written beside its name and replaces it only when the copy succeeded, and a FITS
// file that gains an extension in place is cut back to what it was when the copy fails; a rename
// deletes its input only after that.
#include "tb_table_copy.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "fits/fits_tables.h"
#include "row/row_tables.h"
#include "tb_access.h"
#include "tb_entry_points.h"
#include "tb_header_params.h"
#include "tb_row_copy.h"
#include "tbx_cells.h"

namespace tbl {
namespace {

// Bytes of FITS output written between requests that the system start writing them to the disk.
constexpr std::size_t kWritebackBytes = 1 << 20;
// Bytes of output rows one block of the column copy covers.  The FITS library caches a table in
// 40 buffers of 2880 bytes shared by every open FITS file; a block of a FITS-to-FITS copy must fit
// in them twice over, or each column's pass over the block rereads what the last one pushed out.
constexpr std::size_t kBlockBytes = 48 * 1024;
// Bytes of new FITS rows added at one time: below the size from which the FITS library writes
// around its buffers (three records).
constexpr std::size_t kGrowBytes = 8 * 1024;
// Bytes of output rows one block covers when a row-ordered output's rows are built in memory and
// written whole: one transfer each, straight to the file.
constexpr std::size_t kRowBlockBytes = 1 << 20;

struct ParsedName {
    std::string file, extname, brackets, rowsel, colsel;
    int extver = -1, hdu = -1, overwrite = 0;
    int nonblank = 0;
};

ParsedName parse(std::string_view name) {
    ParsedName p;
    p.nonblank = tbnparse(name, p.file, p.extname, p.brackets, SZ_FNAME, p.extver, p.hdu, p.overwrite, p.rowsel,
                          p.colsel, SZ_LINE);
    return p;
}

bool has_bracket_part(std::string_view name) {
    std::string file, brackets;
    int hdu = -1;
    tbparse(name, file, brackets, SZ_FNAME, hdu);
    return !brackets.empty() || name.find('[') != std::string_view::npos;
}

// The file a table name reaches: as given, else with the default extension; false when neither exists.
bool file_identity(const std::string& file, dev_t& dev, ino_t& ino) {
    if (file.empty() || vos::is_standard_stream_name(file)) return false;
    for (const std::string& candidate : {file, file + ".tab"}) {
        struct stat st {};
        if (::stat(vos::expand_vfn(candidate).c_str(), &st) == 0) {
            dev = st.st_dev;
            ino = st.st_ino;
            return true;
        }
    }
    return false;
}

bool same_file(const ParsedName& in, const ParsedName& out) {
    dev_t d1, d2;
    ino_t i1, i2;
    return file_identity(in.file, d1, i1) && file_identity(out.file, d2, i2) && d1 == d2 && i1 == i2;
}

// Whether the output name reaches the file the open input has open (whatever its own name leads
// to now).
bool same_file(const TableDescriptor* itp, const ParsedName& out) {
    const FileIdentity in = open_table_identity(itp);
    dev_t dev;
    ino_t ino;
    return in.known && file_identity(out.file, dev, ino) && in.dev == dev && in.ino == ino;
}

// Refuses an output that is the input's own file (same), unless a FITS output only gains an
// extension.
void refuse_self_copy(bool same, const ParsedName& out, int out_type, const char* routine) {
    if (!same) return;
    if (out_type == TBL_TYPE_FITS && !out.overwrite) return;
    tb_error(ERR_GENERAL, std::string(routine) + ":  input and output are the same file (" + out.file + ")");
}

void refuse_selectors(const ParsedName& p, std::string_view name, const char* routine) {
    if (!p.rowsel.empty() || !p.colsel.empty())
        tb_error(ERR_GENERAL,
                 std::string(routine) + ":  can't use a row or column selector here (" + std::string(name) + ")");
}

// The checks a delete makes before it opens anything.
void check_deletable(const ParsedName& p, std::string_view name, const char* routine) {
    if (p.nonblank < 1) tb_error(ERR_GENERAL, "name of table to delete is blank");
    refuse_selectors(p, name, routine);
    bool exists = false;
    if (tbttyp(p.file, exists) == TBL_TYPE_FITS && p.brackets.empty())
        tb_error(ERR_GENERAL, "can't delete entire FITS file `" + std::string(name) + "'; specify extension");
}

// The extension of a file name: the text after the last '.', when it holds only letters and digits.
std::string extension_of(const std::string& file) {
    std::size_t dot = file.rfind('.');
    if (dot == std::string::npos) return "";
    std::string ext = file.substr(dot + 1);
    for (char c : ext)
        if (!std::isalnum(static_cast<unsigned char>(c))) return "";
    return ext.empty() ? "" : "." + ext;
}

std::string base_name(const std::string& file) {
    std::size_t slash = file.find_last_of("/$");
    return slash == std::string::npos ? file : file.substr(slash + 1);
}

// The caller type a column pair travels in when it is copied in blocks of rows through the column
// family: the row copy's transfer type, when both columns hold one element of the same stored type
// (then the block copy gives exactly what the row copy gives).  None: the pair keeps the row copy.
enum class Block { None, Short, Int, Real, Double, Text };

Block block_transfer(ColumnDescriptor* icp, ColumnDescriptor* ocp) {
    if (tbcigi(icp, TBL_COL_LENDATA) != 1 || tbcigi(ocp, TBL_COL_LENDATA) != 1) return Block::None;
    if (icp->datatype != ocp->datatype || icp->stored_type != ocp->stored_type) return Block::None;
    switch (icp->datatype) {
    case TY_BOOL:
    case TY_SHORT: return Block::Short;
    case TY_INT: return Block::Int;
    case TY_REAL: return Block::Real;
    case TY_DOUBLE: return Block::Double;
    default: return icp->datatype < 0 ? Block::Text : Block::None;
    }
}

// Bytes of one output row, near enough to size the blocks.
std::size_t row_bytes(const std::vector<ColumnDescriptor*>& ocp) {
    std::size_t bytes = 0;
    for (ColumnDescriptor* cp : ocp) {
        const int t = cp->datatype;
        const std::size_t element = t == TY_DOUBLE ? 8 : t == TY_SHORT ? 2 : t < 0 ? -t : 4;
        bytes += element * static_cast<std::size_t>(std::max(cp->nelem, 1));
    }
    return std::max<std::size_t>(bytes, 1);
}

// The FITS close syncs the output and waits for the disk.  The copy asks the system from time to
// time to start writing what it has written so far, so that most of that wait overlaps the copy.
// Nothing else changes: the data and the sync are the same, and a failure here is ignored.
struct EarlyWriteback {
    int fd = -1;  // -2: not opened, or not a regular file: nothing to do
    ~EarlyWriteback() {
        if (fd >= 0) ::close(fd);
    }
    void start(const std::string& path) {
#if defined(__linux__)
        if (fd == -1) {
            // Not blocking on the open of a FIFO or device, which is left alone.
            fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
            struct stat st {};
            if (fd >= 0 && (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))) {
                ::close(fd);
                fd = -1;
            }
            if (fd < 0) fd = -2;
        }
        if (fd >= 0) ::sync_file_range(fd, 0, 0, SYNC_FILE_RANGE_WRITE);
#else
        (void)path;
#endif
    }
};

// Work buffers of one block of rows, kept across blocks so strings keep their storage.
struct BlockBuffers {
    std::vector<short> s;
    std::vector<int> i;
    std::vector<float> r;
    std::vector<double> d;
    std::vector<std::string> t;
    std::unique_ptr<bool[]> null;
};

// Column icp of input rows first..last into b's buffer of the pair's transfer type: decoded from
// the block of raw rows when there is one, else read through the column family.
void get_block(TableDescriptor* itp, ColumnDescriptor* icp, Block how, int first, int last, const RowBlock* raw,
               BlockBuffers& b) {
    bool* null = b.null.get();
    switch (how) {
    case Block::Short:
        if (raw) tbx_block_column(itp, *raw, icp, b.s.data(), null);
        else tbcgts(itp, icp, b.s.data(), null, first, last);
        break;
    case Block::Int:
        if (raw) tbx_block_column(itp, *raw, icp, b.i.data(), null);
        else tbcgti(itp, icp, b.i.data(), null, first, last);
        break;
    case Block::Real:
        if (raw) tbx_block_column(itp, *raw, icp, b.r.data(), null);
        else tbcgtr(itp, icp, b.r.data(), null, first, last);
        break;
    case Block::Double:
        if (raw) tbx_block_column(itp, *raw, icp, b.d.data(), null);
        else tbcgtd(itp, icp, b.d.data(), null, first, last);
        break;
    case Block::Text:
        if (raw) tbx_block_column(itp, *raw, icp, b.t.data(), null, SZ_LINE);
        else tbcgtt(itp, icp, b.t.data(), null, SZ_LINE, first, last);
        break;
    case Block::None: break;
    }
}

void put_block(TableDescriptor* otp, ColumnDescriptor* ocp, Block how, int first, int last, BlockBuffers& b) {
    switch (how) {
    case Block::Short: tbcpts(otp, ocp, b.s.data(), first, last); break;
    case Block::Int: tbcpti(otp, ocp, b.i.data(), first, last); break;
    case Block::Real: tbcptr(otp, ocp, b.r.data(), first, last); break;
    case Block::Double: tbcptd(otp, ocp, b.d.data(), first, last); break;
    case Block::Text: tbcptt(otp, ocp, b.t.data(), SZ_LINE, first, last); break;
    case Block::None: break;
    }
}

// Column k of the block into the FITS output's rows in memory.
void encode_block(FitsRowBlock& w, int k, Block how, BlockBuffers& b) {
    switch (how) {
    case Block::Short: fits_rows_encode(w, k, b.s.data()); break;
    case Block::Int: fits_rows_encode(w, k, b.i.data()); break;
    case Block::Real: fits_rows_encode(w, k, b.r.data()); break;
    case Block::Double: fits_rows_encode(w, k, b.d.data()); break;
    case Block::Text: fits_rows_encode(w, k, b.t.data(), SZ_LINE); break;
    case Block::None: break;
    }
}

// How a FITS output's rows are written when every pair moves in blocks: built in memory and
// written whole, or column by column through the column family.  Undecided until the output has
// rows, since the FITS library knows its layout only then.
enum class FitsWrite { Undecided, WholeRows, ByColumn };

// A copy of every row of the input into the same row of the output: the column pairs, how each
// moves, and the work buffers of a block of rows.
struct ContentCopy {
    TableDescriptor* itp = nullptr;
    TableDescriptor* otp = nullptr;
    std::vector<ColumnDescriptor*> icp, ocp;  // pair k: input column k + 1, output column k + 1
    std::vector<Block> how;  // per pair: its block transfer, or None
    std::vector<int> blocked;  // the pairs moved in blocks of rows
    std::vector<ColumnDescriptor*> row_icp, row_ocp;  // the others, moved row by row
    int block_rows = 0;  // rows of one block
    int grow_rows = 0;  // rows a FITS output grows by at one time
    std::size_t out_row_bytes = 0;
    BlockBuffers buffers;
    RowBlock raw;  // a row-ordered input's rows of the block
    FitsRowBlock fits_rows;  // a FITS output's rows of the block
    FitsWrite fits_write = FitsWrite::ByColumn;
    bool whole_rows = false;  // a row-ordered output's rows built in memory and written whole
    std::vector<unsigned char> out_rows;  // those rows of the block
    std::vector<int> direct;  // pairs encoded straight from raw rows
    EarlyWriteback writeback;
    std::size_t unwritten = 0;  // FITS output bytes since the last writeback
};

// The typed buffers the blocked pairs use, slots rows each.
void size_block_buffers(ContentCopy& c, std::size_t slots) {
    BlockBuffers& b = c.buffers;
    b.null.reset(new bool[slots]);
    for (int k : c.blocked) {
        switch (c.how[k]) {
        case Block::Short: b.s.resize(slots); break;
        case Block::Int: b.i.resize(slots); break;
        case Block::Real: b.r.resize(slots); break;
        case Block::Double: b.d.resize(slots); break;
        case Block::Text: b.t.resize(slots); break;
        case Block::None: break;
        }
    }
}

// Which pairs move in blocks and which row by row, the size of a block, and its buffers.
void plan_transfers(ContentCopy& c, int nrows) {
    const std::size_t ncols = c.icp.size();
    c.how.resize(ncols);
    for (std::size_t k = 0; k < ncols; ++k) {
        c.how[k] = block_transfer(c.icp[k], c.ocp[k]);
        if (c.how[k] != Block::None) {
            c.blocked.push_back(static_cast<int>(k));
        } else {
            c.row_icp.push_back(c.icp[k]);
            c.row_ocp.push_back(c.ocp[k]);
        }
    }
    c.out_row_bytes = row_bytes(c.ocp);
    // A new row-ordered output whose every pair moves in blocks takes its rows whole: each row the
    // undefined-row template, as a new row starts, with the block's cells encoded over it.
    const TableDescriptor* otp = c.otp;
    c.whole_rows = otp->type == TBL_TYPE_S_ROW && c.row_icp.empty() && !c.blocked.empty() && otp->nrows == 0 &&
                   !otp->row_selector && !otp->column_selector && otp->rowlen > 0 &&
                   otp->row_template.size() >= static_cast<std::size_t>(otp->rowlen);
    const std::size_t block_bytes = c.whole_rows ? kRowBlockBytes : kBlockBytes;
    if (c.whole_rows) c.out_row_bytes = static_cast<std::size_t>(otp->rowlen) * 2;
    c.block_rows = static_cast<int>(std::clamp<std::size_t>(block_bytes / c.out_row_bytes, 16, 1 << 16));
    c.grow_rows = static_cast<int>(std::clamp<std::size_t>(kGrowBytes / c.out_row_bytes, 1, c.block_rows));
    size_block_buffers(c, static_cast<std::size_t>(std::min(c.block_rows, nrows)));
    if (c.otp->type == TBL_TYPE_FITS && c.row_icp.empty()) c.fits_write = FitsWrite::Undecided;
}

bool reads_raw_rows(const ContentCopy& c) { return c.itp->type == TBL_TYPE_S_ROW && !c.blocked.empty(); }

// A row-ordered input's block of rows is read in one transfer.  Through the file's buffer window, a
// block that straddles the window's edge would be read twice; a window well below a block's rows
// sends each read straight to the file.
void size_input_window(ContentCopy& c, int nrows) {
    if (!reads_raw_rows(c)) return;
    const std::int64_t slots = std::min(c.block_rows, nrows);
    tbtfst(c.itp, FIO_BUFSIZE, static_cast<int>(std::max<std::int64_t>(256, slots * c.itp->rowlen / 4)));
}

// A FITS output grows by the block's rows before they are written, a few records at a time: the
// FITS library keeps such small writes in its buffers, where the column writes then find them, but
// writes a larger one straight to the file and reads it back for the columns.
void grow_fits_output(ContentCopy& c, int first, int last) {
    if (c.otp->type != TBL_TYPE_FITS) return;
    for (int r = first; r <= last; r += c.grow_rows) tbtwer(c.otp, std::min(last, r + c.grow_rows - 1));
}

// A row-ordered input's rows of the block, read once for all the blocked pairs; null when there are
// none to read.
const RowBlock* read_raw_rows(ContentCopy& c, int first, int last) {
    if (reads_raw_rows(c) && tbx_read_block(c.itp, first, last, c.raw)) return &c.raw;
    return nullptr;
}

// Where a row-ordered input's column lies in its stored rows, for the FITS output's rows to take it
// from there.
FitsColumnSource stored_column(const ColumnDescriptor* icp) {
    FitsColumnSource col;
    col.datatype = icp->datatype;
    col.nelem = icp->nelem;
    col.offset = static_cast<long>(icp->offset) * 2;
    col.text_bytes = static_cast<std::size_t>(cells::element_chars(icp)) * 2;
    return col;
}

// Once the output has rows: whether its rows can be built in memory, and which pairs can be
// encoded into them straight from a row-ordered input's rows.
void decide_fits_write(ContentCopy& c) {
    if (c.fits_write != FitsWrite::Undecided) return;
    c.fits_write = fits_rows_prepare(c.otp, c.fits_rows) ? FitsWrite::WholeRows : FitsWrite::ByColumn;
    if (c.fits_write != FitsWrite::WholeRows || c.itp->type != TBL_TYPE_S_ROW) return;
    for (int k : c.blocked)
        if (fits_rows_direct(c.fits_rows, k, stored_column(c.icp[k]))) c.direct.push_back(k);
}

bool is_direct(const ContentCopy& c, int k) { return std::find(c.direct.begin(), c.direct.end(), k) != c.direct.end(); }

// The block's FITS output rows built in memory and written at once: straight from a row-ordered
// input's rows where the pair allows it, else through a typed buffer.  False when the FITS library
// cannot take the block so; nothing is written then.
bool copy_block_as_fits_rows(ContentCopy& c, int first, int last, const RowBlock* raw) {
    if (c.fits_write != FitsWrite::WholeRows || !fits_rows_begin(c.otp, c.fits_rows, first, last)) return false;
    if (raw) {
        const FitsRowSource rows{raw->bytes.data(), raw->row_bytes, raw->nrows, c.itp->little_endian};
        for (int k : c.direct) fits_rows_from_stored(c.fits_rows, k, rows, stored_column(c.icp[k]), SZ_LINE);
    }
    for (int k : c.blocked) {
        if (raw && is_direct(c, k)) continue;
        get_block(c.itp, c.icp[k], c.how[k], first, last, raw, c.buffers);
        encode_block(c.fits_rows, k, c.how[k], c.buffers);
    }
    fits_rows_write(c.otp, c.fits_rows);
    return true;
}

// n values encoded into column ocp of rows stride bytes apart, as the column family writes them.
template <class T>
void encode_rows(const ColumnDescriptor* ocp, bool little, const T* in, int n, unsigned char* dst, std::size_t stride) {
    const cells::Kind k = cells::kind_of(ocp);
    for (int j = 0; j < n; ++j, dst += stride) cells::encode(kColumnRules, ocp, k, little, in[j], SZ_LINE, dst);
}

// The block's rows of a row-ordered output built in memory and written in one transfer, after the
// rows before them (room for them is made by the write, before any of them goes out); the count
// follows at the close.  False when the block does not start right after the output's rows.
bool copy_block_as_whole_rows(ContentCopy& c, int first, int last, const RowBlock* raw) {
    TableDescriptor* otp = c.otp;
    if (!c.whole_rows || first != otp->nrows + 1) return false;
    const int n = last - first + 1;
    const std::size_t stride = static_cast<std::size_t>(otp->rowlen) * 2;
    c.out_rows.resize(stride * static_cast<std::size_t>(n));
    unsigned char* rows = c.out_rows.data();
    for (int j = 0; j < n; ++j) std::memcpy(rows + j * stride, otp->row_template.data(), stride);
    const bool little = otp->little_endian;
    BlockBuffers& b = c.buffers;
    for (int k : c.blocked) {
        get_block(c.itp, c.icp[k], c.how[k], first, last, raw, b);
        const ColumnDescriptor* ocp = c.ocp[k];
        unsigned char* dst = rows + static_cast<std::size_t>(ocp->offset) * 2;
        switch (c.how[k]) {
        case Block::Short: encode_rows(ocp, little, b.s.data(), n, dst, stride); break;
        case Block::Int: encode_rows(ocp, little, b.i.data(), n, dst, stride); break;
        case Block::Real: encode_rows(ocp, little, b.r.data(), n, dst, stride); break;
        case Block::Double: encode_rows(ocp, little, b.d.data(), n, dst, stride); break;
        case Block::Text: encode_rows(ocp, little, b.t.data(), n, dst, stride); break;
        case Block::None: break;
        }
    }
    vos::seek(otp->file, tbxoff(otp, first));
    vos::write(otp->file, rows, static_cast<std::int64_t>(n) * otp->rowlen);
    otp->nrows = last;
    otp->modified = true;
    return true;
}

// The blocked pairs of the block, column by column through the column family.
void copy_block_by_column(ContentCopy& c, int first, int last, const RowBlock* raw) {
    for (int k : c.blocked) {
        get_block(c.itp, c.icp[k], c.how[k], first, last, raw, c.buffers);
        put_block(c.otp, c.ocp[k], c.how[k], first, last, c.buffers);
    }
}

// The pairs that do not move in blocks (arrays, conversions), row by row through the row copy.
void copy_rows_one_by_one(ContentCopy& c, int first, int last) {
    const int n = static_cast<int>(c.row_icp.size());
    if (n == 0) return;
    for (int r = first; r <= last; ++r) tbrcsc(c.itp, c.otp, c.row_icp.data(), c.row_ocp.data(), r, r, n);
}

// Asks the system to start writing a FITS output every kWritebackBytes of rows.
void note_written(ContentCopy& c, int first, int last) {
    if (c.otp->type != TBL_TYPE_FITS) return;
    c.unwritten += c.out_row_bytes * static_cast<std::size_t>(last - first + 1);
    if (c.unwritten < kWritebackBytes) return;
    c.writeback.start(c.otp->expanded_name);
    c.unwritten = 0;
}

// A FITS input's rows of the block, read once for all the blocked pairs (when nothing is written to
// its file in between, which a FITS output might be).
void hold_fits_rows(ContentCopy& c, int first, int last) {
    if (c.itp->type == TBL_TYPE_FITS && c.otp->type != TBL_TYPE_FITS && !c.blocked.empty())
        fits_hold_block(c.itp, first, last);
}

// A row-ordered output takes the blocks column by column through its file's window: a block that
// crossed the window's edge would send the window back and forth (a write and a read) once per
// column.  So the output's window has a known size, blocks end before its edges, and a row that
// crosses an edge is a block of its own (its cells written in order: the window moves once).
constexpr std::int64_t kOutputWindowBytes = 1 << 20;

bool aligned_output(const ContentCopy& c) {
    return c.otp->type == TBL_TYPE_S_ROW && !c.blocked.empty() && c.otp->rowlen > 0 && !c.whole_rows;
}

void size_output_window(ContentCopy& c) {
    if (aligned_output(c)) tbtfst(c.otp, FIO_BUFSIZE, static_cast<int>(kOutputWindowBytes / 2));
}

// The last row of the block that starts at row first.
int block_end(const ContentCopy& c, int first, int nrows) {
    const int last = std::min(nrows, first + c.block_rows - 1);
    if (!aligned_output(c)) return last;
    const std::int64_t row_bytes = std::int64_t{c.otp->rowlen} * 2;
    const std::int64_t start = c.otp->data_start * 2 + (first - 1) * row_bytes;
    const std::int64_t edge = (start / kOutputWindowBytes + 1) * kOutputWindowBytes;
    const std::int64_t fit = (edge - start) / row_bytes;  // rows that end at or before the edge
    return static_cast<int>(std::min<std::int64_t>(last, first + std::max<std::int64_t>(fit, 1) - 1));
}

// Input rows first..last into the same output rows.
void copy_block(ContentCopy& c, int first, int last) {
    grow_fits_output(c, first, last);
    hold_fits_rows(c, first, last);
    const RowBlock* raw = read_raw_rows(c, first, last);
    decide_fits_write(c);
    if (!copy_block_as_whole_rows(c, first, last, raw) && !copy_block_as_fits_rows(c, first, last, raw))
        copy_block_by_column(c, first, last, raw);
    copy_rows_one_by_one(c, first, last);
    note_written(c, first, last);
}

// Every row of the input into the same row of the output, after the header parameters.  Column
// pairs that qualify move in blocks of rows through the column family (a block small enough that a
// FITS output's rows stay in the FITS library's buffers); the others (arrays, conversions) row by
// row through the row copy.  When every pair qualifies and a FITS output's columns allow it, the
// block's output rows are built in memory and written at once.
void copy_contents(TableDescriptor* itp, TableDescriptor* otp) {
    const int ncols = tbpsta(itp, TBL_NCOLS);
    const int nrows = tbpsta(itp, TBL_NROWS);
    ContentCopy c;
    c.itp = itp;
    c.otp = otp;
    c.icp.resize(ncols);
    c.ocp.resize(ncols);
    for (int k = 0; k < ncols; ++k) {
        c.icp[k] = tbcnum(itp, k + 1);
        c.ocp[k] = tbcnum(otp, k + 1);
    }
    tbhcal(itp, otp);
    if (nrows < 1) return;
    if (otp->readonly) tb_error(ERR_READONLY, "can't write to table; it's readonly");
    plan_transfers(c, nrows);
    size_input_window(c, nrows);
    size_output_window(c);
    for (int first = 1; first <= nrows;) {
        const int last = block_end(c, first, nrows);
        copy_block(c, first, last);
        first = last + 1;
    }
    otp->modified = true;
}

// Where a copy writes its output.  A new output, an output replaced whole and a FITS file whose
// extensions move (an overwritten extension, a primary header that must grow, the input's own
// file) are written as a work file in a hidden directory beside the output and renamed over it
// only when the copy succeeded.  A FITS file that only gains an extension at its end is written
// in place: its old length and primary header are kept, and a failed copy cuts the file back to
// them.
struct OutputPlace {
    std::string target;  // the file the work file replaces ("" when written in place)
    std::string work_dir;  // hidden directory holding the work file
    std::string work;  // the work file
    std::string grown;  // a FITS file appended to in place
    off_t old_length = 0;
    std::string old_head;  // its primary header as it was
    std::string shown;  // the output's name, for messages that would name the work file
    // The output's directory, held from the placing to the rename, so that the work files and the
    // rename are made there whatever its path's length.
    std::shared_ptr<vos::HeldPlace> held;

    // After a failure: the old output as it was, and no work file.
    void undo() {
        vos::discard_dir(work_dir);
        work_dir.clear();
        if (grown.empty()) return;
        const int fd = ::open(grown.c_str(), O_WRONLY | O_CLOEXEC);
        if (fd < 0) return;
        if (::ftruncate(fd, old_length) == 0 &&
            ::pwrite(fd, old_head.data(), old_head.size(), 0) == static_cast<ssize_t>(old_head.size()))
            (void)::fsync(fd);
        ::close(fd);
    }
};

// The primary header of a FITS file (whole 2880-byte blocks up to its END card), read into head;
// false when it cannot be read whole or runs past any sane length.  grows: appending an extension
// must add cards (EXTEND, and NEXTEND to a header without data) for which the header has no free
// slot, so that it gains a block and everything after it moves.
bool read_primary_header(int fd, std::string& head, bool& grows) {
    constexpr std::size_t kRecord = 2880, kCard = 80;
    head.clear();
    bool extend = false, nextend = false, no_data = false;
    std::size_t cards = 0;
    constexpr std::size_t kMaxBlocks = 1000;
    while (head.size() < kMaxBlocks * kRecord) {
        char block[kRecord];
        if (::pread(fd, block, kRecord, static_cast<off_t>(head.size())) != static_cast<ssize_t>(kRecord)) return false;
        head.append(block, kRecord);
        for (std::size_t at = 0; at < kRecord; at += kCard) {
            const std::string_view card(block + at, kCard);
            ++cards;
            if (card.substr(0, 8) == "EXTEND  ") extend = true;
            if (card.substr(0, 8) == "NEXTEND ") nextend = true;
            if (card.substr(0, 8) == "NAXIS   ") no_data = card.find_first_not_of(" =0", 8) == card.find('/');
            if (card.substr(0, 8) == "END     ") {
                const std::size_t missing = (extend ? 0 : 1) + (no_data && !nextend ? 1 : 0);
                grows = missing > head.size() / kCard - cards;
                return true;
            }
        }
    }
    return false;
}

// The final file name of the output (the default extension added as its creation would add it),
// and where the copy writes it; otp is pointed at the work file.
OutputPlace place_output(TableDescriptor* otp, bool self_fits) {
    OutputPlace place;
    std::string final_name = otp->name;
    if (otp->type == TBL_TYPE_S_ROW || otp->type == TBL_TYPE_S_COL) tbtext(otp->name, final_name, SZ_FNAME);
    const std::string host = vos::expand_vfn(final_name);
    struct stat st {};
    const bool exists = ::stat(host.c_str(), &st) == 0;
    // Something other than a file (a device, a pipe), or a file we may not write, is opened as it
    // is, and refused there when it cannot be written; so is a name whose directory is missing,
    // which its back end reports as it always has.
    if (exists && (!S_ISREG(st.st_mode) || ::faccessat(AT_FDCWD, host.c_str(), W_OK, AT_EACCESS) != 0)) return place;
    if (!exists && !vos::directory_exists(host)) {
        if (otp->type == TBL_TYPE_FITS) fits_refuse_missing_directory(final_name);
        return place;
    }
    // In place only where the new extension starts at the file's end, by the FITS library's own
    // reading of the headers: in a damaged file it would write over old bytes.
    if (otp->type == TBL_TYPE_FITS && exists && !otp->overwrite && !self_fits && fits_ends_at(host, st.st_size)) {
        const int fd = ::open(host.c_str(), O_RDONLY | O_CLOEXEC);
        bool grows = true;
        if (fd >= 0) {
            if (!read_primary_header(fd, place.old_head, grows)) grows = true;
            ::close(fd);
        }
        if (!grows) {
            place.grown = host;
            place.old_length = st.st_size;
            return place;
        }
    }
    place.held =
        std::shared_ptr<vos::HeldPlace>(new vos::HeldPlace(vos::hold_place(final_name, host)), [](vos::HeldPlace* p) {
            vos::release_place(*p);
            delete p;
        });
    place.target = vos::replacement_target(place.held->name);
    place.shown = host;
    place.work_dir = vos::make_dir_beside(place.target, ".cpy", host);
    // The work file keeps the output's own name, which a new FITS file records in its header.
    std::string base = base_name(host);
    if (otp->type != TBL_TYPE_FITS && extension_of(base).empty()) base += ".tab";
    place.work = place.work_dir + "/" + base;
    try {
        // A FITS file that gains an extension is copied first and the copy is changed.
        if (otp->type == TBL_TYPE_FITS && exists) vos::copy_file(host, place.work);
    } catch (const vos::Error& e) {
        place.undo();
        // The caller hears of the output it named, never of the work file.
        vos::raise_error(e.code, vos::rename_in_message(e.what(), place.work, place.shown));
    }
    otp->name = place.work;
    otp->expanded_name = place.work;
    return place;
}

}  // namespace

void tbtcpy(std::string_view intable, std::string_view outtable) {
    ParsedName in = parse(intable);
    ParsedName out = parse(outtable);
    if (out.nonblank < 1) tb_error(ERR_GENERAL, "no output name specified");
    bool exists = false;
    int m = tbttyp(out.file, exists);
    const bool from_stdin = in.file == "STDIN";
    const bool in_plain = !has_bracket_part(intable);
    const bool out_plain = !has_bracket_part(outtable);
    const bool to_stream = vos::is_standard_stream_name(out.file);

    TableDescriptor* itp = tbtopn(intable, READ_ONLY, nullptr);
    const int h = itp->type;
    // A text input's copy takes its type from the output name's extension.
    if (h == TBL_TYPE_TEXT) {
        std::string ext = extension_of(out.file);
        if (ext.empty() || to_stream) m = TBL_TYPE_TEXT;
        else if (ext == ".tab") m = TBL_TYPE_S_ROW;
        else if (m != TBL_TYPE_FITS) m = TBL_TYPE_TEXT;
    }
    if (!from_stdin) {
        try {
            refuse_self_copy(same_file(itp, out), out, m, "tbtcpy");
        } catch (const vos::Error&) {
            try {
                tbtclo(itp);
            } catch (const vos::Error&) {}
            throw;
        }
    }
    // The same type without a bracket part: the file is copied as it is (not to a standard stream,
    // which the text writer serves).
    if (h == m && in_plain && !from_stdin && !to_stream && h != TBL_TYPE_FITS && (h == TBL_TYPE_TEXT || out_plain)) {
        std::string src = itp->name;
        tbtclo(itp);
        std::string dst = out.file;
        if (h != TBL_TYPE_TEXT) tbtext(out.file, dst, SZ_FNAME);
        vos::copy_file(src, dst);
        return;
    }

    // A new FITS extension is named after the input file.  The name is set on the descriptor, not
    // spliced into the table name, so no character of it is read as table-name syntax.
    std::string extname;
    if (m == TBL_TYPE_FITS && out_plain) {
        bool keeps_extname = false;
        if (h == TBL_TYPE_FITS) {
            try {
                std::string value;
                tbhgtt(itp, "EXTNAME", value, SZ_FNAME);
                keeps_extname = true;
            } catch (const vos::Error&) { vos::clear_error(); }
        }
        if (!keeps_extname) extname = base_name(vos::expand_vfn(in.file));
    }
    TableDescriptor* otp = nullptr;
    OutputPlace place;
    // Other open tables of a FITS output write what they hold and let go of the file; once the input
    // (which may share the FITS library's handle of the old file) is closed, they are reopened on the
    // file that then has the name.
    FitsHeldTables held;
    try {
        if (m == TBL_TYPE_FITS && !to_stream) {
            held = fits_hold_for_copy(vos::expand_vfn(out.file), itp);
            // A held table of the input's own file may have had rows the input did not see counted:
            // now that they are in the file, the input is read again.
            if (h == TBL_TYPE_FITS && !held.tables.empty() && held.expected == open_table_identity(itp)) {
                TableDescriptor* t = itp;
                itp = nullptr;
                tbtclo(t);
                itp = tbtopn(intable, READ_ONLY, nullptr);
            }
        }
        otp = tbtopn(outtable, NEW_COPY, itp);
        if (!extname.empty()) otp->extname = extname;
        if (m == TBL_TYPE_S_ROW && h != TBL_TYPE_S_ROW) tbpset(otp, TBL_WHTYPE, TBL_TYPE_S_ROW);
        if (!to_stream) place = place_output(otp, !from_stdin && same_file(itp, out));
        tbtcre(otp);
        // An extension overwritten under another table that has it open would leave that table
        // writing into a table that is gone.
        if (otp->overwrite && fits_held_extension(held, otp->extnum))
            tb_error(ERR_GENERAL, "tbtcpy:  can't overwrite extension " + std::to_string(otp->extnum) + " of `" +
                                      out.file + "'; it is open in another table");
        // A FITS file gaining an extension in place has the room for it reserved first, so that a
        // full disk stops the copy before its rows are written.
        if (!place.grown.empty()) {
            const std::vector<ColumnDescriptor*> cols(otp->columns.begin(), otp->columns.begin() + otp->ncols);
            fits_reserve_for_rows(otp, static_cast<long long>(row_bytes(cols)) * tbpsta(itp, TBL_NROWS) + 2880);
        }
        copy_contents(itp, otp);
        TableDescriptor* o = otp;
        otp = nullptr;
        tbtclo(o);
        if (!place.target.empty()) {
            vos::replace_with(place.work, place.target, place.shown);
            vos::discard_dir(place.work_dir);
        }
    } catch (const vos::Error& e) {
        if (otp) {
            try {
                tbtclo(otp);
            } catch (const vos::Error&) {}
        }
        place.undo();
        try {
            tbtclo(itp);
        } catch (const vos::Error&) {}
        fits_resume_after_copy(held, false);
        if (place.work.empty()) throw;
        // The caller hears of the output it named, never of the work file.
        vos::raise_error(e.code, vos::rename_in_message(e.what(), place.work, place.shown));
    }
    try {
        tbtclo(itp);
    } catch (const vos::Error&) {
        fits_resume_after_copy(held, false);
        throw;
    }
    fits_resume_after_copy(held, true);
}

void tbtdel(std::string_view tablename) {
    ParsedName p = parse(tablename);
    check_deletable(p, tablename, "tbtdel");
    TableDescriptor* tp = tbtopn(tablename, READ_WRITE, nullptr);
    if (const BackEndEntryPoints* b = entry_points(tp); b && b->delete_from_file) {
        b->delete_from_file(tp);
        return;
    }
    const std::string name = tp->name;
    tbtclo(tp);
    vos::delete_file(name);
}

void tbtren(std::string_view oldname, std::string_view newname) {
    ParsedName p = parse(oldname);
    check_deletable(p, oldname, "tbtren");
    ParsedName out = parse(newname);
    bool exists = false;
    int m = tbttyp(out.file, exists);
    refuse_self_copy(same_file(p, out), out, m, "tbtren");
    // The files the copy may create or change (the name as given, or with the default extension):
    // a delete that fails (a full disk under a text table written back, say) takes a new output
    // away again and puts an existing one back from a copy saved first, so that a failed rename
    // leaves things as they were.  Where no copy can be saved, nothing is renamed.  The saved
    // copies are work files: a rename killed before it ends leaves them to the next change's sweep.
    // (An existing output that another table of this program has open is not saved: putting it
    // back would pull the file from under that table.)
    std::vector<std::string> created;
    std::vector<std::pair<std::string, std::string>> saved;  // output, its saved copy
    auto drop_saved = [&saved] {
        for (const auto& [target, copy] : saved) vos::discard_file(copy);
    };
    if (!vos::is_standard_stream_name(out.file)) {
        std::string with_extension;
        tbtext(out.file, with_extension, SZ_FNAME);
        for (const std::string& name : {out.file, with_extension}) {
            const std::string host = vos::expand_vfn(name);
            struct stat st {};
            if (::lstat(host.c_str(), &st) != 0) {
                if (errno == ENOENT) created.push_back(host);
                continue;
            }
            if (!S_ISREG(st.st_mode) && !S_ISLNK(st.st_mode)) continue;
            const std::string target = vos::replacement_target(name);
            if (!vos::is_regular_or_new(target) || !tables_open_on(identity_of_file(target)).empty()) continue;
            if (std::any_of(saved.begin(), saved.end(), [&](const auto& s) { return s.first == target; })) continue;
            try {
                const std::string copy = vos::make_file_beside(target, ".ren", "", name);
                saved.emplace_back(target, copy);
                vos::copy_file(target, copy);
            } catch (const vos::Error&) {
                drop_saved();
                throw;
            }
        }
    }
    try {
        tbtcpy(oldname, newname);
    } catch (const vos::Error&) {
        drop_saved();
        throw;
    }
    try {
        tbtdel(oldname);
    } catch (const vos::Error& e) {
        const int code = e.code;
        const std::string why = e.what();
        for (const std::string& host : created) ::unlink(host.c_str());
        for (const auto& [target, copy] : saved) {
            try {
                vos::replace_with(copy, target);
            } catch (const vos::Error&) { vos::clear_error(); }
        }
        vos::raise_error(code, why);
    }
    drop_saved();
}

}  // namespace tbl
