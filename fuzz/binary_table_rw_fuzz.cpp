// Binary table files opened read-write: the input is a row- or column-ordered table file followed by
// kOpBytes bytes that choose a few operations (cell writes past the end, a new column, row shifts,
// copies, exchanges, undefined and null rows, a close and reopen).  The operations stop at the first
// one that fails.  Oracle: a table that opens reads whole (every header parameter and every cell),
// and so does the file after each operation that reported success and after a close that did;
// anything else aborts.
#include <cstdio>

#include "fuzz_util.h"
#include "tb_row_copy.h"
#include "tb_row_edit.h"

namespace {

constexpr std::size_t kOpBytes = 12;  // six operations of two bytes
// Backstop on sizes that the open checks leave to the table: rows and row lengths beyond these are
// legitimate but make one input too slow to fuzz.
constexpr int kMaxRowChars = 1 << 16;
constexpr int kMaxAllRows = 1 << 16;

using namespace tbl;

[[noreturn]] void violation(const std::string& what) {
    std::fprintf(stderr, "oracle violated: %s\n", what.c_str());
    std::abort();
}

// The file at path opens read-only and every header parameter and cell of it reads as text.
void expect_reads_whole(const std::string& path, const std::string& after) {
    TableDescriptor* tp = nullptr;
    try {
        tp = tbtopn(path, READ_ONLY, nullptr);
        const int npar = tbpsta(tp, TBL_NPAR), ncols = tbpsta(tp, TBL_NCOLS), nrows = tbpsta(tp, TBL_NROWS);
        for (int p = 1; p <= npar; ++p) {
            std::string keyword, value;
            int dtype = 0;
            tbhgnp(tp, p, keyword, dtype, value);
        }
        for (int c = 1; c <= ncols; ++c) {
            ColumnDescriptor* cp = tbcnum(tp, c);
            for (int r = 1; r <= nrows; ++r) {
                std::string text;
                tbegtt(tp, cp, r, text, SZ_LINE);
            }
        }
        tbtclo(tp);
    } catch (const vos::Error& e) { violation("after " + after + ": " + e.what()); }
}

std::string new_column_name(TableDescriptor* tp) { return "new" + std::to_string(tbpsta(tp, TBL_NCOLS) + 1); }

// Performs operation (op, arg) on the open table; returns its name.
std::string perform(TableDescriptor*& tp, const std::string& path, unsigned op, unsigned arg) {
    const int nrows = tp->nrows, ncols = tp->ncols;
    const unsigned high = op / 8;
    switch (op % 8) {
    case 0: {
        if (ncols == 0) return "nothing";
        ColumnDescriptor* cp = column_at(tp, static_cast<int>(arg % ncols) + 1);
        const int row = nrows + 1 + static_cast<int>(high % 50);
        if (cp->datatype < 0 || cp->datatype == TY_CHAR) tbeptt(tp, cp, row, "text " + std::to_string(arg));
        else tbeptd(tp, cp, row, arg * 1.5);
        return "cell write at row " + std::to_string(row);
    }
    case 1: {
        const int types[] = {TY_BOOL, TY_SHORT, TY_INT, TY_REAL, TY_DOUBLE};
        const int type = arg % 6 < 5 ? types[arg % 6] : -static_cast<int>(arg % 70 + 1);
        const int nelem = tp->type == TBL_TYPE_S_ROW ? static_cast<int>(high % 3) + 1 : 1;
        ColumnDescriptor* cp;
        tbcdef1(tp, cp, new_column_name(tp), "", "", type, nelem);
        return "new column";
    }
    case 2: {
        const int row = static_cast<int>(arg % (nrows + 3)) + 1, shift = static_cast<int>(high % 41) - 20;
        tbrsft(tp, row, shift);
        return "shift of row " + std::to_string(row) + " by " + std::to_string(shift);
    }
    case 3: {
        if (nrows == 0) return "nothing";
        const int from = static_cast<int>(arg % nrows) + 1, to = std::max(1, from + static_cast<int>(high % 60) - 10);
        tbrcpy(tp, tp, from, to);
        return "copy of row " + std::to_string(from) + " to " + std::to_string(to);
    }
    case 4: {
        const int a = static_cast<int>(arg % (nrows + 1)) + 1, b = static_cast<int>(high % (nrows + 40)) + 1;
        tbrswp(tp, a, b);
        return "exchange of rows " + std::to_string(a) + " and " + std::to_string(b);
    }
    case 5: {
        const int row = static_cast<int>(arg % (nrows + 30)) + 1;
        tbrudf(tp, tp->columns.data(), ncols, row);
        return "undefined row " + std::to_string(row);
    }
    case 6: {
        const int first = static_cast<int>(arg % (nrows + 1)) + 1;
        tbrnll(tp, first, first + static_cast<int>(high % 5));
        return "null rows from " + std::to_string(first);
    }
    default: {
        TableDescriptor* old = tp;
        tp = nullptr;
        tbtclo(old);
        expect_reads_whole(path, "close");
        tp = tbtopn(path, READ_WRITE, nullptr);
        return "close and reopen";
    }
    }
}

void seeds(const std::string& dir) {
    const std::string path = fuzz::scratch() + "seed.tab";
    const std::string ops[] = {
        std::string("\x00\x01\x01\x05\x02\x02\x03\x00\x04\x03\x07\x00", kOpBytes),
        std::string("\x29\x00\x09\x00\x52\x01\xa4\x02\x05\x01\x06\x00", kOpBytes),
    };
    auto seed_with_ops = [&](const std::string& name) {
        const std::string bytes = fuzz::read_bytes(path);
        for (std::size_t k = 0; k < std::size(ops); ++k) fuzz::seed(dir, name + std::to_string(k), bytes + ops[k]);
    };
    fuzz::write_sample_table(path, TBL_TYPE_S_ROW);
    seed_with_ops("row");
    // A column-ordered table: rows allocated beyond those in use, a column of each type.
    std::filesystem::remove(path);
    TableDescriptor* tp = tbtopn(path, NEW_FILE, nullptr);
    tbpset(tp, TBL_WHTYPE, TBL_TYPE_S_COL);
    tbpset(tp, TBL_ALLROWS, 6);
    tbpset(tp, TBL_MAXPAR, 2);
    ColumnDescriptor *cb, *ci, *cd, *ct;
    tbcdef1(tp, cb, "flag", "", "", TY_BOOL, 1);
    tbcdef1(tp, ci, "index", "", "", TY_INT, 1);
    tbcdef1(tp, cd, "value", "", "", TY_DOUBLE, 1);
    tbcdef1(tp, ct, "name", "", "", -9, 1);
    tbtcre(tp);
    tbhadt(tp, "ORIGIN", "fuzz seed");
    for (int r = 1; r <= 4; ++r) {
        tbeptb(tp, cb, r, r % 2 == 0);
        tbepti(tp, ci, r, r);
        tbeptd(tp, cd, r, r / 4.0);
        tbeptt(tp, ct, r, "row " + std::to_string(r));
    }
    tbtclo(tp);
    seed_with_ops("col");
}

}  // namespace

MIRN_FUZZ_SEEDS(seeds)

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 48 + kOpBytes) return 0;
    const std::string path = fuzz::input_file("input.tab", data, size - kOpBytes);
    const std::uint8_t* ops = data + size - kOpBytes;
    TableDescriptor* tp = nullptr;
    try {
        tp = tbtopn(path, READ_WRITE, nullptr);
    } catch (const vos::Error&) {
        vos::clear_error();
        return 0;
    }
    if (tp->type != TBL_TYPE_S_ROW && tp->type != TBL_TYPE_S_COL) {
        fuzz::attempt([&] { tbtclo(tp); });
        return 0;
    }
    expect_reads_whole(path, "open");
    if (tp->rowlen > kMaxRowChars || tp->allrows > kMaxAllRows) {
        fuzz::attempt([&] { tbtclo(tp); });
        return 0;
    }
    bool ok = true;
    for (std::size_t k = 0; ok && k < kOpBytes; k += 2) {
        try {
            const std::string done = perform(tp, path, ops[k], ops[k + 1]);
            tbtflu(tp);
            expect_reads_whole(path, done);
        } catch (const vos::Error&) {
            vos::clear_error();
            ok = false;
        }
        if (tp == nullptr) return 0;  // a failed close and reopen
    }
    try {
        tbtclo(tp);
    } catch (const vos::Error&) {
        vos::clear_error();
        return 0;
    }
    if (ok) expect_reads_whole(path, "close");
    return 0;
}
