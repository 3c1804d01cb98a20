// The row-selector token reader: characters from the selector text and its include files (with the
// ring of the last characters read), raw tokens (trstok), tokens for the parser with include files
// followed (trslex), the squeeze of token texts, and the row-selector error (trserr).
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>

#include "trs_compile.h"

namespace tbl {
namespace {

// Turns selector text into parser tokens through a stack of streams in the context, where the last
// stream is the one being read. Characters pass through getch, which also records them in the
// ring; trstok groups them into raw tokens and stores numbers and texts in the compiled code's
// value slots, handing back a slot index. trslex wraps trstok, pushing a stream at an include mark
// and popping it at its end, so the parser sees one continuous token sequence. A failure leaves
// its message in errtext and returns TK_ERROR; trserr later joins that message with the ring's
// contents.
constexpr std::string_view kPunctuation = ",;%=!()@:";

bool is_blank(int c) { return c >= 0 && c <= 32; }

// Quotes are not stops, so a quote inside a bare word is an ordinary character: ab'c is one token.
bool is_stop(int c) {
    return c == kTrsEndOfStream || is_blank(c) || kPunctuation.find(static_cast<char>(c)) != std::string_view::npos;
}

int punctuation_token(int c) {
    switch (c) {
    case ',': return TK_COMMA;
    case ';': return TK_SEMI;
    case ':': return TK_COLON;
    case '%': return TK_MASK;
    case '=': return TK_EQUALS;
    case '!': return TK_NOT;
    case '(': return TK_OPEN;
    case ')': return TK_CLOSE;
    case '@': return TK_INCLUDE;
    default: return -1;
    }
}

void clear_ring(TrsContext& c) {
    c.ring.fill(0);
    c.ringpos = 0;
    c.ringcount = 0;
}

void record(TrsContext& c, int ch) {
    c.ring[c.ringpos] = ch;
    c.ringpos = (c.ringpos + 1) % static_cast<int>(c.ring.size());
    if (c.ringcount < static_cast<int>(c.ring.size())) ++c.ringcount;
}

// Next character of the current stream as an unsigned byte, or the end-of-stream mark.
int getch(TrsContext& c) {
    // Once a stream has ended it is not read again; further calls keep returning the end mark,
    // which is recorded in the ring too.
    TrsStream& s = c.streams.back();
    int ch;
    if (s.has_pushed) {
        s.has_pushed = false;
        ch = s.pushed;
    } else if (s.ended) {
        ch = kTrsEndOfStream;
    } else {
        if (s.pos >= s.line.size()) {
            s.pos = 0;
            if (!vos::get_line(s.ts, s.line, kTrsMaxToken)) {
                s.line.clear();
                s.ended = true;
            }
        }
        ch = s.ended ? kTrsEndOfStream : static_cast<unsigned char>(s.line[s.pos++]);
    }
    record(c, ch);
    return ch;
}

// Gives the character back to the stream; the ring forgets it so that it is recorded once.
void ungetch(TrsContext& c, int ch) {
    TrsStream& s = c.streams.back();
    // There is room for one character only, so a second ungetch before the next getch would
    // overwrite the first.
    s.pushed = ch;
    s.has_pushed = true;
    c.ringpos = (c.ringpos + static_cast<int>(c.ring.size()) - 1) % static_cast<int>(c.ring.size());
    if (c.ringcount > 0) --c.ringcount;
}

int fail(TrsContext& c, const char* text) {
    c.errtext = text;
    return TK_ERROR;
}

// Takes value slots for a token; false when they would reach the area's size.
bool take_slots(TrsValues& v, int n, int& first) {
    // The slot count stays strictly below kTrsValueSlots; number and text grow together, so one
    // index is valid in both.
    if (v.used + n >= kTrsValueSlots) return false;
    first = v.used;
    v.used += n;
    v.number.resize(static_cast<std::size_t>(v.used), 0.0);
    v.text.resize(static_cast<std::size_t>(v.used));
    return true;
}

void close_stream(TrsStream& s) {
    vos::TextStream* ts = s.ts;
    s.ts = nullptr;
    // The context's destructor comes through here, and an exception leaving a destructor would end
    // the program.
    try {
        vos::close_text(ts);
    } catch (const vos::Error&) {
        vos::clear_error();  // a read-only stream has nothing to lose at close
    }
}

// Include files are read only when they are regular files: a device, a pipe or a standard stream
// could block or never end.
vos::TextStream* open_include(const std::string& name) {
    if (name.empty() || vos::is_standard_stream_name(name)) return nullptr;
    struct stat st {};
    if (::stat(vos::expand_vfn(name).c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return nullptr;
    try {
        return vos::open_text(name, vos::READ_ONLY);
    } catch (const vos::Error&) {
        vos::clear_error();
        return nullptr;
    }
}

}  // namespace

TrsContext::~TrsContext() {
    for (TrsStream& s : streams) close_stream(s);
}

void trs_open_text(TrsContext& c, std::string_view text) {
    text = text.substr(0, text.find('\0'));
    c.streams.emplace_back();
    c.streams.back().ts = vos::open_string(std::string(text));
    clear_ring(c);
}

std::string trs_squeeze(std::string_view text) {
    std::string out;
    bool gap = false;
    for (char ch : text) {
        if (is_blank(static_cast<unsigned char>(ch))) {
            // Leading blanks leave gap false and a trailing gap is never written, so "  a \t b "
            // becomes "a b".
            gap = !out.empty();
            continue;
        }
        if (gap) out += ' ';
        gap = false;
        out += ch;
    }
    return out;
}

int trstok(TrsContext& c, int& value) {
    value = 0;
    int ch;
    do {
        ch = getch(c);
        if (ch == kTrsEndOfStream) return TK_END;
    } while (is_blank(ch));
    if (int kind = punctuation_token(ch); kind >= 0) return kind;

    std::string text;
    bool quoted = false;
    if (ch == '\'' || ch == '"') {
        quoted = true;
        const int quote = ch;
        // Only the same kind of quote closes the text, so the other kind may stand inside it; the
        // closing quote is consumed.
        while ((ch = getch(c)) != quote) {
            if (ch == kTrsEndOfStream) return fail(c, "trailing quote not found");
            if (text.size() >= static_cast<std::size_t>(kTrsMaxToken)) return fail(c, "expression too complex");
            text += static_cast<char>(ch);
        }
    } else {
        text += static_cast<char>(ch);
        while (!is_stop(ch = getch(c))) {
            if (text.size() >= static_cast<std::size_t>(kTrsMaxToken)) return fail(c, "expression too complex");
            text += static_cast<char>(ch);
        }
        // The stop character may be a token itself: in a=1 the word ends at "=", which the next
        // call must still see.
        ungetch(c, ch);
    }
    text = trs_squeeze(text);

    TrsValues& v = c.code->values;
    if (!quoted) {
        std::size_t ip = 0;
        double number = 0;
        // The conversion must use up the whole text to give a number; otherwise the word is a
        // string, as quoted digits are.
        if (vos::ctod(text, ip, number) > 0 && ip == text.size()) {
            if (!take_slots(v, 1, value)) return fail(c, "expression too complex");
            v.number[value] = number;
            return TK_NUM;
        }
    }
    // A text is charged one slot per four characters, counting a terminator and rounding up: 3
    // characters take 1 slot, 4 take 2. The whole text sits in the first slot and the rest stay
    // empty.
    const int slots = static_cast<int>((text.size() + 1 + 3) / 4);
    if (!take_slots(v, slots, value)) return fail(c, "expression too complex");
    v.text[value] = std::move(text);
    return TK_STR;
}

int trslex(TrsContext& c, int& value) {
    for (;;) {
        int kind = trstok(c, value);
        // The end of an include file only resumes the stream that named it; the parser gets TK_END
        // from the outermost stream alone.
        if (kind == TK_END && c.streams.size() > 1) {
            clear_ring(c);
            close_stream(c.streams.back());
            c.streams.pop_back();
            continue;
        }
        if (kind != TK_INCLUDE) return kind;
        int name = 0;
        // A bare name that reads as a number comes back as TK_NUM and is refused, so such a file
        // name needs quotes.
        if (trstok(c, name) != TK_STR) return fail(c, "bad file name");
        // The selector text itself is not counted. The limit is on files open at once, which also
        // stops a file that includes itself.
        if (static_cast<int>(c.streams.size()) - 1 >= kTrsMaxIncludes) return fail(c, "files nested too deep");
        vos::TextStream* ts = open_include(c.code->values.text[name]);
        if (ts == nullptr) return fail(c, "bad file name");
        c.streams.emplace_back();
        c.streams.back().ts = ts;
        clear_ring(c);
    }
}

std::string trs_last_read(const TrsContext& c) {
    const int size = static_cast<int>(c.ring.size());
    std::string text;
    const int count = std::min(c.ringcount, size - 1);
    const int start = (c.ringpos - count + size) % size;
    // The loop stops one short, leaving out the newest character: after "ab=" the result is "ab".
    for (int i = 0; i + 1 < count; ++i) {
        int ch = c.ring[(start + i) % size];
        if (ch != kTrsEndOfStream) text += static_cast<char>(ch);
    }
    return text;
}

void trserr(TrsContext& c) {
    tb_error(ERR_GENERAL, "Error in table row selector, " + c.errtext + ". Last read: " + trs_last_read(c));
}

}  // namespace tbl
