// Column definition: on a prepared table (kept in the descriptor until the file is created) or on
// an open table (room is reserved first, then the new columns are written to the file).
#include <algorithm>
#include <cstdio>

#include "tbtables.h"
#include "select/selectors.h"
#include "tb_entry_points.h"
#include "text/text_tables.h"

namespace tbl {
namespace {
// Adds columns to a table: tbcdef checks the request, reserves room, has tbcadd build the
// descriptors in memory, and for an open table enters them in the column selector and has the back
// end write them. A failure in those last two steps takes the new columns out again. tbcadd itself
// checks little and writes no definition records, so it relies on its caller for a full datatype
// list. Names, units and formats are cut to SZ_COLNAME characters before they are stored.
std::string cut79(std::string_view s) { return std::string(s.substr(0, SZ_COLNAME)); }
}  // namespace

// Lists shorter than numcols are filled in with an empty name, units or format and one element;
// only datatype must have an entry for each new column.
void tbcadd(TableDescriptor* tp, std::vector<ColumnDescriptor*>& colptr, const std::vector<std::string>& colname,
            const std::vector<std::string>& colunits, const std::vector<std::string>& colfmt,
            const std::vector<int>& datatype, const std::vector<int>& nelem, int numcols) {
    // Five spare slots are added when the array must grow: with 3 columns, room for 5 and 4 new
    // ones, maxcols becomes 12.
    if (tp->maxcols < tp->ncols + numcols) tp->maxcols = tp->ncols + numcols + 5;
    if (static_cast<int>(tp->columns.size()) < tp->maxcols) tp->columns.resize(tp->maxcols, nullptr);
    // A negative numcols counts as 0 here, since cast to size_t it would ask for a huge vector. A
    // longer colptr keeps its length.
    colptr.resize(std::max<std::size_t>(colptr.size(), static_cast<std::size_t>(std::max(numcols, 0))), nullptr);
    for (int i = 0; i < numcols; ++i) {
        int dtype, dlen;
        tbbaln(datatype[i], dtype, dlen);
        std::string fmt;
        tbbadf(i < static_cast<int>(colfmt.size()) ? colfmt[i] : std::string(), dtype, dlen, fmt, SZ_COLNAME);
        auto* cp = new ColumnDescriptor;
        ++tp->ncols;
        tp->columns[tp->ncols - 1] = cp;
        cp->colnum = tp->ncols;
        cp->datatype = cp->stored_type = dtype;
        // An element count of 0 or less becomes 1, so that length is not zero or negative through
        // it.
        cp->nelem = std::max(i < static_cast<int>(nelem.size()) ? nelem[i] : 1, 1);
        cp->length = dlen * cp->nelem;
        cp->scale = 1.0;
        cp->zero = 0.0;
        cp->name = cut79(i < static_cast<int>(colname.size()) ? colname[i] : std::string());
        cp->units = cut79(i < static_cast<int>(colunits.size()) ? colunits[i] : std::string());
        cp->format = cut79(fmt);
        if (tp->type == TBL_TYPE_TEXT && tp->open) {
            tbzadd(tp, cp);
            tp->colused = tp->rowlen;
        } else {
            if (tp->ncols == 1) {
                cp->offset = 0;
            } else {
                // Column numbers count from 1 and ncols already includes the new column, so ncols
                // - 1 names the one before it. After a column at offset 0 with length 4, the next
                // starts at 4; if its length is 2, colused becomes 6.
                ColumnDescriptor* prev = column_at(tp, tp->ncols - 1);
                cp->offset = prev->offset + prev->length;
            }
            tp->colused = cp->offset + cp->length;
        }
        colptr[i] = cp;
    }
}

void tbscol(TableDescriptor* tp, ColumnDescriptor* cp) {
    if (!tp->column_selector) return;
    // Room is made before the call, with 20 entries beyond those in use: 20 selected columns in a
    // room of 20 give a room of 40.
    if (tp->selector_room < tp->selected_cols + 1) {
        tp->selector_room = tp->selected_cols + 20;
        tp->selectors.resize(tp->selector_room, nullptr);
    }
    tcsaddcol(tp, cp, tp->selectors, tp->selected_cols, tp->selector_room);
}

void tbcdef(TableDescriptor* tp, std::vector<ColumnDescriptor*>& colptr, const std::vector<std::string>& colname,
            const std::vector<std::string>& colunits, const std::vector<std::string>& colfmt,
            const std::vector<int>& datatype, const std::vector<int>& nelem, int numcols) {
    if (tp->readonly) tb_error(ERR_READONLY, "can't define new columns in readonly table");
    if (numcols < 1) return;
    if (static_cast<int>(datatype.size()) < numcols) tb_error(ERR_GENERAL, "tbcdef:  fewer data types than columns");
    // Taken before tbcadd changes the counts; the roll-back below uses them to tell new columns
    // and selector entries from old ones.
    const int old_ncols = tp->ncols, old_colused = tp->colused, old_selected = tp->selected_cols;

    std::vector<ColumnDescriptor*> found;
    std::vector<std::string> names(colname.begin(), colname.begin() + std::min<std::size_t>(colname.size(), numcols));
    // An existing name only brings a warning, and the column is still added. The search runs
    // before tbcadd, so two equal names within one call are not noticed.
    tbcfnd(tp, names, found, static_cast<int>(names.size()));
    for (std::size_t i = 0; i < found.size(); ++i)
        if (found[i]) std::fprintf(stderr, "Warning:  column `%s' already exists.\n", names[i].c_str());

    auto count = [&](int i) { return i < static_cast<int>(nelem.size()) ? nelem[i] : 1; };
    if (tp->type != TBL_TYPE_S_ROW && tp->type != TBL_TYPE_FITS)
        for (int i = 0; i < numcols; ++i)
            if (count(i) > 1) tb_error(ERR_GENERAL, "This table type doesn't support arrays.");

    int want_maxcols = tp->maxcols < tp->ncols + numcols ? tp->ncols + numcols + 5 : tp->maxcols;
    // Summed in 64 bits so that the limit is tested before the value is narrowed to int. With
    // colused 10 and a new column of 3 elements of length 4, the sum is 22.
    long long want_rowlen = tp->colused;
    for (int i = 0; i < numcols; ++i) {
        int dtype, dlen;
        tbbaln(datatype[i], dtype, dlen);
        want_rowlen += static_cast<long long>(dlen) * std::max(count(i), 1);
    }
    if (want_rowlen > 0x7FFFFFFF) tb_error(ERR_GENERAL, "tbcdef:  row length is too large");
    // Made after the checks, so a refused request never marks the table; the mark lasts until
    // return or throw.
    TableChange change(tp);
    // The larger of the needed and the present row length is passed, so spare room in the row is
    // not given up. -1 leaves header slots and rows as they are.
    tbtchs(tp, -1, want_maxcols, std::max(static_cast<int>(want_rowlen), tp->rowlen), -1);
    tbcadd(tp, colptr, colname, colunits, colfmt, datatype, nelem, numcols);

    if (tp->open) {
        try {
            for (int i = 0; i < numcols; ++i) tbscol(tp, colptr[i]);
            const BackEndEntryPoints* back = entry_points(tp);
            if (!back) tb_error(ERR_TABLE_TYPE, "tbcdef:  table type is messed up");
            // tbcadd has already moved tp->colused on, so the back end is given the used length
            // from before the call.
            back->define_columns(tp, colptr, numcols, old_colused);
        } catch (const vos::Error&) {
            // The columns made for this call are not counted any more; they are released now,
            // with the selector entries that name them.
            if (tp->column_selector) {
                for (int i = old_selected; i < tp->selected_cols; ++i) {
                    delete tp->selectors[i];
                    tp->selectors[i] = nullptr;
                }
                tp->selected_cols = old_selected;
            }
            // Runs while tp->ncols still counts the new columns; resetting it first would leave
            // the loop nothing to free. The larger maxcols and rowlen are kept.
            for (int n = old_ncols + 1; n <= tp->ncols; ++n) {
                delete tp->columns[n - 1];
                tp->columns[n - 1] = nullptr;
            }
            // The caller's vector must not keep pointers to the freed descriptors.
            for (int i = 0; i < numcols; ++i) colptr[i] = nullptr;
            tp->ncols = old_ncols;
            tp->colused = old_colused;
            throw;
        }
        tbtflu(tp);
    }
    tp->modified = true;
    tp->fits_row_valid = false;
}

void tbcdef1(TableDescriptor* tp, ColumnDescriptor*& cp, std::string_view colname, std::string_view colunits,
             std::string_view colfmt, int datatype, int nelem) {
    std::vector<ColumnDescriptor*> colptr(1, nullptr);
    // Cutting the name here makes the search for existing columns use the name as it will be
    // stored. When tbcdef throws, cp keeps its earlier value.
    tbcdef(tp, colptr, {cut79(colname)}, {cut79(colunits)}, {cut79(colfmt)}, {datatype}, {nelem}, 1);
    cp = colptr[0];
}

}  // namespace tbl
