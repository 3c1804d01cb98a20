// FITS header keywords by name: typed puts and gets, comments, and the card number of a keyword.
#include "fits_bridge.h"
#include "fits_tables.h"
#include "tb_convert.h"
#include "tb_header_records.h"

namespace tbl {

namespace {

void check(int status) {
    if (status != 0) tbferr(status);
}

// As check, but a missing keyword (status 202) is raised with the keyword named.
void check_found(int status, const std::string& key) {
    if (status == kFitsKeyNotFound) {
        // The FITS library's own message is dropped first, so that it does not turn up again with
        // a later, unrelated error.
        ftcmsg();
        tb_error(kFitsKeyNotFound, "keyword `" + key + "' not found in header");
    }
    check(status);
}

// The keyword's value text and comment; false when the keyword is missing (no error left).
bool find_keyword(FitsUnit* unit, const std::string& key, std::string& value, std::string& comment) {
    int status = 0;
    fsgkey(unit, key, value, comment, status);
    if (status == kFitsKeyNotFound) {
        ftcmsg();
        return false;
    }
    check(status);
    return true;
}

std::string trimmed(std::string_view s) {
    std::size_t b = s.find_first_not_of(' ');
    return b == std::string_view::npos ? "" : trim_right(s.substr(b));
}

// Value text of a keyword for a typed get: inside the quotes of a string, T and F as 1 and 0.
// A missing keyword raises CFITSIO's error (status 202).
std::string value_text(TableDescriptor* tp, std::string_view keyword) {
    FitsUnit* unit = fits_unit(tp);
    int status = 0;
    std::string value, comment;
    const std::string key = fits_keyword(keyword);
    fsgkey(unit, key, value, comment, status);
    check_found(status, key);
    std::string v = trimmed(value);
    if (!v.empty() && v[0] == '\'') {
        // The closing quote is sought from the end, so quotes inside the string stay. For '12.5
        // ' it is at index 9, the 8 characters between are taken, and trimming leaves 12.5. With
        // no closing quote (end is 0) the rest of the text is taken.
        std::size_t end = v.rfind('\'');
        v = trimmed(v.substr(1, end == 0 ? std::string::npos : end - 1));
    }
    return v;
}

// Only a capital first letter counts as a logical, so a string keyword holding TRUE, as tbfhpb
// writes it, also reads as 1.
double value_as_double(std::string_view v) {
    if (!v.empty() && v[0] == 'T') return 1.0;
    if (!v.empty() && v[0] == 'F') return 0.0;
    return text_to_double(v);
}

// An existing keyword keeps its comment, and a string or logical one keeps its type too: putting
// the integer 5 stores '5' in a string keyword and T in a logical one. Other values are rewritten
// by modify in the type being put. A missing keyword is added by append.
template <class Modify, class Append> void put_value(TableDescriptor* tp, std::string_view keyword,
                                                     const std::string& as_text, bool truth, Modify modify,
                                                     Append append) {
    FitsUnit* unit = fits_unit(tp);
    std::string key = fits_keyword(keyword);
    std::string value, comment;
    int status = 0;
    if (find_keyword(unit, key, value, comment)) {
        std::string v = trimmed(value);
        // The callers' formats pad on the right (5 under %-10d is followed by nine blanks), which
        // must not go into the string.
        if (!v.empty() && v[0] == '\'') fsmkys(unit, key, trim_right(as_text), comment, status);
        else if (v == "T" || v == "F") fsmkyl(unit, key, truth, comment, status);
        else modify(unit, key, comment, status);
        check(status);
        return;
    }
    append(unit, key, status);
    check(status);
    // Only an added card changes the card count. tbffkw searches no further than npar, so a stale
    // count would hide the new card from it.
    refresh_npar(tp);
}

// A FITS header holds printable ASCII only (32 to 126): a text with any other byte (a tab, a
// control character, a byte above 126) is refused rather than stored with blanks in its place.
void require_printable(std::string_view keyword, std::string_view text, const char* what) {
    for (char c : text) {
        const auto b = static_cast<unsigned char>(c);
        if (b < 32 || b > 126)
            tb_error(ERR_GENERAL, vos::format("%s of FITS header keyword `%s' has a character that is not "
                                              "printable ASCII (a FITS header holds bytes 32 to 126 only)",
                                              {what, std::string(keyword)}));
    }
}

}  // namespace

// Both forms carry 15 significant digits: the text is for a string keyword, and a negative number
// of decimals makes CFITSIO use its general format.
void tbfhpd(TableDescriptor* tp, std::string_view keyword, double value) {
    put_value(
        tp, keyword, vos::format("%-25.15g", {value}), value != 0,
        [&](FitsUnit* u, const std::string& k, const std::string& c, int& s) { fsmkyd(u, k, value, -15, c, s); },
        [&](FitsUnit* u, const std::string& k, int& s) { fspkyd(u, k, value, -15, "", s); });
}

void tbfhpr(TableDescriptor* tp, std::string_view keyword, float value) {
    put_value(
        tp, keyword, vos::format("%-15.7g", {value}), value != 0,
        [&](FitsUnit* u, const std::string& k, const std::string& c, int& s) { fsmkye(u, k, value, -7, c, s); },
        [&](FitsUnit* u, const std::string& k, int& s) { fspkye(u, k, value, -7, "", s); });
}

void tbfhpi(TableDescriptor* tp, std::string_view keyword, int value) {
    put_value(
        tp, keyword, vos::format("%-10d", {value}), value != 0,
        [&](FitsUnit* u, const std::string& k, const std::string& c, int& s) { fsmkyj(u, k, value, c, s); },
        [&](FitsUnit* u, const std::string& k, int& s) { fspkyj(u, k, value, "", s); });
}

void tbfhpb(TableDescriptor* tp, std::string_view keyword, bool value) {
    put_value(
        tp, keyword, value ? "TRUE" : "FALSE", value,
        [&](FitsUnit* u, const std::string& k, const std::string& c, int& s) { fsmkyl(u, k, value, c, s); },
        [&](FitsUnit* u, const std::string& k, int& s) { fspkyl(u, k, value, "", s); });
}

// Commentary text is added as a new card on each call, never replacing an earlier one. Other
// keywords are rewritten as strings with their old comment, or added when missing.
void tbfhpt(TableDescriptor* tp, std::string_view keyword, std::string_view text) {
    FitsUnit* unit = fits_unit(tp);
    std::string key = fits_keyword(keyword);
    require_printable(key, text, "value");
    int status = 0;
    if (key == "HISTORY" || key == "COMMENT" || key.empty()) {
        // A blank keyword's card is built whole: ten blanks and at most 70 characters of text fill
        // the 80 columns. tbfhgt takes the two blanks after the name field off again.
        if (key == "HISTORY") fsphis(unit, text, status);
        else if (key == "COMMENT") fspcom(unit, text, status);
        else fsprec(unit, "          " + cut(text, 70), status);
        check(status);
        refresh_npar(tp);
        return;
    }
    std::string value, comment;
    fsgkys(unit, key, value, comment, status);
    if (status == 0) {
        fsmkys(unit, key, text, comment, status);
        check(status);
    } else if (status == kFitsKeyNotFound) {
        // CFITSIO routines do nothing when called with an error status, so without this reset the
        // keyword would not be written.
        status = 0;
        ftcmsg();
        fspkys(unit, key, text, "", status);
        check(status);
        refresh_npar(tp);
    } else {
        tbferr(status);
    }
}

double tbfhgd(TableDescriptor* tp, std::string_view keyword) { return value_as_double(value_text(tp, keyword)); }

float tbfhgr(TableDescriptor* tp, std::string_view keyword) { return to_real(tbfhgd(tp, keyword)); }

// Going through double loses nothing, since it holds every 32-bit integer exactly, and it lets a
// logical T arrive as 1.
int tbfhgi(TableDescriptor* tp, std::string_view keyword) { return header_to_int(tbfhgd(tp, keyword)); }

// Unlike the numeric gets, this ignores case, so a string keyword holding true or false works as
// well; other text is judged by its number.
bool tbfhgb(TableDescriptor* tp, std::string_view keyword) {
    std::string v = upper(value_text(tp, keyword));
    if (!v.empty() && v[0] == 'T') return true;
    if (!v.empty() && v[0] == 'F') return false;
    return to_bool(text_to_double(v));
}

void tbfhgt(TableDescriptor* tp, std::string_view keyword, std::string& text, int maxch) {
    FitsUnit* unit = fits_unit(tp);
    std::string key = fits_keyword(keyword);
    int status = 0;
    if (tbhisc(keyword)) {
        // Commentary cards carry text, not a value: take it from the first such card.
        int parnum = 0;
        tbffkw(tp, keyword, parnum);
        if (parnum == 0) {
            std::string value, comment;
            fsgkey(unit, key.empty() ? " " : key, value, comment, status);
            // Even if the lookup by name succeeds, the search found no card within npar, so it is
            // reported as missing. This always raises, and fsgrec below never gets card number 0.
            check_found(status == 0 ? kFitsKeyNotFound : status, key);
        }
        std::string card;
        fsgrec(unit, parnum, card, status);
        check(status);
        // The name fills the first 8 columns; a card no longer than that has no text.
        std::string body = card.size() > 8 ? card.substr(8) : "";
        if (key.empty() && body.rfind("  ", 0) == 0) body = body.substr(2);
        text = cut(trim_right(body), maxch);
        return;
    }
    std::string value, comment;
    fsgkys(unit, key, value, comment, status);
    check_found(status, key);
    text = cut(trim_right(value), maxch);
}

void tbfgcm(TableDescriptor* tp, std::string_view keyword, std::string& comment, int maxch) {
    std::string key = fits_keyword(keyword);
    // Commentary cards have no comment field, so the answer is empty, even when no such card
    // exists. For other keywords a missing one is an error.
    if (key.empty() || key == "HISTORY" || key == "COMMENT") {
        comment.clear();
        return;
    }
    int status = 0;
    std::string value, c;
    fsgkey(fits_unit(tp), key, value, c, status);
    check_found(status, key);
    comment = cut(c, maxch);
}

void tbfpcm(TableDescriptor* tp, std::string_view keyword, std::string_view comment) {
    // An empty comment leaves the one on the card as it is; it cannot be used to erase it.
    if (comment.empty()) return;
    require_printable(fits_keyword(keyword), comment, "comment");
    int status = 0;
    fsmcom(fits_unit(tp), fits_keyword(keyword), comment, status);
    check(status);
}

// Reads the cards one by one from 1 to npar and stops at the first match, so repeated keywords
// give the lowest number and a missing one costs a pass over the header. Only the first 8
// characters of the keyword are compared, in upper case; parnum is 0 when nothing matches.
void tbffkw(TableDescriptor* tp, std::string_view keyword, int& parnum) {
    FitsUnit* unit = fits_unit(tp);
    std::string key = upper(keyword.substr(0, 8));
    for (int k = 1; k <= tp->npar; ++k) {
        int status = 0;
        std::string card;
        fsgrec(unit, k, card, status);
        check(status);
        if (tbhkeq(key, card)) {
            parnum = k;
            return;
        }
    }
    parnum = 0;
}

}  // namespace tbl
