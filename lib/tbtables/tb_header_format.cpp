// Header parameter records in memory: comment keywords, keyword comparison, where a record's
// comment starts, building and decoding a record, and the conversions between records and the
// "#k" keyword lines of text tables.
#include <algorithm>

#include "tb_header_records.h"
#include "tb_header_util.h"

namespace tbl {

using namespace header_detail;

// ---------------------------------------------------------------- records in memory

bool tbhisc(std::string_view keyword) {
    // The keyword is normalised first and its padding trimmed, so an all-blank keyword ends up
    // empty and counts as a comment keyword like HISTORY and COMMENT.
    std::string k = record_keyword(keyword);
    std::string_view t = trim_right(k);
    return t.empty() || t == "HISTORY" || t == "COMMENT";
}

// Where keyword ends before column 8 the field must hold a blank, so a prefix does not match:
// NAXIS against "NAXIS1" fails at the sixth character. The comparison is exact, so the caller must
// supply upper case.
bool tbhkeq(std::string_view keyword, std::string_view field) {
    for (std::size_t i = 0; i < 8; ++i) {
        if (i >= keyword.size()) return i < field.size() && field[i] == ' ';
        if (i >= field.size() || keyword[i] != field[i]) return false;
    }
    return true;
}

// The value must be stepped over first, by its closing quote or by the first blank. In "NAXIS
// i12 axes" the value fills columns 10-11 and index becomes 13.
void tbhfcm(std::string_view record, int& index) {
    index = 0;
    if (record.size() < 10) return;
    bool quoted_value = is_quote(record[9]);
    // Unquoted text may itself contain blanks and runs to the end of the record, so nothing after
    // it can be told apart as a comment.
    if (record[8] == 't' && !quoted_value) return;
    std::size_t pos;
    if (quoted_value) {
        read_quoted(record, 9, pos);
    } else {
        pos = 9;
        while (pos < record.size() && !is_blank(record[pos])) ++pos;
    }
    while (pos < record.size() && is_blank(record[pos])) ++pos;
    if (pos < record.size()) index = static_cast<int>(pos) + 1;
}

std::string header_record_build(std::string_view keyword, int dtype, std::string_view value,
                                std::string_view old_record) {
    std::string key = record_keyword(keyword);
    // Leading blanks have to go because tbhfcm ends an unquoted number at the first blank after
    // column 9.
    std::string_view v = trim_left(value).substr(0, kHeaderRecordLength);
    v = trim_right(v);
    // The old record's comment is kept only for the same keyword.
    if (old_record.substr(0, key.size()) != key) old_record = {};

    std::string record = key;
    record.resize(8, ' ');
    record += type_letter(dtype);
    bool keep_comment = true;
    switch (type_letter(dtype)) {
    case 't': {
        std::string q = quoted(v);
        // Nine columns of keyword and type plus two quotes leave 80 - 11 = 69 for the text,
        // counted after inner quotes are doubled. A plain text of 70 characters is therefore
        // stored without quotes.
        if (q.size() - 2 > static_cast<std::size_t>(kLongestQuotedText) || tbhisc(key)) {
            record += v;  // unquoted: it runs to the end, so no comment can follow
            keep_comment = false;
        } else {
            record += q;
        }
        break;
    }
    case 'b': {
        // Booleans are stored as 1 or 0 whatever spelling came in; any word outside this list
        // becomes 0.
        std::string b = lower(v);
        record += (b == "1" || b == "yes" || b == "y" || b == "true" || b == "t") ? "1" : "0";
        break;
    }
    default: record += v; break;
    }
    if (keep_comment) {
        int index = 0;
        tbhfcm(old_record, index);
        if (index > 0) {
            record += ' ';
            record += old_record.substr(index - 1);
        }
    }
    cut_record(record);
    return record;
}

void header_record_decode(std::string_view record, std::string& keyword, int& dtype, std::string& value) {
    std::string_view key = record.substr(0, 8);
    keyword = std::string(key.substr(0, key.find(' ')));
    dtype = type_code(record.size() > 8 ? record[8] : 't');
    int index = 0;
    tbhfcm(record, index);
    if (index > 0) {
        // index counts from 1, so end is the offset of the comment. It then backs over the
        // separating blanks, but not past column 9, which keeps an empty value from eating the
        // type letter.
        std::size_t end = static_cast<std::size_t>(index) - 1;
        while (end > 9 && is_blank(record[end - 1])) --end;
        record = record.substr(0, end);
    }
    std::string v;
    if (record.size() > 9 && is_quote(record[9])) {
        std::size_t end = 0;
        v = read_quoted(record, 9, end);
    } else if (record.size() > 9) {
        v = std::string(record.substr(9));
    }
    if (v.size() > static_cast<std::size_t>(kHeaderRecordLength)) v.resize(kHeaderRecordLength);
    // An all-blank value gives npos here and becomes the empty string.
    std::size_t e = v.find_last_not_of(' ');
    v.resize(e == std::string::npos ? 0 : e + 1);
    value = v;
}

std::string header_record_set_comment(std::string_view record, std::string_view comment) {
    // Without a type letter in column 9 there is no telling where the value ends, so the record is
    // returned as it came.
    if (record.size() < 9) return std::string(record);
    std::string head(record.substr(0, 9));
    std::string out;
    std::string_view rest = record.substr(9);
    if (record[8] == 't') {
        std::string value;
        if (!rest.empty() && is_quote(rest[0])) {
            std::size_t end = 0;
            value = read_quoted(rest, 0, end);
        } else {
            value = std::string(rest);
        }
        // Text must be quoted before a comment can follow it, even if it was stored bare. A plain
        // text of 70 characters needs 9 + 72 = 81 columns, so that record comes back unchanged and
        // the new comment is dropped.
        std::string q = quoted(value);
        if (head.size() + q.size() > static_cast<std::size_t>(kHeaderRecordLength))
            return std::string(record);  // the value would not fit in quotes
        out = head + q + " " + std::string(comment);
    } else {
        std::string_view v = trim_left(rest);
        // A number ends at its first blank; whatever followed it was the old comment and is left
        // out.
        v = v.substr(0, v.find_first_of(kBlanks));
        out = head + std::string(v) + " " + std::string(comment);
    }
    cut_record(out);
    return out;
}

// text must not view value or comment, since both are cleared before it is read.
void header_value_split(int dtype, std::string_view text, std::string& value, std::string& comment) {
    std::string_view t = trim_left(text);
    value.clear();
    comment.clear();
    if (dtype == TY_CHAR || dtype < 0) {
        // Only a leading quote marks where a text value ends. "'M 31' target" splits into M 31 and
        // target, while M 31 target without quotes is all value.
        if (t.empty() || !is_quote(t[0])) {
            value = std::string(t);
            return;
        }
        std::size_t end = 0;
        value = read_quoted(t, 0, end);
        comment = std::string(trim_left(t.substr(end)));
        return;
    }
    std::size_t e = t.find_first_of(kBlanks);
    value = std::string(t.substr(0, e));
    if (e != std::string_view::npos) comment = std::string(trim_left(t.substr(e)));
}

std::string header_line_from_record(std::string_view record) {
    // A record that is already a keyword line passes through, with only its keyword put in upper
    // case.
    if (record.substr(0, 3) == "#k " || record.substr(0, 3) == "#K ") {
        std::string line(record);
        std::size_t i = 3;
        while (i < line.size() && is_blank(line[i])) ++i;
        for (; i < line.size() && !is_blank(line[i]) && line[i] != '='; ++i)
            line[i] = static_cast<char>(std::toupper(static_cast<unsigned char>(line[i])));
        return line;
    }
    std::string key(record.substr(0, 8));
    key.resize(8, ' ');
    // The type letter is not written: "NAXIS   i12 axes" becomes "#k NAXIS    = 12 axes".
    // header_record_from_line works the type out again from the value and yields only d, i or t,
    // so the letters r and b do not survive a text table.
    return "#k " + key + " = " + std::string(record.size() > 9 ? record.substr(9) : std::string_view());
}

}  // namespace tbl
