// Tables for the column-selector tests: the same six columns on a row-ordered, a column-ordered, a
// text and a FITS table (flux is an array of 100 elements where the table type has arrays), three rows of values,
// and a view of which columns an open table presents.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../tbtables/tb_test_util.h"
#include "selectors.h"
#include "tb_element.h"
#include "tbtables.h"

namespace colsel_test {

enum class Kind { row, col, text, fits };

inline const char* kind_name(Kind k) {
    return k == Kind::row ? "row" : k == Kind::col ? "col" : k == Kind::text ? "text" : "fits";
}
inline bool has_arrays(Kind k) { return k == Kind::row || k == Kind::fits; }
inline std::string file_name(Kind k, const std::string& stem) {
    return stem + (k == Kind::fits ? ".fits" : k == Kind::text ? ".txt" : ".tab");
}

// Columns, in table order.  Two names hold a star, to tell literal names from patterns.
inline const std::vector<std::string> kColumns = {"wave", "flux", "flux_err", "f*x", "F*", "id"};
inline constexpr int kRows = 3;

// Makes the table and returns its name.  Row r holds wave 10r, flux element 1 r + 0.5 (element k
// of the array r + k), flux_err r / 10, f*x 100r, F* 1000r, id r.
inline std::string make_table(const tbtest::TempDir& dir, Kind kind) {
    using namespace tbl;
    const std::string path = dir / file_name(kind, "t");
    TableDescriptor* tp = tbtopn(path, NEW_FILE, nullptr);
    if (kind == Kind::text) tbpset(tp, TBL_WHTYPE, TBL_TYPE_TEXT);
    if (kind == Kind::col) tbpset(tp, TBL_WHTYPE, TBL_TYPE_S_COL);
    const int nflux = has_arrays(kind) ? 100 : 1;
    std::vector<ColumnDescriptor*> cp(kColumns.size(), nullptr);
    tbcdef(tp, cp, kColumns, std::vector<std::string>(6), std::vector<std::string>(6),
           {TY_DOUBLE, TY_DOUBLE, TY_DOUBLE, TY_INT, TY_INT, TY_INT}, {1, nflux, 1, 1, 1, 1}, 6);
    tbtcre(tp);
    for (int r = 1; r <= kRows; ++r) {
        tbeptd(tp, cp[0], r, 10.0 * r);
        tbeptd(tp, cp[1], r, r + 0.5);
        tbeptd(tp, cp[2], r, r / 10.0);
        tbepti(tp, cp[3], r, 100 * r);
        tbepti(tp, cp[4], r, 1000 * r);
        tbepti(tp, cp[5], r, r);
    }
    tbtclo(tp);
    return path;
}

// Names of the columns the table presents, through the column count and tbcnum.
inline std::vector<std::string> view(tbl::TableDescriptor* tp) {
    std::vector<std::string> names;
    const int n = tbl::tbpsta(tp, tbl::TBL_NCOLS);
    for (int k = 1; k <= n; ++k) {
        tbl::ColumnDescriptor* cp = tbl::tbcnum(tp, k);
        names.push_back(cp ? cp->name : "(null)");
    }
    return names;
}

inline std::string joined(const std::vector<std::string>& names) {
    std::string s;
    for (const auto& n : names) s += (s.empty() ? "" : " ") + n;
    return s;
}

// Opens name, expecting an error: returns "error <code>: <message>".
inline std::string open_error(const std::string& name, int mode = tbl::READ_ONLY) {
    try {
        tbl::TableDescriptor* tp = tbl::tbtopn(name, mode, nullptr);
        tbl::tbtclo(tp);
    } catch (const vos::Error& e) {
        vos::clear_error();
        return "error " + std::to_string(e.code) + ": " + e.what();
    }
    return "no error";
}

}  // namespace colsel_test
