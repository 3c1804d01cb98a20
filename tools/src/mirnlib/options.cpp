// The option store: every option of the run as a name and a text value, in the order of
// insertion.  The first value stored for a name wins, so the command line, stored first, takes
// precedence over the defaults stored later.
#include <cstring>
#include <deque>
#include <string>
#include <vector>

#include "mirnlib.h"

namespace {

struct Option {
    std::string name;
    std::string value;
};

// A deque keeps the texts handed out by get_option in place while options are added.
std::deque<Option>* options = nullptr;

enum { MAX_DEFAULTS = 50 };

const char* const kInstallationDate = "Mon Feb  4 2002";

const Option* find_option(const char* name) {
    if (options == nullptr) return nullptr;
    for (const Option& o : *options)
        if (o.name == name) return &o;
    return nullptr;
}

// Parses "name=value", "name+" or "name-" and stores it unless the name is already stored.
void store_option(const char* text) {
    char copy[MIRN_MAX_MESSAGE + 1];
    safecopy(copy, text, MIRN_MAX_MESSAGE);
    std::string name, value;
    if (const char* eq = std::strchr(copy, '='); eq != nullptr) {
        name.assign(copy, static_cast<size_t>(eq - copy));
        value = eq + 1;
    } else {
        size_t n = std::strlen(copy);
        char last = n > 0 ? copy[n - 1] : '\0';
        if (last != '+' && last != '-') {
            mirn_warn(44, "%s", text);
            return;
        }
        name.assign(copy, n - 1);
        value = last == '+' ? "yes" : "no";
    }
    if (options == nullptr) init_option();
    if (find_option(name.c_str()) == nullptr) options->push_back({name, value});
}

}  // namespace

void init_option() {
    delete options;
    options = new std::deque<Option>;
}

void free_option() {
    delete options;
    options = nullptr;
}

int is_option(const char* text) {
    if (std::strchr(text, '=') != nullptr && std::strchr(text, ' ') == nullptr) return 1;
    size_t n = std::strlen(text);
    return (n > 0 && (text[n - 1] == '+' || text[n - 1] == '-')) ? 1 : 0;
}

void put_option(const char* text) { store_option(text); }

int def_option(const char* list) {
    std::vector<char> copy(list, list + std::strlen(list) + 1);
    char* items[MAX_DEFAULTS];
    strsplit(',', copy.data(), items, MAX_DEFAULTS);
    int looked = 0;
    for (; looked < MAX_DEFAULTS && items[looked][0] != '\0'; ++looked) store_option(items[looked]);
    return looked;
}

const char* get_option(const char* name) {
    const Option* o = find_option(name);
    if (o == nullptr) mirn_error(43, "%s", name);
    return o->value.c_str();
}

int each_option(int n, const char** name, const char** value) {
    if (options == nullptr || n < 0 || n >= static_cast<int>(options->size())) {
        *name = nullptr;
        *value = nullptr;
        return -1;
    }
    *name = (*options)[static_cast<size_t>(n)].name.c_str();
    *value = (*options)[static_cast<size_t>(n)].value.c_str();
    return 0;
}

int warn_unknown_options(const char* known) {
    if (options == nullptr) return 0;
    std::vector<char> copy(known, known + std::strlen(known) + 1);
    char* names[MAX_DEFAULTS];
    strsplit(',', copy.data(), names, MAX_DEFAULTS);
    int unknown = 0;
    for (const Option& o : *options) {
        bool found = false;
        for (int n = 0; n < MAX_DEFAULTS && names[n][0] != '\0' && !found; ++n) found = o.name == names[n];
        if (!found) {
            mirn_warn(43, "%s", o.name.c_str());
            ++unknown;
        }
    }
    return unknown;
}

void print_ver() {
    def_option("v=no");
    if (std::strcmp(get_option("v"), "yes") == 0) mirn_info(42, "%s", kInstallationDate);
}
