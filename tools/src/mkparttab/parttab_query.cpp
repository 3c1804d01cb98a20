// The four statements on the component database and the storing of their rows.
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "loadfile.h"
#include "mirnlib.h"
#include "oqrel.h"
#include "parttab_query.h"

#ifndef MIRN_DEFAULT_SERVER
#define MIRN_DEFAULT_SERVER "MIRN"
#endif

namespace {

enum { DB_TEXT_MAX = 63, COMMENT_MAX = 16000, READ_ONLY_OPTION_EMPTY_PASSWORD = 3 };

const char* const kModule = "parttab_qry";
const char* const kReadOnlyAccount = "calread";

// The latest use-after date strictly before the run's date, per component.
const char* const kLatestDates =
    "select distinct max(a.useafter_date) useafter_date, compname into #temp1 "
    "from fluxcalc_file a, fluxcalc_row b where a.useafter_date < ^ "
    "and a.reference_file_type = 'THROUGHPUT' and a.file_name = b.file_name "
    "and a.reject_flag = 'N' group by b.compname";
const char* const kIndex = "create unique nonclustered index tmp_i on #temp1(compname, useafter_date)";
// The files of that date, with the wanted extension, per component.
const char* const kCurrentFiles =
    "select a.general_availability_date availability_date, a.file_name file_name, "
    "a.comment comment, b.compname compname from fluxcalc_file a, fluxcalc_row b, #temp1 t "
    "where a.reference_file_type = 'THROUGHPUT' and a.file_name = b.file_name "
    "and a.reject_flag = 'N' and t.compname = b.compname and t.useafter_date = a.useafter_date "
    "and a.file_name like '%.^' order by b.compname";
const char* const kDrop = "drop table #temp1";

void env_or_default(char* out, const char* variable, const char* fallback) {
    const char* value = std::getenv(variable);
    safecopy(out, (value != nullptr && value[0] != '\0') ? value : fallback, DB_TEXT_MAX);
}

// Runs a statement without results: open, send, one fetch step, close.
void run_statement(QueryContext* context, int number, const char* templ, const char* argument) {
    oqrel_query_setup(context->conn, kModule, number, QREL_SQL, context->server, context->catalog_db, nullptr);
    build_qry(context->conn, templ, argument);
    oqrel_get_exec(context->conn);
    qrel_close_query(context->conn);
}

}  // namespace

QueryContext* init_query() {
    QueryContext* context = new QueryContext{};
    context->conn = 1;
    env_or_default(context->server, "MIRN_SERVER_2", MIRN_DEFAULT_SERVER);
    env_or_default(context->catalog_db, "MIRN_DB", "mirn_ops");
    env_or_default(context->archive_db, "ARVO_DB", "revozaz");

    const char* user = std::getenv("MIRN_USER");
    if (user != nullptr && user[0] != '\0' && std::strcmp(user, kReadOnlyAccount) != 0) {
        oqrel_setup(context->conn, QREL_OPT_USER, user);
        return context;
    }
    // The read-only account's password is a site setting of the run's environment.
    oqrel_setup(context->conn, QREL_OPT_USER, kReadOnlyAccount);
    const char* password = std::getenv("MIRN_CALREAD_PASSWORD");
    if (password != nullptr && password[0] != '\0') oqrel_setup(context->conn, QREL_OPT_PASSWORD, password);
    else oqrel_setup(context->conn, READ_ONLY_OPTION_EMPTY_PASSWORD, "");
    return context;
}

void free_query(QueryContext* context) { delete context; }

void parttab_qry(const char* date, int count, const char* result_columns, const char* table_columns,
                 const char* extension, CellTable* table) {
    QueryContext* context = init_query();
    const int conn = context->conn;

    run_statement(context, 1, kLatestDates, enquote(date));
    run_statement(context, 2, kIndex, nullptr);

    // The extension as the pattern's tail: upper case, quotes doubled so they cannot end it.
    std::string upper = extension;
    strucase(upper.data());
    std::string pattern;
    for (char c : upper) {
        if (c == '\'') pattern += '\'';
        pattern += c;
    }
    // No comment longer than its buffer is sent.
    qrel_set_textsize(conn, COMMENT_MAX);
    oqrel_query_setup(conn, kModule, 3, QREL_SQL, context->server, context->catalog_db, nullptr);
    build_qry(conn, kCurrentFiles, pattern.c_str());

    std::string result_copy = result_columns;
    std::string table_copy = table_columns;
    std::vector<char*> results(count, nullptr);
    std::vector<char*> columns(count, nullptr);
    strsplit(',', result_copy.data(), results.data(), count);
    strsplit(',', table_copy.data(), columns.data(), count);

    std::vector<std::vector<char>> buffers(count);
    int text_length = 0;
    int text_column = -1;
    for (int i = 0; i < count; ++i) {
        if (results[i] == nullptr) continue;
        if (std::strcmp(results[i], "comment") == 0) {
            buffers[i].assign(COMMENT_MAX + 1, '\0');
            qrel_bind_text(conn, results[i], buffers[i].data(), &text_length);
            text_column = i;
        } else {
            // The bind's length is the buffer's size, the terminating zero included: 63 characters.
            buffers[i].assign(DB_TEXT_MAX + 1, '\0');
            qrel_bind_string(conn, results[i], buffers[i].data(), DB_TEXT_MAX + 1);
        }
    }

    int n = 0;
    while (oqrel_get_exec(conn) == 0) {
        for (int i = 0; i < count; ++i) {
            if (results[i] == nullptr || columns[i] == nullptr) continue;
            char* value = buffers[i].data();
            if (i == text_column) {
                int length = text_length < 0 ? 0 : text_length > COMMENT_MAX ? COMMENT_MAX : text_length;
                value[length] = '\0';
            }
            strclean(value);
            strlcase(value);
            put_tab_cell(table, columns[i], n, value);
        }
        ++n;
    }
    qrel_close_query(conn);

    put_tab_key(table, "USEAFTER", "Apr 1 2000 12:00:00 pm");
    run_statement(context, 4, kDrop, nullptr);
    if (n == 0) {
        // What was looked for: the instrument of the table, the date the use-after dates must
        // come before, and the file names the extension gives.
        const char* instrument = get_tab_key(table, "INSTRUME");
        mirn_error(41, "fluxcalc_file: instrument %s, useafter_date before %s, file names *.%s",
                   instrument ? instrument : "", date, upper.c_str());
    }
    free_query(context);
}
