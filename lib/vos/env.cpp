// The runtime environment: values set by "set" statements (zzsetenv.def files) take precedence over
// the process environment; logical directories "ldir$rest" are expanded through it.
#include <cstdlib>
#include <fstream>
#include <map>

#include "vos.h"

namespace vos {
namespace {

// Never destroyed: names are expanded while tables are closed at exit.
std::map<std::string, std::string>& table() {
    static std::map<std::string, std::string>& t = *new std::map<std::string, std::string>;
    return t;
}

bool is_name_char(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '.';
}

bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\r'; }

void skip_blanks(std::string_view s, std::size_t& i) {
    while (i < s.size() && is_blank(s[i])) ++i;
}

// One statement "set name = value" (or "reset ..."); false when the line is not one.
bool parse_set(std::string_view line, std::string& name, std::string& value) {
    std::size_t i = 0;
    skip_blanks(line, i);
    std::size_t w = i;
    while (i < line.size() && !is_blank(line[i])) ++i;
    std::string_view verb = line.substr(w, i - w);
    if (verb != "set" && verb != "reset") return false;
    skip_blanks(line, i);
    w = i;
    while (i < line.size() && is_name_char(line[i])) ++i;
    if (i == w) return false;
    name.assign(line.substr(w, i - w));
    skip_blanks(line, i);
    if (i >= line.size() || line[i] != '=') return false;
    ++i;
    skip_blanks(line, i);
    value.clear();
    if (i < line.size() && (line[i] == '"' || line[i] == '\'')) {
        const char q = line[i++];
        bool closed = false;
        while (i < line.size()) {
            char c = line[i++];
            if (c == '\\' && i < line.size() && (line[i] == q || line[i] == '\\')) {
                value += line[i++];
            } else if (c == q) {
                closed = true;
                break;
            } else {
                value += c;
            }
        }
        if (!closed) return false;
    } else {
        while (i < line.size() && !is_blank(line[i]) && line[i] != '#') value += line[i++];
    }
    skip_blanks(line, i);
    return i >= line.size() || line[i] == '#';
}

}  // namespace

void env_set(const std::string& name, const std::string& value) { table()[name] = value; }

bool env_find(const std::string& name, std::string& value) {
    auto it = table().find(name);
    if (it != table().end()) {
        value = it->second;
        return true;
    }
    if (const char* v = std::getenv(name.c_str())) {
        value = v;
        return true;
    }
    if (name == "tmp") {
        const char* t = std::getenv("TMPDIR");
        value = (t && *t) ? t : "/tmp/";
        if (value.back() != '/') value += '/';
        return true;
    }
    return false;
}

std::string env_get(const std::string& name) {
    std::string v;
    env_find(name, v);
    return v;
}

void env_reset() { table().clear(); }

void env_scan_file(const std::string& name) {
    std::ifstream in(expand_vfn(name));
    if (!in) raise_error(1, "Cannot open file (" + name + ")");
    std::string line, key, value;
    while (std::getline(in, line)) {
        std::size_t i = 0;
        skip_blanks(line, i);
        if (i >= line.size() || line[i] == '#') continue;
        // A line that is not a set statement is passed over; the others still count.
        if (parse_set(line, key, value)) env_set(key, value);
    }
}

std::string expand_vfn(const std::string& name) {
    std::string result = name;
    for (int depth = 0; depth < 32; ++depth) {
        std::size_t dollar = result.find('$');
        if (dollar == std::string::npos || dollar == 0) return result;
        std::string ldir = result.substr(0, dollar);
        for (char c : ldir)
            if (!is_name_char(c)) return result;
        std::string value;
        if (!env_find(ldir, value) || value.empty()) return result;
        std::string rest = result.substr(dollar + 1);
        if (!rest.empty() && value.back() != '/' && value.back() != '$' && rest.front() != '/') value += '/';
        result = value + rest;
    }
    return result;  // a loop of logical directories: give up on expanding further
}

}  // namespace vos
