// Real FITS files: every table extension of the FITS files in the astropy package's test data is
// read whole through the FITS back end and compared cell by cell with astropy.  A table with a
// column type the library does not take (variable-length arrays, 64-bit or complex numbers) must
// be refused with an error; everything else must match.
#include "fits_cells.h"
#include "fits_fixture.h"

#include <iostream>
#include <sstream>

using namespace fits_test;

namespace {

// Lists "path extnum" of every table extension astropy finds in the package's FITS files.
const char* kListTables = R"(
import subprocess, warnings
warnings.simplefilter('ignore')
files = subprocess.run(['dpkg', '-L', 'python3-astropy'], capture_output=True, text=True).stdout.split('\n')
for f in sorted(x for x in files if x.endswith('.fits') or x.endswith('.fits.gz')):
    try:
        h = fits.open(f, disable_image_compression=True)
    except Exception:
        continue   # not a FITS file astropy reads either
    with h:
        for i, hdu in enumerate(h):
            if i > 0 and hdu.header.get('XTENSION', '').strip() in ('TABLE', 'BINTABLE'):
                print(f, i)
)";

// Compares the library's dump (one line per cell element, see read_table) with astropy.  Prints
// one line per mismatch and a last line "tables N refused R columns C cells K".
const char* kCompare = R"(
import warnings
warnings.simplefilter('ignore')
ours = {}
for line in open(sys.argv[1]):
    f, ext, rest = line.rstrip('\n').split(' ', 2)
    ours.setdefault((f, int(ext)), []).append(rest)
bad = []
tables = refused = columns = cells = 0
for (f, ext), lines in ours.items():
    tables += 1
    with fits.open(f, disable_image_compression=True) as h:
        hdu = h[ext]
        forms = [hdu.header['TFORM%d' % k].strip().upper() for k in range(1, hdu.header['TFIELDS'] + 1)]
        must_refuse = any(any(c in t for c in 'PQKCM') for t in forms)
        if lines[0].startswith('REFUSED'):
            refused += 1
            if not must_refuse:
                bad.append('%s[%d] refused: %s' % (f, ext, lines[0]))
            continue
        if must_refuse:
            bad.append('%s[%d] opened, yet has %s' % (f, ext, forms))
            continue
        ascii = hdu.header['XTENSION'].strip() == 'TABLE'
        got = {}
        for l in lines:
            k, r, e, v = l.split(' ', 3)
            got.setdefault(int(k), []).append(v)
        for k in range(1, len(forms) + 1):
            columns += 1
            form = forms[k - 1]
            raw = hdu.data.base.field(k - 1)
            data = hdu.data.field(k - 1)
            tnull = hdu.header.get('TNULL%d' % k)
            want = []
            for r in range(len(data)):
                flat_raw = np.ravel(np.asarray(raw[r]))
                flat = np.ravel(np.asarray(data[r]))
                for e in range(len(flat)):
                    v = flat[e]
                    if form.lstrip('0123456789')[:1] == 'L':
                        want.append('T' if bool(v) else 'F')
                    elif flat.dtype.kind in 'SU':
                        s = v.decode('latin-1') if isinstance(v, bytes) else str(v)
                        want.append(s.rstrip(' ').encode('latin-1').hex() or '-')
                    elif flat.dtype.kind == 'b':
                        want.append('%.17g' % (1.0 if v else 0.0))
                    else:
                        rv = flat_raw[e] if e < len(flat_raw) else None
                        if ascii:
                            isnull = tnull is not None and rv is not None and \
                                     (rv.decode() if isinstance(rv, bytes) else str(rv)).strip() == str(tnull).strip()
                        else:
                            isnull = tnull is not None and rv is not None and int(rv) == int(tnull)
                        if isnull or (flat.dtype.kind == 'f' and np.isnan(v)):
                            want.append('INDEF')
                        else:
                            want.append('%.17g' % float(v))
            have = got.get(k, [])
            cells += len(want)
            if have != want:
                diffs = [(i, a, b) for i, (a, b) in enumerate(zip(have, want)) if a != b][:3]
                bad.append('%s[%d] column %d %s: %d values read, %d expected; first differences %s' %
                           (f, ext, k, form, len(have), len(want), diffs))
for b in bad:
    print(b)
print('tables %d refused %d columns %d cells %d' % (tables, refused, columns, cells))
)";

std::string hex(const std::string& s) {
    static const char digits[] = "0123456789abcdef";
    std::string out;
    for (unsigned char c : s) {
        out += digits[c >> 4];
        out += digits[c & 15];
    }
    return out.empty() ? "-" : out;
}

std::string number(double v) {
    if (v == vos::INDEFD) return "INDEF";
    char buf[40];
    std::snprintf(buf, sizeof buf, "%.17g", v);  // every double, exactly; Python prints the same
    return buf;
}

// Writes one line per element of every cell: "path ext column row element value", or one line
// "path ext REFUSED code message" when the table cannot be opened.
void read_table(const std::string& path, int ext, std::ostream& out) {
    const std::string where = path + " " + std::to_string(ext) + " ";
    try {
        OpenTable t(path, tbl::READ_ONLY, ext);
        for (int k = 1; k <= t->ncols; ++k) {
            tbl::ColumnDescriptor* cp = t.col(k);
            const int n = cp->nelem;
            const tbl::FitsColumnKind kind = tbl::fits_column_kind(t.get(), cp);
            for (int r = 1; r <= t->nrows; ++r) {
                std::vector<std::string> values;
                if (kind == tbl::FitsColumnKind::string) {
                    std::vector<std::string> v(n);
                    tbl::tbfagt(t.get(), cp, r, v.data(), 2880, 1, n);
                    for (auto& s : v) values.push_back(hex(s));
                } else if (kind == tbl::FitsColumnKind::boolean) {
                    std::unique_ptr<bool[]> v(new bool[n]);
                    tbl::tbfagb(t.get(), cp, r, v.get(), 1, n);
                    for (int e = 0; e < n; ++e) values.push_back(v[e] ? "T" : "F");
                } else {
                    std::vector<double> v(n);
                    tbl::tbfagd(t.get(), cp, r, v.data(), 1, n);
                    for (double d : v) values.push_back(number(d));
                }
                for (int e = 0; e < n; ++e) out << where << k << ' ' << r << ' ' << e + 1 << ' ' << values[e] << '\n';
            }
        }
    } catch (const vos::Error& e) {
        vos::clear_error();
        out << where << "REFUSED " << e.code << ' ' << e.what() << '\n';
    }
}

}  // namespace

TEST(AstropyTestData, EveryTableMatchesAstropyCellByCell) {
    TempDir dir;
    std::istringstream list(python(dir, kListTables));
    std::ofstream ours(dir.file("ours.txt"));
    int tables = 0;
    std::string path;
    int ext = 0;
    while (list >> path >> ext) {
        SCOPED_TRACE(path + "[" + std::to_string(ext) + "]");
        read_table(path, ext, ours);
        ++tables;
    }
    ours.close();
    ASSERT_GT(tables, 20) << "the astropy test data is missing (python3-astropy)";
    std::string report = python(dir, std::string("sys.argv = ['', '") + dir.file("ours.txt") + "']\n" + kCompare);
    std::string last = report.substr(report.rfind("tables "));
    EXPECT_EQ(report.find("tables "), report.rfind("tables ")) << report;
    EXPECT_EQ(report.rfind("tables ", 0), 0u) << report;  // no mismatch line before the summary
    EXPECT_EQ(last.substr(0, last.find(' ', 7)), "tables " + std::to_string(tables)) << report;
    std::cout << "astropy test data: " << last;
}
