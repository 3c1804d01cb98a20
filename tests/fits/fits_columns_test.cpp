// FITS column definitions read from headers and written for new columns.
#include "fits_fixture.h"
#include "tb_table_copy.h"
#include "tbcore.h"

using namespace fits_test;

namespace {

// Checks how tbftyb turns a binary table TFORM into a column description. The stored type follows
// the TFORM letter, while the datatype becomes real or double once TSCAL or TZERO scales an
// integer, so the two outputs must be checked apart. Upper and lower case letters are both taken.
TEST(FitsColumns, BinaryTformKinds) {
    // A negative type is a string of that many characters, and length is counted in units of two
    // bytes: a real takes 2, a double 4, a short 1.
    struct Case {
        const char* tform;
        double tscal, tzero;
        int stored, datatype, nelem, length;
        const char* format;
    };
    // With 20A5 the field of 20 holds 20 / 5 = 4 strings; each string of 5 is rounded up to 3
    // units, so the length is 4 * 3 = 12. Either keyword alone makes a column scaled: the second B
    // row has TSCAL 1 and only TZERO -128, and still becomes real. Bits are widened to one short
    // each, so 16X gives 16 elements and length 16.
    const Case cases[] = {
        {"L", 1, 0, 1, 1, 1, 2, "%6b"},         {"3L", 1, 0, 1, 1, 3, 6, "%6b"},
        {"16X", 1, 0, 3, 3, 16, 16, "%11d"},    {"B", 1, 0, 3, 3, 1, 1, "%11d"},
        {"B", 1, -128, 3, 6, 1, 2, "%15.7g"},  // scaled byte: real
        {"2I", 1, 0, 3, 3, 2, 2, "%11d"},       {"I", 0.5, 0, 3, 6, 1, 2, "%15.7g"},
        {"1J", 0.01, 0, 4, 7, 1, 4, "%25.16g"},  // scaled int: double, 4 chars
        {"J", 1, 0, 4, 4, 1, 2, "%11d"},        {"4E", 1, 0, 6, 6, 4, 8, "%15.7g"},
        {"2D", 1, 0, 7, 7, 2, 8, "%25.16g"},    {"12A", 1, 0, -12, -12, 1, 6, "%-12s"},
        {"20A5", 1, 0, -5, -5, 4, 12, "%-5s"},  // array of 4 strings of 5
        {"a", 1, 0, -1, -1, 1, 1, "%-1s"},      {"e", 1, 0, 6, 6, 1, 2, "%15.7g"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tform);
        // No row expects 0, so an output that tbftyb leaves unset fails its check.
        int stored = 0, dtype = 0, nelem = 0, length = 0;
        std::string pf;
        tbl::tbftyb(c.tform, "", c.tscal, c.tzero, stored, dtype, pf, 79, nelem, length);
        EXPECT_EQ(stored, c.stored);
        EXPECT_EQ(dtype, c.datatype);
        EXPECT_EQ(nelem, c.nelem);
        EXPECT_EQ(length, c.length);
        EXPECT_EQ(pf, c.format);
    }
    // TDISP becomes the print format.
    int stored = 0, dtype = 0, nelem = 0, length = 0;
    std::string pf;
    // The same E without a TDISP gives %15.7g in the table above, so this result can only come
    // from the display format.
    tbl::tbftyb("E", "F10.4", 1, 0, stored, dtype, pf, 79, nelem, length);
    EXPECT_EQ(pf, "%10.4f");
}

// A TFORM that cannot be read must raise an error and leave the caller's outputs as they were, not
// half filled.
TEST(FitsColumns, RefusedBinaryTforms) {
    struct Case {
        const char* tform;
        const char* message;
    };
    // 4A8 asks for strings of 8 in a field of 4, so not even one string fits and it gets the same
    // message as 0A. Where the message quotes the TFORM it does so in full, repeat count included.
    const Case cases[] = {
        {"1PE(10)", "can't handle variable length arrays"},
        {"M", "can't handle complex double precision"},
        {"2C", "can't handle complex single precision"},
        {"0A", "can't handle zero-width character column:  `0A'"},
        {"4A8", "can't handle zero-width character column:  `4A8'"},
        {"K", "unrecognized TFORM:  `K'"},
        {"", "unrecognized TFORM:  `'"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tform);
        // 99 and "keep" are values no conversion here would give, so finding them afterwards shows
        // that the refusal came before the outputs were assigned.
        int stored = 99, dtype = 99, nelem = 99, length = 99;
        std::string pf = "keep";
        Raised r = raised([&] { tbl::tbftyb(c.tform, "", 1, 0, stored, dtype, pf, 79, nelem, length); });
        EXPECT_EQ(r.code, 1);
        EXPECT_EQ(r.message, c.message);
        EXPECT_EQ(stored, 99);
        EXPECT_EQ(pf, "keep");
    }
}

// A file with a complex column, single or double precision, is refused at open: read as one
// double, the pair of numbers would give wrong values.
TEST(FitsColumns, ComplexColumnsAreRefusedAtOpen) {
    TempDir dir;
    for (const char* form : {"C", "M"}) {
        SCOPED_TRACE(form);
        const std::string f = dir.file(std::string("complex") + form + ".fits");
        // The first column is an ordinary real one, so the refusal has to come from the second:
        // one unreadable column is enough to refuse the whole table.
        python(dir,
               "fits.BinTableHDU.from_columns([fits.Column(name='flux', format='E', array=np.ones(2)), "
               "fits.Column(name='z', format='" +
                   std::string(form) + "', array=np.array([1+2j, 3-4j]))]).writeto('" + f + "')");
        // [1] selects the first extension, where astropy puts the table after the primary HDU. The
        // close runs only if the open wrongly succeeds, so that a failing test does not leave the
        // file open.
        Raised r = raised([&] { tbl::tbtclo(tbl::tbtopn(f + "[1]", tbl::READ_ONLY, nullptr)); });
        EXPECT_EQ(r.code, 1);
        EXPECT_EQ(r.message,
                  std::string("can't handle complex ") + (*form == 'C' ? "single" : "double") + " precision");
        vos::clear_error();
    }
}

// ASCII table fields hold one value each, so tbftya has no element count to return, unlike tbftyb.
// The print format comes from the TFORM itself, which already has a width, unless a TDISP replaces
// it.
TEST(FitsColumns, AsciiTformKinds) {
    struct Case {
        const char* tform;
        const char* tdisp;
        double tscal;
        int stored, datatype, length;
        const char* format;
    };
    // For a scaled integer the width decides between real and double, and a TDISP width takes the
    // place of the TFORM width. The last two rows share I6 and a scale of 2: alone, 6 is not above
    // 7 and gives real, but with I10 the width is 10 and gives double.
    const Case cases[] = {
        {"A10", "", 1, -10, -10, 5, "%-10s"}, {"A", "", 1, -1, -1, 1, "%-s"},    {"D25.17", "", 1, 7, 7, 4, "%25.17e"},
        {"E15.7", "", 1, 6, 6, 2, "%15.7e"},  {"F8.3", "", 1, 6, 6, 2, "%8.3f"}, {"I8", "", 1, 4, 4, 2, "%8d"},
        {"I8", "", 2.0, 4, 7, 4, "%8d"},  // scaled, width above 7: double
        {"I6", "", 2.0, 4, 6, 2, "%6d"},  // width 7 or less: real
        {"I6", "I10", 2.0, 4, 7, 4, "%10d"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tform);
        int stored = 0, dtype = 0, length = 0;
        std::string pf;
        tbl::tbftya(c.tform, c.tdisp, c.tscal, 0, stored, dtype, pf, 79, length);
        EXPECT_EQ(stored, c.stored);
        EXPECT_EQ(dtype, c.datatype);
        EXPECT_EQ(length, c.length);
        EXPECT_EQ(pf, c.format);
    }
    int s = 0, d = 0, l = 0;
    std::string pf;
    // L is a valid letter in a binary table but not in an ASCII one, so it must not be accepted
    // here.
    Raised r = raised([&] { tbl::tbftya("L1", "", 1, 0, s, d, pf, 79, l); });
    EXPECT_EQ(r.message, "unrecognized TFORM:  `L1'");
}

TEST(FitsColumns, PrintFormatToDisplayFormat) {
    // The width 25 is taken where the format gives none.
    const std::pair<const char*, const char*> cases[] = {
        {"%-15.7g", "G15.7"}, {"%12.3h", "F16.7"}, {"%12m", "F14.2"},   {"%05x", "Z5.5"},
        {"%08d", "I8.8"},     {"%5d", "I5"},       {"%-20s", "A20"},    {"%b", "L25"},
        {"%6b", "L6"},        {"%12.5e", "E12.5"}, {"%10.4f", "F10.4"}, {"%o", "O25"},
    };
    // Formats h and m have no FITS letter and are shown as plain decimals with more room: h adds 4
    // to both width and decimals, so %12.3h becomes F16.7, and m adds 2 to both, so %12m becomes
    // F14.2. A zero flag on an integer becomes a minimum digit count, as in %08d to I8.8.
    for (const auto& [pf, want] : cases) {
        std::string df;
        tbl::tbfptf(pf, df, 79, 25);
        EXPECT_EQ(df, want) << pf;
    }
    std::string df;
    // These are an empty format, an unknown conversion letter, and a width with no letter after
    // it.
    for (const char* bad : {"", "%12q", "%5"}) {
        Raised r = raised([&] { tbl::tbfptf(bad, df, 79, 25); });
        EXPECT_EQ(r.code, 1);
        EXPECT_EQ(r.message, std::string("bad print format `") + bad + "'");
    }
}

// Every kind of print format the library takes, with and without a width, for each column type:
// written at creation, by a change of format and for a new column, the file passes fitsverify,
// astropy reads every TDISPn, and each column reads back with the print format its display
// format gives (a format without a width with the column's print width; a format no display
// format can show without TDISPn, so with the default of its type).
TEST(FitsColumns, EveryPrintFormatGivesAValidDisplayFormat) {
    struct Case {
        int datatype;
        const char* format;
        const char* tdisp;  // "" when left out
        const char* back;  // print format read back
    };
    // Some widths grow to hold the precision: %3.5f becomes F6.5, %8e becomes E11.6 (6 + 5), and
    // %5.6H becomes F11.10, since 6 + 4 decimals do not fit in 5 + 4 places. TDISP has no place
    // for justification, so %-12d returns as %12d and %5b as %-5b. In rows with an empty tdisp,
    // the last field is the default of the column type.
    const Case cases[] = {
        {tbl::TY_BOOL, "%b", "L25", "%-25b"},
        {tbl::TY_BOOL, "%5b", "L5", "%-5b"},
        {tbl::TY_BOOL, "%-5b", "L5", "%-5b"},
        {tbl::TY_BOOL, "%5.2b", "L5", "%-5b"},
        {tbl::TY_SHORT, "%d", "I25", "%25d"},
        {tbl::TY_SHORT, "%5d", "I5", "%5d"},
        {tbl::TY_SHORT, "%08d", "I8.8", "%08d"},
        {tbl::TY_SHORT, "%3.5d", "I5.5", "%05d"},
        {tbl::TY_SHORT, "%0d", "I25", "%25d"},
        {tbl::TY_SHORT, "%+5d", "", "%11d"},
        {tbl::TY_INT, "%-12d", "I12", "%12d"},
        {tbl::TY_INT, "%x", "Z25", "%25x"},
        {tbl::TY_INT, "%05x", "Z5.5", "%5.5x"},
        {tbl::TY_INT, "%o", "O25", "%25o"},
        {tbl::TY_INT, "%8o", "O8", "%8o"},
        {tbl::TY_INT, "%5ld", "", "%11d"},
        {tbl::TY_REAL, "%g", "G25.6", "%25.6g"},
        {tbl::TY_REAL, "%12g", "G12.6", "%12.6g"},
        {tbl::TY_REAL, "%12.5g", "G12.5", "%12.5g"},
        {tbl::TY_REAL, "%.0g", "G25.1", "%25.1g"},
        {tbl::TY_REAL, "%f", "F25.6", "%25.6f"},
        {tbl::TY_REAL, "%8.3f", "F8.3", "%8.3f"},
        {tbl::TY_REAL, "%08.3f", "F08.3", "%08.3f"},
        {tbl::TY_REAL, "%3.5f", "F6.5", "%6.5f"},
        {tbl::TY_REAL, "%12.f", "F12.0", "%12.0f"},
        {tbl::TY_REAL, "%e", "E25.6", "%25.6e"},
        {tbl::TY_REAL, "%8e", "E11.6", "%11.6e"},
        {tbl::TY_REAL, "%12.5e", "E12.5", "%12.5e"},
        {tbl::TY_REAL, "%12.0e", "", "%15.7g"},
        {tbl::TY_DOUBLE, "%h", "F29.4", "%29.4f"},
        {tbl::TY_DOUBLE, "%12.3h", "F16.7", "%16.7f"},
        {tbl::TY_DOUBLE, "%5.6H", "F11.10", "%11.10f"},
        {tbl::TY_DOUBLE, "%m", "F27.2", "%27.2f"},
        {tbl::TY_DOUBLE, "%12m", "F14.2", "%14.2f"},
        {tbl::TY_DOUBLE, "%25.16g", "G25.16", "%25.16g"},
        {tbl::TY_DOUBLE, "%.3f", "F25.3", "%25.3f"},
        {-10, "%s", "A10", "%-10s"},
        {-10, "%-20s", "A20", "%-20s"},
        {-10, "%10.5s", "A10", "%-10s"},
        {-10, "%#s", "", "%-10s"},
        // A letter FITS does not allow for the column's type.
        {tbl::TY_BOOL, "%5d", "", "%6b"},
        {tbl::TY_INT, "%8.3f", "F8.3", "%8.3f"},
        {tbl::TY_INT, "%12s", "", "%11d"},
        {tbl::TY_REAL, "%5d", "", "%15.7g"},
        {tbl::TY_DOUBLE, "%x", "", "%25.16g"},
        {-10, "%b", "", "%-10s"},
        {-10, "%12.5g", "", "%-10s"},
    };
    const int n = static_cast<int>(std::size(cases));
    std::vector<ColumnSpec> specs;
    // Case i becomes column i + 1, named c1, c2 and so on. The checks below match cases to columns
    // by this position, so the order must be kept in all three files.
    for (int i = 0; i < n; ++i) specs.emplace_back("c" + std::to_string(i + 1), cases[i].datatype, 1, cases[i].format);

    // The TDISPn of every column as astropy reads and parses it ("-" when there is none).
    auto astropy_tdisp = [](const TempDir& dir, const std::string& file) {
        // _parse_tdisp_format raises on a format astropy cannot parse, so a bad card also spoils
        // the output compared below. The dash keeps one line per column, so a missing TDISPn
        // cannot shift the lines after it.
        return python(dir,
                      "from astropy.io.fits.column import _parse_tdisp_format\n"
                      "h = fits.getheader('" +
                          file +
                          "', 1)\n"
                          R"(
for i in range(1, h['TFIELDS'] + 1):
    t = h.get('TDISP%d' % i)
    if t is not None:
        _parse_tdisp_format(t)
    print(t if t is not None else '-')
)");
    };
    auto expected_tdisp = [&] {
        std::string out;
        for (const Case& c : cases) out += std::string(*c.tdisp ? c.tdisp : "-") + "\n";
        return out;
    };
    auto check_file = [&](const TempDir& dir, const std::string& file) {
        EXPECT_EQ(fitsverify_problems(file), "");
        EXPECT_EQ(astropy_tdisp(dir, file), expected_tdisp());
        OpenTable t(file, tbl::READ_ONLY);
        // A failed ASSERT leaves only this lambda: the loop below does not ask for columns that
        // are not there, and the test goes on to the next file.
        ASSERT_EQ(t->ncols, n);
        for (int i = 0; i < n; ++i) EXPECT_EQ(t.col(i + 1)->format, cases[i].back) << cases[i].format;
    };

    TempDir dir;
    // Written when the table is created.
    const std::string created = dir.file("created.fits");
    {
        NewTable t(created, specs);
        t.create();
        t.close();
    }
    check_file(dir, created);

    // Written by a change of format: every column first given a format with a width of its own.
    const std::string changed = dir.file("changed.fits");
    {
        std::vector<ColumnSpec> plain;
        for (const ColumnSpec& s : specs) plain.emplace_back(s.name, s.datatype, 1, "");
        NewTable t(changed, plain);
        t.create();
        t.close();
    }
    {
        // The inner block ends the table's life before check_file opens the same file again.
        OpenTable t(changed, tbl::READ_WRITE);
        for (int i = 0; i < n; ++i) {
            t.col(i + 1)->format = cases[i].format;
            tbl::tbffmt(t.get(), t.col(i + 1), cases[i].format);
        }
    }
    check_file(dir, changed);

    // Written for columns added to an open table.
    const std::string added = dir.file("added.fits");
    {
        NewTable t(added, {});
        // The table starts with no columns at all, so every TDISPn in this file is written by
        // tbfdef.
        t.create();
        for (int i = 0; i < n; ++i) {
            // The descriptors are filled in by hand. t.cols owns them and t->columns holds plain
            // pointers to them; these stay valid as t.cols grows, because only the unique_ptrs
            // move.
            t.cols.push_back(std::make_unique<tbl::ColumnDescriptor>());
            tbl::ColumnDescriptor* cp = t.cols.back().get();
            cp->colnum = i + 1;
            cp->datatype = cp->stored_type = cases[i].datatype;
            cp->nelem = 1;
            cp->name = "c" + std::to_string(i + 1);
            cp->format = cases[i].format;
            t->columns.push_back(cp);
            // The column is entered in the table's list and count before tbfdef is called to
            // define it in the file.
            t->ncols = i + 1;
            tbl::tbfdef(t.get(), cp);
        }
        t.close();
    }
    check_file(dir, added);
}

// A text table of every column type, its formats given without a width, copied into a FITS
// file: the copy is valid FITS and keeps the values (a text table's Boolean column is a string
// column, whose %b FITS cannot show).
TEST(FitsColumns, ATextTableCopiedIntoFitsIsValidFits) {
    TempDir dir;
    const std::string text = dir.file("in.txt"), out = dir.file("out.fits");
    // The temporary stream is destroyed at the end of this statement, which flushes and closes the
    // file before tbtcpy reads it. The quotes around 'd e f' keep its spaces inside one value.
    std::ofstream(text) << "#c flag b %b\n#c plain b\n#c n i %d\n#c x d %g\n#c y r %e\n#c h d %h\n"
                           "#c name ch*7 %s\n"
                           "yes no 12 1.5 2.5 10.5 abc\nno yes -3 INDEF 1e10 -0.25 'd e f'\n";
    tbl::tbtcpy(text, out);
    EXPECT_EQ(fitsverify_problems(out), "");
    // The flags come back as the strings yes and no, not as True and False, both for the column
    // with %b and for the one without a format.
    EXPECT_EQ(python(dir, "t = fits.getdata('" + out +
                              "', 1)\n"
                              "print(list(t['flag']), list(t['plain']), list(t['n']), list(t['name']))"),
              "['yes', 'no'] ['no', 'yes'] [12, -3] ['abc', 'd e f']\n");
}

TEST(FitsColumns, AsciiTformOfNewColumns) {
    // Exactly one of tform and error is set in each row, and a null error means the format is
    // accepted.
    struct Case {
        int datatype, width;
        const char* format;
        const char* tform;
        const char* error;
    };
    // The E and D forms need 5 places beyond the precision, so %12.8g needs 8 + 5 = 13 and becomes
    // D13.8, while %12.5e already fits. A fixed format is accepted for real but refused for
    // double.
    const Case cases[] = {
        {tbl::TY_INT, 11, "%11d", "I11", nullptr},
        {tbl::TY_SHORT, 6, "%6d", "I6", nullptr},
        {tbl::TY_REAL, 15, "%15.7g", "E15.7", nullptr},
        {tbl::TY_REAL, 8, "%8.3f", "F8.3", nullptr},
        {tbl::TY_DOUBLE, 25, "%25.16g", "D25.16", nullptr},
        {tbl::TY_DOUBLE, 12, "%12.5e", "D12.5", nullptr},
        {tbl::TY_REAL, 25, "%g", "E25.6", nullptr},  // no width: the print width
        {tbl::TY_DOUBLE, 12, "%12.8g", "D13.8", nullptr},  // widened to suit the precision
        {-8, 8, "%-8s", "A8", nullptr},
        {tbl::TY_BOOL, 6, "%6b", nullptr, "Boolean column not supported in FITS ASCII table"},
        {tbl::TY_DOUBLE, 8, "%8.2f", nullptr, "Use E format for double precision in FITS ASCII table"},
        {tbl::TY_REAL, 8, "%8d", nullptr, "Use simple Fortran format for new column in FITS ASCII table"},
        {tbl::TY_DOUBLE, 10, "%10.2h", nullptr, "Use E format for double precision in FITS ASCII table"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.format);
        std::string tform;
        Raised r = raised([&] { tbl::tbftfo(c.datatype, c.width, c.format, tform, 79); });
        if (c.error) {
            EXPECT_EQ(r.code, 1);
            EXPECT_EQ(r.message, c.error);
        } else {
            EXPECT_EQ(r.code, 0) << r.message;
            EXPECT_EQ(tform, c.tform);
        }
    }
}

// Every kind of column in one astropy-made file, read into descriptors.
TEST(FitsColumns, DescriptorsFromAnAstropyTable) {
    TempDir dir;
    std::string f = dir.file("kinds.fits");
    // Astropy writes the two PLACE cards only to reserve room: patch then turns them into TSCAL5
    // and TZERO5. As the scaling is added after the data is written, the file still holds 100 and
    // 200 as plain integers. The new TFORM8 divides the same 15 bytes into strings of 5.
    python(dir, "out = '" + f +
                    "'\n"
                    R"(
cols = [
  fits.Column(name='flag', format='L', array=np.array([True, False])),
  fits.Column(name='bits', format='12X', array=np.zeros((2, 12), dtype=bool)),
  fits.Column(name='byte', format='B', array=np.array([1, 2], dtype=np.uint8)),
  fits.Column(name='sh', format='I', unit='adu', array=np.array([1, 2], dtype=np.int16)),
  fits.Column(name='scaled', format='J', array=np.array([100, 200], dtype=np.int32)),
  fits.Column(name='arr', format='3E', disp='F8.2', array=np.ones((2, 3), dtype=np.float32)),
  fits.Column(name='d', format='D', array=np.array([1.0, 2.0])),
  fits.Column(name='names', format='15A', array=np.array(['aaaaabbbbbccccc', 'ddddd'])),
]
t = fits.BinTableHDU.from_columns(cols, name='KINDS')
t.header['PLACE1'] = 0
t.header['PLACE2'] = 0
t.writeto(out)
patch(out, 1, 'TFORM8', "TFORM8  = '15A5    '")
patch(out, 1, 'PLACE1', 'TSCAL5  =                 0.01')
patch(out, 1, 'PLACE2', 'TZERO5  =                  5.0')
)");
    OpenTable t(f, tbl::READ_ONLY);
    ASSERT_EQ(t->ncols, 8);
    struct Want {
        const char* name;
        int stored, datatype, nelem, length;
        const char* units;
        const char* format;
    };
    // The scaled column is stored as an int (4) but read as a double (7), with the default format
    // of a double. The names column has 15 / 5 = 3 strings of 3 units each, so its length is 9.
    // The format of arr comes from its display format F8.2.
    const Want want[] = {
        {"flag", 1, 1, 1, 2, "", "%6b"},   {"bits", 3, 3, 12, 12, "", "%11d"},    {"byte", 3, 3, 1, 1, "", "%11d"},
        {"sh", 3, 3, 1, 1, "adu", "%11d"}, {"scaled", 4, 7, 1, 4, "", "%25.16g"}, {"arr", 6, 6, 3, 6, "", "%8.2f"},
        {"d", 7, 7, 1, 4, "", "%25.16g"},  {"names", -5, -5, 3, 9, "", "%-5s"},
    };
    for (int i = 0; i < 8; ++i) {
        SCOPED_TRACE(want[i].name);
        tbl::ColumnDescriptor* cp = t.col(i + 1);
        EXPECT_EQ(cp->colnum, i + 1);
        EXPECT_EQ(cp->name, want[i].name);
        EXPECT_EQ(cp->stored_type, want[i].stored);
        EXPECT_EQ(cp->datatype, want[i].datatype);
        EXPECT_EQ(cp->nelem, want[i].nelem);
        EXPECT_EQ(cp->length, want[i].length);
        EXPECT_EQ(cp->units, want[i].units);
        EXPECT_EQ(cp->format, want[i].format);
        // The offset is 0 for every column, wherever it lies in the FITS row.
        EXPECT_EQ(cp->offset, 0);
    }
    EXPECT_DOUBLE_EQ(t.col(5)->scale, 0.01);
    EXPECT_DOUBLE_EQ(t.col(5)->zero, 5.0);
}

// Headers astropy will not write: a column without TTYPE, a stray TTYPE12, bad TSCAL, no TFORM.
TEST(FitsColumns, OddHeaders) {
    TempDir dir;
    struct Case {
        const char* key;  // the card replaced
        const char* card;  // by this card
        const char* error;  // expected message, or null
    };
    // Replacing TTYPE2 leaves column 2 without a name, and TTYPE12 begins like TTYPE1, so a loose
    // match on the keyword could rename column 1. The TSCAL, TZERO and TFORM rows must each fail
    // at open.
    const Case cases[] = {
        {"TTYPE2", "TTYPE12 = 'stray'", nullptr},
        {"TTYPE1", "TSCAL1  = 'abc'", "can't interpret TSCAL keyword"},
        {"TTYPE1", "TZERO2  = 'x'", "can't interpret TZERO keyword"},
        {"TFORM1", "TFORM1  = '1PJ(3)'", "can't handle variable length arrays"},
    };
    int k = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.card);
        std::string f = dir.file("odd" + std::to_string(++k) + ".fits");
        python(dir, "out = '" + f +
                        "'\n"
                        R"(
fits.BinTableHDU.from_columns([fits.Column(name='a', format='2J', array=np.array([[1, 2]])),
                               fits.Column(name='b', format='E', array=np.array([2.0]))]).writeto(out)
)" + "patch(out, 1, '" + c.key +
                        "', \"" + c.card + "\")\n");
        // The name checks run only when the open succeeds, which is the first case: the others
        // raise while t is being constructed.
        Raised r = raised([&] {
            OpenTable t(f, tbl::READ_ONLY);
            EXPECT_EQ(t.col(2)->name, "c2");
            EXPECT_EQ(t.col(1)->name, "a");
        });
        if (c.error) {
            EXPECT_EQ(r.code, 1);
            EXPECT_EQ(r.message, c.error);
        } else {
            EXPECT_EQ(r.code, 0) << r.message;
        }
    }
    // Without TFORMn CFITSIO itself refuses the HDU, with its own status and message.
    std::string f = dir.file("notform.fits");
    python(dir, "out = '" + f +
                    "'\n"
                    R"(
fits.BinTableHDU.from_columns([fits.Column(name='a', format='J', array=np.array([1]))]).writeto(out)
patch(out, 1, 'TFORM1', 'COMMENT no TFORM')
)");
    Raised r = raised([&] { OpenTable t(f, tbl::READ_ONLY); });
    // The status and wording belong to CFITSIO, so the test asks only for some error whose message
    // names the missing keyword.
    EXPECT_NE(r.code, 0);
    EXPECT_NE(r.message.find("TFORM1"), std::string::npos) << r.message;
}

}  // namespace
