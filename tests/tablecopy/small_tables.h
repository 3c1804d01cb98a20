// Small tables the copy tests make and look at through the C interface.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "c_tables.h"

namespace {

// A table of `rows` rows of one double column x (x = row * 1.5) and one string column s; its type
// from the name (.fits, .txt) or `type`.
inline void make_table(const std::string& name, int rows, int type = C_TBL_TYPE_S_ROW) {
    c_table t = c_tbtopn(name.c_str(), C_TBL_NEW_FILE, nullptr);
    if (name.ends_with(".txt")) type = C_TBL_TYPE_TEXT;
    if (!name.ends_with(".fits")) c_tbpset(t, C_TBL_WHTYPE, type);
    c_column x, s;
    c_tbcdef1(t, &x, "x", "", "", C_TBL_TY_DOUBLE, 1);
    c_tbcdef1(t, &s, "s", "", "", -8, 1);
    c_tbtcre(t);
    for (int r = 1; r <= rows; ++r) {
        c_tbeptd(t, x, r, r * 1.5);
        c_tbeptt(t, s, r, ("r" + std::to_string(r)).c_str());
    }
    c_tbtclo(t);
    ASSERT_EQ(c_iraferr(), 0) << name << ": " << c_iraferrmsg();
}

// "rows=N last=x cols=C" of a table, or "error: message".
inline std::string summary(const std::string& name) {
    c_table t = c_tbtopn(name.c_str(), C_TBL_READ_ONLY, nullptr);
    if (c_iraferr() != 0) return std::string("error: ") + c_iraferrmsg();
    const int rows = c_tbpsta(t, C_TBL_NROWS), cols = c_tbpsta(t, C_TBL_NCOLS);
    c_column x = nullptr;
    c_tbcfnd1(t, "x", &x);
    double v = 0;
    if (x && rows > 0) c_tbegtd(t, x, rows, &v);
    c_tbtclo(t);
    return "rows=" + std::to_string(rows) + " last=" + std::to_string(v) + " cols=" + std::to_string(cols);
}

}  // namespace
