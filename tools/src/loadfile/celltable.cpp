// The in-memory table: header keywords with text values, named columns and row-major text cells.
// Columns may be added only while the table has at most one row, so the layout never moves.
#include "loadfile.h"

namespace {

const char* const kKeywordNotFound = "Header keyword not found";
const char* const kColumnNotFound = "Table column not found";
const char* const kRowNotFound = "Table row not found";
const char* const kCannotCreateColumn = "Cannot create table column";
const char* const kCannotCreateRow = "Cannot create table row";

enum { SHARED_EMPTY = 0 };

// With 3 columns, cell (2, 1) is slot 1 + 2 * 3 + 1 = 8. In row 0 the slot does not depend on
// ncols, which is why a one-row table can gain columns without moving a cell.
int cell_slot(const CellTable* table, int row, int column) { return 1 + row * table->ncols + column; }

// Makes every cell of the row the shared empty text (the row may have held values before the
// table was cut).
void empty_row(CellTable* table, int row) {
    for (int c = 0; c < table->ncols; ++c) copy_text(&table->cells, SHARED_EMPTY, cell_slot(table, row, c));
}

// The slot of a cell, or -1 with lod_error set.
int find_cell(const CellTable* table, int column, int row) {
    if (column < 0 || column >= table->ncols) {
        lod_error = kColumnNotFound;
        return -1;
    }
    // After trunc_table the slots of the cut rows still exist, so this test is what hides their
    // old texts.
    if (row < 0 || row >= table->nrows) {
        lod_error = kRowNotFound;
        return -1;
    }
    return cell_slot(table, row, column);
}

// An unknown column is reported before the row is looked at, so lod_error names the column when
// both are wrong.
int find_named_cell(const CellTable* table, const char* name, int row) {
    int column = find_text(&table->colnames, name);
    if (column < 0) {
        lod_error = kColumnNotFound;
        return -1;
    }
    return find_cell(table, column, row);
}

int find_keyword(const CellTable* table, const char* name) {
    int i = find_text(&table->keynames, name);
    if (i < 0) lod_error = kKeywordNotFound;
    return i;
}

}  // namespace

CellTable* create_table() {
    CellTable* table = new CellTable;
    init_text(&table->keynames, 10, 100);
    init_text(&table->keyvalues, 10, 400);
    init_text(&table->colnames, 10, 100);
    init_text(&table->cells, 100, 4000);
    // This must be the first text added, because SHARED_EMPTY relies on it being slot 0 and the
    // cells start at slot 1.
    add_text(&table->cells, "");
    table->nrows = 0;
    table->ncols = 0;
    return table;
}

void free_table(CellTable* table) {
    if (table == nullptr) return;
    free_text(&table->keynames);
    free_text(&table->keyvalues);
    free_text(&table->colnames);
    free_text(&table->cells);
    delete table;
}

int add_tab_col(CellTable* table, const char* name) {
    int column = find_text(&table->colnames, name);
    if (column >= 0) return column;
    // With two rows, going from 2 to 3 columns would shift cell (1, 0) from slot 3 to slot 4, away
    // from its text.
    if (table->nrows > 1) {
        lod_error = kCannotCreateColumn;
        return -1;
    }
    column = add_text(&table->colnames, name);
    table->ncols += 1;
    if (table->nrows == 0) {
        // The first column brings row 0 into being. Columns may already exist here after a cut to
        // zero rows, so the whole row is emptied, not just the new cell.
        table->nrows = 1;
        empty_row(table, 0);
    } else {
        // The slot may hold a leftover. If a table of 2 columns was cut from 2 rows to 1, slot 3
        // still has the old cell (1, 0) and now becomes cell (0, 2).
        copy_text(&table->cells, SHARED_EMPTY, cell_slot(table, 0, column));
    }
    return column;
}

int put_tab_cell(CellTable* table, const char* name, int row, const char* value) {
    int column = find_text(&table->colnames, name);
    if (column < 0) {
        if (table->nrows > 1) {
            lod_error = kCannotCreateColumn;
            return -1;
        }
        column = add_text(&table->colnames, name);
        table->ncols += 1;
        // With no rows yet there is no cell to set; the new row made below covers this column too.
        if (table->nrows == 1) copy_text(&table->cells, SHARED_EMPTY, cell_slot(table, 0, column));
    }
    // A row equal to nrows appends. Anything higher is refused, so rows never have gaps.
    if (row < 0 || row > table->nrows) {
        lod_error = kCannotCreateRow;
        return -1;
    }
    // The row is emptied before the value goes in, so columns that are never given a value read as
    // empty text and not as leftovers from a cut row.
    if (row == table->nrows) {
        empty_row(table, row);
        table->nrows = row + 1;
    }
    put_text(&table->cells, cell_slot(table, row, column), value);
    return 0;
}

// Null means that the column or row does not exist; a cell without a value gives an empty text
// instead.
const char* get_tab_cell(const CellTable* table, const char* name, int row) {
    int slot = find_named_cell(table, name, row);
    return slot < 0 ? nullptr : get_text(&table->cells, slot);
}

const char* get_tab_cell_bynum(const CellTable* table, int column, int row) {
    int slot = find_cell(table, column, row);
    return slot < 0 ? nullptr : get_text(&table->cells, slot);
}

// Unlike put_tab_cell this creates neither column nor row, so the cell must exist first. The load
// file reader puts a COMMENT value before appending its following lines.
int cat_tab_cell(CellTable* table, const char* name, int row, const char* text) {
    int slot = find_named_cell(table, name, row);
    if (slot < 0) return -1;
    cat_text(&table->cells, slot, text);
    return 0;
}

const char* get_tab_colname(const CellTable* table, int i) {
    if (i < 0 || i >= table->ncols) {
        lod_error = kColumnNotFound;
        return nullptr;
    }
    return get_text(&table->colnames, i);
}

int get_tab_colnum(const CellTable* table, const char* name) {
    int column = find_text(&table->colnames, name);
    if (column < 0) lod_error = kColumnNotFound;
    return column;
}

// Names and values are added in pairs, which keeps the same index valid in both lists for the
// lookups by name and by number.
int put_tab_key(CellTable* table, const char* name, const char* value) {
    int i = find_text(&table->keynames, name);
    if (i >= 0) {
        put_text(&table->keyvalues, i, value);
    } else {
        add_text(&table->keynames, name);
        add_text(&table->keyvalues, value);
    }
    return 0;
}

const char* get_tab_key(const CellTable* table, const char* name) {
    int i = find_keyword(table, name);
    return i < 0 ? nullptr : get_text(&table->keyvalues, i);
}

int cat_tab_key(CellTable* table, const char* name, const char* text) {
    int i = find_keyword(table, name);
    if (i < 0) return -1;
    cat_text(&table->keyvalues, i, text);
    return 0;
}

const char* get_tab_keyname_bynum(const CellTable* table, int i) {
    if (i < 0 || i >= table->keynames.count) {
        lod_error = kKeywordNotFound;
        return nullptr;
    }
    return get_text(&table->keynames, i);
}

const char* get_tab_keyval_bynum(const CellTable* table, int i) {
    if (i < 0 || i >= table->keyvalues.count) {
        lod_error = kKeywordNotFound;
        return nullptr;
    }
    return get_text(&table->keyvalues, i);
}

// Just the row count drops: texts, slots and columns stay. A cut to one row or none allows new
// columns again, and a negative n or one not below nrows changes nothing.
void trunc_table(CellTable* table, int n) {
    if (n >= 0 && n < table->nrows) table->nrows = n;
}
