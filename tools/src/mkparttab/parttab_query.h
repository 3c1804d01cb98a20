// The tool's run up to the filled component table: the date of validity, the table's keywords
// and columns, and the four statements on the component database.
#pragma once

struct CellTable;

// Connection number and database names of the component-table queries.
struct QueryContext {
    int conn;  // always 1
    char server[64];  // MIRN_SERVER_2, else the site's default server
    char catalog_db[64];  // MIRN_DB, else "mirn_ops"
    char archive_db[64];  // ARVO_DB, else "revozaz"
};

// Fills the table: keywords, columns and one row per component current at the `date` option.
CellTable* mkparttab(CellTable* table);
// Puts the fixed keywords and the comma-separated columns into the table.
void init_parttab(const char* columns, CellTable* table);
// Runs the four statements and stores each fetched row, blank-squeezed and lower-cased.
void parttab_qry(const char* date, int count, const char* result_columns, const char* table_columns,
                 const char* extension, CellTable* table);
// Makes the context and sets the database account of its connection.
QueryContext* init_query();
void free_query(QueryContext* context);
