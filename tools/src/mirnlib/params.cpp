// The argument list of the run: the program name and the file names of the command line, with
// wildcard names expanded from their directory.
#include <dirent.h>

#include <cstdlib>
#include <cstring>

#include "mirnlib.h"

// The extra element leaves room for the closing null pointer when the list is full.
char* param[MIRN_MAX_PARAMS + 1] = {};
int nparam = 0;

void sort_args(int argc, char** argv) {
    // Frees the entries of an earlier call while nparam still counts them.
    free_param();
    int count = 0;
    param[count++] = strclone(argc > 0 && argv[0] != nullptr ? argv[0] : "");
    for (int i = 1; i < argc; ++i) {
        // Options are stored here before a tool adds its defaults, and the first value stored for
        // a name wins.
        if (is_option(argv[i])) put_option(argv[i]);
        else wild_expand(argv[i], MIRN_MAX_PARAMS, &count, param);
    }
    param[count] = nullptr;
    nparam = count;
}

void free_param() {
    for (int i = 0; i < nparam; ++i) {
        std::free(param[i]);
        param[i] = nullptr;
    }
    nparam = 0;
}

int wild_expand(const char* name, int max, int* count, char** list) {
    if (std::strpbrk(name, "*?") == nullptr) {
        if (*count < max) list[(*count)++] = strclone(name);
        return *count;
    }
    enum { PART_MAX = 127 };
    char directory[PART_MAX + 1], root[PART_MAX + 1], extension[PART_MAX + 1];
    breakfname(name, directory, root, extension, PART_MAX);
    // Sized for a root and an extension that are both at their full length.
    char pattern[2 * PART_MAX + 1];
    safecopy(pattern, root, 2 * PART_MAX);
    safecat(pattern, extension, 2 * PART_MAX);

    int stored = 0;
    if (directory[0] != '\0') {
        if (DIR* dir = opendir(directory); dir != nullptr) {
            while (const dirent* entry = readdir(dir)) {
                // Matches are added in the order readdir gives them, which is not sorted, until
                // the list is full.
                if (*count >= max) break;
                if (patmatch(pattern, entry->d_name)) {
                    list[(*count)++] = strclone(entry->d_name);
                    ++stored;
                }
            }
            closedir(dir);
        }
    }
    // A pattern that matched nothing is passed on as typed, so the argument does not vanish from
    // the list.
    if (stored == 0 && *count < max) list[(*count)++] = strclone(name);
    return *count;
}
