// The text-table back end: a text table is read whole into per-column buffers when it is opened,
// served from memory while open, and written back whole (through a file beside it, renamed over
// it) when a modified table is closed.  The core's dispatch calls the entry points below for
// TableType 13; the remaining declarations are the reader's and writer's own steps.
#pragma once

#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "tbtables.h"

namespace tbl {

// ---------------------------------------------------------------- in-memory records
// Memory of a cell array: small blocks from malloc; large ones mapped in huge pages (where the
// system has them) inside an address range reserved for them, so that they grow in place, their
// cells neither copied nor touched again.  `text_cells_resize` returns the block holding the first
// `used_bytes` of the old one; `bytes` is rounded up to what the block can take and `reserved`
// becomes the range reserved for it (0 for a malloc'ed block).  Throws std::bad_alloc on failure.
void* text_cells_resize(void* block, std::size_t used_bytes, std::size_t& bytes, std::size_t& reserved);
void text_cells_free(void* block, std::size_t reserved);

// A growing array of plain cells in one block (see above), so loading or filling a table touches
// each cell's memory about once.
template <class T> class TextCells {
    static_assert(std::is_trivially_copyable_v<T>);

public:
    TextCells() = default;
    TextCells(const TextCells&) = delete;
    TextCells& operator=(const TextCells&) = delete;
    ~TextCells() { text_cells_free(cells_, reserved_); }
    T* data() { return cells_; }
    const T* data() const { return cells_; }
    T& operator[](std::size_t k) { return cells_[k]; }
    const T& operator[](std::size_t k) const { return cells_[k]; }
    std::size_t size() const { return size_; }
    // Makes the array n cells long when it is shorter, the new cells `fill`.
    void grow(std::size_t n, T fill) {
        if (n <= size_) return;
        if (n > capacity_) {
            std::size_t bytes = std::max(n, capacity_ + capacity_ / 2) * sizeof(T);
            cells_ = static_cast<T*>(text_cells_resize(cells_, size_ * sizeof(T), bytes, reserved_));
            capacity_ = bytes / sizeof(T);
        }
        std::fill(cells_ + size_, cells_ + n, fill);
        size_ = n;
    }
    // Makes the array n cells long when it is longer (the block is kept).
    void shrink(std::size_t n) { size_ = std::min(size_, n); }
    // n cells, all `fill`.
    void assign(std::size_t n, T fill) {
        size_ = 0;
        grow(n, fill);
    }

private:
    T* cells_ = nullptr;
    std::size_t size_ = 0;
    std::size_t capacity_ = 0;
    std::size_t reserved_ = 0;
};

// One column's cells: element r-1 of the array of the column's stored type (double 7, int 4, or a
// string -N of N characters held in a fixed cell of N+1 bytes, NUL-terminated).  `allocated` is
// the table's allocated rows as last seen by this buffer.
struct TextColumnBuffer {
    int width = 0;  // string columns: N
    TextCells<double> d;
    TextCells<int> i;
    TextCells<char> s;  // allocated x (width + 1) bytes
    int allocated = 0;
};

// The keyword lines of a text table, without their newlines; lines.size() is the capacity
// (maxpar) and the descriptor's npar counts the lines in use.
struct TextKeywordSlots {
    std::vector<std::string> lines;
};

// Keyword line n (1..npar) of a text table, "" when out of range.
std::string_view text_keyword_line(const TableDescriptor* tp, int n);

// ---------------------------------------------------------------- opening, creating, closing
void tbzopn(TableDescriptor* tp);  // read an existing text table into memory
void tbznew(TableDescriptor* tp);  // set up a new text table (creates its empty file)
void tbzclo(TableDescriptor* tp);  // write back when modified and writable, then free
void tbzwrt(TableDescriptor* tp);  // write the whole table to its file or standard stream

// ---------------------------------------------------------------- columns and sizes
void tbzadd(TableDescriptor* tp, ColumnDescriptor* cp);  // map the type, make the buffer
void tbzsiz(TableDescriptor* tp, int old_maxpar, int old_allrows);
void tbzwer(TableDescriptor* tp, int row);  // make room to write row
void tbznll(TableDescriptor* tp, int first, int last);  // rows undefined, every column
void tbzudf(TableDescriptor* tp, ColumnDescriptor* const* colptr, int numcols, int row);
void tbzsft(TableDescriptor* tp, int row, int shift);
// Exchanges the stored cells of two rows in every column (no conversion, so nothing is lost).
void text_swap_rows(TableDescriptor* tp, int row1, int row2);
// Store a keyword line in slot n (n < 1: after the last in use).
void tbzkey(TableDescriptor* tp, std::string_view line, int n);

// ---------------------------------------------------------------- one cell (rows are table rows)
void tbzgtb(TableDescriptor* tp, ColumnDescriptor* cp, int row, bool& value);
void tbzgtd(TableDescriptor* tp, ColumnDescriptor* cp, int row, double& value);
void tbzgtr(TableDescriptor* tp, ColumnDescriptor* cp, int row, float& value);
void tbzgti(TableDescriptor* tp, ColumnDescriptor* cp, int row, int& value);
void tbzgts(TableDescriptor* tp, ColumnDescriptor* cp, int row, short& value);
void tbzgtt(TableDescriptor* tp, ColumnDescriptor* cp, int row, std::string& text, int maxch);

// A Boolean column: a string column printed with a Boolean format (%b), however it was defined.
// A Boolean written into it (tbzptb) is spelled the table's way; a number keeps its digits.
bool text_boolean_column(const ColumnDescriptor* cp);
void tbzptb(TableDescriptor* tp, ColumnDescriptor* cp, int row, bool value);
void tbzptd(TableDescriptor* tp, ColumnDescriptor* cp, int row, double value);
void tbzptr(TableDescriptor* tp, ColumnDescriptor* cp, int row, float value);
void tbzpti(TableDescriptor* tp, ColumnDescriptor* cp, int row, int value);
void tbzpts(TableDescriptor* tp, ColumnDescriptor* cp, int row, short value);
void tbzptt(TableDescriptor* tp, ColumnDescriptor* cp, int row, std::string_view text);

// ---------------------------------------------------------------- one column over rows first..last
// buffer[k] and nullflag[k] belong to row first + k.
void tbzcgb(TableDescriptor* tp, ColumnDescriptor* cp, bool* buffer, bool* nullflag, int first, int last);
void tbzcgd(TableDescriptor* tp, ColumnDescriptor* cp, double* buffer, bool* nullflag, int first, int last);
void tbzcgr(TableDescriptor* tp, ColumnDescriptor* cp, float* buffer, bool* nullflag, int first, int last);
void tbzcgi(TableDescriptor* tp, ColumnDescriptor* cp, int* buffer, bool* nullflag, int first, int last);
void tbzcgs(TableDescriptor* tp, ColumnDescriptor* cp, short* buffer, bool* nullflag, int first, int last);
void tbzcgt(TableDescriptor* tp, ColumnDescriptor* cp, std::string* buffer, bool* nullflag, int maxch, int first,
            int last);

void tbzcpb(TableDescriptor* tp, ColumnDescriptor* cp, const bool* buffer, int first, int last);
void tbzcpd(TableDescriptor* tp, ColumnDescriptor* cp, const double* buffer, int first, int last);
void tbzcpr(TableDescriptor* tp, ColumnDescriptor* cp, const float* buffer, int first, int last);
void tbzcpi(TableDescriptor* tp, ColumnDescriptor* cp, const int* buffer, int first, int last);
void tbzcps(TableDescriptor* tp, ColumnDescriptor* cp, const short* buffer, int first, int last);
void tbzcpt(TableDescriptor* tp, ColumnDescriptor* cp, const std::string* buffer, int maxch, int first, int last);

// ---------------------------------------------------------------- the reader's steps
// Kinds of logical line.
enum TextLineKind { TEXT_COMMENT = 1, TEXT_KEYWORD = 2, TEXT_COLDEF = 3, TEXT_DATA = 4 };
inline constexpr int kTextLineCapacity = 5119;  // characters of one logical line
inline constexpr int kTextEOF = -1;

// The file being read, line by line, through a buffer of whole lines.  A line handed out is a
// view into `buf` (or into `joined` for continued lines), valid until the next line is read.
struct TextTableFile {
    std::FILE* fp = nullptr;
    bool standard = false;  // a standard stream: not closed by us
    std::unique_ptr<char[]> buf;  // file text of `size` bytes; [pos, end) not yet handed out
    std::size_t size = 0;
    std::size_t pos = 0;
    std::size_t end = 0;
    bool at_eof = false;  // nothing more to read from fp
    std::string joined;  // a logical line made of continued physical lines
};

// Read and classify one logical line (continuations joined); returns its length or kTextEOF.
// A data line comes without its newline and comment (text_cut_data).
int tbzlin(TextTableFile& fd, std::string_view& line, int capacity, int& linenum, int& kind);
// The same, a data line left as read, newline and comment included.
int text_read_line(TextTableFile& fd, std::string_view& line, int capacity, int& linenum, int& kind);
// A data line's data: up to its newline or a # outside quotes; a quote left open is an error.
void text_cut_data(std::string_view& line);
// Read up to the first line that decides the subtype (1301 or 1302); that line stays in `line`.
void tbzsub(TableDescriptor* tp, TextTableFile& fd, std::string_view& line, int capacity, int& linenum, int& kind,
            int& subtype);
// Read the rest of a table with column definitions.
void tbzrdx(TableDescriptor* tp, TextTableFile& fd, std::string_view& line, int& linenum, int& kind);
// Split a column-definition line.
void tbbecd(std::string_view line, std::string& name, int& datatype, std::string& format, std::string& units);
// Read a type word and map it to a stored type (real->double, short->int, Boolean->string of 8).
void tbztyp(std::string_view typeword, int& datatype);
// Store the words of one data line into row `row` of a table with column definitions.
void tbzmex(TableDescriptor* tp, std::string_view line, int row, int linenum);
// Store one word read from the file into a cell.
void tbzpbt(TableDescriptor* tp, ColumnDescriptor* cp, int row, std::string_view word);
// A word of a data line as a double or int cell's value (undefined when it holds no number).
double text_word_double(std::string_view word);
int text_word_int(std::string_view word);
// A data line as read (text_read_line) stored into row `row` of a table with column definitions,
// as text_cut_data and tbzmex store it, when the line needs none of the rarer rules (backslashes,
// quotes inside words, more words than columns, words too long); false, with nothing stored, for
// any other line.  `words` is the caller's work area.
struct TextWord {
    std::string_view text;
    bool quoted = false;
};
bool text_read_plain_line(TableDescriptor* tp, std::string_view line, int row, std::vector<TextWord>& words);

// Simple tables (no column definitions): columns, types and formats come from the data.
void tbzrds(TableDescriptor* tp, TextTableFile& fd, std::string_view& line, int& linenum, int& kind);
void tbzcol(TableDescriptor* tp, std::string_view line, std::vector<int>& width, std::vector<int>& prec,
            std::vector<char>& code);
void tbzmem(TableDescriptor* tp, std::string_view line, int row, int linenum, std::vector<int>& width,
            std::vector<int>& prec, std::vector<char>& code);
void tbzi2d(TableDescriptor* tp, ColumnDescriptor* cp);
void tbzi2t(TableDescriptor* tp, ColumnDescriptor* cp, int width);
void tbzd2t(TableDescriptor* tp, ColumnDescriptor* cp, int width, int prec, char code);
void tbzt2t(TableDescriptor* tp, ColumnDescriptor* cp, int width);

}  // namespace tbl
