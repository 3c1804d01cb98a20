// Fixtures of the row-selector tests: a ten-row table with undefined cells written as a row-ordered,
// a text or a FITS table, and helpers that list the rows a selector selects.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "selectors.h"
#include "tb_element.h"
#include "tbtables.h"
#include "test_files.h"

namespace rowselect_test {

using testfiles::TempDir;
using testfiles::write_file;

constexpr int U = vos::INDEFI;
constexpr double UD = vos::INDEFD;

// Columns: id (the row number), a (int), x (double), name (text), flags (int).
struct Row {
    int a;
    double x;
    std::string name;
    int flags;
};

inline const std::vector<Row>& ten_rows() {
    static const std::vector<Row> rows = {
        {1, 1.5, "m31", 5},  {2, 2.5, "M 31", 7}, {3, UD, "ngc 1", 4},   {U, -1, "caf\xc3\xa9", 1}, {5, 0, "b", 0},
        {1, 100, "abc", 13}, {2, 12, "m31", U},   {3, 12.5, "zeta", -1}, {U, 7, "alpha", 15},       {10, 3, "12", 2},
    };
    return rows;
}

enum Kind { ROW_ORDERED, TEXT, FITS };
inline const char* kind_name(Kind k) { return k == ROW_ORDERED ? "row-ordered" : k == TEXT ? "text" : "FITS"; }

// Writes the rows as a table of the kind in dir; returns its file name.
inline std::string make_table(const TempDir& dir, Kind kind, const std::vector<Row>& rows,
                              const std::string& stem = "t") {
    using namespace tbl;
    if (kind == TEXT) {
        std::string path = dir / (stem + ".txt");
        std::string text = "#c id i\n#c a i\n#c x d\n#c name ch*12\n#c flags i\n";
        for (std::size_t r = 0; r < rows.size(); ++r) {
            const Row& row = rows[r];
            auto num = [](double v) {
                char buf[64];
                std::snprintf(buf, sizeof buf, "%.17g", v);
                return std::string(buf);
            };
            text += std::to_string(r + 1) + " " + (row.a == U ? "INDEF" : std::to_string(row.a)) + " " +
                    (row.x == UD ? "INDEF" : num(row.x)) + " '" + row.name + "' " +
                    (row.flags == U ? "INDEF" : std::to_string(row.flags)) + "\n";
        }
        write_file(path, text);
        return path;
    }
    std::string path = dir / (stem + (kind == FITS ? ".fits" : ".tab"));
    TableDescriptor* tp = tbtopn(path, NEW_FILE, nullptr);
    ColumnDescriptor *id, *a, *x, *name, *flags;
    tbcdef1(tp, id, "id", "", "", TY_INT, 1);
    tbcdef1(tp, a, "a", "", "", TY_INT, 1);
    tbcdef1(tp, x, "x", "", "", TY_DOUBLE, 1);
    tbcdef1(tp, name, "name", "", "", -12, 1);
    tbcdef1(tp, flags, "flags", "", "", TY_INT, 1);
    tbtcre(tp);
    for (std::size_t r = 0; r < rows.size(); ++r) {
        const int n = static_cast<int>(r) + 1;
        tbepti(tp, id, n, n);
        tbepti(tp, a, n, rows[r].a);
        tbeptd(tp, x, n, rows[r].x);
        tbeptt(tp, name, n, rows[r].name);
        tbepti(tp, flags, n, rows[r].flags);
    }
    tbtclo(tp);
    return path;
}

// The ids of the rows a view shows, in order.
inline std::vector<int> view_ids(tbl::TableDescriptor* tp) {
    tbl::ColumnDescriptor* id = nullptr;
    tbl::tbcfnd1(tp, "id", id);
    std::vector<int> out;
    const int n = tbl::tbpsta(tp, tbl::TBL_NROWS);
    for (int r = 1; r <= n; ++r) {
        int v = 0;
        tbl::tbegti(tp, id, r, v);
        out.push_back(v);
    }
    return out;
}

// The members of a row set.
inline std::vector<int> members(tbl::RowSet* set) {
    std::vector<int> out;
    for (int n = 1; int row = tbl::rstrom(set, n); ++n) out.push_back(row);
    return out;
}

// The rows trsrows selects on an open table; the set is freed.
inline std::vector<int> selected(tbl::TableDescriptor* tp, const std::string& selector) {
    tbl::RowSet* set = tbl::trsrows(tp, selector);
    std::vector<int> out = members(set);
    tbl::rstfre(set);
    return out;
}

// The rows the per-cell path selects: the selector compiled, then trseval on every row in turn.
inline std::vector<int> selected_cell_by_cell(tbl::TableDescriptor* tp, const std::string& selector) {
    tbl::RowSelectorCode* code = tbl::trsopen(tp, selector);
    std::vector<int> out;
    try {
        const int n = tbl::tbpsta(tp, tbl::TBL_NROWS);
        for (int row = 1; row <= n; ++row)
            if (tbl::trseval(tp, row, code)) out.push_back(row);
    } catch (...) {
        tbl::trsclose(code);
        throw;
    }
    tbl::trsclose(code);
    return out;
}

// The message of the table error f raises ("" when none), with the error cleared.
template <class F> std::string error_of(F f, int* code = nullptr) {
    try {
        f();
    } catch (const vos::Error& e) {
        if (code) *code = e.code;
        vos::clear_error();
        return e.what();
    }
    return "";
}

inline std::string selector_error(const std::string& errtext, const std::string& last_read) {
    return "Error in table row selector, " + errtext + ". Last read: " + last_read;
}

}  // namespace rowselect_test
