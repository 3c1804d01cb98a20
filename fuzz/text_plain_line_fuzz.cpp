// One data line of a text table read by the plain-line reader and by the general path (the line's
// cut, then the word reader): where the plain reader takes the line, the general path must store
// the same cells, bit for bit, without an error; where it declines, it must have stored nothing.
#include <cstring>

#include "fuzz_util.h"
#include "text_internal.h"

namespace {

void seeds(const std::string& dir) {
    fuzz::seed(dir, "plain.txt", "1.5 7 abc \"two words\"\n");
    fuzz::seed(dir, "rules.txt", "1d5, +3 'a#b' x\\ y # note\n");
    fuzz::seed(dir, "commas.txt", ", 7 \"a\",'b'\n");
}

// A text table of four columns (double, int, strings of 5 and 12) with one row, in the scratch
// directory.
tbl::TableDescriptor* make_table(const char* name) {
    tbl::TableDescriptor* tp = tbl::tbtopn(fuzz::scratch() + name, tbl::NEW_FILE, nullptr);
    tbl::tbpset(tp, tbl::TBL_WHTYPE, tbl::TBL_TYPE_TEXT);
    tbl::tbpset(tp, tbl::TBL_SUBTYPE, tbl::TBL_SUBTYPE_EXPLICIT_TEXT);
    tbl::ColumnDescriptor* cp = nullptr;
    tbl::tbcdef1(tp, cp, "d", "", "", tbl::TY_DOUBLE, 1);
    tbl::tbcdef1(tp, cp, "i", "", "", tbl::TY_INT, 1);
    tbl::tbcdef1(tp, cp, "s", "", "", -5, 1);
    tbl::tbcdef1(tp, cp, "t", "", "", -12, 1);
    tbl::tbtcre(tp);
    tbl::tbtwer(tp, 1);
    return tp;
}

// Row 1's cells as bytes: doubles and ints as stored, strings up to their end.
std::string row_bytes(tbl::TableDescriptor* tp) {
    std::string out;
    for (int c = 0; c < tp->ncols; ++c) {
        tbl::ColumnDescriptor* cp = tp->columns[c];
        if (cp->datatype == tbl::TY_DOUBLE) out.append(reinterpret_cast<const char*>(&tbl::text_dcell(cp, 1)), 8);
        else if (cp->datatype == tbl::TY_INT) out.append(reinterpret_cast<const char*>(&tbl::text_icell(cp, 1)), 4);
        else out.append(tbl::text_sget(cp, 1));
        out += '|';
    }
    return out;
}

}  // namespace

MIRN_FUZZ_SEEDS(seeds)

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static tbl::TableDescriptor* plain = make_table("plain.txt");
    static tbl::TableDescriptor* general = make_table("general.txt");
    static const std::string undefined = row_bytes(plain);
    // One line as the line reader hands it out: up to its first newline, which it keeps.
    std::string line(reinterpret_cast<const char*>(data), std::min<std::size_t>(size, tbl::kTextLineCapacity));
    if (const std::size_t nl = line.find('\n'); nl != std::string::npos) line.resize(nl + 1);
    tbl::tbznll(plain, 1, 1);
    tbl::tbznll(general, 1, 1);
    std::vector<tbl::TextWord> words;
    bool took = false;
    try {
        took = tbl::text_read_plain_line(plain, line, 1, words);
    } catch (const vos::Error&) {
        std::abort();  // the plain reader leaves every error to the general path
    }
    bool general_failed = false;
    try {
        std::string_view cut = line;
        tbl::text_cut_data(cut);
        tbl::tbzmex(general, cut, 1, 1);
    } catch (const vos::Error&) {
        vos::clear_error();
        general_failed = true;
    }
    if (!took) {
        if (row_bytes(plain) != undefined) std::abort();
        return 0;
    }
    if (general_failed || row_bytes(plain) != row_bytes(general)) std::abort();
    return 0;
}
