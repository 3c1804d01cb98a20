// Helpers of the column-ordered table tests: a table of one column of every type made new, reopened
// or turned little-endian, cell values written through the element routines, and a reader of the
// file format written here in Python from the format's description alone, which prints the size
// record, the header slots, the column records and every cell of every column block.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "../tbtables/tb_test_util.h"
#include "tb_element.h"

namespace coltest {

using namespace tbl;

// Prints "size ...", "length <bytes> expected <bytes>", one "par" line per header slot, one "col"
// or "spare" line per column slot and, per defined column, "block <name> <cells>" with the cells
// of all allrows rows ("U" for a stored undefined value, runs as value*count).
inline const char* kReader = R"PY(
import struct, sys
order = sys.argv[2]
data = open(sys.argv[1], 'rb').read()
w = struct.unpack(order + '12i', data[:48])
npar, maxpar, nrows, allrows, ncols, maxcols, colused, rowlen, ttype, version = w[:10]
print('size', *w)
start = 48 + 80 * maxpar + 64 * maxcols
print('length', len(data), 'expected', start + 2 * colused * allrows)
for n in range(maxpar):
    slot = data[48 + 80 * n: 128 + 80 * n]
    print('par', n + 1, 'blank' if slot == b' ' * 80 else repr(slot.split(b'\0')[0].decode('latin-1')))
undef = {4: struct.pack(order + 'i', -2147483647), 3: struct.pack(order + 'h', -32767),
         6: struct.pack(order + 'f', 1.6e38), 7: struct.pack(order + 'd', 1.6e38)}
base = 48 + 80 * maxpar
for n in range(maxcols):
    rec = data[base + 64 * n: base + 64 * (n + 1)]
    num, off, length, dtype = struct.unpack(order + '4i', rec[:16])
    if n >= ncols:
        print('spare', n + 1, num, off, length, dtype)
        continue
    name = rec[16:36].split(b'\0')[0].decode('latin-1')
    print('col', num, off, length, dtype, name)
    cells = []
    for r in range(allrows):
        at = start + 2 * off * allrows + 2 * length * r
        raw = data[at: at + 2 * length]
        if len(raw) < 2 * length:
            cells.append('MISSING')
        elif dtype in undef and raw == undef[dtype]:
            cells.append('U')
        elif dtype == 1:
            cells.append(str(struct.unpack(order + 'i', raw)[0]))
        elif dtype in (3, 4):
            cells.append(str(struct.unpack(order + ('h' if dtype == 3 else 'i'), raw)[0]))
        elif dtype == 6:
            cells.append('%.9g' % struct.unpack(order + 'f', raw)[0])
        elif dtype == 7:
            cells.append('%.17g' % struct.unpack(order + 'd', raw)[0])
        else:
            text, _, tail = raw.partition(b'\0')
            if raw == b'\0' * len(raw):
                cells.append('U')
            else:
                cells.append(text.decode('latin-1') + ('' if tail.strip(b'\0') == b'' else '+junk'))
    runs = []
    for c in cells:
        if runs and runs[-1][0] == c:
            runs[-1][1] += 1
        else:
            runs.append([c, 1])
    print('block', name, ','.join(v if k == 1 else v + '*' + str(k) for v, k in runs))
)PY";

// Rewrites a big-endian column-ordered file in little-endian order (records and every cell).
inline const char* kSwapper = R"PY(
import struct, sys
data = bytearray(open(sys.argv[1], 'rb').read())
def swap(at, code):
    data[at:at + struct.calcsize(code)] = struct.pack('<' + code, *struct.unpack('>' + code, data[at:at + struct.calcsize(code)]))
w = struct.unpack('>12i', data[:48])
swap(0, '12i')
maxpar, allrows, ncols, maxcols = w[1], w[3], w[4], w[5]
base = 48 + 80 * maxpar
start = base + 64 * maxcols
for n in range(maxcols):
    num, off, length, dtype = struct.unpack('>4i', data[base + 64 * n: base + 64 * n + 16])
    swap(base + 64 * n, '4i')
    if n >= ncols or dtype < 0:
        continue
    code = {1: 'i', 3: 'h', 4: 'i', 6: 'f', 7: 'd'}[dtype]
    for r in range(allrows):
        swap(start + 2 * off * allrows + 2 * length * r, code)
open(sys.argv[1], 'wb').write(bytes(data))
)PY";

inline std::string run_python(const tbtest::TempDir& dir, const char* script, const std::string& args) {
    tbtest::write_file(dir / "script.py", script);
    int status = 0;
    std::string out = tbtest::run_command("/usr/bin/python3 " + dir / "script.py" + " " + args, status);
    EXPECT_EQ(status, 0) << out;
    return out;
}

inline std::string read_layout(const tbtest::TempDir& dir, const std::string& path, bool little) {
    return run_python(dir, kReader, path + (little ? " '<'" : " '>'"));
}

// The reader's line for a column block: cells as strings, compressed into runs.
inline std::string block_line(const std::string& name, const std::vector<std::string>& cells) {
    std::string out = "block " + name + " ";
    for (std::size_t k = 0; k < cells.size();) {
        std::size_t j = k;
        while (j < cells.size() && cells[j] == cells[k]) ++j;
        if (k > 0) out += ',';
        out += cells[k];
        if (j - k > 1) out += '*' + std::to_string(j - k);
        k = j;
    }
    return out + "\n";
}

// How a test table comes to be: created by the library, reopened read-write after creation, or
// reopened after an independent writer turned it little-endian.
enum class Origin { New, Reopened, LittleEndian };
inline const char* origin_name(Origin o) {
    return o == Origin::New ? "new" : o == Origin::Reopened ? "reopened" : "little-endian";
}
inline constexpr Origin kOrigins[] = {Origin::New, Origin::Reopened, Origin::LittleEndian};

// The six columns of every type: int i, double d, short s, real r, bool b, string t (5 chars).
struct Columns {
    ColumnDescriptor *i, *d, *s, *r, *b, *t;
};
inline Columns columns_of(TableDescriptor* tp) {
    return {column_at(tp, 1), column_at(tp, 2), column_at(tp, 3), column_at(tp, 4), column_at(tp, 5), column_at(tp, 6)};
}

// The value stored in row k of each column by fill_rows, as the reader prints it.
inline std::string cell_text(int col, int k) {
    char buf[64];
    switch (col) {
    case 1: return std::to_string(k);
    case 2: std::snprintf(buf, sizeof buf, "%.17g", k + 0.5); return buf;
    case 3: return std::to_string(-k);
    case 4: std::snprintf(buf, sizeof buf, "%.9g", k * 0.25); return buf;
    case 5: return std::to_string(k % 2);
    default: return "t" + std::to_string(k);
    }
}
inline const char* kNames[] = {"", "i", "d", "s", "r", "b", "t"};

// Writes rows first..last of every column through the element routines.
inline void fill_rows(TableDescriptor* tp, int first, int last) {
    Columns c = columns_of(tp);
    for (int k = first; k <= last; ++k) {
        tbepti(tp, c.i, k, k);
        tbeptd(tp, c.d, k, k + 0.5);
        tbepts(tp, c.s, k, static_cast<short>(-k));
        tbeptr(tp, c.r, k, k * 0.25f);
        tbeptb(tp, c.b, k, k % 2 == 1);
        tbeptt(tp, c.t, k, "t" + std::to_string(k));
    }
}

// Expected block lines: rows 1..filled hold fill_rows' values, the rest up to allrows undefined
// (bool: 0).
inline std::string expected_blocks(int filled, int allrows) {
    std::string out;
    for (int col = 1; col <= 6; ++col) {
        std::vector<std::string> cells;
        for (int k = 1; k <= allrows; ++k) cells.push_back(k <= filled ? cell_text(col, k) : col == 5 ? "0" : "U");
        out += block_line(kNames[col], cells);
    }
    return out;
}

// The block lines of the reader's output.
inline std::string blocks_of(const std::string& layout) {
    std::string out;
    std::size_t pos = 0;
    while (pos < layout.size()) {
        std::size_t end = layout.find('\n', pos);
        if (end == std::string::npos) end = layout.size();
        if (layout.compare(pos, 6, "block ") == 0) out += layout.substr(pos, end - pos) + "\n";
        pos = end + 1;
    }
    return out;
}

// A column-ordered table with the six columns, allrows as given (0: the default), filled rows
// 1..filled, open read-write in the way `origin` names.
inline TableDescriptor* make_table(const tbtest::TempDir& dir, const std::string& path, Origin origin, int allrows = 0,
                                   int filled = 0) {
    TableDescriptor* tp = tbtopn(path, NEW_FILE, nullptr);
    tbpset(tp, TBL_WHTYPE, TBL_TYPE_S_COL);
    ColumnDescriptor* cp;
    tbcdef1(tp, cp, "i", "", "", TY_INT, 1);
    tbcdef1(tp, cp, "d", "", "", TY_DOUBLE, 1);
    tbcdef1(tp, cp, "s", "", "", TY_SHORT, 1);
    tbcdef1(tp, cp, "r", "", "", TY_REAL, 1);
    tbcdef1(tp, cp, "b", "", "", TY_BOOL, 1);
    tbcdef1(tp, cp, "t", "", "", -5, 1);
    // Set after the columns: defining a column keeps the allocation at 1 at least.
    tbpset(tp, TBL_ALLROWS, allrows);
    tbtcre(tp);
    fill_rows(tp, 1, filled);
    if (origin == Origin::New) return tp;
    tbtclo(tp);
    if (origin == Origin::LittleEndian) run_python(dir, kSwapper, path);
    tp = tbtopn(path, READ_WRITE, nullptr);
    EXPECT_EQ(tp->little_endian, origin == Origin::LittleEndian);
    return tp;
}

}  // namespace coltest
