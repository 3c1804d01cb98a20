// Reading text tables: every kind of line, the word rules, and the errors with their line numbers.
#include <sys/wait.h>

#include "text_fixture.h"

using namespace texttest;

namespace {

// The table as one text: a line per column ("name type format units") then a line per row, the
// cells separated by "|", numbers in %.10g, undefined numbers as INDEF, strings as stored.
std::string dump(const tbl::TableDescriptor* tp) {
    std::string out;
    for (int c = 1; c <= tp->ncols; ++c) {
        const tbl::ColumnDescriptor* cp = tp->columns[c - 1];
        // Whatever is neither double nor int is taken as a string, whose width is the negated
        // type: -8 prints as ch*8. A Boolean column therefore shows as ch*8 too and is told apart
        // only by its %6b format.
        std::string type = cp->datatype == tbl::TY_DOUBLE ? "d"
                           : cp->datatype == tbl::TY_INT  ? "i"
                                                          : "ch*" + std::to_string(-cp->datatype);
        out += cp->name + " " + type + " " + cp->format + " " + cp->units + "\n";
    }
    for (int r = 1; r <= tp->nrows; ++r) {
        for (int c = 1; c <= tp->ncols; ++c) {
            tbl::ColumnDescriptor* cp = tp->columns[c - 1];
            if (c > 1) out += "|";
            char buf[64];
            if (cp->datatype == tbl::TY_DOUBLE) {
                double d = 0;
                // The getters take a table that is not const, hence the casts; dump itself changes
                // nothing.
                tbl::tbzgtd(const_cast<tbl::TableDescriptor*>(tp), cp, r, d);
                std::snprintf(buf, sizeof buf, "%.10g", d);
                // The undefined value is an ordinary double that %.10g would print as a number, so
                // it is compared first and written as INDEF.
                out += d == vos::INDEFD ? "INDEF" : buf;
            } else if (cp->datatype == tbl::TY_INT) {
                int i = 0;
                tbl::tbzgti(const_cast<tbl::TableDescriptor*>(tp), cp, r, i);
                out += i == vos::INDEFI ? "INDEF" : std::to_string(i);
            } else {
                std::string s;
                tbl::tbzgtt(const_cast<tbl::TableDescriptor*>(tp), cp, r, s, 1023);
                out += s;
            }
        }
        out += "\n";
    }
    return out;
}

struct ReadCase {
    const char* what;
    std::string input;
    std::string expected;  // dump() of the table, or "code: message" of the error
};

// Every case has its own directory and table, so one that fails to open leaves nothing behind for
// the next.
void run_cases(const std::vector<ReadCase>& cases) {
    for (const auto& c : cases) {
        TempDir dir;
        const std::string path = dir.file("t.txt");
        write_file(path, c.input);
        Table t;
        std::string got;
        std::string err = error_of([&] { t.open(path); });
        // The table is dumped only after an open without error. As the dump and the error share
        // one string, a file that is read where an error was expected fails the case, and the
        // reverse.
        got = err.empty() ? dump(t.tp) : err;
        EXPECT_EQ(got, c.expected) << c.what;
    }
}

}  // namespace

// Defaults show in the column lines: no type gives a double with %25.16g, an int gets %11d, and
// missing units leave a blank at the end. A comma on its own holds the place of a cell, so "1 , 3"
// gives 1|INDEF|3. A comma stuck to a number is dropped but stays in a string column, as in "3,".
// In the number case 12:30:00 is 12 + 30/60 = 12.5, and 7.9 in an int column is cut to 7.
TEST(TextReader, TablesWithColumnDefinitions) {
    run_cases({
        {"full and minimal definitions, quoted word", "#c flux d %12.5g erg\n#c name ch*8\n#c n\n1.5 'a b' 7\n",
         "flux d %12.5g erg\nname ch*8 %-8s \nn d %25.16g \n1.5|a b|7\n"},
        {"type words r, s, b (held as a string column with the Boolean format) and a Fortran-style format",
         "#C a r F8.3\n#c b s\n#c c b\n#c d CHAR*3 A3 \"m s\"\n1 2 yes abc\n",
         "a d %8.3f \nb i %11d \nc ch*8 %6b \nd ch*3 %-3s m s\n1|2|yes|abc\n"},
        {"continuation, # ending the data, # inside quotes", "#c a i\n#c b ch*5\n#c c i\n1 \\\n'x#y' 3 # three\n",
         "a i %11d \nb ch*5 %-5s \nc i %11d \n1|x#y|3\n"},
        {"placeholder commas and trailing commas of numbers", "#c a i\n#c b d\n#c c ch*4\n1 , 3\n1, 2, 3,\n",
         "a i %11d \nb d %25.16g \nc ch*4 %-4s \n1|INDEF|3\n1|2|3,\n"},
        {"numbers: garbage, leading number, INDEF, sexagesimal, exponent d",
         "#c a d\n#c b i\nxyz 12abc\n12:30:00 INDEF\n1.5d2 7.9\n",
         "a d %25.16g \nb i %11d \nINDEF|12\n12.5|INDEF\n150|7\n"},
        {"fewer words than columns leave the rest undefined", "#c a i\n#c b ch*3\n#c c d\n5\n",
         "a i %11d \nb ch*3 %-3s \nc d %25.16g \n5||INDEF\n"},
        {"other quote inside a quoted word, escapes",
         "#c a ch*10\n#c b ch*10\n\"O'Hara\" 'say \"hi\"'\n\"a\\\"b\" 'c\\\\d'\n",
         "a ch*10 %-10s \nb ch*10 %-10s \nO'Hara|say \"hi\"\na\"b|c\\d\n"},
        {"a comma right after a closing quote separates words", "#c a ch*5\n#c b i\n'a b',5\n",
         "a ch*5 %-5s \nb i %11d \na b|5\n"},
        {"strings cut to the column width", "#c a ch*3\nabcdef\n", "a ch*3 %-3s \nabc\n"},
        {"last line without a newline", "#c a i\n1\n2", "a i %11d \n1\n2\n"},
    });
}

TEST(TextReader, LineKinds) {
    TempDir dir;
    const std::string path = dir.file("t.txt");
    write_file(path,
               "# first comment\n"
               "#k NROWS = 12\n"
               "#K object = 'M 31'\n"
               "   \n"
               "#c \n"  // only #c and a blank: a comment
               "#c x i\n"
               "  # indented comment \\\n"
               "  # continued\n"
               "1\n"
               "# between rows\n"
               "2\n");
    Table t;
    t.open(path);
    EXPECT_EQ(t.tp->subtype, tbl::TBL_SUBTYPE_EXPLICIT_TEXT);
    // #k and #K both count as keywords, and asking for a line past the last one gives an empty
    // string, not an error.
    EXPECT_EQ(t.tp->npar, 2);
    EXPECT_EQ(tbl::text_keyword_line(t.tp, 1), "#k NROWS = 12");
    EXPECT_EQ(tbl::text_keyword_line(t.tp, 2), "#K object = 'M 31'");
    EXPECT_EQ(tbl::text_keyword_line(t.tp, 3), "");
    ASSERT_NE(t.tp->comments, nullptr);
    // Comments are kept in file order with their newlines, the blank line included. In the
    // continued comment the backslash and newline go and the second # turns into a blank: one
    // blank before the backslash, two of indentation, one for the # and one after it make the five
    // before "continued".
    EXPECT_EQ(*t.tp->comments, "# first comment\n   \n#c \n  # indented comment     continued\n# between rows\n");
    ASSERT_EQ(t.tp->ncols, 1);
    EXPECT_EQ(t.tp->nrows, 2);
    EXPECT_TRUE(t.tp->modified);  // keyword lines were stored
}

TEST(TextReader, Errors) {
    // One character more than the longest word a table takes, which is 1022.
    const std::string long_word(1023, 'x');
    run_cases({
        {"definition after data", "#c a i\n1\n#c b i\n", "1: tbtopn:  column definitions must precede all data lines"},
        {"more words than columns", "#c a d\n#c b ch*4\n#c c i\n1.5 'a b' 7 8\n",
         "1: column was found that was not explicitly defined (line 4)"},
        {"an apostrophe opens a string that never closes", "#c a ch*8\n#c b i\nO'Hara 5\n",
         "1: tbzlin:  newline within string"},
        {"line numbers count continuation lines", "#c a i\n1 \\\n\\\n\n3 4\n",
         "1: column was found that was not explicitly defined (line 5)"},
        {"word too long", "#c a ch*10\n" + long_word + "\n",
         "1: string in line 2 is too long for a table; the maximum is 1022"},
        {"definition without a name", "#c  \n", "1: could not read column name"},
        {"bad type word", "#c a q\n", "42: tbbtyp:  bad data type"},
        {"string column too wide", "#c a ch*1023\n", "42: char string column can't be that wide"},
        {"physical line too long", "#c a ch*10\n" + std::string(5119, 'y') + "\n",
         "1: Unknown table type, or line too long for text file."},
        {"NUL in a data line", std::string("#c a i\n1\n2") + '\0' + " 3\n",
         "1: tbtopn:  file contains a NUL character; not a text table"},
        {"NUL in a simple table", std::string("1 2\n3 ") + '\0' + "\n",
         "1: tbtopn:  file contains a NUL character; not a text table"},
        {"NUL on a continued line", std::string("1 \\\n") + '\0' + "\n",
         "1: tbtopn:  file contains a NUL character; not a text table"},
    });
    // The longest line that fits: 5118 characters and the newline, or 5119 at the end of the file.
    run_cases({
        {"longest line", "#c a ch*1\ny" + std::string(5117, ' ') + "\n", "a ch*1 %-1s \ny\n"},
        {"longest last line", "#c a ch*1\nz" + std::string(5118, ' '), "a ch*1 %-1s \nz\n"},
    });
}

TEST(TextReader, MissingFileAndFailedOpenLeavesFileAlone) {
    TempDir dir;
    EXPECT_EQ(error_of([&] {
                  Table t;
                  t.open(dir.file("none.txt"));
              }),
              "1: tbtopn:  Table file does not exist or cannot be opened: " + dir.file("none.txt") +
                  ": No such file or directory");

    // A read-write open that fails half-way must not write the half-read table back.
    const std::string path = dir.file("bad.txt");
    // The last line has two words for one column, so the open fails only after the keyword, the
    // definition and the first row were read. Keyword lines mark a table as modified, as LineKinds
    // checks, which makes this a table with something to write back.
    const std::string text = "#k A = 1\n#c a i\n1\n2 3\n";
    write_file(path, text);
    Table t;
    EXPECT_NE(error_of([&] { t.open(path, tbl::READ_WRITE); }), "");
    // t is still alive here, so this looks at what the failed open did to the file, not at what
    // the table's destruction does.
    EXPECT_EQ(read_file(path), text);
}

TEST(TextReader, StandardInput) {
    // In a child whose standard input is a pipe holding a table.
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    // The child closes its copy of the write end, or its read would never see the end of the
    // input. It reports through its exit status, because a gtest failure recorded in the child
    // would not reach the parent, and it leaves by _exit so that it does not run the parent's exit
    // handlers.
    if (pid == 0) {
        ::close(fds[1]);
        ::dup2(fds[0], 0);
        Table t;
        std::string err = error_of([&] { t.open("STDIN"); });
        // The && chain stops at an error before t.tp is touched. The text has no definitions, so
        // both columns are inferred; cell(2, 2) is column 2 of row 2.
        bool ok = err.empty() && t.tp->ncols == 2 && t.tp->nrows == 2 && t.cell(2, 2) == "b";
        ::_exit(ok ? 0 : 1);
    }
    ::close(fds[0]);
    const std::string text = "1 a\n2 b\n";
    // Eight bytes fit into the pipe's buffer, so this cannot block even if the child has not begun
    // to read. Closing the write end afterwards is what ends the child's input.
    ASSERT_EQ(::write(fds[1], text.data(), text.size()), static_cast<ssize_t>(text.size()));
    ::close(fds[1]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    // WEXITSTATUS means something only after a normal exit, so a child killed by a signal is
    // caught by the first test.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}
