// The bytes of a binary table file, judged by a reader written here in Python from the file
// format's description alone (struct module), and a little-endian file written by Python and read
// by the library.
#include "tb_test_util.h"
#include "row_tables.h"

#include <cstring>

using namespace tbl;

namespace {

// Decodes a row-ordered table file: size record, header slots, column records (spare slots too),
// then every cell of every row, as text lines.
const char* kReader = R"PY(
import struct, sys
order = sys.argv[2]
data = open(sys.argv[1], 'rb').read()
w = struct.unpack(order + '12i', data[:48])
npar, maxpar, nrows, allrows, ncols, maxcols, colused, rowlen, ttype, version = w[:10]
print('size', *w)
def text(field):
    n = field.find(b'\0')
    body = field if n < 0 else field[:n]
    tail = b'' if n < 0 else field[n:]
    return body.decode('latin-1'), all(b == 0 for b in tail)
for n in range(maxpar):
    slot = data[48 + 80 * n: 128 + 80 * n]
    if slot == b' ' * 80:
        print('par', n + 1, 'blank')
    else:
        t, ok = text(slot)
        print('par', n + 1, repr(t), 'zeros' if ok else 'junk')
cols = []
base = 48 + 80 * maxpar
for n in range(maxcols):
    rec = data[base + 64 * n: base + 64 * (n + 1)]
    num, off, length, dtype = struct.unpack(order + '4i', rec[:16])
    if n >= ncols:
        print('spare', n + 1, num, off, length, dtype, 'zero-texts' if rec[16:] == b'\0' * 48 else 'texts')
        continue
    name, ok1 = text(rec[16:36]); units, ok2 = text(rec[36:56]); fmt, ok3 = text(rec[56:64])
    print('col', num, off, length, dtype, repr(name), repr(units), repr(fmt), ok1 and ok2 and ok3)
    cols.append((name, off, length, dtype))
start = base + 64 * maxcols
print('data', start, 'filesize', len(data))
sizes = {1: (4, 'i'), 3: (2, 'h'), 4: (4, 'i'), 6: (4, 'f'), 7: (8, 'd')}
for r in range(nrows):
    row = data[start + 2 * rowlen * r: start + 2 * rowlen * (r + 1)]
    cells = []
    for name, off, length, dtype in cols:
        raw = row[2 * off: 2 * (off + length)]
        if dtype < 0:
            cells.append(name + '=' + raw.hex())
        else:
            size, code = sizes[dtype]
            vals = struct.unpack(order + code * (len(raw) // size), raw)
            cells.append(name + '=' + raw.hex() + ':' + ','.join(repr(v) for v in vals))
    print('row', r + 1, ' '.join(cells))
)PY";

// Writes the Python reader into the temporary directory, runs it on the file and returns its text.
// A nonzero exit status is reported as a failure together with that output, but the text is still
// returned, so the caller's comparison shows how far the reader got.
std::string run_reader(const tbtest::TempDir& dir, const std::string& file, const char* order) {
    tbtest::write_file(dir / "reader.py", kReader);
    int status = 0;
    // The byte order is quoted because the shell would take a bare < or > as a redirection.
    std::string out =
        tbtest::run_command("/usr/bin/python3 " + dir / "reader.py" + " " + file + " '" + order + "'", status);
    EXPECT_EQ(status, 0) << out;
    return out;
}

// Position of an element's first char in the file, counted from 1 in chars of two bytes; rows and
// elements also count from 1. In the first test the data start at byte 992, char 497, so element 2
// of "index" in row 1 is at 497 + 3 + 2 = 502, which is byte 1002.
std::int64_t cell(TableDescriptor* tp, ColumnDescriptor* cp, int row, int element = 1) {
    return tbxoff(tp, row) + cp->offset + static_cast<std::int64_t>(element - 1) * binary_element_chars(cp);
}

}  // namespace

// Writes one column of each data type, then compares the whole file with text worked out by hand.
// The library's own reading code takes no part in that comparison, so a mistake made alike in
// writing and reading would still show.
TEST(BinaryLayout, IndependentReaderAgreesByteForByte) {
    tbtest::TempDir dir;
    const std::string path = dir / "lay.tab";
    TableDescriptor* tp = tbtopn(path, NEW_FILE, nullptr);
    tbpset(tp, TBL_MAXPAR, 3);
    ColumnDescriptor *flag, *count, *index, *flux, *wave, *label;
    // An empty format leaves the choice to the library; the reader then finds '6b' in the column
    // record.
    tbcdef1(tp, flag, "flag", "", "", TY_BOOL, 1);
    tbcdef1(tp, count, "count", "n", "%-25.17g", TY_SHORT, 1);
    tbcdef1(tp, index, "index", "", "%11d", TY_INT, 3);
    tbcdef1(tp, flux, "flux", "erg/s/cm2/A", "%15.7g", TY_REAL, 1);
    tbcdef1(tp, wave, "wavelength", "angstrom", "%25.16g", TY_DOUBLE, 1);
    // Each text tests the end of its field: the name fills its 20 bytes with no NUL, the units are
    // cut to 20, and the format loses its percent sign and is cut to 8. The width of 5 is rounded
    // up to 6 bytes, three chars.
    tbcdef1(tp, label, "a_name_of_twenty_chr", "units_longer_than_twenty", "%-12345678s", -5, 1);
    tbtcre(tp);

    int row;
    tbswer(tp, 1, row);
    tbeppb(tp, flag, cell(tp, flag, 1), 1, true);
    tbepps(tp, count, cell(tp, count, 1), 1, 7);
    // The negative middle element shows both the sign and the place of an array element: it must
    // come out as fffffffe between 1 and 3.
    for (int k = 1; k <= 3; ++k) tbeppi(tp, index, cell(tp, index, 1, k), 1, k == 2 ? -2 : k);
    tbeppr(tp, flux, cell(tp, flux, 1), 1, 1.5f);
    tbeppd(tp, wave, cell(tp, wave, 1), 1, 6563.25);
    // Eight characters go into a cell of six bytes, so "abcdef" is stored and no NUL follows it.
    tbeppt(tp, label, cell(tp, label, 1), 1, "abcdefgh");
    tbswer(tp, 3, row);  // row 2 stays undefined
    tbeppt(tp, label, cell(tp, label, 3), 3, "abc");
    // Storing the file's undefined value explicitly must give the same bytes as the untouched cell
    // of row 2, 47de17b84357691b.
    tbeppd(tp, wave, cell(tp, wave, 3), 3, kStoredIndefD);
    write_par_slot(tp, 1, "TELESCOP t HST");
    // The slot's text and the count of used slots are separate: the count is the first word of the
    // size record, expected as 1 below.
    tp->npar = 1;
    tbtclo(tp);

    // The sizes follow from the definitions. The columns take 2 + 1 + 6 + 2 + 4 + 3 = 18 chars, or
    // 36 bytes a row. The data start at 48 + 3 * 80 + 11 * 64 = 992, and three rows end the file
    // at 992 + 108 = 1100.
    const std::string expected =
        "size 1 3 3 3 6 11 18 18 11 3 0 0\n"
        "par 1 'TELESCOP t HST' zeros\n"
        "par 2 blank\n"
        "par 3 blank\n"
        "col 1 0 2 1 'flag' '' '6b' True\n"
        "col 2 2 1 3 'count' 'n' '-25.17g' True\n"
        "col 3 3 6 4 'index' '' '11d' True\n"
        "col 4 9 2 6 'flux' 'erg/s/cm2/A' '15.7g' True\n"
        "col 5 11 4 7 'wavelength' 'angstrom' '25.16g' True\n"
        "col 6 15 3 -5 'a_name_of_twenty_chr' 'units_longer_than_tw' '-1234567' True\n"
        "spare 7 7 0 0 0 zero-texts\n"
        "spare 8 8 0 0 0 zero-texts\n"
        "spare 9 9 0 0 0 zero-texts\n"
        "spare 10 10 0 0 0 zero-texts\n"
        "spare 11 11 0 0 0 zero-texts\n"
        "data 992 filesize 1100\n"
        "row 1 flag=00000001:1 count=0007:7 index=00000001fffffffe00000003:1,-2,3 flux=3fc00000:1.5 "
        "wavelength=40b9a34000000000:6563.25 a_name_of_twenty_chr=616263646566\n"
        "row 2 flag=00000000:0 count=8001:-32767 index=800000018000000180000001:-2147483647,-2147483647,-2147483647 "
        "flux=7ef0bdc2:1.59999998941053e+38 wavelength=47de17b84357691b:1.6e+38 a_name_of_twenty_chr=000000000000\n"
        "row 3 flag=00000000:0 count=8001:-32767 index=800000018000000180000001:-2147483647,-2147483647,-2147483647 "
        "flux=7ef0bdc2:1.59999998941053e+38 wavelength=47de17b84357691b:1.6e+38 a_name_of_twenty_chr=616263000000\n";
    EXPECT_EQ(run_reader(dir, path, ">"), expected);

    // Reading back through the library gives the stored values, unconverted.
    tp = tbtopn(path, READ_ONLY, nullptr);
    EXPECT_FALSE(tp->little_endian);
    ColumnDescriptor* l;
    // The name is given in capitals although it was defined in small letters: the search ignores
    // case.
    tbcfnd1(tp, "A_NAME_OF_TWENTY_CHR", l);
    ASSERT_NE(l, nullptr);
    EXPECT_EQ(l->units, "units_longer_than_tw");
    // The percent sign that the file leaves out is back in the descriptor, while the characters
    // cut from the format are lost.
    EXPECT_EQ(l->format, "%-1234567");
    std::string s;
    tbegpt(tp, l, cell(tp, l, 1), 1, s, 1023);
    EXPECT_EQ(s, "abcdef");
    // The last argument limits the characters returned, so 2 gives "ab" from a cell holding six.
    tbegpt(tp, l, cell(tp, l, 1), 1, s, 2);
    EXPECT_EQ(s, "ab");
    tbegpt(tp, l, cell(tp, l, 3), 3, s, 1023);
    EXPECT_EQ(s, "abc");
    double d;
    // Row 2 was never written, yet the read returns the stored 1.6e38: this low-level routine does
    // not turn it into another undefined value.
    tbegpd(tp, column_at(tp, 5), cell(tp, column_at(tp, 5), 2), 2, d);
    EXPECT_EQ(d, 1.6e38);
    int i;
    tbegpi(tp, column_at(tp, 3), cell(tp, column_at(tp, 3), 1, 2), 1, i);
    EXPECT_EQ(i, -2);
    short sh;
    tbegps(tp, column_at(tp, 2), cell(tp, column_at(tp, 2), 2), 2, sh);
    EXPECT_EQ(sh, -32767);
    bool b;
    tbegpb(tp, column_at(tp, 1), cell(tp, column_at(tp, 1), 1), 1, b);
    EXPECT_TRUE(b);
    EXPECT_EQ(read_par_slot(tp, 1), "TELESCOP t HST");
    // The last double of the file reads; one char further is a short read.
    tbegpd(tp, column_at(tp, 5), 1100 / 2 - 3, 3, d);
    // The file has 550 chars and a double takes four. Starting at 547 it ends on char 550;
    // starting at 548 it would need char 551.
    tbtest::expect_error([&] { tbegpd(tp, column_at(tp, 5), 1100 / 2 - 2, 3, d); }, 1,
                         "tbegpd:  unexpected end of file");
    // Char 550 is the file's last, but the string cell needs three chars, so this read is short
    // too.
    tbtest::expect_error([&] { tbegpt(tp, l, 1100 / 2, 3, s, 10); }, 1, "tbegpt:  unexpected end of file");
    tbtclo(tp);
}

// With no header slots the column records follow the size record directly. Its 48 bytes are 24
// chars, so the first record begins at char 25.
TEST(BinaryLayout, MaxparZeroPutsColumnsAtChar25) {
    tbtest::TempDir dir;
    const std::string path = dir / "z.tab";
    TableDescriptor* tp = tbtopn(path, NEW_FILE, nullptr);
    tbpset(tp, TBL_MAXPAR, 0);
    ColumnDescriptor* cp;
    tbcdef1(tp, cp, "x", "", "", TY_DOUBLE, 1);
    tbtcre(tp);
    // Five column slots of 64 bytes are 32 chars each, giving 25 + 160 = 185. Counted from 1, that
    // is byte 368, also the file's length because no row was written.
    EXPECT_EQ(tp->data_start, 25 + 32 * 5);
    tbtclo(tp);
    std::string out = run_reader(dir, path, ">");
    EXPECT_NE(out.find("size 0 0 0 0 1 5 4 4 11 3 0 0\n"), std::string::npos) << out;
    EXPECT_NE(out.find("col 1 0 4 7 'x' '' '25.16g' True\n"), std::string::npos) << out;
    EXPECT_NE(out.find("data 368 filesize 368\n"), std::string::npos) << out;
}

// A file written in little-endian order by an independent writer opens, reads and is updated in
// its own order.
TEST(BinaryLayout, LittleEndianFileIsReadAndWrittenInItsOrder) {
    tbtest::TempDir dir;
    const std::string path = dir / "le.tab";
    tbtest::write_file(dir / "writer.py", tbtest::kLittleEndianTableWriter);
    int status;
    tbtest::run_command("/usr/bin/python3 " + dir / "writer.py" + " " + path, status);
    ASSERT_EQ(status, 0);

    bool exists;
    // The type must be recognised from a size record whose words are all in the other byte order.
    EXPECT_EQ(tbttyp(path, exists), TBL_TYPE_S_ROW);
    EXPECT_TRUE(exists);
    TableDescriptor* tp = tbtopn(path, READ_WRITE, nullptr);
    EXPECT_TRUE(tp->little_endian);
    ASSERT_EQ(tp->ncols, 3);
    EXPECT_EQ(tp->nrows, 2);
    ColumnDescriptor *id = column_at(tp, 1), *val = column_at(tp, 2), *tag = column_at(tp, 3);
    EXPECT_EQ(val->name, "val");
    EXPECT_EQ(val->format, "%25.16g");
    int i;
    double d;
    std::string s;
    tbegpi(tp, id, cell(tp, id, 1), 1, i);
    EXPECT_EQ(i, 42);
    tbegpd(tp, val, cell(tp, val, 1), 1, d);
    EXPECT_EQ(d, 2.5);
    tbegpt(tp, tag, cell(tp, tag, 2), 2, s, 100);
    EXPECT_EQ(s, "wxyz");
    // A new row written through the library is little-endian like the rest of the file.
    int row;
    tbswer(tp, 3, row);
    tbeppi(tp, id, cell(tp, id, 3), 3, 7);
    tbtclo(tp);
    std::string out = run_reader(dir, path, "<");
    // The columns use 8 chars but the row length stays 9: adding a row must keep the spare char
    // the other writer left.
    EXPECT_NE(out.find("size 0 1 3 3 3 3 8 9 11 3 0 0\n"), std::string::npos) << out;
    // Only id was set in the new row, so val and tag show that the fill for undefined cells is
    // also written in the file's order.
    EXPECT_NE(out.find("row 3 id=07000000:7 val=1b695743b817de47:1.6e+38 tag=00000000\n"), std::string::npos) << out;
}
