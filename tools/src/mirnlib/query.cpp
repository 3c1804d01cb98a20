// Query templates: fixed text with '^' places for arguments, '{' '}' repetitions over lists and
// '[' ']' separators between repetitions, sent to the database library in pieces that end at
// blanks; and quoting of values as string literals.
#include <cstdarg>
#include <cstring>
#include <string>
#include <vector>

#include "mirnlib.h"
#include "oqrel.h"

int (*mirn_query_sender)(int conn, const char* text) = qrel_query;

namespace {

enum { MAX_NESTING = 8, MAX_PASS = 999, PIECE_LENGTH = 60 };

struct RepeatFrame {
    const char* start;  // template position after the '{'
    int pass;
    bool done;  // the list has ended in this pass
    bool entry_copied;  // an entry has been copied in this pass
    va_list saved;  // the next argument at the '{'
};

void send_piece(int conn, std::string& piece) {
    mirn_query_sender(conn, piece.c_str());
    piece.clear();
}

}  // namespace

void build_qry(int conn, const char* templ, ...) {
    va_list args;
    va_start(args, templ);
    std::vector<RepeatFrame> frames;
    frames.reserve(MAX_NESTING);
    std::string piece;
    auto fail = [&](void) {
        for (RepeatFrame& f : frames) va_end(f.saved);
        va_end(args);
        mirn_error(47, "%s", templ);
    };

    const char* p = templ;
    while (*p != '\0') {
        char c = *p++;
        switch (c) {
        case ' ':
            piece += ' ';
            if (piece.size() > PIECE_LENGTH) send_piece(conn, piece);
            break;
        case '^':
            if (frames.empty()) {
                piece += va_arg(args, const char*);
            } else {
                RepeatFrame& f = frames.back();
                const char* const* list = va_arg(args, const char* const*);
                // Walk to this pass's entry without passing the list's end: a list shorter than
                // the pass gives nothing and ends the repetition.
                int i = 0;
                while (i < f.pass && list[i][0] != '\0') ++i;
                if (list[i][0] == '\0' || list[i + 1][0] == '\0') f.done = true;
                if (i == f.pass) piece += list[i];
                f.entry_copied = true;
            }
            break;
        case '{':
            if (frames.size() == MAX_NESTING) fail();
            frames.push_back(RepeatFrame{p, 0, false, false, {}});
            va_copy(frames.back().saved, args);
            break;
        case '}': {
            if (frames.empty()) fail();
            RepeatFrame& f = frames.back();
            if (f.pass > MAX_PASS) fail();
            if (f.done) {
                va_end(f.saved);
                frames.pop_back();
            } else {
                ++f.pass;
                f.entry_copied = false;
                p = f.start;
                va_end(args);
                va_copy(args, f.saved);
            }
            break;
        }
        case '[': {
            // Separator text stands only between two entries: it is left out before the first
            // entry of the first pass, after the last entry, and outside any repetition.
            bool between =
                !frames.empty() && !frames.back().done && (frames.back().pass > 0 || frames.back().entry_copied);
            if (!between) {
                while (*p != '\0' && *p != ']') ++p;
                if (*p == ']') ++p;
            }
            break;
        }
        case ']': break;
        case '\\':
            if (*p != '\0') piece += *p++;
            break;
        default: piece += c; break;
        }
    }
    send_piece(conn, piece);
    for (RepeatFrame& f : frames) va_end(f.saved);
    va_end(args);
}

const char* enquote(const char* text) {
    enum { MAX_QUOTED = 501, BUFFER_SIZE = 504 };
    static char buffer[BUFFER_SIZE];
    bool has_double = std::strchr(text, '"') != nullptr;
    bool has_single = std::strchr(text, '\'') != nullptr;
    if (!has_double || !has_single) {
        char quote = has_double ? '\'' : '"';
        size_t n = std::strlen(text);
        if (n > MAX_QUOTED) mirn_error(21, "enquote: %.40s", text);
        buffer[0] = quote;
        std::memcpy(buffer + 1, text, n);
        buffer[n + 1] = quote;
        buffer[n + 2] = '\0';
        return buffer;
    }
    // Both kinds: between double quotes, each double quote inside doubled as the server's SQL
    // reads it.
    size_t length = 0;
    buffer[length++] = '"';
    for (const char* p = text; *p != '\0'; ++p) {
        int room = *p == '"' ? 2 : 1;
        if (length + room >= MAX_QUOTED + 1) mirn_error(21, "enquote: %.40s", text);
        if (*p == '"') buffer[length++] = '"';
        buffer[length++] = *p;
    }
    buffer[length++] = '"';
    buffer[length] = '\0';
    return buffer;
}
