// Pair lists: ordered key/value pairs, looked up exactly or through wildcard keys, and read from
// text files of two fields per line.
#include <cstdio>

#include "loadfile.h"
#include "mirnlib.h"

namespace {

enum { LINE_MAX_CHARS = 511 };

}  // namespace

PairList* create_alist() {
    PairList* list = new PairList;
    init_text(&list->keys, 10, 100);
    init_text(&list->values, 10, 100);
    return list;
}

// Slot i of keys belongs to slot i of values, so a new key and its value are always added
// together. A known key keeps its place: adding a=1, b=2, a=3 leaves a=3, b=2.
void add_alist(PairList* list, const char* key, const char* value) {
    int i = find_text(&list->keys, key);
    if (i >= 0) {
        put_text(&list->values, i, value);
    } else {
        add_text(&list->keys, key);
        add_text(&list->values, value);
    }
}

const char* find_alist(const PairList* list, const char* key) {
    int i = find_text(&list->keys, key);
    return i >= 0 ? get_text(&list->values, i) : nullptr;
}

// Callers can count i up from 0 until -1 comes back.
int each_alist(const PairList* list, int i, const char** key, const char** value) {
    if (i < 0 || i >= list->keys.count) {
        *key = nullptr;
        *value = nullptr;
        return -1;
    }
    *key = get_text(&list->keys, i);
    *value = get_text(&list->values, i);
    return 0;
}

// Here the stored keys are the patterns. The first match in insertion order wins, so a broad key
// added early hides later, narrower ones.
const char* patmatch_alist(const PairList* list, const char* text) {
    for (int i = 0; i < list->keys.count; ++i)
        if (patmatch(get_text(&list->keys, i), text)) return get_text(&list->values, i);
    return nullptr;
}

// Here the argument is the pattern and position is a cursor owned by the caller. With hits at keys
// 1 and 3 of 4, successive calls leave it at 2, then 4, then return null.
const char* match_alist(const PairList* list, const char* pattern, int* position) {
    if (*position < 0) *position = 0;
    for (; *position < list->keys.count; ++*position) {
        if (patmatch(pattern, get_text(&list->keys, *position))) {
            const char* value = get_text(&list->values, *position);
            // Stepping past the hit keeps the next call from finding the same key again.
            ++*position;
            return value;
        }
    }
    *position = list->keys.count;
    return nullptr;
}

void free_alist(PairList* list) {
    if (list == nullptr) return;
    free_text(&list->keys);
    free_text(&list->values);
    delete list;
}

PairList* read_alist(const char* path) {
    FILE* file = std::fopen(path, "r");
    if (file == nullptr) mirn_error(1, "%s", path);
    PairList* list = create_alist();
    char line[LINE_MAX_CHARS + 1];
    try {
        // The line buffer is reused in each round, which works because the lists append the texts
        // to their own storage. A key repeated in the file ends with its last value.
        while (rdlines(file, line, LINE_MAX_CHARS) == 0) {
            char* fields[2];
            strsplit(' ', line, fields, 2);
            add_alist(list, fields[0], fields[1]);
        }
    } catch (...) {
        // A line the reader refuses: the error goes on, nothing stays open or allocated.
        free_alist(list);
        std::fclose(file);
        throw;
    }
    std::fclose(file);
    return list;
}
