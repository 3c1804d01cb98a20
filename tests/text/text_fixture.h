// Small fixtures for the text-table tests: a fresh directory per test, files written and read
// whole, and text tables opened and closed straight through the text back end.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>

#include "tbtables.h"
#include "test_files.h"
#include "text_tables.h"

namespace texttest {

using testfiles::read_file;
using testfiles::TempDir;
using testfiles::write_file;

// A text table opened or prepared directly on the back end, closed (and written back) on reset.
struct Table {
    tbl::TableDescriptor* tp = nullptr;
    Table() = default;
    Table(const Table&) = delete;
    ~Table() { release(); }

    // Opens an existing text table; rethrows the back end's error after releasing the descriptor.
    void open(const std::string& name, int iomode = tbl::READ_ONLY) {
        tp = new tbl::TableDescriptor;
        tp->name = name;
        tp->type = tbl::TBL_TYPE_TEXT;
        tp->iomode = iomode;
        tp->readonly = iomode == tbl::READ_ONLY;
        tp->open = true;
        try {
            tbl::tbzopn(tp);
        } catch (...) {
            release();
            throw;
        }
    }
    // Prepares a new text table (columns are added with define, then create()).
    void prepare(const std::string& name, int subtype = tbl::TBL_SUBTYPE_UNKNOWN) {
        tp = new tbl::TableDescriptor;
        tp->name = name;
        tp->type = tbl::TBL_TYPE_TEXT;
        tp->iomode = tbl::NEW_FILE;
        tp->subtype = subtype;
    }
    tbl::ColumnDescriptor* define(const std::string& name, int datatype, const std::string& format = "",
                                  const std::string& units = "") {
        int dtype = 0, dlen = 0;
        tbl::tbbaln(datatype, dtype, dlen);
        auto* cp = new tbl::ColumnDescriptor;
        cp->colnum = tp->ncols + 1;
        cp->datatype = cp->stored_type = dtype;
        cp->length = dlen;
        cp->nelem = 1;
        cp->name = name;
        cp->units = units;
        cp->format = !format.empty()                                  ? format
                     : dtype == tbl::TY_DOUBLE                        ? "%25.16g"
                     : dtype == tbl::TY_INT || dtype == tbl::TY_SHORT ? "%11d"
                     : dtype == tbl::TY_REAL                          ? "%15.7g"
                     : dtype == tbl::TY_BOOL                          ? "%6b"
                                                                      : "%-" + std::to_string(-dtype) + "s";
        if (tp->ncols >= static_cast<int>(tp->columns.size())) tp->columns.resize(tp->ncols + 5, nullptr);
        tp->columns[tp->ncols++] = cp;
        tp->maxcols = static_cast<int>(tp->columns.size());
        if (tp->open) tbl::tbzadd(tp, cp);
        return cp;
    }
    void create() {
        tbl::tbznew(tp);
        tp->open = true;
        tp->modified = true;
    }
    tbl::ColumnDescriptor* col(int n) const { return tp->columns[n - 1]; }
    // Cell as text ("INDEF" for undefined numbers).
    std::string cell(int col, int row) const {
        std::string s;
        tbl::tbzgtt(tp, tp->columns[col - 1], row, s, 1023);
        return s;
    }
    double dcell(int col, int row) const {
        double d = 0;
        tbl::tbzgtd(tp, tp->columns[col - 1], row, d);
        return d;
    }
    // Writes a row of texts, extending the table as the generic layer would.
    void put_row(int row, std::initializer_list<std::string> values) {
        if (row > tp->nrows) tbl::tbzwer(tp, row);
        int c = 1;
        for (const auto& v : values) tbl::tbzptt(tp, tp->columns[c++ - 1], row, v);
        tp->modified = true;
    }
    void close() {
        if (!tp) return;
        tbl::TableDescriptor* t = tp;
        tp = nullptr;
        try {
            tbl::tbzclo(t);
        } catch (...) {
            free_descriptor(t);
            throw;
        }
        free_descriptor(t);
    }
    void release() {
        if (!tp) return;
        tbl::TableDescriptor* t = tp;
        tp = nullptr;
        t->modified = false;
        try {
            tbl::tbzclo(t);
        } catch (...) {}
        free_descriptor(t);
    }
    static void free_descriptor(tbl::TableDescriptor* t) {
        for (int c = 0; c < t->ncols; ++c) delete t->columns[c];
        delete t;
    }
};

// Runs f and returns the error it raised as "code: message" ("" when none was raised).
inline std::string error_of(const std::function<void()>& f) {
    try {
        f();
    } catch (const vos::Error& e) {
        vos::clear_error();
        return std::to_string(e.code) + ": " + e.what();
    }
    return "";
}

}  // namespace texttest
