// Header parameter records by number and by keyword: reading and writing record n of a binary
// table's file or a text table's keyword lines, adding and replacing a parameter, finding a keyword,
// and a parameter's comment.  FITS tables are handed to their back end.
#include "tb_header_records.h"

#include "fits/fits_tables.h"
#include "tb_header_util.h"
#include "text/text_tables.h"

namespace tbl {

using namespace header_detail;

namespace {

// The keyword and table name can be long, so the finished message is cut to SZ_FNAME.
std::string not_found(std::string_view routine, std::string_view keyword, const TableDescriptor* tp) {
    std::string m =
        std::string(routine) + ":  keyword `" + std::string(keyword) + "' not found in table `" + tp->name + "'";
    if (m.size() > static_cast<std::size_t>(SZ_FNAME)) m.resize(SZ_FNAME);
    return m;
}

// Records live in the file of a binary table; no other type reaches the slot I/O.
void require_binary_file(const TableDescriptor* tp, std::string_view routine) {
    if (tp->type != TBL_TYPE_S_ROW && tp->type != TBL_TYPE_S_COL)
        tb_error(ERR_TABLE_TYPE, std::string(routine) + ":  table type is messed up");
    if (tp->file == nullptr) tb_error(ERR_NOT_OPEN, std::string(routine) + ":  table is not open");
}

// File char of header slot n: 80 bytes after the 24-char size record.
vos::FileCharOffset slot_offset(int parnum) { return 25 + 40 * vos::FileCharOffset(parnum - 1); }

}  // namespace

std::string header_record_from_line(std::string_view line) {
    // The first three characters are the "#k " mark; the minimum keeps the index inside a shorter
    // line.
    std::size_t i = std::min<std::size_t>(3, line.size());
    while (i < line.size() && is_blank(line[i])) ++i;
    // The end of the line counts as a stop too, so the loops below need no bounds test of their
    // own.
    auto stop = [&](std::size_t k) { return k >= line.size() || is_blank(line[k]) || line[k] == '='; };
    std::string key;
    while (key.size() < 8 && !stop(i)) key += static_cast<char>(std::toupper(static_cast<unsigned char>(line[i++])));
    // The rest of a keyword longer than 8 characters is skipped so that it is not taken for the
    // value: "#k LONGKEYWORD = 5" gives the keyword LONGKEYW.
    if (key.size() == 8 && !stop(i)) {
        while (!stop(i)) ++i;
    }
    key.resize(8, ' ');
    // A keyword with nothing after it becomes a text record with an empty value.
    if (i >= line.size()) return key + "t";
    while (i < line.size() && is_blank(line[i])) ++i;
    // The equals sign is optional, and only one is skipped; a second one belongs to the value.
    if (i < line.size() && line[i] == '=') ++i;
    while (i < line.size() && is_blank(line[i])) ++i;

    char letter = 't';
    std::string_view k = trim_right(key);
    // HISTORY and COMMENT stay text even when their first word is a number.
    if (k != "HISTORY" && k != "COMMENT") {
        // tbbwrd gets its own copy of the position, so i still marks the start of the value when
        // the record is put together below.
        std::size_t ip = i;
        std::string word;
        int width = 0, prec = 0, datatype = 0;
        char fmtchar = 's';
        if (tbbwrd(line, ip, word, SZ_LINE, width, prec, datatype, fmtchar) > 0) {
            if (datatype == TY_DOUBLE) letter = 'd';
            else if (datatype == TY_INT) letter = 'i';
        }
    }
    // The rest of the line goes in whole, with any comment behind the value. If tbbwrd takes 12
    // for an integer, "#k naxis = 12 axes" becomes "NAXIS   i12 axes".
    std::string record = key + letter + std::string(line.substr(i));
    cut_record(record);
    return record;
}

// ---------------------------------------------------------------- records of a table

void tbhrpr(TableDescriptor* tp, int parnum, std::string& record) {
    if (tp->type == TBL_TYPE_TEXT) {
        // A text table gives an empty record for a number out of range. The binary branch below
        // has no such test, so callers must keep parnum within the header slots.
        if (parnum < 1 || parnum > tp->npar) {
            record.clear();
            return;
        }
        record = header_record_from_line(text_keyword_line(tp, parnum));
        return;
    }
    require_binary_file(tp, "tbhrpr");
    unsigned char slot[kHeaderRecordLength] = {};
    // File chars are two bytes wide and counted from 1, so record 1 starts at 25 and record 2 at
    // 65, and one record is 80 / 2 = 40 of them.
    vos::seek(tp->file, slot_offset(parnum));
    vos::read(tp->file, slot, kHeaderRecordLength / 2);
    record = vos::unpack_chars(slot, kHeaderRecordLength / 2);
}

void tbhwpr(TableDescriptor* tp, int parnum, std::string_view record) {
    if (tp->type == TBL_TYPE_TEXT) {
        // tbzkey takes a whole keyword line, so the record is turned into one first and loses its
        // type letter.
        tbzkey(tp, header_line_from_record(record), parnum);
        return;
    }
    require_binary_file(tp, "tbhwpr");
    unsigned char slot[kHeaderRecordLength];
    // The record is limited to the slot size here, because a longer one would run into the next
    // slot.
    vos::pack_chars(record.substr(0, kHeaderRecordLength), slot, kHeaderRecordLength / 2);
    vos::seek(tp->file, slot_offset(parnum));
    vos::write(tp->file, slot, kHeaderRecordLength / 2);
}

void tbhpnp(TableDescriptor* tp, int parnum, std::string_view keyword, int dtype, std::string_view value) {
    if (tp->type == TBL_TYPE_FITS) {
        tbfpnp(tp, parnum, keyword, dtype, value);
        tp->modified = true;
        return;
    }
    // The limit is maxpar, not npar, so an allocated slot past the last parameter may be written.
    // npar is not changed here.
    if (parnum < 1 || parnum > tp->maxpar) tb_error(ERR_GENERAL, "tbhpnp:  parnum out of range");
    std::string old;
    // The old record is read only so that header_record_build can keep its comment. Past npar
    // there is none, and old stays empty.
    if (parnum <= tp->npar) tbhrpr(tp, parnum, old);
    tbhwpr(tp, parnum, header_record_build(keyword, dtype, value, old));
    tp->modified = true;
}

void tbhanp(TableDescriptor* tp, std::string_view keyword, int dtype, std::string_view value, int& parnum) {
    if (tp->type == TBL_TYPE_TEXT) {
        // The value goes in as given, with any comment, and dtype is not stored;
        // header_record_from_line finds both again on reading. A lower case keyword is put in
        // upper case there too.
        std::string line = "#k " + std::string(keyword) + " = " + std::string(value);
        if (line.size() > static_cast<std::size_t>(SZ_LINE)) line.resize(SZ_LINE);
        tbzkey(tp, line, 0);
        // This relies on tbzkey having counted the new line in npar.
        parnum = tp->npar;
    } else if (tp->type == TBL_TYPE_FITS) {
        tbfanp(tp, keyword, dtype, value, parnum);
    } else {
        std::string v, comment;
        header_value_split(dtype, value, v, comment);
        // Growing in steps of 5 avoids a resize for each new parameter: a table full at 20 goes to
        // 25.
        if (tp->npar >= tp->maxpar) tbtchs(tp, tp->maxpar + 5, -1, -1, -1);
        int n = tp->npar + 1;
        // The order matters. tbhpnp reads slot n as the old record once npar includes it, so the
        // slot is blanked first or leftover bytes could pass for an old comment. npar must be
        // raised before tbhpcm, whose search stops at npar.
        tbhwpr(tp, n, std::string(kHeaderRecordLength, ' '));
        tp->npar = n;
        tbhpnp(tp, n, keyword, dtype, v);
        tbhpcm(tp, keyword, comment);
        parnum = n;
    }
    tp->modified = true;
}

void tbhgnp(TableDescriptor* tp, int parnum, std::string& keyword, int& dtype, std::string& value) {
    if (tp->type == TBL_TYPE_FITS) {
        std::string comment;
        tbfgnp(tp, parnum, keyword, dtype, value, comment, kHeaderRecordLength);
        return;
    }
    // A number out of range is not an error; the caller sees empty texts and type 0.
    if (parnum < 1 || parnum > tp->npar) {
        keyword.clear();
        value.clear();
        dtype = 0;
        return;
    }
    std::string record;
    tbhrpr(tp, parnum, record);
    header_record_decode(record, keyword, dtype, value);
}

void tbhfkw(TableDescriptor* tp, std::string_view keyword, int& parnum) {
    if (tp->type == TBL_TYPE_FITS) {
        tbffkw(tp, keyword, parnum);
        return;
    }
    std::string key = record_keyword(keyword);
    std::string record;
    // Records are read one by one from the start, so the lowest number wins when a keyword occurs
    // more than once.
    for (int n = 1; n <= tp->npar; ++n) {
        tbhrpr(tp, n, record);
        if (tbhkeq(key, record)) {
            parnum = n;
            return;
        }
    }
    // Numbers start at 1, which leaves 0 free to mean not found.
    parnum = 0;
}

// Each record is decoded through tbhgnp, so the search also yields type and value without a second
// read. On a miss only parnum is set, to 0, and dtype and value keep what they held.
void tbhfkr(TableDescriptor* tp, std::string_view keyword, int& dtype, std::string& value, int& parnum) {
    std::string key = record_keyword(keyword);
    std::string k, v;
    int t = 0;
    for (int n = 1; n <= tp->npar; ++n) {
        tbhgnp(tp, n, k, t, v);
        if (k == key) {
            dtype = t;
            value = v;
            parnum = n;
            return;
        }
    }
    parnum = 0;
}

void tbhgcm(TableDescriptor* tp, std::string_view keyword, std::string& comment, int maxch) {
    if (tp->type == TBL_TYPE_FITS) {
        tbfgcm(tp, keyword, comment, maxch);
        return;
    }
    comment.clear();
    // The text of a comment keyword is its value, so its comment is empty by rule. For other
    // keywords a missing parameter is an error, while a missing comment gives an empty text.
    if (tbhisc(keyword)) return;
    int parnum = 0;
    tbhfkw(tp, keyword, parnum);
    if (parnum == 0) tb_error(ERR_GENERAL, not_found("tbhgcm", keyword, tp));
    std::string record;
    tbhrpr(tp, parnum, record);
    int index = 0;
    tbhfcm(record, index);
    if (index == 0) return;
    // A negative maxch counts as 0 here and yields an empty comment, unlike in tbhgtt, where it
    // lifts the limit.
    std::string c = record.substr(index - 1, maxch < 0 ? 0 : static_cast<std::size_t>(maxch));
    comment = std::string(trim_right(c));
}

void tbhpcm(TableDescriptor* tp, std::string_view keyword, std::string_view comment) {
    // An empty comment means leave the old one alone, which replace_text, tbhanp and tbhcal depend
    // on. It also means that this routine cannot erase a comment.
    if (comment.empty()) return;
    // Refused before anything changes (a FITS table would change its header in memory only).
    if (tp->readonly && !tbhisc(keyword)) tb_error(ERR_READONLY, "can't write to table; it's readonly");
    if (tp->type == TBL_TYPE_FITS) {
        tbfpcm(tp, keyword, comment);
        tp->modified = true;
        return;
    }
    // tbhanp and tbhcal call this for all keywords, so comment keywords are passed over quietly
    // instead of raising an error.
    if (tbhisc(keyword)) return;
    int parnum = 0;
    tbhfkw(tp, keyword, parnum);
    if (parnum == 0) tb_error(ERR_GENERAL, not_found("tbhpcm", keyword, tp));
    std::string record;
    tbhrpr(tp, parnum, record);
    // If the value is too long to be quoted, header_record_set_comment hands back the same record,
    // and the old text is simply written again.
    tbhwpr(tp, parnum, header_record_set_comment(record, comment));
    tp->modified = true;
}

}  // namespace tbl
