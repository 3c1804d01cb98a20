// Helpers shared by the header-record routines: case, blanks, quoting and the record cut.
#pragma once

#include <cctype>
#include <string>
#include <string_view>

#include "tb_header_records.h"

namespace tbl::header_detail {

inline constexpr std::string_view kBlanks = " \t";

inline bool is_blank(char c) { return c == ' ' || c == '\t'; }
inline bool is_quote(char c) { return c == '\'' || c == '"'; }

inline std::string upper(std::string_view s) {
    std::string u(s);
    for (char& c : u) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return u;
}
using tbl::lower;

// The keyword as records hold it: upper case, at most 8 characters.
inline std::string record_keyword(std::string_view keyword) { return upper(keyword.substr(0, 8)); }

inline std::string_view trim_right(std::string_view s) {
    std::size_t e = s.find_last_not_of(kBlanks);
    return e == std::string_view::npos ? std::string_view() : s.substr(0, e + 1);
}
inline std::string_view trim_left(std::string_view s) {
    std::size_t b = s.find_first_not_of(kBlanks);
    return b == std::string_view::npos ? std::string_view() : s.substr(b);
}

inline void cut_record(std::string& record) {
    if (record.size() > static_cast<std::size_t>(kHeaderRecordLength)) record.resize(kHeaderRecordLength);
}

// A quoted text value: the quote character of s[pos] doubled stands for itself.  Returns the
// value and sets end to the index after the closing quote (s.size() when it is missing).
inline std::string read_quoted(std::string_view s, std::size_t pos, std::size_t& end) {
    char q = s[pos];
    std::string value;
    std::size_t i = pos + 1;
    while (i < s.size()) {
        if (s[i] == q) {
            if (i + 1 < s.size() && s[i + 1] == q) {
                value += q;
                i += 2;
                continue;
            }
            end = i + 1;
            return value;
        }
        value += s[i++];
    }
    end = s.size();
    return value;
}

// A text in single quotes, its quotes doubled.
inline std::string quoted(std::string_view text) {
    std::string q = "'";
    for (char c : text) {
        if (c == '\'') q += '\'';
        q += c;
    }
    q += '\'';
    return q;
}

inline char type_letter(int dtype) {
    switch (dtype) {
    case TY_BOOL: return 'b';
    case TY_INT: return 'i';
    case TY_REAL: return 'r';
    case TY_DOUBLE: return 'd';
    default: return 't';
    }
}

inline int type_code(char letter) {
    switch (letter) {
    case 'b': return TY_BOOL;
    case 'd': return TY_DOUBLE;
    case 'i': return TY_INT;
    case 'r': return TY_REAL;
    default: return TY_CHAR;
    }
}

}  // namespace tbl::header_detail
