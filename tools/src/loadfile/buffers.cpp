// Growable byte and int buffers: they grow by a fixed increment and never shrink.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "loadfile.h"

namespace {

// Running out of memory ends the process: the containers have no way to report it.
void* reallocate(void* block, size_t size) {
    void* grown = std::realloc(block, size);
    if (grown == nullptr) {
        std::fputs("out of memory\n", stderr);
        std::abort();
    }
    return grown;
}

}  // namespace

void init_char_buf(CharBuffer* buffer, int size) {
    if (size <= 0) size = 100;
    buffer->data = static_cast<char*>(reallocate(nullptr, static_cast<size_t>(size)));
    buffer->used = 0;
    buffer->capacity = size;
    buffer->increment = size;
}

int put_char_buf(CharBuffer* buffer, const char* text) {
    // The text may lie inside this buffer (a string copied within its list): keep its offset so
    // that it survives the buffer moving.
    bool inside = text >= buffer->data && text < buffer->data + buffer->used;
    size_t from = inside ? static_cast<size_t>(text - buffer->data) : 0;
    int n = static_cast<int>(std::strlen(text)) + 1;
    int needed = buffer->used + n;
    if (needed > buffer->capacity) {
        int capacity = buffer->capacity;
        while (capacity < needed) capacity += buffer->increment;
        buffer->data = static_cast<char*>(reallocate(buffer->data, static_cast<size_t>(capacity)));
        buffer->capacity = capacity;
        if (inside) text = buffer->data + from;
    }
    int offset = buffer->used;
    std::memmove(buffer->data + offset, text, static_cast<size_t>(n));
    buffer->used = needed;
    return offset;
}

int top_char_buf(const CharBuffer* buffer, int offset) {
    if (offset < 0 || offset >= buffer->used) return -1;
    int end = offset + static_cast<int>(std::strlen(buffer->data + offset));
    return end == buffer->used - 1 ? end : -1;
}

void init_int_buf(OffsetBuffer* buffer, int n) {
    if (n <= 0) n = 100;
    buffer->items = static_cast<int*>(reallocate(nullptr, static_cast<size_t>(n) * sizeof(int)));
    buffer->count = 0;
    buffer->capacity = n;
    buffer->increment = n;
}

int put_int_buf(OffsetBuffer* buffer, int value) {
    if (buffer->count == buffer->capacity) {
        buffer->capacity += buffer->increment;
        buffer->items =
            static_cast<int*>(reallocate(buffer->items, static_cast<size_t>(buffer->capacity) * sizeof(int)));
    }
    buffer->items[buffer->count] = value;
    return buffer->count++;
}
