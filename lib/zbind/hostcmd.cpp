// The host command-line scan: parameter assignments, parameter files and redirections.
#include <map>

#include "zbind_internal.h"

namespace zbind {
namespace {

// Scans host command lines from left to right, turning each item into an entry of the shared
// parameter cache or a stream redirection. syssct picks the scanner from an item's first
// character, and the scanners move a common index ip past what they used, which is what carries
// the loop forward. A syntax error ends the scan and leaves earlier assignments and redirections
// in force; in a parameter file, sysges drops just the bad line. sysged stands apart: it reads one
// interactive command name and leaves ip at its arguments.
constexpr std::size_t kCommandMax = 3071;

// Built at first use, so it is ready even for a caller that runs during static initialization.
std::map<std::string, std::string>& param_cache() {
    static std::map<std::string, std::string> cache;
    return cache;
}

bool is_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_name_char(char c) { return is_letter(c) || is_digit(c) || c == '_' || c == '.' || c == '$'; }

void skip_white(const std::string& s, std::size_t& ip) {
    while (ip < s.size() && (s[ip] == ' ' || s[ip] == '\t')) ++ip;
}

[[noreturn]] void syntax_error() { vos::raise_error(1, "IRAF Main: command syntax error"); }

}  // namespace

// value is left untouched when the name is not cached, so a caller can preset a default.
bool param_find(const std::string& name, std::string& value) {
    auto it = param_cache().find(name);
    if (it == param_cache().end()) return false;
    value = it->second;
    return true;
}

void param_clear() { param_cache().clear(); }

void syssct(vos::TextStream* command_stream, const std::string& command) {
    std::string buf = command.substr(0, kCommandMax);
    for (int ch = vos::CLIN; ch <= vos::PSIOCTRL_CH; ++ch) vos::mark_redirected(ch, false);
    std::size_t ip = 0;
    for (;;) {
        skip_white(buf, ip);
        const char c = ip < buf.size() ? buf[ip] : '\0';
        // A backslash at the end of the line continues the command: the next stream line replaces
        // buf and scanning restarts at its beginning. With no stream or no further line the scan
        // simply ends. A backslash anywhere else falls through to sysret, which rejects it as a
        // syntax error.
        if (c == '\\' && (ip + 1 >= buf.size() || buf[ip + 1] == '\n')) {
            if (!command_stream || !vos::get_line(command_stream, buf, kCommandMax)) return;
            ip = 0;
        } else if (c == '\0' || c == '\n') {
            return;
        } else if (c == '@') {
            std::size_t k = ++ip;
            // The name also stops at a continuation backslash, so the loop above can still see it;
            // other backslashes belong to the name.
            while (k < buf.size() && buf[k] != ' ' && buf[k] != '\t' && buf[k] != '\n' &&
                   !(buf[k] == '\\' && (k + 1 >= buf.size() || buf[k + 1] == '\n')))
                ++k;
            std::string file = buf.substr(ip, k - ip);
            ip = k;
            sysges(file);
        } else if (is_letter(c) || c == '_' || c == '$') {
            syspat(buf, ip);
        } else {
            sysret(buf, ip);
        }
    }
}

void sysges(const std::string& file_name) {
    vos::TextStream* in = nullptr;
    try {
        in = vos::open_text(file_name, vos::READ_ONLY);
    } catch (const vos::Error&) {
        return;  // the open error stays pending
    }
    std::string line;
    int lineno = 0;
    while (vos::get_line(in, line, kCommandMax)) {
        ++lineno;
        std::size_t ip = 0;
        skip_white(line, ip);
        if (ip >= line.size() || line[ip] == '\n' || line[ip] == '#') continue;
        // Each line has its own trap, so a bad assignment is reported and reading goes on. syspat
        // runs once per line: "a=1 b=2" stores just a.
        if (vos::run_trapped([&] { syspat(line, ip); })) {
            vos::clear_error();
            if (!line.empty() && line.back() == '\n') line.pop_back();
            vos::put_text(vos::std_stream(vos::STDERR_CH),
                          vos::format("Bad param assignment, line %d: `%s'\n", {lineno, line}));
        }
    }
    vos::close_text(in);
}

// Since + and - are not name characters, they end the name: "ab-cd=3" sets ab to "no", and
// syssct's next pass sets cd to "3".
void syspat(const std::string& text, std::size_t& ip) {
    std::size_t k = ip;
    while (k < text.size() && is_name_char(text[k])) ++k;
    std::string name = text.substr(ip, k - ip);
    ip = k;
    skip_white(text, ip);
    std::string value;
    const char c = ip < text.size() ? text[ip] : '\0';
    if (c == '+') {
        value = "yes";
        ++ip;
    } else if (c == '-') {
        value = "no";
        ++ip;
    } else if (c == '=') {
        ++ip;
        sysgsg(text, ip, value);
    } else {
        syntax_error();
    }
    // Reached by a parameter file line such as "=5"; syssct calls here only on a valid first
    // character.
    if (name.empty()) syntax_error();
    param_cache()[name] = value;
}

void sysret(const std::string& text, std::size_t& ip) {
    int stream = 0;
    bool numbered = false;
    while (ip < text.size() && is_digit(text[ip])) {
        numbered = true;
        // The cap keeps a long digit string from overflowing: 99999 reaches 999, then stays at
        // 1000.
        stream = std::min(stream * 10 + (text[ip++] - '0'), 1000);
    }
    skip_white(text, ip);
    // From syssct this letter can only follow a stream number, as in "4T>file", because a leading
    // letter goes to syspat.
    if (ip < text.size() && (text[ip] == 'B' || text[ip] == 'b' || text[ip] == 'T' || text[ip] == 't')) ++ip;
    vos::FileMode mode;
    const char c = ip < text.size() ? text[ip] : '\0';
    if (c == '<') {
        ++ip;
        mode = vos::READ_ONLY;
        if (numbered) vos::raise_error(2, "IRAF Main: illegal redirection");
        stream = vos::STDIN_CH;
    } else if (c == '>') {
        ++ip;
        mode = vos::NEW_FILE;
        if (ip < text.size() && text[ip] == '>') {
            ++ip;
            mode = vos::APPEND;
        }
        if (!numbered) stream = vos::STDOUT_CH;
        else if (!(stream == vos::CLOUT || (stream >= vos::STDOUT_CH && stream <= vos::STDPLOT_CH)))
            vos::raise_error(2, "IRAF Main: illegal redirection");
    } else {
        syntax_error();
    }
    // Text and binary streams are the same to the host, so the file type only selects nothing here.
    skip_white(text, ip);
    // "$" in place of a file marks the stream as redirected without opening anything, as does an
    // empty file name below.
    if (ip < text.size() && text[ip] == '$') {
        ++ip;
        vos::mark_redirected(stream, true);
        return;
    }
    std::string file;
    sysgsg(text, ip, file);
    if (file.empty()) {
        vos::mark_redirected(stream, true);
        return;
    }
    vos::redirect_stream(stream, file, mode);
}

// Unquoted text stops before < or >, so "a=1>out" yields "1" and leaves ">out" to the caller. In
// quotes, a backslash is dropped only before the same quote character; a missing closing quote is
// accepted, ending the value at the newline or end of text.
void sysgsg(const std::string& text, std::size_t& ip, std::string& value) {
    value.clear();
    skip_white(text, ip);
    if (ip < text.size() && (text[ip] == '"' || text[ip] == '\'')) {
        const char q = text[ip++];
        while (ip < text.size() && text[ip] != q && text[ip] != '\n') {
            if (text[ip] == '\\' && ip + 1 < text.size() && text[ip + 1] == q) ++ip;
            value += text[ip++];
        }
        if (ip < text.size() && text[ip] == q) ++ip;
        return;
    }
    while (ip < text.size()) {
        const char c = text[ip];
        if (c == ' ' || c == '\t' || c == '\n' || c == '<' || c == '>' || c == '\\') break;
        value += c;
        ++ip;
    }
}

int sysged(vos::TextStream* stream, std::string& line, std::string& command, std::size_t& ip, bool& dollar,
           int process_type) {
    for (;;) {
        // The prompt has no newline, so it is flushed before the read waits for input.
        if (process_type == kHostTask && stream == vos::std_stream(vos::CLIN)) {
            vos::put_text(vos::std_stream(vos::CLOUT), "> ");
            vos::flush_text(vos::std_stream(vos::CLOUT));
        }
        if (!vos::get_line(stream, line, kCommandMax)) return -2;
        ip = 0;
        dollar = false;
        skip_white(line, ip);
        if (ip < line.size() && line[ip] == '$') {
            dollar = true;
            ++ip;
            skip_white(line, ip);
        }
        const char c = ip < line.size() ? line[ip] : '\0';
        if (c == '\0' || c == '\n' || c == '#') continue;
        if (!line.empty() && line.back() == '\n') line.pop_back();
        if (c == '!' || c == '?') {
            command.assign(1, c);
            ++ip;
            return 0;
        }
        // Names are limited to 32 characters, and the excess is skipped so it is not mistaken for
        // arguments. A line starting with another character, such as "+x", returns 0 with an empty
        // command and ip at that character.
        std::size_t k = ip;
        while (k < line.size() && is_name_char(line[k]) && k - ip < 32) ++k;
        command = line.substr(ip, k - ip);
        while (k < line.size() && is_name_char(line[k])) ++k;  // a longer name is cut
        ip = k;
        skip_white(line, ip);
        return 0;
    }
}

}  // namespace zbind
