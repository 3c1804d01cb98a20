// mkparttab writes its lookup table to the standard output as a text table with column
// definitions; the rows are checked against the same selection made with the sqlite3 shell.
#include <sys/wait.h>

#include <cstdio>

#include "text_fixture.h"

using namespace texttest;

namespace {

std::string run(const std::string& command, int& status) {
    std::string out;
    FILE* pipe = ::popen(command.c_str(), "r");
    char buf[4096];
    std::size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, pipe)) > 0) out.append(buf, n);
    int rc = ::pclose(pipe);
    status = WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
    return out;
}

std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t start = 0, nl;
    while ((nl = text.find('\n', start)) != std::string::npos) {
        lines.push_back(text.substr(start, nl - start));
        start = nl + 1;
    }
    return lines;
}

}  // namespace

TEST(MkparttabStdout, PrintsTheLookupTableAsATextTable) {
    TempDir dir;
    const std::string root = dir.file("sample");
    int status = 0;
    run("bash " MIRN_SOURCE_DIR "/scripts/make-sample.sh " + root + " 2>&1", status);
    ASSERT_EQ(status, 0);

    const std::string env =
        "cd " + dir.path + " && env -u MIRN_USER -u MIRN_SERVER_2 -u MIRN_DB MIRN_ROOT=" + root + " ";
    const std::string out = run(env + MKPARTTAB_EXE " STDOUT date=Jan-1-2004 2>" + dir.file("err.txt"), status);
    const std::string err = read_file(dir.file("err.txt"));
    EXPECT_EQ(status, 0) << err;
    EXPECT_EQ(err, "");

    const std::vector<std::string> lines = lines_of(out);
    ASSERT_GE(lines.size(), 9u) << out;
    const char* columns[] = {"TIME", "COMPNAME", "FILENAME", "COMMENT"};
    for (int k = 0; k < 4; ++k) EXPECT_EQ(lines[k].rfind(std::string("#c ") + columns[k] + " ch*", 0), 0u) << out;
    const char* keywords[] = {"INSTRUME", "DBTABLE", "DESCRIP", "HISTORY", "USEAFTER"};
    for (int k = 0; k < 5; ++k) EXPECT_EQ(lines[4 + k].rfind(std::string("#k ") + keywords[k] + " = ", 0), 0u) << out;

    // The same selection in the sqlite3 shell: per component the files of the latest use-after
    // date before the date of the run.
    const std::string sql =
        "select lower(b.compname) from fluxcalc_file a, fluxcalc_row b"
        " where a.file_name = b.file_name and a.reference_file_type = 'THROUGHPUT' and a.reject_flag = 'N'"
        " and a.file_name like '%.FITS' and a.useafter_date = (select max(c.useafter_date)"
        " from fluxcalc_file c, fluxcalc_row d where c.file_name = d.file_name and d.compname = b.compname"
        " and c.reference_file_type = 'THROUGHPUT' and c.reject_flag = 'N' and c.useafter_date < '2004-01-01')"
        " order by b.compname;";
    const std::string expected = run("sqlite3 -batch " + root + "/db/mirn/mirn_ops.db \"" + sql + "\"", status);
    ASSERT_EQ(status, 0);
    const std::vector<std::string> compnames = lines_of(expected);
    ASSERT_FALSE(compnames.empty());
    EXPECT_EQ(lines.size(), 9 + compnames.size()) << out;

    // The output reads back as a text table with one row per selected file.
    const std::string path = dir.file("out.txt");
    write_file(path, out);
    Table t;
    t.open(path);
    EXPECT_EQ(t.tp->subtype, tbl::TBL_SUBTYPE_EXPLICIT_TEXT);
    EXPECT_EQ(t.tp->npar, 5);
    ASSERT_EQ(t.tp->ncols, 4);
    ASSERT_EQ(t.tp->nrows, static_cast<int>(compnames.size()));
    for (int r = 1; r <= t.tp->nrows; ++r) {
        std::string name = t.cell(2, r);
        while (!name.empty() && name.back() == ' ') name.pop_back();
        EXPECT_EQ(name, compnames[r - 1]) << "row " << r;
    }
}
