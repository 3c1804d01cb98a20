// Copying header parameters into and out of FITS tables (through the generic copy).
#include "fits_fixture.h"
#include "tb_header_params.h"
#include "tbcore.h"

using namespace fits_test;

namespace {

// Closes its table when the scope ends, so a failed ASSERT or a thrown error still releases it. A
// destructor that lets an exception out ends the process, hence the swallowed vos::Error.
struct Closer {
    tbl::TableDescriptor* tp;
    ~Closer() {
        try {
            tbl::tbtclo(tp);
        } catch (const vos::Error&) {}
    }
};

// The header mixes what a copy could spoil: a string with a quote in it, an integer, a real, a
// logical, and HISTORY given twice. The column's name and unit add TTYPE1 and TUNIT1, which
// describe this table only.
std::string make_source(const TempDir& dir) {
    std::string f = dir.file("src.fits");
    python(dir, "out = '" + f +
                    "'\n"
                    R"(
t = fits.BinTableHDU.from_columns([fits.Column(name='a', format='J', unit='m', array=np.array([1], dtype=np.int32))],
                                  name='IN')
h = t.header
h['OBSERVER'] = ("O'Hara", 'who observed')
h['EXPTIME'] = (1200, 'seconds')
h['RATIO'] = (0.125, 'a real')
h['DONE'] = (True, 'finished')
h['HISTORY'] = 'made by a test'
h['HISTORY'] = 'and again'
h['COMMENT'] = 'a comment card'
t.writeto(out)
)");
    return f;
}

// Needs x set to a header first. The last line shows whether the table's own keywords survived;
// the 'in' test prints False for a missing TTYPE1 instead of raising KeyError.
const char* kReport = R"(
for k in ['OBSERVER', 'EXPTIME', 'RATIO', 'DONE']:
    print(k, repr(x[k]), repr(x.comments[k]))
print(x['EXTNAME'], list(x['HISTORY']), list(x['COMMENT']), 'TTYPE1' in x and x['TTYPE1'], x['TFIELDS'])
)";

TEST(FitsHeaderCopy, FitsToFitsAndThroughABinaryTable) {
    TempDir dir;
    std::string src = make_source(dir);
    std::string mid = dir.file("mid.tab");
    std::string dst = dir.file("dst.fits");
    tbl::TableDescriptor* in = tbl::tbtopn(src, tbl::READ_ONLY, nullptr);
    Closer cin{in};
    {
        // Into a FITS table of its own EXTNAME and column: only ordinary keywords arrive.
        NewTable out(dir.file("direct.fits"), {{"B", tbl::TY_DOUBLE}}, -1, "OUT");
        out.create();
        // The output already has an EXTNAME, so OUT must stay. The second round trip creates its
        // tables without one, and there the source's IN arrives.
        tbl::tbhcal(in, out.get());
        out.close();
    }
    EXPECT_EQ(fitsverify_problems(dir.file("direct.fits")), "");
    EXPECT_EQ(python(dir, "x = fits.getheader('" + dir.file("direct.fits") + "', 1)" + kReport),
              "OBSERVER \"O'Hara\" 'who observed'\n"
              "EXPTIME 1200 'seconds'\n"
              "RATIO 0.125 'a real'\n"
              "DONE True 'finished'\n"
              "OUT ['made by a test', 'and again'] ['a comment card'] B 1\n");

    // FITS -> binary table -> FITS keeps values and comments.
    {
        tbl::TableDescriptor* m = tbl::tbtopn(mid, tbl::NEW_FILE, nullptr);
        Closer cm{m};
        tbl::ColumnDescriptor* c = nullptr;
        tbl::tbcdef1(m, c, "C", "", "", tbl::TY_INT, 1);
        tbl::tbtcre(m);
        tbl::tbhcal(in, m);
        // Checks the halfway table on its own, so a loss can be pinned on the first or the second
        // copy. The quote must read back single, not doubled as a FITS card stores it.
        EXPECT_EQ(tbl::tbhgti(m, "EXPTIME"), 1200);
        std::string text;
        tbl::tbhgtt(m, "OBSERVER", text, 80);
        EXPECT_EQ(text, "O'Hara");
    }
    {
        tbl::TableDescriptor* m = tbl::tbtopn(mid, tbl::READ_ONLY, nullptr);
        Closer cm{m};
        tbl::TableDescriptor* out = tbl::tbtopn(dst, tbl::NEW_FILE, nullptr);
        // Destructors run in reverse order: out closes before m, and both before fitsverify and
        // astropy read the finished file below.
        Closer co{out};
        tbl::ColumnDescriptor* c = nullptr;
        tbl::tbcdef1(out, c, "D", "", "", tbl::TY_REAL, 1);
        tbl::tbtcre(out);
        tbl::tbhcal(m, out);
    }
    EXPECT_EQ(fitsverify_problems(dst), "");
    EXPECT_EQ(python(dir, "x = fits.getheader('" + dst + "', 1)" + kReport),
              "OBSERVER \"O'Hara\" 'who observed'\n"
              "EXPTIME 1200 'seconds'\n"
              "RATIO 0.125 'a real'\n"
              "DONE True 'finished'\n"
              "IN ['made by a test', 'and again'] ['a comment card'] D 1\n");
}

}  // namespace
