// FITS header cards by number: built from a keyword, a data type and a value text, split back
// into those, and the reserved structure keywords that a header copy leaves alone.  Every card
// written here is valid FITS: quotes inside strings doubled, numbers in FITS form, 80 columns.
#include <cctype>
#include <cmath>

#include "fits_bridge.h"
#include "fits_tables.h"
#include "tb_convert.h"
#include "tb_header_records.h"

namespace tbl {

namespace {

inline constexpr std::size_t kCardWidth = 80;

void check(int status) {
    if (status != 0) tbferr(status);
}

std::string pad(std::string s, std::size_t width) {
    if (s.size() < width) s.append(width - s.size(), ' ');
    return s;
}

std::string trim(std::string_view s) {
    std::size_t b = s.find_first_not_of(" \t");
    if (b == std::string_view::npos) return "";
    std::size_t e = s.find_last_not_of(" \t");
    return std::string(s.substr(b, e - b + 1));
}

// A FITS integer or real: sign, digits, point, exponent E or D.
bool is_fits_number(std::string_view v) {
    std::size_t i = 0, n = v.size();
    if (i < n && (v[i] == '+' || v[i] == '-')) ++i;
    bool digits = false;
    while (i < n && std::isdigit(static_cast<unsigned char>(v[i]))) {
        ++i;
        digits = true;
    }
    if (i < n && v[i] == '.') {
        ++i;
        while (i < n && std::isdigit(static_cast<unsigned char>(v[i]))) {
            ++i;
            digits = true;
        }
    }
    if (!digits) return false;
    if (i < n && (v[i] == 'E' || v[i] == 'D' || v[i] == 'e' || v[i] == 'd')) {
        ++i;
        if (i < n && (v[i] == '+' || v[i] == '-')) ++i;
        bool exp = false;
        while (i < n && std::isdigit(static_cast<unsigned char>(v[i]))) {
            ++i;
            exp = true;
        }
        if (!exp) return false;
    }
    return i == n;
}

// Adds " / " and the comment, if any, then keeps the card within 80 columns.
std::string finish(std::string card, std::string_view comment) {
    card += " / " + std::string(comment);
    return card.substr(0, kCardWidth);
}

// key= 'value' with the value padded to 8 characters and the card to 30 columns.  The value is
// cut so that the closing quote always fits; a quote is never split from its double.
std::string string_card(const std::string& key8, std::string_view value) {
    std::string quoted;
    const std::size_t room = kCardWidth - 12;  // "KEYWORD = '" and the closing quote
    for (char c : value) {
        std::size_t need = c == '\'' ? 2 : 1;
        if (quoted.size() + need > room) break;
        quoted += c;
        if (c == '\'') quoted += '\'';
    }
    return pad(key8 + "= '" + pad(quoted, 8) + "'", 30);
}

std::string logical_card(const std::string& key8, bool truth) {
    return key8 + "=" + std::string(20, ' ') + (truth ? "T" : "F");
}

// A numeric card with the value ending in column 30 when it is short enough.  A value text that
// is no FITS number is written from the number it scans as, or as a string when it has none.
std::string numeric_card(const std::string& key8, std::string_view text) {
    std::string v = trim(text);
    if (!is_fits_number(v)) {
        double d = 0;
        if (!scan_number(v, d) || vos::is_indef(d)) return string_card(key8, v);
        v = vos::format("%.15g", {d});
        if (v.find_first_of(".eE") == std::string::npos && std::abs(d) >= 1e15) v += ".";
    }
    if (v.size() <= 20) return key8 + "= " + std::string(20 - v.size(), ' ') + v;
    return key8 + "= " + v;
}

bool is_commentary(const std::string& key) { return key.empty() || key == "HISTORY" || key == "COMMENT"; }

// The commentary text of a card, from column 9.
std::string commentary_text(const std::string& card) {
    std::string body = card.size() > 8 ? card.substr(8) : "";
    std::size_t i = body.find_first_not_of(' ');
    if (i == std::string::npos) return "";
    body = body.substr(i);
    if (body[0] == '=') {
        body = body.substr(1);
        i = body.find_first_not_of(' ');
        if (i == std::string::npos) return "";
        body = body.substr(i);
        if (body[0] == '\'') {
            std::string out;
            for (std::size_t k = 1; k < body.size(); ++k) {
                if (body[k] == '\'' && body[k - 1] != '\\') break;
                out += body[k];
            }
            return out;
        }
    }
    return body;
}

}  // namespace

void tbfanp(TableDescriptor* tp, std::string_view keyword, int dtype, std::string_view str, int& parnum) {
    FitsUnit* unit = fits_unit(tp);
    std::string key = fits_keyword(keyword);
    int status = 0;
    if (key == "HISTORY") fsphis(unit, str, status);
    else if (key == "COMMENT") fspcom(unit, str, status);
    else if (key.empty()) fsprec(unit, "          " + cut(str, 70), status);
    else {
        std::string value, comment;
        std::string s(str.substr(0, std::min<std::size_t>(str.size(), 80)));
        std::size_t first = s.find_first_not_of(" \t");
        bool quoted = first != std::string::npos && (s[first] == '"' || s[first] == '\'');
        if (dtype == TY_CHAR && !quoted) {
            value = trim(s);
        } else {
            std::size_t ip = 0;
            vos::ctowrd(s, ip, value, 80);
            while (ip < s.size() && (s[ip] == ' ' || s[ip] == '\t')) ++ip;
            comment = trim(s.substr(std::min(ip, s.size())));
        }
        std::string key8 = pad(key, 8);
        std::string card;
        if (dtype == TY_CHAR) {
            card = string_card(key8, value);
        } else if (dtype == TY_BOOL) {
            std::string v = lower(value);
            int n = 0;
            std::size_t ip = 0;
            bool one = vos::ctoi(v, ip, n) > 0 && ip == v.size() && n == 1;
            card = logical_card(key8, v == "t" || v == "true" || v == "yes" || one);
        } else {
            card = numeric_card(key8, value);
        }
        fsprec(unit, finish(card, comment), status);
    }
    check(status);
    refresh_npar(tp);
    parnum = tp->npar;
}

void tbfpnp(TableDescriptor* tp, int parnum, std::string_view keyword, int dtype, std::string_view str) {
    std::string key = fits_keyword(keyword);
    std::string value = trim(str);
    std::string key8 = pad(key, 8);
    std::string card;
    if (dtype == TY_CHAR && is_commentary(key)) card = key8 + " " + value;
    else if (dtype == TY_CHAR) card = string_card(key8, value);
    else if (dtype == TY_BOOL) {
        std::string v = lower(value);
        card = logical_card(key8, v == "yes" || v == "y" || v == "true" || v == "t" || v == "1");
    } else {
        card = numeric_card(key8, value);
    }
    std::string comment;
    if (!is_commentary(key)) {
        std::string oldkey, oldvalue, oldcomment;
        int olddtype = 0;
        tbfgnp(tp, parnum, oldkey, olddtype, oldvalue, oldcomment, SZ_FNAME);
        if (oldkey == key) comment = oldcomment;
    }
    int status = 0;
    fsmrec(fits_unit(tp), parnum, is_commentary(key) ? card.substr(0, kCardWidth) : finish(card, comment), status);
    check(status);
}

void tbfgnp(TableDescriptor* tp, int parnum, std::string& keyword, int& dtype, std::string& value, std::string& comment,
            int maxch) {
    int status = 0;
    std::string card;
    fsgrec(fits_unit(tp), parnum, card, status);
    check(status);
    std::string key = card.substr(0, std::min<std::size_t>(8, card.size()));
    key = key.substr(0, key.find(' '));
    std::string v, c;
    int type;
    if (tbhisc(key)) {
        v = commentary_text(card);
        type = TY_CHAR;
    } else {
        fspsvc(card, v, c, status);
        check(status);
        v = trim(v);
        if (!v.empty() && v[0] == '\'') {
            // A string: the quotes off and doubled quotes read as one.
            std::string s;
            std::size_t end = v.size() > 1 && v.back() == '\'' ? v.size() - 1 : v.size();
            for (std::size_t i = 1; i < end; ++i) {
                s += v[i];
                if (v[i] == '\'' && i + 1 < end && v[i + 1] == '\'') ++i;
            }
            v = s;
            type = TY_CHAR;
        } else if (v == "T" || v == "F") {
            type = TY_BOOL;
        } else if (is_fits_number(v)) {
            type = v.find_first_of(".EeDd") != std::string::npos ? TY_DOUBLE : TY_INT;
        } else {
            type = TY_CHAR;  // no value, or a complex one: handed out as text
        }
    }
    keyword = key;
    dtype = type;
    value = cut(trim_right(v), maxch);
    comment = cut(trim_right(c), maxch);
}

bool tbfres(std::string_view keyword) {
    std::string k = trim_right(upper(keyword.substr(0, 8)));
    for (const char* whole : {"XTENSION", "BITPIX", "PCOUNT", "GCOUNT", "TFIELDS", "END", "THEAP"})
        if (k == whole) return true;
    for (const char* prefix : {"NAXIS", "TBCOL", "TFORM", "TTYPE", "TUNIT", "TSCAL", "TZERO", "TNULL", "TDISP"})
        if (k.compare(0, 5, prefix) == 0) return true;
    return k.compare(0, 4, "TDIM") == 0;
}

}  // namespace tbl
