// FITS header keywords by name and cards by number; astropy and fitsverify judge the headers.
#include "fits_fixture.h"

using namespace fits_test;

namespace {

// A table with one int column and a header made by astropy, opened read-write.
std::string make_header_fixture(const TempDir& dir) {
    // Later tests lean on details here: HALF has no comment, NUMSTR is a string that holds a
    // number while LETTERS holds none, and NUMSTR comes directly after HALF, which CardsByNumber
    // uses to reach it by number.
    std::string f = dir.file("hdr.fits");
    python(dir, "out = '" + f +
                    "'\n"
                    R"(
t = fits.BinTableHDU.from_columns([fits.Column(name='n', format='J', array=np.array([1], dtype=np.int32))])
h = t.header
h['STRKEY'] = ('abc', 'a string')
h['LOGKEY'] = (True, 'a logical')
h['NUMKEY'] = (2.6, 'a real')
h['INTKEY'] = (7, 'an int')
h['HALF'] = 0.4
h['NUMSTR'] = '12.5'
h['LETTERS'] = 'xyz'
h['HISTORY'] = 'first history'
h['COMMENT'] = 'a comment'
t.writeto(out)
)");
    return f;
}

TEST(FitsHeader, TypedGets) {
    TempDir dir;
    std::string f = make_header_fixture(dir);
    OpenTable t(f, tbl::READ_ONLY);
    // Lookup ignores case, and a string that holds a number is converted. Text that is no number
    // gives the undefined value of the requested type, not an error.
    EXPECT_EQ(tbl::tbfhgd(t.get(), "numstr"), 12.5);
    EXPECT_EQ(tbl::tbfhgd(t.get(), "LETTERS"), vos::INDEFD);
    EXPECT_EQ(tbl::tbfhgr(t.get(), "LETTERS"), vos::INDEFR);
    EXPECT_EQ(tbl::tbfhgi(t.get(), "LOGKEY"), 1);
    // 2.6 reads as 3: the integer get rounds to nearest, where a plain cast would give 2.
    EXPECT_EQ(tbl::tbfhgi(t.get(), "NUMKEY"), 3);
    EXPECT_EQ(tbl::tbfhgi(t.get(), "LETTERS"), vos::INDEFI);
    // 0.4 is not zero but reads as false, so the logical get is no plain test against zero. 2.6
    // reads as true.
    EXPECT_FALSE(tbl::tbfhgb(t.get(), "HALF"));
    EXPECT_TRUE(tbl::tbfhgb(t.get(), "NUMKEY"));
    EXPECT_TRUE(tbl::tbfhgb(t.get(), "LOGKEY"));
    EXPECT_EQ(tbl::tbfhgr(t.get(), "NUMKEY"), 2.6f);
    std::string text;
    tbl::tbfhgt(t.get(), "STRKEY", text, 80);
    EXPECT_EQ(text, "abc");
    // The last argument limits the length of the text: with 2, "abc" comes back as "ab".
    tbl::tbfhgt(t.get(), "STRKEY", text, 2);
    EXPECT_EQ(text, "ab");
    tbl::tbfhgt(t.get(), "INTKEY", text, 80);
    EXPECT_EQ(text, "7");
    tbl::tbfhgt(t.get(), "history", text, 80);
    EXPECT_EQ(text, "first history");
    tbl::tbfhgt(t.get(), "COMMENT", text, 80);
    EXPECT_EQ(text, "a comment");
    std::string comment = "keep";
    tbl::tbfgcm(t.get(), "NUMKEY", comment, 80);
    EXPECT_EQ(comment, "a real");
    // comment still holds "a real" from the call before, so the empty result shows that the output
    // is cleared when a card has no comment field.
    tbl::tbfgcm(t.get(), "COMMENT", comment, 80);
    EXPECT_EQ(comment, "");
    // HISTORY2 must not match the HISTORY card by its beginning. A missing keyword raises an error
    // from the gets, unlike tbffkw, which reports it as card number 0.
    for (const char* key : {"NOSUCH", "HISTORY2"}) {
        Raised r = raised([&] { tbl::tbfhgd(t.get(), key); });
        EXPECT_EQ(r.code, 202) << key;
        r = raised([&] { tbl::tbfhgt(t.get(), key, text, 80); });
        EXPECT_EQ(r.code, 202) << key;
        r = raised([&] { tbl::tbfgcm(t.get(), key, comment, 80); });
        EXPECT_EQ(r.code, 202) << key;
    }
    int parnum = -1;
    tbl::tbffkw(t.get(), "intkey", parnum);
    std::string card_key, value;
    int dtype = 0;
    // 0 means not found and is no card to read, so stop here instead of passing it on to tbfgnp.
    ASSERT_GT(parnum, 0);
    tbl::tbfgnp(t.get(), parnum, card_key, dtype, value, comment, 80);
    EXPECT_EQ(card_key, "INTKEY");
    tbl::tbffkw(t.get(), "NAXIS", parnum);
    tbl::tbfgnp(t.get(), parnum, card_key, dtype, value, comment, 80);
    EXPECT_EQ(card_key, "NAXIS");  // not NAXIS1
    tbl::tbffkw(t.get(), "NOSUCH", parnum);
    EXPECT_EQ(parnum, 0);
}

TEST(FitsHeader, TypedPutsFollowTheKeywordsKind) {
    TempDir dir;
    std::string f = make_header_fixture(dir);
    {
        OpenTable t(f, tbl::READ_WRITE);
        // Nine cards are new: NEWINT, NEWREAL, NEWDBL, NEWLOG, NEWSTR, STRKEY2, one HISTORY, one
        // COMMENT and one blank. The puts to the four existing keywords and both comment changes
        // must leave the count alone.
        int npar = t->npar;
        tbl::tbfhpd(t.get(), "STRKEY", 2.5);  // stays a string
        tbl::tbfhpd(t.get(), "LOGKEY", 0.0);  // stays a logical: F
        tbl::tbfhpi(t.get(), "NUMKEY", 9);  // keeps its comment
        tbl::tbfhpb(t.get(), "LETTERS", true);  // a string: TRUE
        tbl::tbfhpi(t.get(), "newint", 7);  // appended
        tbl::tbfhpr(t.get(), "NEWREAL", 1.25f);
        // Written with 15 digits, so the header holds 0.333333333333333 and the last bits of the
        // double are lost.
        tbl::tbfhpd(t.get(), "NEWDBL", 1.0 / 3);
        tbl::tbfhpb(t.get(), "NEWLOG", true);
        tbl::tbfhpt(t.get(), "NEWSTR", "it's here");
        // STRKEY exists, but the longer name has to get a card of its own and leave that one
        // untouched.
        tbl::tbfhpt(t.get(), "STRKEY2", "x");
        // HISTORY, COMMENT and blank cards are added to, not replaced: the fixture's first history
        // must still be there afterwards.
        tbl::tbfhpt(t.get(), "HISTORY", "second history");
        tbl::tbfhpt(t.get(), "comment", "another comment");
        tbl::tbfhpt(t.get(), "", "blank card text");
        tbl::tbfpcm(t.get(), "NEWINT", "seven");
        tbl::tbfpcm(t.get(), "NEWREAL", "");
        EXPECT_EQ(t->npar, npar + 9);
        std::string text;
        // The get returns the text without the two spaces that stand before it in the card;
        // astropy, which shows all that follows the keyword field, prints them.
        tbl::tbfhgt(t.get(), "", text, 80);
        EXPECT_EQ(text, "blank card text");
    }
    EXPECT_EQ(fitsverify_problems(f), "");
    std::string out = python(dir, "h = fits.getheader('" + f + R"(', 1)
for k in ['STRKEY', 'LOGKEY', 'NUMKEY', 'LETTERS', 'NEWINT', 'NEWREAL', 'NEWDBL', 'NEWLOG', 'NEWSTR', 'STRKEY2']:
    print(k, repr(h[k]), repr(h.comments[k]))
print(list(h['HISTORY']), list(h['COMMENT']), list(h['']))
)");
    EXPECT_EQ(out,
              "STRKEY '2.5' 'a string'\n"
              "LOGKEY False 'a logical'\n"
              "NUMKEY 9 'a real'\n"
              "LETTERS 'TRUE' ''\n"
              "NEWINT 7 'seven'\n"
              "NEWREAL 1.25 ''\n"
              "NEWDBL 0.333333333333333 ''\n"
              "NEWLOG True ''\n"
              "NEWSTR \"it's here\" ''\n"
              "STRKEY2 'x' ''\n"
              "['first history', 'second history'] ['a comment', 'another comment'] ['  blank card text']\n");
}

TEST(FitsHeader, CardsByNumber) {
    TempDir dir;
    std::string f = make_header_fixture(dir);
    {
        OpenTable t(f, tbl::READ_WRITE);
        // text is a value and an optional comment in one string; the splits below show where it is
        // divided.
        struct Add {
            const char* key;
            int dtype;
            const char* text;
        };
        // A number ends at the first space, so "3.5E+02 the ratio" gives a value and a comment; a
        // quoted string ends at its closing quote. Unquoted text such as QUOTE is all value. For a
        // logical, "yes" and "1" give T, but "y" gives F.
        const Add adds[] = {
            {"OBSERVER", 2, "Smith"},
            {"QUOTE", 2, "O'Hara and a long text that runs on well beyond the end of any card that FITS allows"},
            {"EXPTIME", 4, "1200"},
            {"RATIO", 7, "3.5E+02 the ratio"},
            {"FLAGY", 1, "yes"},
            {"FLAGN", 1, "y"},
            {"ONE", 1, "1"},
            {"BADNUM", 7, "12:30:00"},  // sexagesimal: written as 12.5
            {"NOTNUM", 4, "abc"},
            {"QUOTED", 2, "'a b' with comment"},
            {"HISTORY", 2, "added history"},
        };
        for (const Add& a : adds) {
            int parnum = 0;
            tbl::tbfanp(t.get(), a.key, a.dtype, a.text, parnum);
            // Cards count from 1 and a new one goes last, so its number equals npar, which each
            // call must have raised by then.
            EXPECT_EQ(parnum, t->npar) << a.key;
        }
        std::string key, value, comment;
        int dtype = 0;
        int n = 0;
        tbl::tbffkw(t.get(), "OBSERVER", n);
        std::string card;
        tbl::tbfgnp(t.get(), n, key, dtype, value, comment, 80);
        EXPECT_EQ(key, "OBSERVER");
        EXPECT_EQ(dtype, 2);
        EXPECT_EQ(value, "Smith");
        // Split cards: data types by the value's real kind.
        struct Split {
            const char* key;
            int dtype;
            const char* value;
            const char* comment;
        };
        // NOTNUM was added as 4 but comes back as 2, since "abc" could only be stored as a string.
        // The last two cards were written by astropy, so the split is also tried on a layout the
        // library did not make.
        const Split splits[] = {
            {"EXPTIME", 4, "1200", ""},
            {"RATIO", 7, "3.5E+02", "the ratio"},
            {"FLAGY", 1, "T", ""},
            {"FLAGN", 1, "F", ""},
            {"ONE", 1, "T", ""},
            {"BADNUM", 7, "12.5", ""},
            {"NOTNUM", 2, "abc", ""},
            {"QUOTED", 2, "a b", "with comment"},
            {"STRKEY", 2, "abc", "a string"},
            {"LOGKEY", 1, "T", "a logical"},
        };
        for (const Split& s : splits) {
            tbl::tbffkw(t.get(), s.key, n);
            ASSERT_GT(n, 0) << s.key;
            tbl::tbfgnp(t.get(), n, key, dtype, value, comment, 80);
            EXPECT_EQ(dtype, s.dtype) << s.key;
            EXPECT_EQ(value, s.value) << s.key;
            EXPECT_EQ(comment, s.comment) << s.key;
        }
        // Two HISTORY cards exist by now; the search must stop at the fixture's, not the one just
        // added.
        tbl::tbffkw(t.get(), "HISTORY", n);
        tbl::tbfgnp(t.get(), n, key, dtype, value, comment, 80);
        EXPECT_EQ(key, "HISTORY");
        EXPECT_EQ(dtype, 2);
        EXPECT_EQ(value, "first history");

        // Replacing a card keeps its comment only when the keyword stays.
        tbl::tbffkw(t.get(), "NUMKEY", n);
        // The lower-case name counts as the same keyword, so the comment stays. Blanks around the
        // value are dropped.
        tbl::tbfpnp(t.get(), n, "numkey", 7, " 4.25 ");
        tbl::tbfgnp(t.get(), n, key, dtype, value, comment, 80);
        EXPECT_EQ(value, "4.25");
        EXPECT_EQ(comment, "a real");
        tbl::tbffkw(t.get(), "INTKEY", n);
        // INTKEY's card becomes OTHER in place and loses the comment "an int". The quote is
        // doubled in the card and single again when read.
        tbl::tbfpnp(t.get(), n, "OTHER", 2, "it's");
        tbl::tbfgnp(t.get(), n, key, dtype, value, comment, 80);
        EXPECT_EQ(key, "OTHER");
        EXPECT_EQ(value, "it's");
        EXPECT_EQ(comment, "");
        tbl::tbffkw(t.get(), "HALF", n);
        // Here "y" gives T, while tbfanp above turned the same text into F for FLAGN.
        tbl::tbfpnp(t.get(), n, "HALF", 1, "y");
        // n + 1 is NUMSTR only because the fixture writes it right after HALF and replacing a card
        // moves no other. The 24 digits fit no 64-bit integer, so they must reach the card as
        // text.
        tbl::tbfpnp(t.get(), n + 1, "NUMSTR", 4, "123456789012345678901234");
    }
    EXPECT_EQ(fitsverify_problems(f), "");
    // The second loop prints the raw cards, because the values alone would not show column
    // positions, doubled quotes or the slash. rstrip drops the padding to 80 columns.
    std::string out = python(dir, "h = fits.getheader('" + f + R"(', 1)
for k in ['OBSERVER', 'QUOTE', 'EXPTIME', 'RATIO', 'FLAGY', 'FLAGN', 'ONE', 'BADNUM', 'NOTNUM', 'QUOTED', 'NUMKEY',
          'OTHER', 'HALF', 'NUMSTR']:
    print(k, repr(h[k]))
for k in ['OBSERVER', 'EXPTIME', 'FLAGY', 'RATIO', 'OTHER', 'HALF', 'NUMSTR']:
    print(str(h.cards[k]).rstrip())
print(list(h['HISTORY']))
)");
    // QUOTE is cut to fill its card exactly: 10 columns of keyword and "= ", two enclosing quotes,
    // and 68 for the text. The 67 characters kept take 68, since the quote in O'Hara is doubled.
    EXPECT_EQ(out,
              "OBSERVER 'Smith'\n"
              "QUOTE \"O'Hara and a long text that runs on well beyond the end of any card\"\n"
              "EXPTIME 1200\n"
              "RATIO 350.0\n"
              "FLAGY True\n"
              "FLAGN False\n"
              "ONE True\n"
              "BADNUM 12.5\n"
              "NOTNUM 'abc'\n"
              "QUOTED 'a b'\n"
              "NUMKEY 4.25\n"
              "OTHER \"it's\"\n"
              "HALF True\n"
              "NUMSTR 123456789012345678901234\n"
              // Every card ends in " / ", with or without a comment.
              "OBSERVER= 'Smith   '           /\n"
              "EXPTIME =                 1200 /\n"
              "FLAGY   =                    T /\n"
              "RATIO   =              3.5E+02 / the ratio\n"
              "OTHER   = 'it''s   '           /\n"
              "HALF    =                    T /\n"
              "NUMSTR  = 123456789012345678901234 /\n"
              "['first history', 'added history']\n");
}

// TDIMENS and TFORMAT count as reserved although no number follows TDIM or TFORM. END must match
// whole, as ENDX is free, and the cut-off names TDI and NAXI are free too.
TEST(FitsHeader, ReservedKeywords) {
    for (const char* k :
         {"XTENSION", "bitpix", "NAXIS", "NAXIS2", "TDIMENS", "TFORMAT", "TTYPE12", "TNULL3", "THEAP", "END", "TDIM5",
          "TBCOL1", "TDISP2", "TSCAL1", "TZERO9", "TUNIT1", "PCOUNT", "GCOUNT", "TFIELDS"})
        EXPECT_TRUE(tbl::tbfres(k)) << k;
    for (const char* k : {"EXTNAME", "OBJECT", "HISTORY", "TIME", "TDI", "NAXI", "ENDX"})
        EXPECT_FALSE(tbl::tbfres(k)) << k;
}

}  // namespace
