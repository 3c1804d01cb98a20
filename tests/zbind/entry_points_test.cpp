// Every entry point of the table call interface, on each table type it serves: its main path,
// checked by reading back through another entry point; one failure, with its code and message;
// and that the failed call changed nothing (the table read back whole before and after).  The
// completeness test reads the installed headers and fails when a declared function has no entry
// in the tables here, so that a new entry point cannot go untested.
#include <gtest/gtest.h>
#include <unistd.h>

#include <climits>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "c_tables.h"
#include "test_files.h"

namespace {

namespace fs = std::filesystem;

using Dir = testfiles::TempDir;

// Single bits name one table type and the other names are unions of them, so an entry's mask can
// be tested against a kind's bit with one AND. BINARY is 1 | 2 = 3 and ARRAYS is 1 | 8 = 9. A mask
// of BINARY | TEXT is 7, and 7 & 8 is 0, so such a case is skipped for FITS.
enum { ROW = 1, COL = 2, TEXT = 4, FITS = 8, ALL = 15, BINARY = ROW | COL, ARRAYS = ROW | FITS };

// One table type as the fixture needs it. The row and column kinds share the .tab extension, so
// the name alone does not tell them apart and type is passed to c_tbpset for every new table. The
// bit must be a single bit of the enum above, since it is compared with the masks.
struct Kind {
    const char* label;
    int type;
    const char* ext;
    int bit;
};
// The position in this array is the test parameter: the suite at the end of the file is
// instantiated with 0 to 3 and indexes it directly. A new row here runs only when its index is
// added there. The labels also become test name suffixes, so they must be distinct and made of
// letters, digits or underscores.
const Kind kKinds[] = {{"row", C_TBL_TYPE_S_ROW, ".tab", ROW},
                       {"column", C_TBL_TYPE_S_COL, ".tab", COL},
                       {"text", C_TBL_TYPE_TEXT, ".txt", TEXT},
                       {"fits", C_TBL_TYPE_FITS, ".fits", FITS}};

// Used as the message of checks that search the error text for a fragment, where a plain mismatch
// would not show the code.
std::string err_text() { return std::to_string(c_iraferr()) + " " + c_iraferrmsg(); }

// The last call failed with code and exactly the message text.
#define EXPECT_ERROR(code, text)                                     \
    do {                                                             \
        EXPECT_EQ(c_iraferr(), (code)) << c_iraferrmsg();            \
        EXPECT_EQ(std::string(c_iraferrmsg()), text) << c_iraferr(); \
    } while (0)
// Left without a semicolon and ending in a stream, so that a caller can append its own context, as
// in EXPECT_OK() << " (reopen)". It reads the status of the most recent call, so it must come
// before any other table call that would replace that status.
#define EXPECT_OK() EXPECT_EQ(c_iraferr(), 0) << c_iraferrmsg()

// The whole table as text: sizes, every column's definition (print format and width included) and
// cells (with the blanks around their text), every header parameter, a FITS table's structural
// cards too, with its comment.  Two equal snapshots mean nothing visible through the interface
// changed.
std::string snapshot(c_table tp) {
    std::ostringstream out;
    // The parameter count is part of the first line, so a header card added or lost shows up even
    // if its own line were to look like another's.
    const int nrows = c_tbpsta(tp, C_TBL_NROWS), ncols = c_tbpsta(tp, C_TBL_NCOLS), npar = c_tbpsta(tp, C_TBL_NPAR);
    out << nrows << " rows " << ncols << " cols " << npar << " pars\n";
    for (int c = 1; c <= ncols; ++c) {
        // Columns are taken by number, not through handles kept by the caller. A snapshot
        // therefore works on any open table, including one whose columns were renamed or whose
        // fixture handles are out of date.
        c_column cp = c_tbcnum(tp, c);
        int number = 0, type = 0, nelem = 0, width = 0;
        char name[C_TB_COLTEXT + 1], units[C_TB_COLTEXT + 1], fmt[C_TB_COLTEXT + 1];
        c_tbcinf(cp, &number, name, units, fmt, &type, &nelem, &width);
        out << name << "|" << units << "|" << fmt << "|" << width << "|" << type << "|" << nelem << ":";
        for (int r = 1; r <= nrows; ++r) {
            // A cell is read as nelem texts, so scalar and array columns take the same path:
            // column S gives one text and column A gives three. Each buffer is 81 bytes for the 80
            // characters asked for below plus the terminator.
            std::vector<std::vector<char>> store(nelem, std::vector<char>(81));
            std::vector<char*> texts;
            // The pointers refer into store, which must keep its size from here until the texts
            // have been printed.
            for (auto& s : store) texts.push_back(s.data());
            c_tbagtt(tp, cp, r, texts.data(), 80, 1, nelem);
            for (char* t : texts) out << " [" << t << "]";
        }
        out << "\n";
    }
    for (int p = 1; p <= npar; ++p) {
        // The comment starts empty because the call that fills it is skipped for some keywords,
        // and the line printed below uses it in either case.
        char kw[C_TB_KEYWORD + 1], value[C_TB_PARVALUE + 1], comment[81] = "";
        int type = 0;
        c_tbhgnp(tp, p, kw, &type, value);
        // A FITS table's NAXIS2 and TFIELDS are written when it is closed (without comment): the
        // counts above say what they will hold.
        if (!std::strcmp(kw, "NAXIS2") || !std::strcmp(kw, "TFIELDS")) {
            // The keyword still leaves a line, so the card's presence and its place among the
            // others are compared while its value is not.
            out << kw << "\n";
            continue;
        }
        // strcmp gives nonzero for a difference, so the comment is fetched for keywords that are
        // neither HISTORY nor COMMENT nor blank. Those three can occur many times in a header, and
        // a lookup by name could not tell one card from another.
        if (std::strcmp(kw, "HISTORY") && std::strcmp(kw, "COMMENT") && kw[0]) c_tbhgcm(tp, kw, comment, 80);
        out << kw << " " << type << " " << value << " / " << comment << "\n";
    }
    // The calls above have replaced whatever error the caller was looking at. Code that wants to
    // check a failed call must read its code and message before it takes a snapshot.
    EXPECT_OK() << " (snapshot)";
    return out.str();
}

// One open table of one type, with columns B (Boolean), I (int), D (double), S (8 characters)
// and, where the type has arrays, A (3 ints); three rows; header parameters NAME (text "alpha",
// comment "a name") and NUM (int 7).
struct Ctx {
    // A reference, so the Kind must outlive the context; the test passes an element of kKinds,
    // which has static storage.
    const Kind& kind;
    std::string dir, path;
    // The context closes this handle in its destructor. A case that closes the table itself must
    // either store a new handle here or set it to null, otherwise the handle would be closed
    // twice.
    c_table tp = nullptr;
    // These handles belong to one open table. reopen() looks them up again, while create()
    // overwrites them with those of the table it has just made, which need not be tp. A stays null
    // for the types without array cells.
    c_column B = nullptr, I = nullptr, D = nullptr, S = nullptr, A = nullptr;

    // create() comes first because it fills in the column handles that the writes below use, and
    // NAME must exist before its comment can be set. The initializers build path from the
    // parameters rather than from members, so they do not depend on the order in which the members
    // are declared.
    Ctx(const Kind& k, const std::string& d) : kind(k), dir(d), path(d + "/t" + k.ext) {
        tp = create(path);
        c_tbhadt(tp, "NAME", "alpha");
        c_tbhpcm(tp, "NAME", "a name");
        c_tbhadi(tp, "NUM", 7);
        const int b[3] = {1, 0, 1}, i[3] = {10, 20, 30};
        const double dv[3] = {1.5, 2.5, 3.5};
        const char* s[3] = {"one", "two", "three"};
        c_tbcptb(tp, B, b, 1, 3);
        c_tbcpti(tp, I, i, 1, 3);
        c_tbcptd(tp, D, dv, 1, 3);
        c_tbcptt(tp, S, s, 8, 1, 3);
        if (A)
            for (int r = 1; r <= 3; ++r) {
                // Every element differs by row and by position: row 2 holds {2, 20, 200}. A read
                // of the wrong row or element therefore gives a visibly different number.
                const int a[3] = {r, 10 * r, 100 * r};
                c_tbapti(tp, A, r, a, 1, 3);
            }
        EXPECT_OK() << " (fixture of " << k.label << ")";
    }
    // Covers a case that leaves early through a fatal assertion. It reports nothing, so the test
    // closes the table itself when it wants the status of the close, and then clears tp.
    ~Ctx() {
        if (tp) c_tbtclo(tp);
    }
    // Tests the kind's bit against ROW | FITS: 1 & 9 and 8 & 9 are nonzero, 2 & 9 and 4 & 9 are
    // zero. It decides both whether column A is defined and whether it is looked up.
    bool arrays() const { return kind.bit & ARRAYS; }
    // A new, empty table of this type with the standard columns.
    c_table create(const std::string& name) {
        // The order matters: the type is set and the columns are defined on a table that has only
        // been opened as new, and c_tbtcre then creates it with them. As a side effect the column
        // members now refer to this table, so a case that makes a second one calls find_columns()
        // before it uses c.I and the others on tp again.
        c_table t = c_tbtopn(name.c_str(), C_TBL_NEW_FILE, nullptr);
        c_tbpset(t, C_TBL_WHTYPE, kind.type);
        // Left-justified: a FITS table reads its L display format back so.
        c_tbcdef1(t, &B, "B", "", "%-6b", C_TBL_TY_BOOL, 1);
        c_tbcdef1(t, &I, "I", "counts", "", C_TBL_TY_INT, 1);
        c_tbcdef1(t, &D, "D", "", "", C_TBL_TY_DOUBLE, 1);
        // A negative data type is a string width, here 8 characters.
        c_tbcdef1(t, &S, "S", "", "", -8, 1);
        // Cleared first, so that a type without arrays cannot keep a handle from an earlier table.
        A = nullptr;
        if (arrays()) c_tbcdef1(t, &A, "A", "", "", C_TBL_TY_INT, 3);
        c_tbtcre(t);
        return t;
    }
    // Looks the standard names up in tp. A name that is not there gives a null handle and no
    // error, so after a case has renamed a column the matching member is null.
    void find_columns() {
        c_tbcfnd1(tp, "B", &B);
        c_tbcfnd1(tp, "I", &I);
        c_tbcfnd1(tp, "D", &D);
        c_tbcfnd1(tp, "S", &S);
        A = nullptr;
        if (arrays()) c_tbcfnd1(tp, "A", &A);
    }
    // Closes the table and opens it again in mode.
    void reopen(int mode) {
        // Closing first brings pending changes to the file, so what is read afterwards comes from
        // disk and not from memory. The open uses the bare path, so a row selector that was given
        // in an earlier open is gone.
        c_tbtclo(tp);
        EXPECT_OK() << " (close before reopen)";
        tp = c_tbtopn(path.c_str(), mode, nullptr);
        EXPECT_OK() << " (reopen)";
        // The old handles went with the closed table; without this lookup the members would still
        // point at its columns.
        find_columns();
    }
    // The table's file, byte for byte ("" when there is none yet).
    std::string file_bytes() const {
        // A stream that failed to open inserts nothing, which is how a file that does not exist
        // yet gives the empty string. Changes still held in memory are not seen here, so callers
        // compare two readings taken around a single call.
        std::ifstream in(path, std::ios::binary);
        std::stringstream ss;
        ss << in.rdbuf();
        return ss.str();
    }
    // The call, made on the table opened read-only, is refused with error 3 and the message text,
    // and leaves the table, in memory and on disk, as it was; the close that follows succeeds.
    void refused_readonly(const std::function<void()>& call,
                          const std::string& text = "can't write to table; it's readonly") {
        // The reopen saves what the case has written so far, so both the snapshot and the bytes
        // below describe a finished file. It also renews the column members, and a lambda that
        // reads c.I through the context gets the handle valid in this open.
        reopen(C_TBL_READ_ONLY);
        const std::string before = snapshot(tp), bytes = file_bytes();
        call();
        // Checked before the next snapshot, whose own calls would overwrite the error.
        EXPECT_ERROR(C_TBL_ERR_READONLY, text);
        EXPECT_EQ(snapshot(tp), before);
        EXPECT_TRUE(file_bytes() == bytes) << "the file changed";
        // The close made by this reopen is the one that could still write something, and the
        // snapshot after it reads the file afresh. The table is left open for reading and writing,
        // so several of these checks can follow each other and the case can go on making changes.
        reopen(C_TBL_READ_WRITE);
        EXPECT_EQ(snapshot(tp), before) << "on disk";
    }
    // The call fails with code and the message text (an empty text: the code only), the table
    // reads back as before and its file is unchanged.
    void fails(const std::function<void()>& call, int code, const std::string& text) {
        // The mode is left as the case set it, so the same helper serves failures on a writable
        // table, a read-only one or one opened through a row selector.
        const std::string before = snapshot(tp), bytes = file_bytes();
        call();
        // The code and the message are read at once, before the second snapshot replaces them with
        // its own status.
        EXPECT_EQ(c_iraferr(), code) << c_iraferrmsg();
        if (!text.empty()) { EXPECT_EQ(std::string(c_iraferrmsg()), text); }
        EXPECT_EQ(snapshot(tp), before);
        EXPECT_TRUE(file_bytes() == bytes) << "the file changed";
    }
};

// One test case and its reach. The first name labels the case in failure traces, and all the names
// are compared with the headers in both directions, so each must be spelled as declared. The
// function receives a freshly filled table and may close it, as long as it leaves tp either valid
// or null.
struct Entry {
    std::vector<std::string> names;  // the entry points the case calls (each on its main path and
        // in a failing call)
    int types;  // the table types it runs on
    std::function<void(Ctx&)> run;
};

// The texts of a column, rows 1..n, through c_tbcgtt.
std::vector<std::string> column_texts(c_table tp, c_column cp, int n) {
    // 33 bytes for 32 characters and the terminator. The null flags are collected because the call
    // takes them, but they are not returned; an undefined cell is told by its text alone.
    std::vector<std::vector<char>> store(n, std::vector<char>(33));
    std::vector<char*> ptr;
    for (auto& s : store) ptr.push_back(s.data());
    std::vector<int> nul(n);
    c_tbcgtt(tp, cp, ptr.data(), nul.data(), 32, 1, n);
    std::vector<std::string> out;
    for (char* p : ptr) {
        std::string t = p;
        // Numbers may come back padded to their print width, so blanks are trimmed to compare
        // plain values. For a text of blanks alone the search gives npos: the first erase then
        // removes everything, and in the second npos + 1 wraps to 0, which erases nothing more
        // from an empty string.
        t.erase(0, t.find_first_not_of(' '));
        t.erase(t.find_last_not_of(' ') + 1);
        out.push_back(t);
    }
    return out;
}

using Texts = std::vector<std::string>;

// Both tests below walk this one table, which is built on first use. A function newly declared in
// the headers needs its name here or in tested_elsewhere(). The lambdas capture nothing and
// receive all their state through Ctx, so the cases do not depend on each other or on their order.
const std::vector<Entry>& entries() {
    static const std::vector<Entry> table = {
        // ---- open, create, close, names
        {{"c_tbtopn", "c_tbtcre", "c_tbtclo"},
         ALL,
         [](Ctx& c) {
             // The fixture made, filled and (here) closed the table: it reads back in a new open.
             const std::string before = snapshot(c.tp);
             // The close inside reopen() is the call being tested: the first snapshot came from
             // the table in memory, the second comes from the file.
             c.reopen(C_TBL_READ_ONLY);
             EXPECT_EQ(snapshot(c.tp), before);
             const std::string missing = c.dir + "/missing" + c.kind.ext;
             EXPECT_EQ(c_tbtopn(missing.c_str(), C_TBL_READ_ONLY, nullptr), nullptr);
             EXPECT_NE(c_iraferr(), 0);
             EXPECT_NE(std::string(c_iraferrmsg()).find("does not exist"), std::string::npos) << err_text();
             // An open for reading must not leave an empty file behind when it fails.
             EXPECT_FALSE(fs::exists(missing));
             c_tbtcre(nullptr);
             EXPECT_ERROR(C_TBL_ERR_GENERAL, "c_tbtcre:  null table handle");
             // Closing a null handle does nothing and is no error, as free(NULL), also after a
             // failed call.
             c_tbtclo(nullptr);
             EXPECT_OK();
             EXPECT_EQ(snapshot(c.tp), before);
         }},
        {{"c_tbtflu"},
         ALL,
         [](Ctx& c) {
             // The fixture has three rows, so this write appends a fourth, which gives the flush
             // something to bring to the file.
             c_tbepti(c.tp, c.I, 4, 40);
             c_tbtflu(c.tp);
             EXPECT_OK();
             if (c.kind.bit & BINARY) {
                 // A second table of the same file sees the flushed row.
                 c_table other = c_tbtopn(c.path.c_str(), C_TBL_READ_ONLY, nullptr);
                 EXPECT_OK();
                 // The first handle is still open here. The count of 4 can therefore come from the
                 // flush alone and not from a close.
                 EXPECT_EQ(c_tbpsta(other, C_TBL_NROWS), 4);
                 c_tbtclo(other);
                 c.reopen(C_TBL_READ_ONLY);
                 c.fails([&] { c_tbtflu(c.tp); }, C_TBL_ERR_READONLY, "tbtflu:  table is readonly");
             }
             // Text and FITS tables are written at the close: the flush has nothing to do.
             c.fails([] { c_tbtflu(nullptr); }, C_TBL_ERR_GENERAL, "c_tbtflu:  null table handle");
         }},
        {{"c_tbtchs"},
         BINARY | TEXT,
         [](Ctx& c) {
             // Four distinct sizes, so that any two swapped would show; kept by a binary file.
             c_tbtchs(c.tp, 40, 9, 41, 123);
             EXPECT_OK();
             // A lambda, because the same four values are read twice: once from the open table and
             // once after the file has been reopened. The order matches the arguments of c_tbtchs
             // above.
             auto sizes = [&] {
                 return std::vector<int>{c_tbpsta(c.tp, C_TBL_MAXPAR), c_tbpsta(c.tp, C_TBL_MAXCOLS),
                                         c_tbpsta(c.tp, C_TBL_ROWLEN_CHAR), c_tbpsta(c.tp, C_TBL_ALLROWS)};
             };
             // A row-ordered table allocates no rows ahead: its allocated rows are its rows.
             const std::vector<int> want = {40, 9, 41, c.kind.bit == ROW ? 3 : 123};
             EXPECT_EQ(sizes(), want);
             if (c.kind.bit & BINARY) {
                 c.reopen(C_TBL_READ_WRITE);
                 EXPECT_EQ(sizes(), want) << "reopened";
             }
             c.refused_readonly([&] { c_tbtchs(c.tp, 60, -1, -1, -1); },
                                "tbtchs:  can't change the size of a readonly table");
         }},
        {{"c_tbtnam"},
         ALL,
         [](Ctx& c) {
             char name[512];
             // The length arguments leave out the terminator, so a buffer of 512 bytes is offered
             // as 511.
             c_tbtnam(c.tp, name, 511);
             EXPECT_OK();
             // The comparison stops at the length of the path, so anything the library appends to
             // the file name is accepted.
             EXPECT_EQ(std::string(name).substr(0, c.path.size()), c.path);
             // Three characters and the terminator fill this buffer exactly.
             char cut[4];
             c_tbtnam(c.tp, cut, 3);
             EXPECT_EQ(std::string(cut), c.path.substr(0, 3));
             c.fails([&] { c_tbtnam(nullptr, name, 511); }, C_TBL_ERR_GENERAL, "c_tbtnam:  null table handle");
         }},
        {{"c_tbtext", "c_tbtacc", "c_tbparse"},
         ROW,
         [](Ctx& c) {
             char out[64];
             // A name without an extension gets .tab, while one that already has an extension is
             // returned as it is.
             c_tbtext("abc", out, 63);
             EXPECT_OK();
             EXPECT_STREQ(out, "abc.tab");
             c_tbtext("abc.fits", out, 63);
             EXPECT_STREQ(out, "abc.fits");
             EXPECT_EQ(c_tbtacc(c.path.c_str()), 1);
             EXPECT_EQ(c_tbtacc((c.dir + "/none.tab").c_str()), 0);
             EXPECT_OK();
             char file[64], brackets[64];
             // Starts at a value no extension number would have, so the check for 2 shows that the
             // call wrote it.
             int hdu = -7;
             EXPECT_GE(c_tbparse("x.fits[2]", file, brackets, 63, &hdu), 0);
             EXPECT_OK();
             EXPECT_STREQ(file, "x.fits");
             EXPECT_STREQ(brackets, "[2]");
             EXPECT_EQ(hdu, 2);
             // A null name is the empty name; c_tbtacc has no failure of its own (0 is its answer).
             std::strcpy(out, "kept");
             c_tbtext(nullptr, out, 63);
             EXPECT_ERROR(C_TBL_ERR_GENERAL, "no table name given");
             EXPECT_EQ(c_tbtacc(nullptr), 0);
             EXPECT_OK();
             c_tbparse("x.fits[1", file, brackets, 63, &hdu);
             EXPECT_ERROR(C_TBL_ERR_GENERAL, "No closing bracket (x.fits[1)");
         }},
        {{"c_tbsirow"},
         ALL,
         [](Ctx& c) {
             int row = -1;
             // Without a selector the table row equals the row asked for; the row variable starts
             // at -1 so that an untouched output would fail the check.
             c_tbsirow(c.tp, 2, &row);
             EXPECT_OK();
             EXPECT_EQ(row, 2);
             // Through a row selector: selected row 1 is table row 3.
             c_tbtclo(c.tp);
             const std::string sel = c.path + "[r:I = 25:]";
             // The column members still belong to the table just closed. Nothing in the rest of
             // the case uses them, and the snapshots find their columns by number.
             c.tp = c_tbtopn(sel.c_str(), C_TBL_READ_ONLY, nullptr);
             EXPECT_OK();
             c_tbsirow(c.tp, 1, &row);
             EXPECT_OK();
             EXPECT_EQ(row, 3);
             c.fails([&] { c_tbsirow(c.tp, 2, &row); }, C_TBL_ERR_BEYOND_EOF, "input row is beyond EOF");
         }},
        // ---- parameters
        {{"c_tbpset", "c_tbpsta"},
         ALL,
         [](Ctx& c) {
             EXPECT_EQ(c_tbpsta(c.tp, C_TBL_NROWS), 3);
             EXPECT_EQ(c_tbpsta(c.tp, C_TBL_WHTYPE), c.kind.type);
             // A second table that is opened and given options but not created, so the set calls
             // act on a table still being prepared. It has its own file name and leaves the
             // fixture's table untouched.
             c_table n = c_tbtopn((c.dir + "/n" + c.kind.ext).c_str(), C_TBL_NEW_FILE, nullptr);
             c_tbpset(n, C_TBL_WHTYPE, c.kind.type);
             c_tbpset(n, C_TBL_MAXPAR, 17);
             EXPECT_OK();
             EXPECT_EQ(c_tbpsta(n, C_TBL_WHTYPE), c.kind.type);
             c_tbpset(n, 999, 1);
             EXPECT_ERROR(C_TBL_ERR_BAD_SET_PARAM, "invalid option for tbpset");
             // Read again after the refused option, to show that the bad call did not disturb the
             // type set before it.
             EXPECT_EQ(c_tbpsta(n, C_TBL_WHTYPE), c.kind.type);
             c_tbtclo(n);
             c.fails([&] { c_tbpsta(c.tp, 999); }, C_TBL_ERR_BAD_GET_PARAM, "unknown parameter for tbpsta");
         }},
        // ---- columns
        {{"c_tbcdef", "c_tbcfnd"},
         ALL,
         [](Ctx& c) {
             c_table n = c_tbtopn((c.dir + "/n" + c.kind.ext).c_str(), C_TBL_NEW_FILE, nullptr);
             c_tbpset(n, C_TBL_WHTYPE, c.kind.type);
             c_column cols[2] = {nullptr, nullptr};
             const char* names[2] = {"X", "Y"};
             const char* units[2] = {"m", "s"};
             const char* fmts[2] = {"", ""};
             const int types[2] = {C_TBL_TY_DOUBLE, -12};
             const int lengths[2] = {1, 1};
             c_tbcdef(n, cols, names, units, fmts, types, lengths, 2);
             EXPECT_OK();
             c_tbtcre(n);
             c_column found[3] = {nullptr, nullptr, nullptr};
             // The names are asked for in a different order from the definition and one in the
             // other case, so the handles must follow this list: found[0] is Y, which is cols[1].
             // A name that is not in the table gives null and is not an error.
             const char* look[3] = {"y", "X", "nosuch"};
             c_tbcfnd(n, look, found, 3);
             EXPECT_OK();
             EXPECT_EQ(found[0], cols[1]);
             EXPECT_EQ(found[1], cols[0]);
             EXPECT_EQ(found[2], nullptr);
             EXPECT_EQ(c_tbcigi(found[0], C_TBL_COL_DATATYPE), -12);
             c_tbtclo(n);
             // A bad data type defines nothing.
             c_column bad = nullptr;
             const int badtype[1] = {5};
             const char* one[1] = {"Z"};
             // Made on the fixture's table and not on n, so that the snapshots around the call
             // would show a column defined in spite of the bad type.
             c.fails([&] { c_tbcdef(c.tp, &bad, one, units, fmts, badtype, lengths, 1); }, C_TBL_ERR_BAD_DATATYPE,
                     "invalid data type for a table column");
             c.fails([&] { c_tbcfnd(nullptr, look, found, 1); }, C_TBL_ERR_GENERAL, "c_tbcfnd:  null table handle");
         }},
        {{"c_tbcdef1", "c_tbcfnd1", "c_tbcnum"},
         ALL,
         [](Ctx& c) {
             c_column x = nullptr, f = nullptr;
             // The table already exists and holds three rows. The new column goes to the end,
             // which is why the lookup by the number of columns below must return this same
             // handle.
             c_tbcdef1(c.tp, &x, "X", "m", "", C_TBL_TY_INT, 1);
             EXPECT_OK();
             c_tbcfnd1(c.tp, "x", &f);
             EXPECT_EQ(f, x);
             EXPECT_EQ(c_tbcnum(c.tp, c_tbpsta(c.tp, C_TBL_NCOLS)), x);
             c_tbcfnd1(c.tp, "nosuch", &f);
             EXPECT_OK();
             EXPECT_EQ(f, nullptr);
             EXPECT_EQ(c_tbcnum(c.tp, 99), nullptr);
             c.refused_readonly([&] { c_tbcdef1(c.tp, &x, "Y", "", "", C_TBL_TY_INT, 1); },
                                "can't define new columns in readonly table");
             c.fails([&] { c_tbcfnd1(nullptr, "I", &f); }, C_TBL_ERR_GENERAL, "c_tbcfnd1:  null table handle");
             c.fails([&] { c_tbcnum(nullptr, 1); }, C_TBL_ERR_GENERAL, "c_tbcnum:  null table handle");
         }},
        {{"c_tbcinf", "c_tbcigi", "c_tbcigt"},
         ALL,
         [](Ctx& c) {
             int number = 0, type = 0, nelem = 0, width = 0;
             char name[C_TB_COLTEXT + 1], units[C_TB_COLTEXT + 1], fmt[C_TB_COLTEXT + 1];
             c_tbcinf(c.I, &number, name, units, fmt, &type, &nelem, &width);
             EXPECT_OK();
             EXPECT_EQ(number, 2);
             EXPECT_STREQ(name, "I");
             EXPECT_STREQ(units, "counts");
             EXPECT_EQ(type, c.kind.bit == TEXT ? C_TBL_TY_INT : C_TBL_TY_INT);
             EXPECT_EQ(c_tbcigi(c.I, C_TBL_COL_NUMBER), 2);
             char text[C_TB_COLTEXT + 1];
             c_tbcigt(c.I, C_TBL_COL_UNITS, text, C_TB_COLTEXT);
             EXPECT_STREQ(text, "counts");
             // A length of zero still writes the terminator, so the buffer becomes empty instead
             // of keeping "counts".
             c_tbcigt(c.I, C_TBL_COL_NAME, text, 0);
             EXPECT_STREQ(text, "");
             c.fails([&] { c_tbcinf(nullptr, &number, name, units, fmt, &type, &nelem, &width); }, C_TBL_ERR_GENERAL,
                     "c_tbcinf:  null column handle");
             c.fails([&] { c_tbcigi(c.I, 999); }, C_TBL_ERR_BAD_GET_PARAM, "tbcigi:  unknown parameter");
             c.fails([&] { c_tbcigt(c.I, 999, text, 20); }, C_TBL_ERR_BAD_GET_PARAM, "tbcigt:  unknown parameter");
         }},
        {{"c_tbcnam", "c_tbcfmt", "c_tbcnit"},
         ALL,
         [](Ctx& c) {
             c_tbcnam(c.tp, c.D, "DBL");
             c_tbcfmt(c.tp, c.D, "%8.3f");
             c_tbcnit(c.tp, c.D, "volts");
             EXPECT_OK();
             c.reopen(C_TBL_READ_WRITE);
             // The column is called DBL now, so the lookup of "D" in reopen() has left c.D null.
             // The rest of the case uses this local handle.
             c_column d = nullptr;
             c_tbcfnd1(c.tp, "DBL", &d);
             // A fatal check inside the lambda leaves just the lambda: the test then closes the
             // table as usual and goes on to the next case.
             ASSERT_NE(d, nullptr);
             char text[C_TB_COLTEXT + 1];
             c_tbcigt(d, C_TBL_COL_UNITS, text, C_TB_COLTEXT);
             EXPECT_STREQ(text, "volts");
             c_tbcigt(d, C_TBL_COL_FMT, text, C_TB_COLTEXT);
             EXPECT_STREQ(text, "%8.3f");
             // On a read-only table only the descriptor changes, not the file.
             c.reopen(C_TBL_READ_ONLY);
             // Taken before the renames, so it holds what the file says. The comparison after the
             // next reopen shows that closing a read-only table did not save the changed
             // descriptor.
             const std::string before = snapshot(c.tp);
             c_tbcnam(c.tp, c.I, "II");
             c_tbcfmt(c.tp, c.I, "%5d");
             c_tbcnit(c.tp, c.I, "none");
             EXPECT_OK();
             c_tbcigt(c.I, C_TBL_COL_NAME, text, C_TB_COLTEXT);
             EXPECT_STREQ(text, "II");
             c.reopen(C_TBL_READ_WRITE);
             EXPECT_EQ(snapshot(c.tp), before);
             c.fails([&] { c_tbcnam(c.tp, nullptr, "Q"); }, C_TBL_ERR_GENERAL, "c_tbcnam:  null column handle");
             c.fails([&] { c_tbcfmt(c.tp, nullptr, "%5d"); }, C_TBL_ERR_GENERAL, "c_tbcfmt:  null column handle");
             c.fails([&] { c_tbcnit(c.tp, nullptr, "m"); }, C_TBL_ERR_GENERAL, "c_tbcnit:  null column handle");
         }},
        {{"c_tbcdes"},
         ALL,
         [](Ctx& c) {
             c_tbcdes(c.tp, c.I);
             EXPECT_OK();
             c.fails([&] { c_tbcdes(c.tp, nullptr); }, C_TBL_ERR_GENERAL, "c_tbcdes:  null column handle");
         }},
        // ---- single elements: each type written into row 2, read back in its own type and as text
        {{"c_tbegtb", "c_tbegtd", "c_tbegtr", "c_tbegti", "c_tbegts", "c_tbegtt", "c_tbeptb", "c_tbeptd", "c_tbeptr",
          "c_tbepti", "c_tbepts", "c_tbeptt"},
         ALL,
         [](Ctx& c) {
             // The fractions used in this case, such as -0.25 and 0.5, are exact in binary, so
             // they survive storage and conversion between float and double and can be compared
             // with ==.
             c_tbeptb(c.tp, c.B, 2, 1);
             c_tbeptd(c.tp, c.D, 2, -0.25);
             c_tbepti(c.tp, c.I, 2, -9);
             c_tbeptt(c.tp, c.S, 2, "deux");
             EXPECT_OK();
             int b = 0, i = 0;
             double d = 0;
             c_tbegtb(c.tp, c.B, 2, &b);
             c_tbegtd(c.tp, c.D, 2, &d);
             c_tbegti(c.tp, c.I, 2, &i);
             EXPECT_OK();
             EXPECT_EQ(b, 1);
             EXPECT_EQ(d, -0.25);
             EXPECT_EQ(i, -9);
             // The fixture has no real or short column, so these two types go through conversion:
             // a float into the double column and a short into the int column, both in row 3 so
             // that the values in row 2 stay as they were checked.
             c_tbeptr(c.tp, c.D, 3, 0.5f);
             c_tbepts(c.tp, c.I, 3, 300);
             float r = 0;
             short s = 0;
             c_tbegtr(c.tp, c.D, 3, &r);
             c_tbegts(c.tp, c.I, 3, &s);
             EXPECT_OK();
             EXPECT_EQ(r, 0.5f);
             EXPECT_EQ(s, 300);
             char text[9];
             c_tbegtt(c.tp, c.S, 2, text, 8);
             EXPECT_STREQ(text, "deux");
             // The vector counts from 0 and the rows from 1, so index 1 is row 2.
             EXPECT_EQ(column_texts(c.tp, c.I, 3)[1], "-9");
             // Reads beyond the last row and writes to a read-only table.
             c.fails([&] { c_tbegtb(c.tp, c.B, 9, &b); }, C_TBL_ERR_BEYOND_EOF, "input row is beyond EOF");
             c.fails([&] { c_tbegtd(c.tp, c.D, 9, &d); }, C_TBL_ERR_BEYOND_EOF, "input row is beyond EOF");
             c.fails([&] { c_tbegtr(c.tp, c.D, 9, &r); }, C_TBL_ERR_BEYOND_EOF, "input row is beyond EOF");
             c.fails([&] { c_tbegti(c.tp, c.I, 9, &i); }, C_TBL_ERR_BEYOND_EOF, "input row is beyond EOF");
             c.fails([&] { c_tbegts(c.tp, c.I, 9, &s); }, C_TBL_ERR_BEYOND_EOF, "input row is beyond EOF");
             c.fails([&] { c_tbegtt(c.tp, c.S, 9, text, 8); }, C_TBL_ERR_BEYOND_EOF, "input row is beyond EOF");
             c.refused_readonly([&] { c_tbeptb(c.tp, c.B, 1, 0); });
             c.refused_readonly([&] { c_tbeptd(c.tp, c.D, 1, 7); });
             c.refused_readonly([&] { c_tbeptr(c.tp, c.D, 1, 7); });
             c.refused_readonly([&] { c_tbepti(c.tp, c.I, 1, 7); });
             c.refused_readonly([&] { c_tbepts(c.tp, c.I, 1, 7); });
             c.refused_readonly([&] { c_tbeptt(c.tp, c.S, 1, "x"); });
         }},
        // ---- columns over rows
        {{"c_tbcgtb", "c_tbcgtd", "c_tbcgtr", "c_tbcgti", "c_tbcgts", "c_tbcgtt", "c_tbcptb", "c_tbcptd", "c_tbcptr",
          "c_tbcpti", "c_tbcpts", "c_tbcptt"},
         ALL,
         [](Ctx& c) {
             const int bw[2] = {0, 1};
             // The second value is the undefined marker and goes to row 3. The read back must then
             // raise the null flag at index 1, which stands for row 3 because the range read
             // starts at row 2.
             const double dw[2] = {8.5, C_INDEFD};
             const float rw[2] = {0.75f, 1.25f};
             const int iw[2] = {4, C_INDEFI};
             const short sw[2] = {5, 6};
             const char* tw[2] = {"a", "bb"};
             c_tbcptb(c.tp, c.B, bw, 2, 3);
             c_tbcptd(c.tp, c.D, dw, 2, 3);
             c_tbcpti(c.tp, c.I, iw, 2, 3);
             c_tbcptt(c.tp, c.S, tw, 8, 2, 3);
             EXPECT_OK();
             int b[2], nul[2], i[2];
             double d[2];
             c_tbcgtb(c.tp, c.B, b, nul, 2, 3);
             EXPECT_EQ(b[0], 0);
             EXPECT_EQ(b[1], 1);
             c_tbcgtd(c.tp, c.D, d, nul, 2, 3);
             EXPECT_EQ(d[0], 8.5);
             EXPECT_EQ(nul[1], 1);
             c_tbcgti(c.tp, c.I, i, nul, 2, 3);
             EXPECT_EQ(i[0], 4);
             EXPECT_EQ(nul[1], 1);
             // Row 1 keeps "one", since the write covered rows 2 and 3 alone. The extra
             // parentheses hold the braced list together: without them its commas would split the
             // macro's arguments.
             EXPECT_EQ((Texts{"one", "a", "bb"}), column_texts(c.tp, c.S, 3));
             // Rows 1 and 2 this time, so index 1 of the values read back below is row 2: 1.25 in
             // D and 6 in I.
             c_tbcptr(c.tp, c.D, rw, 1, 2);
             c_tbcpts(c.tp, c.I, sw, 1, 2);
             float r[2];
             short s[2];
             c_tbcgtr(c.tp, c.D, r, nul, 1, 2);
             c_tbcgts(c.tp, c.I, s, nul, 1, 2);
             EXPECT_OK();
             EXPECT_EQ(r[1], 1.25f);
             EXPECT_EQ(s[1], 6);
             char t0[9], t1[9];
             char* tt[2] = {t0, t1};
             // Rows 0 to 1 are a range that is only partly invalid; the call must refuse it as a
             // whole instead of reading row 1.
             c.fails([&] { c_tbcgtb(c.tp, c.B, b, nul, 0, 1); }, C_TBL_ERR_GENERAL,
                     "row number less than one is invalid");
             c.fails([&] { c_tbcgtd(c.tp, c.D, d, nul, 0, 1); }, C_TBL_ERR_GENERAL,
                     "row number less than one is invalid");
             c.fails([&] { c_tbcgtr(c.tp, c.D, r, nul, 0, 1); }, C_TBL_ERR_GENERAL,
                     "row number less than one is invalid");
             c.fails([&] { c_tbcgti(c.tp, c.I, i, nul, 0, 1); }, C_TBL_ERR_GENERAL,
                     "row number less than one is invalid");
             c.fails([&] { c_tbcgts(c.tp, c.I, s, nul, 0, 1); }, C_TBL_ERR_GENERAL,
                     "row number less than one is invalid");
             c.fails([&] { c_tbcgtt(c.tp, c.S, tt, nul, 8, 0, 1); }, C_TBL_ERR_GENERAL,
                     "row number less than one is invalid");
             c.refused_readonly([&] { c_tbcptb(c.tp, c.B, bw, 1, 2); });
             c.refused_readonly([&] { c_tbcptd(c.tp, c.D, dw, 1, 2); });
             c.refused_readonly([&] { c_tbcptr(c.tp, c.D, rw, 1, 2); });
             c.refused_readonly([&] { c_tbcpti(c.tp, c.I, iw, 1, 2); });
             c.refused_readonly([&] { c_tbcpts(c.tp, c.I, sw, 1, 2); });
             c.refused_readonly([&] { c_tbcptt(c.tp, c.S, tw, 8, 1, 2); });
         }},
        // ---- rows
        {{"c_tbrgtb", "c_tbrgtd", "c_tbrgtr", "c_tbrgti", "c_tbrgts", "c_tbrgtt", "c_tbrptb", "c_tbrptd", "c_tbrptr",
          "c_tbrpti", "c_tbrpts", "c_tbrptt"},
         ALL,
         [](Ctx& c) {
             const c_column ID[2] = {c.I, c.D};
             const c_column SS[1] = {c.S};
             const c_column BB[1] = {c.B};
             const int iw[2] = {11, 12};
             const char* tw[1] = {"quatre"};
             const int bw[1] = {1};
             c_tbrpti(c.tp, ID, iw, 2, 4);  // row 4 is appended
             // A row call carries values of one type, so the string and the Boolean are written by
             // calls of their own. Row 4 exists by then, which is why the count below is 4 and not
             // more.
             c_tbrptt(c.tp, SS, tw, 8, 1, 4);
             c_tbrptb(c.tp, BB, bw, 1, 4);
             EXPECT_OK();
             EXPECT_EQ(c_tbpsta(c.tp, C_TBL_NROWS), 4);
             double d[2];
             int nul[2], b[1], i[2];
             c_tbrgtd(c.tp, ID, d, nul, 2, 4);
             EXPECT_EQ(d[0], 11);
             EXPECT_EQ(d[1], 12);
             c_tbrgtb(c.tp, BB, b, nul, 1, 4);
             EXPECT_EQ(b[0], 1);
             EXPECT_EQ(column_texts(c.tp, c.S, 4)[3], "quatre");
             const double dw[2] = {21, 22.5};
             const float rw[2] = {31, 32.5f};
             const short sw[2] = {41, 42};
             c_tbrptd(c.tp, ID, dw, 2, 1);
             c_tbrgti(c.tp, ID, i, nul, 2, 1);
             EXPECT_EQ(i[0], 21);
             EXPECT_EQ(i[1], 23);  // 22.5 rounds away from zero
             c_tbrptr(c.tp, ID, rw, 2, 2);
             float r[2];
             c_tbrgtr(c.tp, ID, r, nul, 2, 2);
             EXPECT_EQ(r[1], 32.5f);
             c_tbrpts(c.tp, ID, sw, 2, 3);
             short s[2];
             c_tbrgts(c.tp, ID, s, nul, 2, 3);
             EXPECT_EQ(s[1], 42);
             char t0[9];
             char* tt[1] = {t0};
             c_tbrgtt(c.tp, SS, tt, nul, 8, 1, 4);
             EXPECT_STREQ(t0, "quatre");
             EXPECT_OK();
             // The table has four rows by now, so row 9 is past the end for each of the reads that
             // follow.
             c.fails([&] { c_tbrgtb(c.tp, BB, b, nul, 1, 9); }, C_TBL_ERR_BEYOND_EOF, "input row is beyond EOF");
             c.fails([&] { c_tbrgtd(c.tp, ID, d, nul, 2, 9); }, C_TBL_ERR_BEYOND_EOF, "input row is beyond EOF");
             c.fails([&] { c_tbrgtr(c.tp, ID, r, nul, 2, 9); }, C_TBL_ERR_BEYOND_EOF, "input row is beyond EOF");
             c.fails([&] { c_tbrgti(c.tp, ID, i, nul, 2, 9); }, C_TBL_ERR_BEYOND_EOF, "input row is beyond EOF");
             c.fails([&] { c_tbrgts(c.tp, ID, s, nul, 2, 9); }, C_TBL_ERR_BEYOND_EOF, "input row is beyond EOF");
             c.fails([&] { c_tbrgtt(c.tp, SS, tt, nul, 8, 1, 9); }, C_TBL_ERR_BEYOND_EOF, "input row is beyond EOF");
             c.refused_readonly([&] { c_tbrptb(c.tp, BB, bw, 1, 1); });
             c.refused_readonly([&] { c_tbrptd(c.tp, ID, dw, 2, 1); });
             c.refused_readonly([&] { c_tbrptr(c.tp, ID, rw, 2, 1); });
             c.refused_readonly([&] { c_tbrpti(c.tp, ID, iw, 2, 1); });
             c.refused_readonly([&] { c_tbrpts(c.tp, ID, sw, 2, 1); });
             c.refused_readonly([&] { c_tbrptt(c.tp, SS, tw, 8, 1, 1); });
         }},
        // ---- array cells
        {{"c_tbagtb", "c_tbagtd", "c_tbagtr", "c_tbagti", "c_tbagts", "c_tbagtt", "c_tbaptb", "c_tbaptd", "c_tbaptr",
          "c_tbapti", "c_tbapts", "c_tbaptt"},
         ARRAYS,
         [](Ctx& c) {
             const double dw[2] = {-1, -2};
             // The last two arguments are the first element, counted from 1, and the number of
             // elements. Row 2 starts as {2, 20, 200}; writing two values from element 2 on gives
             // {2, -1, -2}, so the check of the first element shows that it was kept.
             c_tbaptd(c.tp, c.A, 2, dw, 2, 2);
             int i[3];
             // The array reads return how many elements they delivered.
             EXPECT_EQ(c_tbagti(c.tp, c.A, 2, i, 1, 3), 3);
             EXPECT_OK();
             EXPECT_EQ(i[0], 2);
             EXPECT_EQ(i[1], -1);
             EXPECT_EQ(i[2], -2);
             const float rw[1] = {4};
             const short sw[1] = {5};
             const int bw[1] = {1};
             const int iw[1] = {6};
             const char* tw[1] = {"77"};
             // Each call writes a single element through another type. Row 1 becomes {4, 5, 1},
             // the last being the Boolean true stored in an int column. Row 3 starts as {3, 30,
             // 300} and becomes {6, 77, 300}.
             c_tbaptr(c.tp, c.A, 1, rw, 1, 1);
             c_tbapts(c.tp, c.A, 1, sw, 2, 1);
             c_tbaptb(c.tp, c.A, 1, bw, 3, 1);
             c_tbapti(c.tp, c.A, 3, iw, 1, 1);
             c_tbaptt(c.tp, c.A, 3, tw, 8, 2, 1);
             EXPECT_OK();
             double d[3];
             float r[3];
             short s[3];
             int b[3];
             EXPECT_EQ(c_tbagtd(c.tp, c.A, 1, d, 1, 3), 3);
             EXPECT_EQ(d[0], 4);
             EXPECT_EQ(d[1], 5);
             EXPECT_EQ(d[2], 1);
             EXPECT_EQ(c_tbagtr(c.tp, c.A, 3, r, 1, 2), 2);
             EXPECT_EQ(r[1], 77);
             EXPECT_EQ(c_tbagts(c.tp, c.A, 3, s, 1, 1), 1);
             EXPECT_EQ(s[0], 6);
             // Five elements are asked for from element 3 of a cell of 3, so one remains. A read
             // past the cell is shortened, unlike a write, which is refused below.
             EXPECT_EQ(c_tbagtb(c.tp, c.A, 1, b, 3, 5), 1);  // clipped at the cell's end
             EXPECT_EQ(b[0], 1);
             char t0[21], t1[21];
             char* tt[2] = {t0, t1};
             EXPECT_EQ(c_tbagtt(c.tp, c.A, 3, tt, 20, 1, 2), 2);
             // The number comes back with leading blanks, which are skipped before the comparison.
             EXPECT_EQ(std::string(t1).substr(std::string(t1).find_first_not_of(' ')), "77");
             EXPECT_OK();
             c.fails([&] { c_tbagtb(c.tp, c.A, 9, b, 1, 3); }, C_TBL_ERR_BEYOND_EOF, "input row is beyond EOF");
             c.fails([&] { c_tbagtd(c.tp, c.A, 9, d, 1, 3); }, C_TBL_ERR_BEYOND_EOF, "input row is beyond EOF");
             c.fails([&] { c_tbagtr(c.tp, c.A, 9, r, 1, 3); }, C_TBL_ERR_BEYOND_EOF, "input row is beyond EOF");
             c.fails([&] { c_tbagti(c.tp, c.A, 9, i, 1, 3); }, C_TBL_ERR_BEYOND_EOF, "input row is beyond EOF");
             c.fails([&] { c_tbagts(c.tp, c.A, 9, s, 1, 3); }, C_TBL_ERR_BEYOND_EOF, "input row is beyond EOF");
             c.fails([&] { c_tbagtt(c.tp, c.A, 9, tt, 8, 1, 2); }, C_TBL_ERR_BEYOND_EOF, "input row is beyond EOF");
             // A write past the end of the cell writes nothing.
             const int three[3] = {1, 2, 3};
             // Three values from element 2 would reach element 4 of a cell of 3. The first two
             // would fit, so the unchanged snapshot shows that the length is checked before
             // anything is stored. The Boolean call shares the int array, as Booleans are passed
             // as ints.
             const double d3[3] = {1, 2, 3};
             const float r3[3] = {1, 2, 3};
             const short s3[3] = {1, 2, 3};
             const char* t3[3] = {"1", "2", "3"};
             c.fails([&] { c_tbaptb(c.tp, c.A, 1, three, 2, 3); }, C_TBL_ERR_GENERAL,
                     "tbaptb:  attempt to put too many elements");
             c.fails([&] { c_tbaptd(c.tp, c.A, 1, d3, 2, 3); }, C_TBL_ERR_GENERAL,
                     "tbaptd:  attempt to put too many elements");
             c.fails([&] { c_tbaptr(c.tp, c.A, 1, r3, 2, 3); }, C_TBL_ERR_GENERAL,
                     "tbaptr:  attempt to put too many elements");
             c.fails([&] { c_tbapti(c.tp, c.A, 1, three, 2, 3); }, C_TBL_ERR_GENERAL,
                     "tbapti:  attempt to put too many elements");
             c.fails([&] { c_tbapts(c.tp, c.A, 1, s3, 2, 3); }, C_TBL_ERR_GENERAL,
                     "tbapts:  attempt to put too many elements");
             c.fails([&] { c_tbaptt(c.tp, c.A, 1, t3, 8, 2, 3); }, C_TBL_ERR_GENERAL,
                     "tbaptt:  attempt to put too many elements");
         }},
        // ---- header parameters
        {{"c_tbhadb", "c_tbhadd", "c_tbhadi", "c_tbhadr", "c_tbhadt", "c_tbhgtb", "c_tbhgtd", "c_tbhgti", "c_tbhgtr",
          "c_tbhgtt"},
         ALL,
         [](Ctx& c) {
             c_tbhadb(c.tp, "FLAG", 1);
             c_tbhadd(c.tp, "DBL", 2.5e-3);
             c_tbhadi(c.tp, "INT", -42);
             c_tbhadr(c.tp, "REAL", 1.5f);
             c_tbhadt(c.tp, "TXT", "hello world");
             EXPECT_OK();
             // Reopened so that the values come from the file, where they have been through their
             // stored form. They must still compare equal, including 2.5e-3, which has no exact
             // binary form.
             c.reopen(C_TBL_READ_ONLY);
             EXPECT_EQ(c_tbhgtb(c.tp, "FLAG"), 1);
             EXPECT_EQ(c_tbhgtd(c.tp, "DBL"), 2.5e-3);
             // Asked for in lower case on purpose: keywords are found whatever their case.
             EXPECT_EQ(c_tbhgti(c.tp, "int"), -42);
             EXPECT_EQ(c_tbhgtr(c.tp, "REAL"), 1.5f);
             char text[81];
             c_tbhgtt(c.tp, "TXT", text, 80);
             EXPECT_STREQ(text, "hello world");
             c_tbhgtt(c.tp, "TXT", text, 5);
             EXPECT_STREQ(text, "hello");
             EXPECT_OK();
             const int missing = c.kind.bit == FITS ? 202 : C_TBL_ERR_PARAM_NOT_FOUND;
             // The FITS wording of a missing keyword is the FITS library's: only its code is checked.
             auto missing_text = [&](const std::string& routine) {
                 // An empty text tells fails() to compare the code alone.
                 return c.kind.bit == FITS ? std::string() : routine + ":  table header parameter `NOSUCH' not found";
             };
             c.fails([&] { c_tbhgtb(c.tp, "NOSUCH"); }, missing, missing_text("tbhgtb"));
             c.fails([&] { c_tbhgtd(c.tp, "NOSUCH"); }, missing, missing_text("tbhgtd"));
             c.fails([&] { c_tbhgti(c.tp, "NOSUCH"); }, missing, missing_text("tbhgti"));
             c.fails([&] { c_tbhgtr(c.tp, "NOSUCH"); }, missing, missing_text("tbhgtr"));
             c.fails([&] { c_tbhgtt(c.tp, "NOSUCH", text, 80); }, missing, missing_text("tbhgtt"));
             c.refused_readonly([&] { c_tbhadb(c.tp, "FLAG2", 0); });
             c.refused_readonly([&] { c_tbhadd(c.tp, "DBL", 1); });
             c.refused_readonly([&] { c_tbhadi(c.tp, "INT2", 1); });
             c.refused_readonly([&] { c_tbhadr(c.tp, "REAL", 1); });
             c.refused_readonly([&] { c_tbhadt(c.tp, "TXT", "bye"); });
             c.reopen(C_TBL_READ_WRITE);
             // A HISTORY card holds text, so a number is refused even though the table is open for
             // writing.
             c.fails([&] { c_tbhadd(c.tp, "HISTORY", 1); }, C_TBL_ERR_NUMERIC_COMMENT,
                     "tbhadd:  can't put numeric parameter as comment or history");
         }},
        {{"c_tbhptb", "c_tbhptd", "c_tbhpti", "c_tbhptr", "c_tbhptt"},
         ALL,
         [](Ctx& c) {
             // A put replaces an existing value, so the keywords the fixture lacks are added
             // first. They start at 0, which differs from every value put below. NUM and NAME come
             // from the fixture.
             c_tbhadb(c.tp, "FLAG", 0);
             c_tbhadd(c.tp, "DBL", 0);
             c_tbhadr(c.tp, "REAL", 0);
             c_tbhptb(c.tp, "FLAG", 1);
             c_tbhptd(c.tp, "DBL", -7.25);
             c_tbhpti(c.tp, "NUM", 8);
             c_tbhptr(c.tp, "REAL", 0.5f);
             c_tbhptt(c.tp, "NAME", "beta");
             EXPECT_OK();
             c.reopen(C_TBL_READ_WRITE);
             EXPECT_EQ(c_tbhgtb(c.tp, "FLAG"), 1);
             EXPECT_EQ(c_tbhgtd(c.tp, "DBL"), -7.25);
             EXPECT_EQ(c_tbhgti(c.tp, "NUM"), 8);
             EXPECT_EQ(c_tbhgtr(c.tp, "REAL"), 0.5f);
             char text[81];
             c_tbhgtt(c.tp, "NAME", text, 80);
             EXPECT_STREQ(text, "beta");
             // The fixture gave NAME this comment, and it has to survive both the put and the
             // reopen.
             c_tbhgcm(c.tp, "NAME", text, 80);
             EXPECT_STREQ(text, "a name") << "a put keeps the comment";
             if (c.kind.bit != FITS) {
                 // A put into a missing keyword names the routine to use instead.
                 c.fails([&] { c_tbhptb(c.tp, "NOSUCH", 1); }, C_TBL_ERR_PARAM_NOT_FOUND,
                         "tbhptb:  `NOSUCH' not found; use tbhadb to add new parameter");
                 c.fails([&] { c_tbhptd(c.tp, "NOSUCH", 1); }, C_TBL_ERR_PARAM_NOT_FOUND,
                         "tbhptd:  `NOSUCH' not found; use tbhadd to add new parameter");
                 c.fails([&] { c_tbhpti(c.tp, "NOSUCH", 1); }, C_TBL_ERR_PARAM_NOT_FOUND,
                         "tbhpti:  `NOSUCH' not found; use tbhadi to add new parameter");
                 c.fails([&] { c_tbhptr(c.tp, "NOSUCH", 1); }, C_TBL_ERR_PARAM_NOT_FOUND,
                         "tbhptr:  `NOSUCH' not found; use tbhadr to add new parameter");
                 c.fails([&] { c_tbhptt(c.tp, "NOSUCH", "x"); }, C_TBL_ERR_PARAM_NOT_FOUND,
                         "tbhptt:  `NOSUCH' not found; use tbhadt to add new parameter");
             }
             // (A FITS table takes a put of HISTORY as a new card.)
             if (c.kind.bit != FITS)
                 c.fails([&] { c_tbhptt(c.tp, "HISTORY", "x"); }, C_TBL_ERR_PUT_COMMENT,
                         "use tbhadt, not tbhptt, to add new comment or history");
             c.refused_readonly([&] { c_tbhptb(c.tp, "FLAG", 0); });
             c.refused_readonly([&] { c_tbhptd(c.tp, "DBL", 1); });
             c.refused_readonly([&] { c_tbhpti(c.tp, "NUM", 1); });
             c.refused_readonly([&] { c_tbhptr(c.tp, "REAL", 1); });
             c.refused_readonly([&] { c_tbhptt(c.tp, "NAME", "gamma"); });
         }},
        {{"c_tbhgnp", "c_tbhgcm", "c_tbhpcm"},
         ALL,
         [](Ctx& c) {
             c_tbhpcm(c.tp, "NUM", "seven");
             EXPECT_OK();
             c.reopen(C_TBL_READ_WRITE);
             char comment[81];
             c_tbhgcm(c.tp, "NUM", comment, 80);
             EXPECT_OK();
             EXPECT_STREQ(comment, "seven");
             c_tbhgcm(c.tp, "NUM", comment, 3);
             EXPECT_STREQ(comment, "sev");
             // The parameters by number: NAME and NUM are the last two.
             const int npar = c_tbpsta(c.tp, C_TBL_NPAR);
             char kw[C_TB_KEYWORD + 1], value[C_TB_PARVALUE + 1];
             int type = 0;
             c_tbhgnp(c.tp, npar, kw, &type, value);
             EXPECT_OK();
             EXPECT_STREQ(kw, "NUM");
             EXPECT_EQ(type, C_TBL_TY_INT);
             EXPECT_STREQ(value, "7");
             c_tbhgnp(c.tp, npar - 1, kw, &type, value);
             EXPECT_STREQ(kw, "NAME");
             EXPECT_STREQ(value, "alpha");
             if (c.kind.bit != FITS)
                 c.fails([&] { c_tbhgcm(c.tp, "NOSUCH", comment, 80); }, C_TBL_ERR_GENERAL,
                         "tbhgcm:  keyword `NOSUCH' not found in table `" + c.path + "'");
             c.fails([&] { c_tbhgnp(nullptr, 1, kw, &type, value); }, C_TBL_ERR_GENERAL,
                     "c_tbhgnp:  null table handle");
             c.refused_readonly([&] { c_tbhpcm(c.tp, "NUM", "changed"); });
         }},
        {{"c_tbhcal"},
         ALL,
         [](Ctx& c) {
             // create() redirects the column members to the new table; find_columns() below turns
             // them back to c.tp once this one is closed.
             c_table o = c.create(c.dir + "/o" + c.kind.ext);
             // NUM exists in both tables and OWN in the target alone. After the copy NUM must hold
             // the source's 7, NAME must have been added and OWN must still be there, so the copy
             // merges and does not replace the header.
             c_tbhadi(o, "NUM", 1);
             c_tbhadt(o, "OWN", "kept");
             c_tbhcal(c.tp, o);
             EXPECT_OK();
             EXPECT_EQ(c_tbhgti(o, "NUM"), 7);
             char text[81];
             c_tbhgtt(o, "NAME", text, 80);
             EXPECT_STREQ(text, "alpha");
             c_tbhgtt(o, "OWN", text, 80);
             EXPECT_STREQ(text, "kept");
             c_tbtclo(o);
             c.find_columns();
             c.fails([&] { c_tbhcal(c.tp, nullptr); }, C_TBL_ERR_GENERAL, "c_tbhcal:  null table handle");
         }},
        // ---- row copy and whole-row edits
        {{"c_tbrcpy", "c_tbrcsc"},
         ALL,
         [](Ctx& c) {
             c_table o = c.create(c.dir + "/o" + c.kind.ext);
             // The members are about to be pointed back at the source table, so the target's
             // columns get handles of their own.
             c_column oS = nullptr, oI = nullptr;
             c_tbcfnd1(o, "S", &oS);
             c_tbcfnd1(o, "I", &oI);
             c.find_columns();
             // Row 3 of the source goes to row 1 of the empty target, which is the first row it
             // has. Two different numbers show that source and target rows are not mixed up.
             c_tbrcpy(c.tp, o, 3, 1);
             EXPECT_OK();
             EXPECT_EQ(column_texts(o, oS, 1), Texts{"three"});
             const c_column in[2] = {c.I, c.S};
             const c_column out[2] = {oI, oS};
             // Here the columns are paired through the two arrays, for row 2 in both tables. The
             // target then holds "three" with 30 and "two" with 20.
             c_tbrcsc(c.tp, o, in, out, 2, 2, 2);
             EXPECT_OK();
             EXPECT_EQ(column_texts(o, oS, 2), (Texts{"three", "two"}));
             EXPECT_EQ(column_texts(o, oI, 2), (Texts{"30", "20"}));
             const std::string before = snapshot(o);
             c_tbrcpy(c.tp, nullptr, 1, 1);
             EXPECT_ERROR(C_TBL_ERR_GENERAL, "c_tbrcpy:  null table handle");
             // The null is in the second place and the target row 3 does not exist yet. If the
             // first column were copied before the handles are checked, the snapshot would show a
             // new row.
             const c_column holes[2] = {c.I, nullptr};
             c_tbrcsc(c.tp, o, in, holes, 1, 3, 2);
             EXPECT_ERROR(C_TBL_ERR_GENERAL, "c_tbrcsc:  null column handle");
             EXPECT_EQ(snapshot(o), before);
             c_tbtclo(o);
             c.find_columns();
             // Into a read-only table.
             c.reopen(C_TBL_READ_WRITE);
             // The target was closed above, so it is opened again from its file, and the snapshot
             // taken earlier now also confirms what was saved.
             c_table ro = c_tbtopn((c.dir + "/o" + c.kind.ext).c_str(), C_TBL_READ_ONLY, nullptr);
             c_tbrcpy(c.tp, ro, 1, 1);
             EXPECT_ERROR(C_TBL_ERR_READONLY, "can't write to table; it's readonly");
             EXPECT_EQ(snapshot(ro), before);
             c_tbtclo(ro);
             c.find_columns();
         }},
        {{"c_tbrswp", "c_tbrdel", "c_tbrnll", "c_tbrudf"},
         ALL,
         [](Ctx& c) {
             // The steps build on each other: the swap gives three, two, one; deleting row 2
             // leaves three and one, with 30 and 10 in I; the later calls then work on these two
             // rows.
             c_tbrswp(c.tp, 1, 3);
             EXPECT_OK();
             EXPECT_EQ(column_texts(c.tp, c.S, 3), (Texts{"three", "two", "one"}));
             c_tbrdel(c.tp, 2, 2);
             EXPECT_OK();
             EXPECT_EQ(c_tbpsta(c.tp, C_TBL_NROWS), 2);
             EXPECT_EQ(column_texts(c.tp, c.I, 2), (Texts{"30", "10"}));
             const c_column ID[2] = {c.I, c.D};
             c_tbrudf(c.tp, ID, 2, 1);
             EXPECT_OK();
             int i = 0;
             c_tbegti(c.tp, c.I, 1, &i);
             EXPECT_EQ(i, C_INDEFI);
             EXPECT_EQ(column_texts(c.tp, c.S, 1), Texts{"three"}) << "the other columns stay";
             // Row 2 is cleared as a whole, while the call before it cleared two named columns of
             // row 1. D is checked in row 2 because the earlier call cannot have touched it there.
             c_tbrnll(c.tp, 2, 2);
             EXPECT_OK();
             double d = 0;
             c_tbegtd(c.tp, c.D, 2, &d);
             EXPECT_EQ(d, C_INDEFD);
             c.fails([&] { c_tbrswp(nullptr, 1, 2); }, C_TBL_ERR_GENERAL, "c_tbrswp:  null table handle");
             c.fails([&] { c_tbrdel(nullptr, 1, 1); }, C_TBL_ERR_GENERAL, "c_tbrdel:  null table handle");
             c.fails([&] { c_tbrnll(nullptr, 1, 1); }, C_TBL_ERR_GENERAL, "c_tbrnll:  null table handle");
             c.fails([&] { c_tbrudf(c.tp, nullptr, 1, 1); }, C_TBL_ERR_GENERAL, "c_tbrudf:  null column handle");
             c.refused_readonly([&] { c_tbrswp(c.tp, 1, 2); });
             c.refused_readonly([&] { c_tbrdel(c.tp, 1, 1); });
             c.refused_readonly([&] { c_tbrnll(c.tp, 1, 1); });
             const c_column II[1] = {c.I};
             c.refused_readonly([&] { c_tbrudf(c.tp, II, 1, 1); }, "tbrudf:  can't delete entries in readonly table");
         }},
        // ---- whole tables
        {{"c_tbtcpy", "c_tbtren", "c_tbtdel"},
         ALL,
         [](Ctx& c) {
             // Saves the fixture first, so the snapshot describes the file that the copy will
             // read. The table is then closed, because the calls below work on file names and not
             // on handles.
             c.reopen(C_TBL_READ_ONLY);
             const std::string before = snapshot(c.tp);
             c_tbtclo(c.tp);
             // Keeps the destructor from closing the old handle again if the case ends early.
             c.tp = nullptr;
             const std::string copy = c.dir + "/copy" + c.kind.ext, moved = c.dir + "/moved" + c.kind.ext;
             c_tbtcpy(c.path.c_str(), copy.c_str());
             EXPECT_OK();
             // A FITS table is renamed and deleted by extension (the file keeps its primary header).
             const std::string hdu = c.kind.bit == FITS ? "[1]" : "";
             c_tbtren((copy + hdu).c_str(), moved.c_str());
             EXPECT_OK();
             EXPECT_EQ(c_tbtacc((copy + hdu).c_str()), 0);
             c_table m = c_tbtopn(moved.c_str(), C_TBL_READ_ONLY, nullptr);
             EXPECT_OK();
             // The copy holds the same columns, rows and parameters (a FITS copy names its
             // extension).
             auto body = [](std::string t) {
                 // The first line holds the counts and is dropped, because an added EXTNAME card
                 // changes the number of parameters. Cutting at the newline, not after it, leaves
                 // one before the first remaining line, and the pattern below needs it to match.
                 t = t.substr(t.find('\n'));
                 return std::regex_replace(t, std::regex("\nEXTNAME [^\n]*"), "");
             };
             EXPECT_EQ(body(snapshot(m)), body(before));
             c_tbtclo(m);
             c_tbtdel((moved + hdu).c_str());
             EXPECT_OK();
             EXPECT_EQ(c_tbtacc((moved + hdu).c_str()), 0);
             const std::string missing = c.dir + "/missing" + c.kind.ext;
             // Renaming by extension leaves the FITS file itself in place. It is removed here so
             // that the later check for its absence speaks about the failed copy and not about
             // this leftover.
             fs::remove(copy);
             // A missing file: not opened, or (a whole FITS file) not touched without an extension.
             const std::string no_file = c.kind.bit == FITS
                                             ? "can't delete entire FITS file `" + missing + "'; specify extension"
                                             : "does not exist";
             c_tbtcpy(missing.c_str(), copy.c_str());
             EXPECT_NE(c_iraferr(), 0);
             EXPECT_NE(std::string(c_iraferrmsg()).find("does not exist"), std::string::npos) << err_text();
             EXPECT_FALSE(fs::exists(copy));
             // Cleared for the same reason: deleting by extension keeps the file, and the failed
             // rename must be shown not to create it.
             fs::remove(moved);
             c_tbtren(missing.c_str(), moved.c_str());
             EXPECT_NE(c_iraferr(), 0);
             EXPECT_NE(std::string(c_iraferrmsg()).find(no_file), std::string::npos) << err_text();
             EXPECT_FALSE(fs::exists(moved));
             c_tbtdel(missing.c_str());
             EXPECT_NE(c_iraferr(), 0);
             EXPECT_NE(std::string(c_iraferrmsg()).find(no_file), std::string::npos) << err_text();
             c.tp = c_tbtopn(c.path.c_str(), C_TBL_READ_ONLY, nullptr);
             EXPECT_EQ(snapshot(c.tp), before);
         }},
        {{"c_tbfpri"},
         FITS,
         [](Ctx& c) {
             c_tbhadt(c.tp, "X", "y");
             // The call below takes file names, so the table is closed first to have all of it on
             // disk.
             c_tbtclo(c.tp);
             c.tp = nullptr;
             const std::string out = c.dir + "/p.fits";
             int copied = -1;
             c_tbfpri(c.path.c_str(), out.c_str(), &copied);
             EXPECT_OK();
             EXPECT_EQ(copied, 1);
             // A fixed-format FITS card has its logical value in column 30, hence the run of
             // blanks. Finding it shows that a primary header was written to the new file.
             EXPECT_NE(testfiles::read_file(out).find("SIMPLE  =                    T"), std::string::npos);
             copied = -1;
             const std::string out2 = c.dir + "/q.fits";
             c_tbfpri((c.dir + "/missing.fits").c_str(), out2.c_str(), &copied);
             EXPECT_NE(c_iraferr(), 0);
             EXPECT_FALSE(fs::exists(out2));
             c.tp = c_tbtopn(c.path.c_str(), C_TBL_READ_ONLY, nullptr);
         }},
        {{"c_tbtsrt"},
         ALL,
         [](Ctx& c) {
             // The sort fills an index and leaves the rows where they are. The order of the texts
             // is one, three, two, which gives rows 1, 3, 2.
             const c_column by[1] = {c.S};
             int index[3] = {1, 2, 3};
             c_tbtsrt(c.tp, 1, by, 0, 3, index);
             EXPECT_OK();
             EXPECT_EQ(index[0], 1);  // one, three, two
             EXPECT_EQ(index[1], 3);
             EXPECT_EQ(index[2], 2);
             const c_column none[1] = {nullptr};
             // The index still holds 1, 3, 2 from the sort above, so element 1 would change from 3
             // if the failed call reset or sorted it again.
             c_tbtsrt(c.tp, 1, none, 0, 3, index);
             EXPECT_ERROR(C_TBL_ERR_GENERAL, "c_tbtsrt:  null column handle");
             EXPECT_EQ(index[1], 3) << "the index is left as it was";
         }},
    };
    return table;
}

// The error state and its handlers are tested where they are built (error_bridge_test,
// startup_test); they are listed here so that the completeness check covers the whole header.
const std::map<std::string, std::string>& tested_elsewhere() {
    // The names alone are used by the completeness test; the second text tells the reader where to
    // look. Unlike the names in entries(), these are not checked against the headers, so a name
    // that is no longer declared would stay here unnoticed.
    static const std::map<std::string, std::string> names = {
        {"c_iraferr", "every case here reads it"},
        {"c_iraferrmsg", "every case here reads it"},
        {"c_pusherr", "error_bridge_test"},
        {"c_poperr", "error_bridge_test"},
        {"c_irafinit", "startup_test"},
        {"c_IrafString", "not built: this runtime has no character heap"},
        {"c_IrafPointer", "not built: this runtime has no character heap"},
    };
    return names;
}

}  // namespace

// The names of the functions a header declares, with the given prefixes (comments removed).
std::set<std::string> declared_functions(const std::string& path, const std::string& prefix_pattern) {
    std::string text;
    {
        std::ifstream in(path);
        // Not fatal: an unreadable header is reported here, and the function goes on to return an
        // empty set.
        EXPECT_TRUE(in.good()) << path;
        std::stringstream ss;
        ss << in.rdbuf();
        text = ss.str();
    }
    // Comments go first, since they may mention a function followed by a parenthesis. The class
    // [\s\S] is used because a dot does not match a newline, and the lazy star stops at the first
    // closing mark, so code between two comments survives. A blank is put in their place to keep
    // neighbouring words apart.
    text = std::regex_replace(text, std::regex(R"(/\*[\s\S]*?\*/)"), " ");
    text = std::regex_replace(text, std::regex(R"(//[^\n]*)"), " ");
    std::set<std::string> names;
    // A name counts when a parenthesis follows it, with or without space between. The inner group
    // does not capture, so a pattern with alternatives still leaves the whole name as group 1. The
    // word boundary keeps out identifiers that merely contain the prefix.
    const std::regex decl("\\b((?:" + prefix_pattern + ")[A-Za-z0-9_]*)\\s*\\(");
    // The iterators refer to both text and decl, so the two must stay alive and unchanged through
    // the loop.
    for (auto it = std::sregex_iterator(text.begin(), text.end(), decl); it != std::sregex_iterator(); ++it)
        names.insert((*it)[1]);
    return names;
}

// Compares two sets in both directions: each declared function must have a case or an explanation,
// and each name in a case must be declared. It looks at the names listed in an entry and not at
// the calls in its body, so listing a name without calling it would still satisfy this test.
TEST(CEntryPoints, EveryDeclaredFunctionHasACase) {
    std::set<std::string> covered;
    for (const Entry& e : entries()) covered.insert(e.names.begin(), e.names.end());
    for (const auto& [name, why] : tested_elsewhere()) covered.insert(name);
    std::set<std::string> declared = declared_functions(MIRN_C_TABLES_HEADER, "c_");
    const std::set<std::string> more = declared_functions(MIRN_ZBIND_HEADER, "c_");
    declared.insert(more.begin(), more.end());
    // Guards against a header that was read only in part or not matched by the pattern; the loop
    // below would then pass with little or nothing to check.
    EXPECT_GT(declared.size(), 100u);
    for (const std::string& name : declared)
        EXPECT_TRUE(covered.count(name)) << name << " is declared but has no case in this test";
    // The reverse direction finds a misspelled name, or a case left behind after its function was
    // removed from the headers.
    for (const Entry& e : entries())
        for (const std::string& name : e.names)
            EXPECT_TRUE(declared.count(name)) << name << " has a case but is not declared";
}

// The parameter is an index into kKinds, so each table type is reported as a test of its own.
class CEntryPointsOn : public ::testing::TestWithParam<int> {};

// Every case gets a new directory and a newly filled table, so what one case changes cannot reach
// the next. The directory is declared before the context and therefore destroyed after it, when
// the table has been closed.
TEST_P(CEntryPointsOn, EveryCase) {
    const Kind& kind = kKinds[GetParam()];
    for (const Entry& e : entries()) {
        // Skips the cases that do not serve this type, such as the array calls (mask 9) on a text
        // table (bit 4).
        if (!(e.types & kind.bit)) continue;
        SCOPED_TRACE(std::string(kind.label) + " table: " + e.names.front());
        Dir dir;
        Ctx c(kind, dir.path);
        e.run(c);
        // The handle is null when a case closed the table and failed to open it again. Otherwise
        // the close is made here and not left to the destructor, because an error while saving
        // would go unnoticed there.
        if (c.tp) {
            c_tbtclo(c.tp);
            EXPECT_OK() << " (close after the case)";
            // Tells the destructor that nothing is left to close.
            c.tp = nullptr;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Types, CEntryPointsOn, ::testing::Values(0, 1, 2, 3),
                         [](const ::testing::TestParamInfo<int>& info) {
                             // Gives the tests readable suffixes such as row or fits in place of
                             // the index.
                             return std::string(kKinds[info.param].label);
                         });
