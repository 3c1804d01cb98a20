// The component-table queries against a fixture database, checked row for row against an
// independent query in the sqlite3 shell; the tool's argument, date and no-row errors.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "loadfile.h"
#include "mirnlib.h"
#include "oqrel.h"
#include "parttab_fixture.h"
#include "parttab_query.h"
#include "test_files.h"

namespace {

using parttab_test::shell_quote;

// Status may be null when the caller doesn't need it. It receives -1 when the pipe could not be
// opened or the shell did not exit normally.
std::string run_capture(const std::string& command, int* status) {
    parttab_test::CommandResult r = parttab_test::run_command(command);
    if (status) *status = r.status;
    return r.out;
}

// Brings text from the sqlite3 shell into the form the query stores in its table: lower case, with
// each run of blanks reduced to one and none at the ends. "KVT  A" becomes "kvt a".
std::string squeeze_lower(std::string s) {
    std::string out;
    bool blank = false;
    for (char c : s) {
        if (c == ' ' || c == '\t' || c == '\n' || c == '\r') {
            // A blank is only remembered here and written before the next visible character, so
            // trailing blanks vanish; the empty check does the same for leading ones.
            blank = !out.empty();
            continue;
        }
        if (blank) out += ' ';
        blank = false;
        out += (char)std::tolower((unsigned char)c);
    }
    return out;
}

// Fixture database: several components, ties, rejected files, another reference-file type,
// NULL, empty and over-long comments, upper-case names with double blanks, a second extension.
const std::string kFixture = std::string(parttab_test::kCatalogueSchema) + R"SQL(
insert into fluxcalc_file values
 ('A_1.FITS', '1999-01-01 00:00:00', '1999-02-01 09:05:00', 'THROUGHPUT', 'N', 'Old  A'),
 ('A_2.FITS', '2000-06-01 00:00:00', '2000-04-01 12:00:00', 'THROUGHPUT', 'N', 'Current   A'),
 ('A_3.FITS', '2001-01-01 00:00:00', '2001-01-02 00:00:00', 'THROUGHPUT', 'N', 'exactly on the run date'),
 ('B_1.FITS', '2000-06-01 00:00:00', '2000-07-01 23:59:59', 'THROUGHPUT', 'N', NULL),
 ('B_2.FITS', '2000-06-01 00:00:00', NULL,                  'THROUGHPUT', 'N', ''),
 ('B_3.TAB',  '2000-06-01 00:00:00', '2000-07-01 00:00:00', 'THROUGHPUT', 'N', 'tab twin'),
 ('C_1.FITS', '1998-01-01 00:00:00', '1998-01-01 00:00:00', 'THROUGHPUT', 'N', 'C before reject'),
 ('C_2.FITS', '2000-12-31 23:00:00', '2001-01-01 00:00:00', 'THROUGHPUT', 'Y', 'rejected'),
 ('C_9.FITS', '2000-12-31 23:00:00', '2001-01-01 00:00:00', 'FLATFIELD',  'N', 'other type'),
 ('D_1.FITS', '2001-01-01 03:00:00', '2001-01-01 03:00:00', 'THROUGHPUT', 'N', 'early morning'),
 ('E_1.FITS', '1997-03-03 00:00:00', '1997-03-03 13:45:30', 'THROUGHPUT', 'N', 'LONG'),
 ('F_1.FI''TS', '1997-03-03 00:00:00', '1997-03-03 00:00:00', 'THROUGHPUT', 'N', 'quote in the extension'),
 ('G_1.TAB',  '1999-09-09 00:00:00', '1999-09-09 00:00:00', 'THROUGHPUT', 'N', 'tab only');
update fluxcalc_file set comment = 'Long ' || replace(hex(zeroblob(9000)), '00', 'Ab ') where file_name = 'E_1.FITS';
insert into fluxcalc_row values
 ('A_1.FITS', 'KVT  A'), ('A_2.FITS', 'KVT  A'), ('A_3.FITS', 'KVT  A'),
 ('B_1.FITS', 'kvt,b'), ('B_2.FITS', 'kvt,b'), ('B_3.TAB', 'kvt,b'),
 ('C_1.FITS', 'C'), ('C_2.FITS', 'C'), ('C_9.FITS', 'C'),
 ('D_1.FITS', 'D'), ('E_1.FITS', 'E'), ('F_1.FI''TS', 'F'), ('G_1.TAB', 'G');
)SQL";

// Gives each test its own database, built from kFixture in a new temporary root, and points the
// tool's environment at it. Tests may therefore add rows without affecting each other. The queries
// use connection 1, which stays open after run_query until a test or TearDown closes it.
class PartTabQuery : public ::testing::Test {
protected:
    std::string root, db;

    void SetUp() override {
        root = testfiles::make_temp_dir("parttab_query_");
        // The path has to agree with the settings made below: the root, a directory for server
        // COMPSRV in lower case, and a file named after database comps.
        mkdir((root + "/compsrv").c_str(), 0755);
        db = root + "/compsrv/comps.db";
        std::ofstream(root + "/fixture.sql") << kFixture;
        int status = 0;
        // With -bail the shell stops at the first failing statement and returns nonzero, so a
        // broken fixture fails here instead of leaving a partly filled database for the tests.
        run_capture("sqlite3 -batch -bail " + shell_quote(db) + " < " + shell_quote(root + "/fixture.sql") + " 2>&1",
                    &status);
        ASSERT_EQ(0, status);
        setenv("QREL_EMBEDDED_ROOT", root.c_str(), 1);
        setenv("MIRN_SERVER_2", "COMPSRV", 1);
        setenv("MIRN_DB", "comps", 1);
        // Removed so that values from the surrounding environment cannot change the login or the
        // driver used.
        unsetenv("MIRN_USER");
        unsetenv("MIRN_CALREAD_PASSWORD");
        unsetenv("QREL_DBLIB");
    }
    void TearDown() override {
        // The connection may already be closed, as after the loop in RowsMatchAnIndependentQuery,
        // or may never have been opened by this process. It is closed before the database file is
        // deleted.
        if (qrel_connected(1) == QREL_SLOT_IN_USE) qrel_disconnect_dbms(1);
        run_capture("rm -rf " + shell_quote(root), nullptr);
    }

    // The rows as the sqlite3 shell selects them: latest use-after date strictly before the run
    // date per component, the files of that date with the extension, ordered by component.
    std::vector<std::vector<std::string>> expected(const std::string& iso_date, const std::string& ext) {
        // The extension goes into a quoted SQL literal, so a single quote is doubled: FI'TS
        // becomes FI''TS.
        std::string ext_literal;
        for (char c : ext) ext_literal += c == '\'' ? std::string("''") : std::string(1, c);
        // Rebuilds the date text the query delivers. The month picks three letters by offset:
        // April gives (4 - 1) * 3 + 1 = 10, "Apr". The hour goes to a 12-hour clock by (h + 11) %
        // 12 + 1, so 0 and 12 both give 12 and 13 gives 1. The casts drop leading zeros, and a
        // NULL date becomes an empty string.
        std::string fmt =
            "case when d is null then '' else "
            "substr('JanFebMarAprMayJunJulAugSepOctNovDec', (cast(strftime('%m', d) as int) - 1) * 3 + 1, 3)"
            " || ' ' || cast(strftime('%d', d) as int) || ' ' || strftime('%Y', d) || ' ' ||"
            " ((cast(strftime('%H', d) as int) + 11) % 12 + 1) || ':' || strftime('%M:%S', d) || ':000' ||"
            " case when cast(strftime('%H', d) as int) < 12 then 'AM' else 'PM' end end";
        // The latest date per component is found over all extensions, and the extension filter
        // comes afterwards. A component whose newest files have another extension therefore yields
        // no row, rather than an older file. Joining on the date keeps ties: B_1.FITS and B_2.FITS
        // both appear. The suffix test compares one character more than the extension, for the
        // dot.
        std::string sql =
            ".separator \"\\t\" \"\\n\"\n"
            "with latest as (select b.compname c, max(a.useafter_date) u from fluxcalc_file a, fluxcalc_row b"
            " where a.file_name = b.file_name and a.useafter_date < '" +
            iso_date +
            "'"
            " and a.reference_file_type = 'THROUGHPUT' and a.reject_flag = 'N' group by b.compname),"
            " picked as (select a.general_availability_date d, b.compname c, a.file_name f, a.comment m"
            " from fluxcalc_file a, fluxcalc_row b, latest l where a.file_name = b.file_name"
            " and a.reference_file_type = 'THROUGHPUT' and a.reject_flag = 'N' and l.c = b.compname"
            " and l.u = a.useafter_date and substr(a.file_name, -" +
            std::to_string(ext.size() + 1) + ") = '." + ext_literal +
            "')"
            " select " +
            fmt + ", c, f, substr(coalesce(m, ''), 1, 16000) from picked order by c, f;\n";
        std::ofstream(root + "/expected.sql") << sql;
        std::string out =
            run_capture("sqlite3 -batch " + shell_quote(db) + " < " + shell_quote(root + "/expected.sql"), nullptr);
        std::vector<std::vector<std::string>> rows;
        std::istringstream lines(out);
        std::string line;
        while (std::getline(lines, line)) {
            std::vector<std::string> row;
            std::istringstream fields(line);
            // A line ending in a tab yields no last field from getline, so a row with an empty
            // comment has three fields and is padded to four below.
            std::string field;
            while (std::getline(fields, field, '\t')) row.push_back(squeeze_lower(field));
            while (row.size() < 4) row.push_back("");
            rows.push_back(row);
        }
        return rows;
    }

    // Cells are taken as stored, without squeeze_lower, so a comparison with expected also checks
    // that the query itself lowers case and squeezes blanks.
    static std::vector<std::vector<std::string>> table_rows(const CellTable* table) {
        std::vector<std::vector<std::string>> rows;
        for (int r = 0; r < table->nrows; ++r) {
            std::vector<std::string> row;
            for (const char* name : {"TIME", "COMPNAME", "FILENAME", "COMMENT"})
                row.push_back(get_tab_cell(table, name, r));
            rows.push_back(row);
        }
        return rows;
    }

    // The two name lists pair up by position, availability_date with TIME and so on, and 4 is
    // their length. The caller must release the returned table with free_table.
    static CellTable* run_query(const char* date, const char* ext) {
        CellTable* table = create_table();
        init_parttab("TIME,COMPNAME,FILENAME,COMMENT", table);
        parttab_qry(date, 4, "availability_date,compname,file_name,comment", "TIME,COMPNAME,FILENAME,COMMENT", ext,
                    table);
        return table;
    }
};

TEST_F(PartTabQuery, RowsMatchAnIndependentQuery) {
    struct Case {
        const char* date;  // as the tool sends it
        // The shell compares dates as text, so this needs the full form used in the fixture. At
        // "2001-01-01 00:00:00" A_3.FITS, with the same use-after date, is excluded; at 06:00:00
        // it and D_1.FITS come in.
        const char* iso;  // the same instant for the shell
        const char* ext;
        // The fixture's names are in upper case and the shell's suffix test is case-sensitive,
        // whereas the query accepts either case.
        const char* shell_ext;
    };
    const Case cases[] = {
        {"Jan 1 2001", "2001-01-01 00:00:00", "fits", "FITS"},
        {"Jan 1 2001 06:00:00 am", "2001-01-01 06:00:00", "fits", "FITS"},
        {"Jan 1 2001", "2001-01-01 00:00:00", "tab", "TAB"},
        {"Dec 31 2000 11:30:00 pm", "2000-12-31 23:30:00", "FITS", "FITS"},
        {"Jan 1 2001", "2001-01-01 00:00:00", "fi'ts", "FI'TS"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.date) + " ext=" + c.ext);
        CellTable* table = run_query(c.date, c.ext);
        auto got = table_rows(table);
        // Ordered by component; files of one component in any order.
        for (size_t i = 1; i < got.size(); ++i) EXPECT_LE(got[i - 1][1], got[i][1]);
        // Files of one component may arrive in any order, so they are also sorted by file name, as
        // in the shell's query.
        std::sort(got.begin(), got.end(),
                  [](const auto& a, const auto& b) { return std::tie(a[1], a[2]) < std::tie(b[1], b[2]); });
        EXPECT_EQ(expected(c.iso, c.shell_ext), got);
        free_table(table);
        // Makes the next case open a new connection instead of continuing on this one.
        qrel_disconnect_dbms(1);
    }
}

TEST_F(PartTabQuery, KeepsTiesSqueezesNamesAndCutsLongComments) {
    CellTable* table = run_query("Jan 1 2001", "fits");
    auto rows = table_rows(table);
    std::vector<std::string> components, files;
    for (const auto& r : rows) {
        components.push_back(r[1]);
        files.push_back(r[2]);
    }
    // C comes from C_1.FITS because C_2.FITS is rejected and C_9.FITS has another type. D is
    // missing because its date lies after the run date, F and G because their files have other
    // extensions.
    EXPECT_EQ((std::vector<std::string>{"c", "e", "kvt a", "kvt,b", "kvt,b"}), components);
    EXPECT_NE(files.end(), std::find(files.begin(), files.end(), "b_1.fits"));
    EXPECT_NE(files.end(), std::find(files.begin(), files.end(), "b_2.fits"));
    for (const auto& r : rows) {
        if (r[2] == "a_2.fits") {
            // Noon is shown as 12 pm.
            EXPECT_EQ("apr 1 2000 12:00:00:000pm", r[0]);
            EXPECT_EQ("current a", r[3]);
        }
        if (r[2] == "b_1.fits") {
            EXPECT_EQ("", r[3]);  // NULL comment
        }
        if (r[2] == "b_2.fits") {
            EXPECT_EQ("", r[3]);  // empty comment
            EXPECT_EQ("", r[0]);  // NULL availability date
        }
        if (r[2] == "e_1.fits") {
            EXPECT_EQ("mar 3 1997 1:45:30:000pm", r[0]);
            EXPECT_EQ(0u, r[3].rfind("long ab ab", 0));
            // The fixture comment has 5 + 9000 * 3 = 27005 characters and is cut to at most 16000.
            // The lower bound shows that it isn't cut much shorter.
            EXPECT_LE(r[3].size(), 16000u);
            EXPECT_GT(r[3].size(), 15000u);
        }
    }
    free_table(table);
}

TEST_F(PartTabQuery, KeywordsInOrder) {
    CellTable* table = run_query("Jan 1 2001", "fits");
    std::vector<std::string> names;
    // Keywords are numbered from 0, and null marks the end of the list.
    for (int i = 0; get_tab_keyname_bynum(table, i) != nullptr; ++i) names.push_back(get_tab_keyname_bynum(table, i));
    EXPECT_EQ((std::vector<std::string>{"INSTRUME", "DBTABLE", "DESCRIP", "HISTORY", "USEAFTER"}), names);
    EXPECT_STREQ("KVT", get_tab_key(table, "INSTRUME"));
    EXPECT_STREQ("CRCOMPLIST", get_tab_key(table, "DBTABLE"));
    // The same value as the availability date of A_2.FITS, but without the milliseconds and with a
    // blank before pm.
    EXPECT_STREQ("Apr 1 2000 12:00:00 pm", get_tab_key(table, "USEAFTER"));
    // Only the start is compared, since the rest of the text depends on when the test runs.
    EXPECT_EQ(0u, std::string(get_tab_key(table, "HISTORY")).rfind("Created on ", 0));
    free_table(table);
}

TEST_F(PartTabQuery, TemporaryTableIsDroppedAfterTheRun) {
    CellTable* table = run_query("Jan 1 2001", "fits");
    free_table(table);
    // Connection 1 stays open; a second run on it makes #temp1 again, which needs the drop.
    table = run_query("Jan 1 2001", "tab");
    // B_3.TAB and G_1.TAB: the first shares the latest date of its component with two FITS files,
    // the second is the only file of its component.
    EXPECT_EQ(2, table->nrows);
    free_table(table);
}

// The message names what was looked for: the instrument, the date and the file names.
TEST_F(PartTabQuery, NoMatchingRowIsError41NamingTheDateAndInstrument) {
    // The first date lies before every use-after date in the fixture. The second case has early
    // enough files, but none ending in ".FIT", which shows that ".FITS" does not count as a match.
    const struct {
        const char* date;
        const char* ext;
        const char* message;
    } cases[] = {
        {"Jan 1 1990", "fits",
         "^No rows matched in database table \\(fluxcalc_file: instrument KVT, useafter_date before Jan 1 1990, "
         "file names \\*\\.FITS\\)\n$"},
        {"Jan 1 2001 3:00:00 pm", "fit",
         "^No rows matched in database table \\(fluxcalc_file: instrument KVT, useafter_date before Jan 1 2001 "
         "3:00:00 pm, file names \\*\\.FIT\\)\n$"},
    };
    // The query ends the process, so EXPECT_EXIT runs it in a child and matches the message, a
    // regular expression, against standard error. That is why its parentheses, stars and dots are
    // escaped.
    for (const auto& c : cases)
        EXPECT_EXIT(run_query(c.date, c.ext), ::testing::ExitedWithCode(1), c.message) << c.date;
}

// Runs the real program, not the query function, because argument and date checks come before any
// query. Feb-30-2001 has the right shape but names a day that does not exist.
TEST_F(PartTabQuery, ToolArgumentAndDateErrors) {
    struct Case {
        std::string args;
        std::string message;
    };
    const Case cases[] = {
        {"", "Wrong number of arguments to task (0)"},
        {"a.fits b.fits c.fits", "Wrong number of arguments to task (3)"},
        {"out.fits date=notadate", "Error in date format (notadate)"},
        {"out.fits date=Feb-30-2001", "Error in date format (Feb-30-2001)"},
    };
    for (const Case& c : cases) {
        int status = 0;
        // The program starts inside the temporary root so that a relative output name would land
        // in the directory TearDown removes. Standard error is merged in because only standard
        // output is captured.
        std::string out =
            run_capture("cd " + shell_quote(root) + " && " + MKPARTTAB_EXE + " " + c.args + " 2>&1", &status);
        EXPECT_EQ(1, status) << c.args;
        EXPECT_NE(std::string::npos, out.find(c.message)) << c.args << ": " << out;
        EXPECT_EQ(std::string::npos, out.find("QREL")) << "no database work before the error: " << out;
    }
}

}  // namespace

TEST_F(PartTabQuery, NamesOf63CharactersAreKept) {
    // A 58-character file name with ".FITS", and a component name of 63 characters.
    const std::string file = std::string(58, 'N') + ".FITS";
    // 62 + 1 = 63 characters, all lower case and without blanks, so the stored name can be
    // compared directly.
    const std::string comp = std::string(62, 'h') + "z";
    // The file name must be the same in both inserts, since the query joins the two tables on it.
    std::ofstream(root + "/long.sql") << "insert into fluxcalc_file values ('" + file +
                                             "', '2000-01-01 00:00:00', NULL, 'THROUGHPUT', 'N', 'long names');\n"
                                             "insert into fluxcalc_row values ('" +
                                             file + "', '" + comp + "');\n";
    int status = 0;
    run_capture("sqlite3 -batch -bail " + shell_quote(db) + " < " + shell_quote(root + "/long.sql") + " 2>&1", &status);
    ASSERT_EQ(0, status);
    CellTable* table = run_query("Jan 1 2001", "fits");
    auto rows = table_rows(table);
    // The row is found by its comment, not by a name, so a shortened name shows up as a clear
    // difference in the comparisons below.
    auto found = std::find_if(rows.begin(), rows.end(), [](const auto& r) { return r[3] == "long names"; });
    ASSERT_NE(rows.end(), found);
    EXPECT_EQ(squeeze_lower(file), (*found)[2]);
    EXPECT_EQ(comp, (*found)[1]);
    free_table(table);
}
