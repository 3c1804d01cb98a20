// The pattern matcher: ^ and $ anchors, ? any character, * closure of the element before it,
// [..] and [^..] character classes with ranges, \ to make a character ordinary, and {..} for a
// part matched without regard to case.
#include <cctype>
#include <utility>

#include "vos.h"

namespace vos {
namespace {

struct Element {
    enum Kind { CHAR, ANY, CLASS } kind = CHAR;
    char c = 0;
    std::string set;  // CLASS: pairs of range bounds (lo, hi)
    bool negate = false;
    bool icase = false;
    bool closure = false;
};

struct Compiled {
    bool bol = false, eol = false;
    std::vector<Element> elems;
};

char lower(char c) { return static_cast<char>(std::tolower(static_cast<unsigned char>(c))); }

bool compile(std::string_view p, Compiled& out) {
    out = Compiled{};
    std::size_t i = 0;
    bool icase = false;
    if (i < p.size() && p[i] == '^') {
        out.bol = true;
        ++i;
    }
    while (i < p.size()) {
        char c = p[i];
        if (c == '$' && i + 1 == p.size()) {
            out.eol = true;
            ++i;
            continue;
        }
        if (c == '{') {
            if (icase) return false;
            icase = true;
            ++i;
            continue;
        }
        if (c == '}') {
            if (!icase) return false;
            icase = false;
            ++i;
            continue;
        }
        if (c == '*' && !out.elems.empty() && !out.elems.back().closure) {
            out.elems.back().closure = true;
            ++i;
            continue;
        }
        Element e;
        e.icase = icase;
        if (c == '?') {
            e.kind = Element::ANY;
            ++i;
        } else if (c == '[') {
            e.kind = Element::CLASS;
            ++i;
            if (i < p.size() && p[i] == '^') {
                e.negate = true;
                ++i;
            }
            bool first = true;
            bool closed = false;
            while (i < p.size()) {
                char a = p[i];
                if (a == ']' && !first) {
                    closed = true;
                    ++i;
                    break;
                }
                first = false;
                if (a == '\\' && i + 1 < p.size()) a = p[++i];
                ++i;
                char b = a;
                if (i + 1 < p.size() && p[i] == '-' && p[i + 1] != ']') {
                    b = p[i + 1];
                    if (b == '\\' && i + 2 < p.size()) {
                        b = p[i + 2];
                        ++i;
                    }
                    i += 2;
                    if (static_cast<unsigned char>(b) < static_cast<unsigned char>(a)) return false;
                }
                e.set += a;
                e.set += b;
            }
            if (!closed) return false;
        } else {
            if (c == '\\' && i + 1 < p.size()) c = p[++i];
            e.c = c;
            ++i;
        }
        out.elems.push_back(e);
    }
    return !icase;
}

bool matches_one(const Element& e, char t) {
    switch (e.kind) {
    case Element::ANY: return true;
    case Element::CHAR: return e.icase ? lower(e.c) == lower(t) : e.c == t;
    case Element::CLASS: {
        bool in = false;
        for (std::size_t k = 0; k + 1 < e.set.size() && !in; k += 2) {
            auto lo = static_cast<unsigned char>(e.set[k]), hi = static_cast<unsigned char>(e.set[k + 1]);
            auto u = static_cast<unsigned char>(t);
            in = u >= lo && u <= hi;
            if (!in && e.icase) {
                auto l = static_cast<unsigned char>(lower(t));
                auto up = static_cast<unsigned char>(std::toupper(u));
                in = (l >= lo && l <= hi) || (up >= lo && up <= hi);
            }
        }
        return in != e.negate;
    }
    }
    return false;
}

// Ends of matches, for every start position, of the elements k.. of the pattern.  The text is
// matched as a backtracking matcher with greedy closures would match it (a closure takes the
// longest run that lets the rest match, the first success wins), but each element is worked out
// once for every position, from the last element back: time linear in pattern x text, memory
// linear in the text.
std::vector<std::size_t> match_ends(const Compiled& cp, std::string_view text) {
    constexpr std::size_t none = std::string_view::npos;
    const std::size_t n = text.size();
    std::vector<std::size_t> next(n + 1), here(n + 1);
    for (std::size_t pos = 0; pos <= n; ++pos) next[pos] = (!cp.eol || pos == n) ? pos : none;
    for (std::size_t k = cp.elems.size(); k-- > 0;) {
        const Element& e = cp.elems[k];
        here[n] = e.closure ? next[n] : none;
        for (std::size_t pos = n; pos-- > 0;) {
            const bool one = matches_one(e, text[pos]);
            if (!e.closure) here[pos] = one ? next[pos + 1] : none;
            else  // the longer runs (those from pos + 1) are tried before the empty one
                here[pos] = one && here[pos + 1] != none ? here[pos + 1] : next[pos];
        }
        std::swap(here, next);
    }
    return next;
}

}  // namespace

bool pattern_is_valid(std::string_view pattern) {
    Compiled cp;
    return compile(pattern, cp);
}

int pattern_match(std::string_view text, std::string_view pattern) {
    Compiled cp;
    if (!compile(pattern, cp)) return 0;
    const std::vector<std::size_t> ends = match_ends(cp, text);
    const std::size_t last_start = cp.bol ? 0 : text.size();
    for (std::size_t start = 0; start <= last_start; ++start)
        if (ends[start] != std::string_view::npos) return static_cast<int>(ends[start]) + 1;
    return 0;
}

std::string wildcard_to_pattern(std::string_view wildcard) {
    std::string p = "^";
    for (std::size_t i = 0; i < wildcard.size(); ++i) {
        char c = wildcard[i];
        if (c == '*') {
            p += "?*";
        } else if (c == '\\' && i + 1 < wildcard.size()) {
            p += '\\';
            p += wildcard[++i];
        } else if (c == '[') {
            // A class is copied as it stands, through its closing bracket.
            std::size_t close = wildcard.find(']', i + 2);
            if (close == std::string_view::npos) {
                p += "\\[";
            } else {
                p.append(wildcard.substr(i, close - i + 1));
                i = close;
            }
        } else if (c == '^' || c == '$') {
            p += '\\';
            p += c;
        } else {
            p += c;
        }
    }
    return p + "$";
}

}  // namespace vos
