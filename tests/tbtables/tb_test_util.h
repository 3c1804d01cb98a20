// Helpers of the table-library tests: a fresh temporary directory per test, whole-file reads and
// writes, and a check that a call raises a table error with a given code and message.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "tb_access.h"
#include "tbtables.h"
#include "test_files.h"

namespace tbtest {

using testfiles::read_file;
using testfiles::TempDir;
using testfiles::write_file;

// A python program that writes, at the path given as its argument, a row-ordered table in
// little-endian order as an independent writer would: 3 columns (int id, double val, 4-char tag),
// 2 rows (42, 2.5, "ab") and (undefined int, 1.6e38, "wxyz").
inline constexpr const char* kLittleEndianTableWriter = R"PY(
import struct, sys
o = '<'
recs = struct.pack(o + '12i', 0, 1, 2, 2, 3, 3, 8, 9, 11, 3, 0, 0)
recs += b' ' * 80
def col(num, off, length, dtype, name, fmt):
    return struct.pack(o + '4i', num, off, length, dtype) + name.ljust(20, b'\0') + b''.ljust(20, b'\0') + fmt.ljust(8, b'\0')
recs += col(1, 0, 2, 4, b'id', b'11d') + col(2, 2, 4, 7, b'val', b'25.16g') + col(3, 6, 2, -4, b'tag', b'-4s')
rows = struct.pack(o + 'id', 42, 2.5) + b'ab\0\0' + b'\0\0'
rows += struct.pack(o + 'id', -2147483647, 1.6e38) + b'wxyz' + b'\0\0'
open(sys.argv[1], 'wb').write(recs + rows)
)PY";

// Runs f and expects a vos::Error with the code and, when not empty, exactly the message.
inline void expect_error(const std::function<void()>& f, int code, const std::string& message,
                         const std::string& context = "") {
    try {
        f();
        ADD_FAILURE() << "no error raised " << context;
    } catch (const vos::Error& e) {
        EXPECT_EQ(e.code, code) << context << ": " << e.what();
        if (!message.empty()) { EXPECT_EQ(std::string(e.what()), message) << context; }
    }
    vos::clear_error();
}

// Runs a shell command and returns its standard output; the exit status goes to status.
inline std::string run_command(const std::string& command, int& status) {
    std::string out;
    FILE* p = popen(command.c_str(), "r");
    if (!p) {
        status = -1;
        return out;
    }
    char buf[4096];
    std::size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    status = pclose(p);
    return out;
}

// A table of the given type (row-ordered unless 12 or a text/FITS name) with an int column n
// holding first .. first + nrows - 1.
inline void make_int_table(const std::string& path, int type, int nrows, int first = 1) {
    using namespace tbl;
    TableDescriptor* tp = tbtopn(path, NEW_FILE, nullptr);
    if (type != 0) tbpset(tp, TBL_WHTYPE, type);
    if (type == TBL_TYPE_S_COL) tbpset(tp, TBL_ALLROWS, nrows);
    ColumnDescriptor* n;
    tbcdef1(tp, n, "n", "", "", TY_INT, 1);
    tbtcre(tp);
    std::vector<int> v(nrows);
    for (int k = 0; k < nrows; ++k) v[k] = first + k;
    tbcpti(tp, n, v.data(), 1, nrows);
    tbtclo(tp);
}

// The names in a directory, sorted.
inline std::vector<std::string> files_in(const std::string& dir) {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(dir)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// Puts the current directory back when the test ends.
struct KeepCwd {
    std::filesystem::path was = std::filesystem::current_path();
    ~KeepCwd() { std::filesystem::current_path(was); }
};

}  // namespace tbtest
