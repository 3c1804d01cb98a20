// Column lookup by name or position, column information by parameter code, renaming, units and
// print formats, and array dimensions.
#include <algorithm>

#include "tbtables.h"
#include "select/selectors.h"
#include "fits/fits_tables.h"

namespace tbl {
namespace {

// The empty string must be ruled out explicitly because all_of is true for an empty range; tbcfnd
// would then pass it to stol, which throws.
bool all_digits(std::string_view s) {
    return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// A negative maxch means no limit; zero empties the string.
void cut(std::string& s, int maxch) {
    if (maxch >= 0 && static_cast<int>(s.size()) > maxch) s.resize(maxch);
}

}  // namespace

// Looks up several columns by name, ignoring case. On return colptr holds exactly numcols entries
// (none if that is negative), with null for a name that was not found, so callers must test each
// pointer.
void tbcfnd(TableDescriptor* tp, const std::vector<std::string>& colname, std::vector<ColumnDescriptor*>& colptr,
            int numcols) {
    colptr.assign(std::max(numcols, 0), nullptr);
    int pos = 0;  // search position, 0-based
    const int ncols = tp->ncols;
    for (int i = 0; i < numcols && i < static_cast<int>(colname.size()); ++i) {
        // Cut to the same length tbcnam stores, so an overlong name still finds the column that
        // was given it.
        const std::string name = lower(std::string_view(colname[i]).substr(0, SZ_COLNAME));
        // In a text table an all-digit name is a column number: "12" gives column 12, or null if
        // there are fewer columns, and is not tried as a name.
        if (tp->type == TBL_TYPE_TEXT && all_digits(name)) {
            // More than nine digits could overflow, so such a name becomes -1 and fails the range
            // test below.
            long k = name.size() > 9 ? -1 : std::stol(name);
            if (k >= 1 && k <= ncols) colptr[i] = column_at(tp, static_cast<int>(k));
            continue;
        }
        // The search starts at the last column found and wraps around, so names requested in table
        // order cost few comparisons. With 5 columns and pos 3 the order is 3, 4, 0, 1, 2. With no
        // columns the loop is skipped, which also avoids a modulo by zero.
        for (int step = 0; step < ncols; ++step) {
            int idx = (pos + step) % ncols;
            ColumnDescriptor* cp = tp->columns[idx];
            if (cp && lower(cp->name) == name) {
                colptr[i] = cp;
                pos = idx;
                break;
            }
        }
    }
}

void tbcfnd1(TableDescriptor* tp, std::string_view colname, ColumnDescriptor*& cp) {
    std::vector<ColumnDescriptor*> found;
    tbcfnd(tp, {std::string(colname.substr(0, SZ_COLNAME))}, found, 1);
    cp = found[0];
}

// While a column selector is active, colnum counts the selected columns in selection order, not
// the table's own; out of range gives null either way.
ColumnDescriptor* tbcnum(TableDescriptor* tp, int colnum) {
    if (tp->column_selector) {
        if (colnum < 1 || colnum > tp->selected_cols) return nullptr;
        return tcscolumn(tp->selectors[colnum - 1]);
    }
    if (colnum < 1 || colnum > tp->ncols) return nullptr;
    return column_at(tp, colnum);
}

// Maps a column back to its selector; null if no selector is active or the column was not
// selected.
ColumnSelectorDescriptor* tbcdes(TableDescriptor* tp, ColumnDescriptor* cp) {
    if (!tp->column_selector) return nullptr;
    for (int i = 0; i < tp->selected_cols; ++i)
        if (tcscolumn(tp->selectors[i]) == cp) return tp->selectors[i];
    return nullptr;
}

// Takes the field width from the print format, so "%-12.3f" gives 12. A format without a width
// falls back to 25, or for a negative (string) type to twice the length: length 3 gives 6.
static int print_width(const ColumnDescriptor* cp) {
    std::string_view f = cp->format;
    std::size_t p = 0;
    if (p < f.size() && f[p] == '%') ++p;
    if (p < f.size() && f[p] == '-') ++p;
    if (p < f.size() && f[p] >= '0' && f[p] <= '9') {
        long w = 0;
        while (p < f.size() && f[p] >= '0' && f[p] <= '9') {
            // The cap keeps a very long run of digits from overflowing.
            w = std::min(w * 10 + (f[p] - '0'), 1000000L);
            ++p;
        }
        return static_cast<int>(w);
    }
    return cp->datatype >= 0 ? 25 : 2 * cp->length;
}

int tbcigi(ColumnDescriptor* cp, int param) {
    switch (param) {
    // A TY_CHAR column is reported as a negative character count: length 3 gives -6.
    case TBL_COL_DATATYPE: return cp->datatype == TY_CHAR ? -2 * cp->length : cp->datatype;
    case TBL_COL_NUMBER: return cp->colnum;
    case TBL_COL_FMTLEN: return print_width(cp);
    case TBL_COL_LENDATA: return cp->nelem;
    default: tb_error(ERR_BAD_GET_PARAM, "tbcigi:  unknown parameter");
    }
}

void tbcigt(ColumnDescriptor* cp, int param, std::string& text, int maxch) {
    switch (param) {
    case TBL_COL_NAME: text = cp->name; break;
    case TBL_COL_UNITS: text = cp->units; break;
    case TBL_COL_FMT: text = cp->format; break;
    default: tb_error(ERR_BAD_GET_PARAM, "tbcigt:  unknown parameter");
    }
    cut(text, maxch);
}

void tbcinf(ColumnDescriptor* cp, int& colnum, std::string& colname, std::string& colunits, std::string& colfmt,
            int& datatype, int& lendata, int& lenfmt) {
    colnum = tbcigi(cp, TBL_COL_NUMBER);
    tbcigt(cp, TBL_COL_NAME, colname, SZ_COLNAME);
    tbcigt(cp, TBL_COL_UNITS, colunits, SZ_COLNAME);
    tbcigt(cp, TBL_COL_FMT, colfmt, SZ_COLNAME);
    datatype = tbcigi(cp, TBL_COL_DATATYPE);
    lendata = tbcigi(cp, TBL_COL_LENDATA);
    lenfmt = tbcigi(cp, TBL_COL_FMTLEN);
}

namespace {
// Writes a changed column text to the file of an open, writable table.
template <class Fits> void rewrite_column(TableDescriptor* tp, ColumnDescriptor* cp, Fits fits_write) {
    if (tp->readonly) return;
    if (tp->open) {
        if (tp->type == TBL_TYPE_FITS) fits_write();
        else if (tp->type == TBL_TYPE_S_ROW || tp->type == TBL_TYPE_S_COL) tbcwcd(tp, cp);
    }
    tp->modified = true;
}
}  // namespace

void tbcnam(TableDescriptor* tp, ColumnDescriptor* cp, std::string_view colname) {
    cp->name = std::string(colname.substr(0, SZ_COLNAME));
    rewrite_column(tp, cp, [&] { tbfnam(tp, cp, cp->name); });
}

void tbcnit(TableDescriptor* tp, ColumnDescriptor* cp, std::string_view colunits) {
    cp->units = std::string(colunits.substr(0, SZ_COLNAME));
    rewrite_column(tp, cp, [&] { tbfnit(tp, cp, cp->units); });
}

void tbcfmt(TableDescriptor* tp, ColumnDescriptor* cp, std::string_view colfmt) {
    std::string fmt;
    // The result goes to a local string, so the column keeps its old format if tbbadf throws.
    tbbadf(colfmt.substr(0, SZ_COLNAME), cp->datatype, cp->length, fmt, SZ_COLNAME);
    cp->format = fmt;
    rewrite_column(tp, cp, [&] { tbffmt(tp, cp, cp->format); });
}

void tbciga(TableDescriptor* tp, ColumnDescriptor* cp, int& ndim, std::vector<int>& axlen, int maxdim) {
    if (tp->type == TBL_TYPE_FITS) {
        // At least one element is allocated even when maxdim is zero or negative, so the first
        // element always exists.
        axlen.assign(std::max(maxdim, 1), 0);
        tbfiga(tp, cp, ndim, axlen.data(), maxdim);
        return;
    }
    ndim = 1;
    axlen.assign(std::max(maxdim, 1), 0);
    axlen[0] = cp->nelem;
}

// The axis lengths must multiply to the column's existing element count: 3 by 4 fits 12 elements,
// 3 by 5 does not. Only a FITS table records the shape; for other types this is just a check, and
// tbciga still reports one dimension.
void tbcisa(TableDescriptor* tp, ColumnDescriptor* cp, int ndim, const std::vector<int>& axlen) {
    long long product = 1;
    for (int k = 0; k < ndim && k < static_cast<int>(axlen.size()); ++k) {
        product *= axlen[k];
        // Clamping after each step keeps the next multiplication within 64 bits: 65536 by 65536
        // becomes 2147483647.
        if (product > 0x7FFFFFFF || product < -0x7FFFFFFF) product = 0x7FFFFFFF;
    }
    if (product != cp->nelem)
        tb_error(ERR_GENERAL, "tbcisa:  column `" + cp->name + "', actual array size=" + std::to_string(cp->nelem) +
                                  ", specified size=" + std::to_string(product));
    if (ndim > 7)
        tb_error(ERR_GENERAL,
                 "tbcisa:  column `" + cp->name + "', dimension " + std::to_string(ndim) + " is too large");
    if (tp->type == TBL_TYPE_FITS) tbfisa(tp, cp, ndim, axlen.data());
}

}  // namespace tbl
