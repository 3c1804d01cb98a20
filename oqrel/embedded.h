// The embedded driver's own pieces: translation of the SQL this system sends into SQLite
// statements, and datetime text.
#pragma once

#include <string>
#include <vector>

// Named in the library's namespace, never a caller's global.
namespace oqrel {

// A datetime as its parts; month and day count from 1.
struct EmbDate {
    int year = 0, month = 1, day = 1, hour = 0, minute = 0, second = 0, millisecond = 0;
};

// Date literals as the system writes them ("Jan 1 2000", "Jan 1 2000 06:00:00 am",
// "Apr 1 2000 12:00:00:000PM") and ISO text ("2000-01-01[ 00:00:00[.000]]").
bool emb_parse_date(const std::string& text, EmbDate& out);
// Strict ISO datetime text "YYYY-MM-DD HH:MM:SS[.m[m[m]]]", as DATETIME columns hold it.
bool emb_parse_iso(const std::string& text, EmbDate& out);
// "YYYY-MM-DD HH:MM:SS", with ".mmm" only when the milliseconds are not 0.
std::string emb_iso_text(const EmbDate& d);
// The text a DATETIME bound as a string gives: "Apr  1 2000 12:00:00:000PM".
std::string emb_dblib_text(const EmbDate& d);
int emb_day_of_year(const EmbDate& d);
int emb_day_of_week(const EmbDate& d);  // 0 Sunday

// One statement of a translated batch, in the order the batch gives them.
struct EmbStatement {
    enum Kind { SQL, BEGIN_TRAN, COMMIT_TRAN, ROLLBACK_TRAN, SET_TEXTSIZE, IGNORED };
    Kind kind = SQL;
    std::string sql;  // SQLite text for SQL statements
    std::string into_table;  // target of "select ... into" (SQLite name, quoted)
    std::string verb;  // first word, lower case
    long number = 0;  // the size of "set textsize"
};

// A server error for the driver to raise: message number, severity and text.
struct EmbSqlError {
    int msgno = 0;
    int severity = 0;
    std::string text;
};

// Splits a batch into statements and translates each. False and the error on a syntax fault
// the translation itself finds (unclosed string or comment).
bool emb_translate_batch(const std::string& batch, std::vector<EmbStatement>& out, EmbSqlError& error);

}  // namespace oqrel
using oqrel::emb_day_of_week;
using oqrel::emb_day_of_year;
using oqrel::emb_dblib_text;
using oqrel::emb_iso_text;
using oqrel::emb_parse_date;
using oqrel::emb_parse_iso;
using oqrel::emb_translate_batch;
using oqrel::EmbDate;
using oqrel::EmbSqlError;
using oqrel::EmbStatement;
