// String lists: every string kept with its end byte in one byte buffer, slot i holding the offset
// of string i.  Several slots may share one text.
#include <cstdlib>
#include <cstring>
#include <string>

#include "loadfile.h"

const char* lod_error = nullptr;

namespace {

const char* const kIndexOutOfBounds = "Text line index out of bounds";

bool shared_with_other_slot(const StringList* list, int i) {
    int offset = list->offsets.items[i];
    for (int k = 0; k < list->count; ++k)
        if (k != i && list->offsets.items[k] == offset) return true;
    return false;
}

}  // namespace

void init_text(StringList* list, int slots, int size) {
    init_int_buf(&list->offsets, slots);
    init_char_buf(&list->chars, size);
    list->count = 0;
}

int add_text(StringList* list, const char* text) {
    put_int_buf(&list->offsets, put_char_buf(&list->chars, text));
    return list->count++;
}

int put_text(StringList* list, int i, const char* text) {
    if (i == list->count) return add_text(list, text);
    if (i < 0 || i > list->count) {
        lod_error = kIndexOutOfBounds;
        return -1;
    }
    list->offsets.items[i] = put_char_buf(&list->chars, text);
    return i;
}

const char* get_text(const StringList* list, int i) {
    if (i < 0 || i >= list->count) {
        lod_error = kIndexOutOfBounds;
        return nullptr;
    }
    return list->chars.data + list->offsets.items[i];
}

int find_text(const StringList* list, const char* text) {
    for (int i = 0; i < list->count; ++i)
        if (std::strcmp(list->chars.data + list->offsets.items[i], text) == 0) return i;
    return -1;
}

int copy_text(StringList* list, int from, int to) {
    if (from < 0 || from >= list->count || to < 0 || to > list->count) {
        lod_error = kIndexOutOfBounds;
        return -1;
    }
    int offset = list->offsets.items[from];
    if (to == list->count) {
        put_int_buf(&list->offsets, offset);
        ++list->count;
    } else {
        list->offsets.items[to] = offset;
    }
    return to;
}

int cat_text(StringList* list, int i, const char* text) {
    if (i < 0 || i >= list->count) {
        lod_error = kIndexOutOfBounds;
        return -1;
    }
    CharBuffer* chars = &list->chars;
    // Text taken from this list would move or lose its end byte below: work on a copy.
    std::string own;
    if (text >= chars->data && text < chars->data + chars->used) {
        own = text;
        text = own.c_str();
    }
    // Only the last string of the buffer can grow in place, and only when no other slot shares it.
    if (top_char_buf(chars, list->offsets.items[i]) < 0 || shared_with_other_slot(list, i))
        list->offsets.items[i] = put_char_buf(chars, chars->data + list->offsets.items[i]);
    --chars->used;
    put_char_buf(chars, text);
    return i;
}

void free_text(StringList* list) {
    std::free(list->chars.data);
    std::free(list->offsets.items);
    list->chars = CharBuffer{};
    list->offsets = OffsetBuffer{};
    list->count = 0;
}
