// File names: joining directories, translating logical directory names ("name$rest") through the
// dictionary file, placing relative names under the data root, and recognising FITS file names.
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "data_root.h"
#include "mirnlib.h"

namespace {

// MAX_TRANSLATIONS stops logical names that lead back to themselves.
enum { NAME_MAX_CHARS = 127, MAX_COMPONENTS = 8, MAX_TRANSLATIONS = 8 };

// Read by the first xlate_fname call, reused by later ones and freed at exit.
PairList* dictionary = nullptr;

void free_dictionary() {
    free_alist(dictionary);
    dictionary = nullptr;
}

}  // namespace

// Each ".." drops the last directory of the result instead of being appended: "/a/b/" with "../c"
// becomes "/a/b", "/a", "/a/c" and finally "/a/c/". The first empty component ends the walk, and
// the count returned includes the ".." components.
int addsubdir(const char* root, const char* relative, char* result, int max) {
    safecopy(result, root, max);
    size_t n = std::strlen(result);
    // The slash goes because one is put before each component and one at the end.
    if (n > 0 && result[n - 1] == '/') result[n - 1] = '\0';

    std::vector<char> copy(relative, relative + std::strlen(relative) + 1);
    char* components[MAX_COMPONENTS];
    strsplit('/', copy.data(), components, MAX_COMPONENTS);
    int used = 0;
    for (; used < MAX_COMPONENTS && components[used][0] != '\0'; ++used) {
        if (std::strcmp(components[used], "..") == 0) {
            // With no slash left in the result, ".." changes nothing.
            if (char* slash = std::strrchr(result, '/'); slash != nullptr) *slash = '\0';
        } else {
            safecat(result, "/", max);
            safecat(result, components[used], max);
        }
    }
    safecat(result, "/", max);
    return used;
}

PairList* xlate_init(const char* path) { return read_alist(path); }

void xlate_fname(const char* name, char* result, int max) {
    if (dictionary == nullptr) {
        dictionary = xlate_init((mirn_data_root() + "tools/data/directory.dat").c_str());
        std::atexit(free_dictionary);
    }
    char work[NAME_MAX_CHARS + 1];
    safecopy(work, name, NAME_MAX_CHARS);
    int translations = 0;
    // Each round replaces the text up to the first '$' by its translation, which may itself hold a
    // '$'. If "ref" stands for "tools/ref/", then "ref$x.dat" becomes "tools/ref/x.dat". The ninth
    // replacement is error 26.
    while (char* dollar = std::strchr(work, '$')) {
        std::string logical(work, dollar);
        const char* translation = find_alist(dictionary, logical.c_str());
        if (translation == nullptr) mirn_error(27, "%s", logical.c_str());
        if (++translations > MAX_TRANSLATIONS) mirn_error(26, "%s", name);
        std::string next = std::string(translation) + (dollar + 1);
        safecopy(work, next.c_str(), NAME_MAX_CHARS);
    }
    // An absolute name is final; others go under the data root, where addsubdir resolves any "..".
    if (work[0] == '/') {
        safecopy(result, work, max);
        return;
    }
    char directory[NAME_MAX_CHARS + 1], root[NAME_MAX_CHARS + 1], extension[NAME_MAX_CHARS + 1];
    breakfname(work, directory, root, extension, NAME_MAX_CHARS);
    addsubdir(mirn_data_root().c_str(), directory, result, max);
    safecat(result, root, max);
    safecat(result, extension, max);
}

int is_fitsname(const char* name) {
    char extension[NAME_MAX_CHARS + 1];
    breakfname(name, nullptr, nullptr, extension, NAME_MAX_CHARS);
    if (std::strcmp(extension, ".fits") == 0 || std::strcmp(extension, ".fit") == 0) return 1;
    // The length counts the dot, so a three-character extension ending in a lower-case 'f' is
    // accepted too.
    return (std::strlen(extension) == 4 && extension[3] == 'f') ? 1 : 0;
}
