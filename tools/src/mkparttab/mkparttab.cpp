// The component table: keywords, columns, rows of the database query, throughput columns.
#include <cstring>
#include <string>

#include "loadfile.h"
#include "mirnlib.h"
#include "parttab_query.h"
#include "parttab_steps.h"

enum { DB_TEXT_MAX = 63 };

void init_parttab(const char* columns, CellTable* table) {
    put_tab_key(table, "INSTRUME", "KVT");
    put_tab_key(table, "DBTABLE", "CRCOMPLIST");
    put_tab_key(table, "DESCRIP", "The lookup table for the KVT component throughputs");
    char now[DB_TEXT_MAX + 1];
    put_sybase_date(get_now(), now, DB_TEXT_MAX);
    char history[DB_TEXT_MAX + 1];
    // The prefix takes 11 of the 63 characters, which leaves 52 for the date.
    safecopy(history, "Created on ", DB_TEXT_MAX);
    safecat(history, now, DB_TEXT_MAX);
    put_tab_key(table, "HISTORY", history);

    // strsplit writes end bytes into its text, so it gets a copy, which must outlive the use of
    // names.
    std::string copy = columns;
    char* names[4] = {nullptr, nullptr, nullptr, nullptr};
    strsplit(',', copy.data(), names, 4);
    for (char* name : names)
        if (name != nullptr) add_tab_col(table, name);
}

// The order matters: the query stores its rows under the columns made first and reads back
// INSTRUME when no row is found, and update_comp then rewrites the FILENAME cells the query
// stored.
CellTable* mkparttab(CellTable* table) {
    init_parttab("TIME,COMPNAME,FILENAME,COMMENT", table);
    std::string date_option = get_option("date");
    std::string extension = get_option("ext");
    double date = date_option.empty() ? get_now() : get_dash_date(date_option.c_str());
    if (date < 0) mirn_error(12, "%s", date_option.c_str());
    char date_text[DB_TEXT_MAX + 1];
    put_sybase_date(date, date_text, DB_TEXT_MAX);
    // The two lists pair up by position, so availability_date fills TIME and file_name fills
    // FILENAME.
    parttab_qry(date_text, 4, "availability_date,compname,file_name,comment", "TIME,COMPNAME,FILENAME,COMMENT",
                extension.c_str(), table);
    update_comp(table);
    return table;
}
