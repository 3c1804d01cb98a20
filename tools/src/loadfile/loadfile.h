// Containers of the tools library: growable byte and int buffers, string lists, key/value pair
// lists, the in-memory table of keywords, columns and text cells, and load files (the text form
// of such a table).
//
// Strings are never removed or shrunk: replacing a string appends the new text and repoints its
// slot.  A text returned by a get routine stays valid only until the next addition to the same
// list.  Table and list failures return -1 or null and leave their text in lod_error.
#pragma once

#include <cstdio>

struct CharBuffer {
    char* data;
    int used;
    int capacity;
    int increment;
};

struct OffsetBuffer {
    int* items;
    int count;
    int capacity;
    int increment;
};

struct StringList {
    CharBuffer chars;
    OffsetBuffer offsets;
    int count;
};

struct PairList {
    StringList keys;
    StringList values;
};

// Cell (r, c) is slot 1 + r * ncols + c of cells; slot 0 is the empty text shared by every cell
// that has no value.
struct CellTable {
    StringList keynames;
    StringList keyvalues;
    StringList colnames;
    StringList cells;
    int nrows;
    int ncols;
};

extern const char* lod_error;

// ------------------------------------------------------------------ buffers (buffers.cpp)
void init_char_buf(CharBuffer* buffer, int size);
int put_char_buf(CharBuffer* buffer, const char* text);
int top_char_buf(const CharBuffer* buffer, int offset);
void init_int_buf(OffsetBuffer* buffer, int n);
int put_int_buf(OffsetBuffer* buffer, int value);

// ------------------------------------------------------------------ string lists (textlist.cpp)
void init_text(StringList* list, int slots, int size);
int add_text(StringList* list, const char* text);
int put_text(StringList* list, int i, const char* text);
const char* get_text(const StringList* list, int i);
int find_text(const StringList* list, const char* text);
int copy_text(StringList* list, int from, int to);
int cat_text(StringList* list, int i, const char* text);
void free_text(StringList* list);

// ------------------------------------------------------------------ pair lists (alist.cpp)
PairList* create_alist();
void add_alist(PairList* list, const char* key, const char* value);
const char* find_alist(const PairList* list, const char* key);
int each_alist(const PairList* list, int i, const char** key, const char** value);
const char* patmatch_alist(const PairList* list, const char* text);
const char* match_alist(const PairList* list, const char* pattern, int* position);
void free_alist(PairList* list);
// Reads lines of a key and a value; a file that cannot be opened is error 1.
PairList* read_alist(const char* path);

// ------------------------------------------------------------------ in-memory table (celltable.cpp)
CellTable* create_table();
void free_table(CellTable* table);
int add_tab_col(CellTable* table, const char* name);
int put_tab_cell(CellTable* table, const char* name, int row, const char* value);
const char* get_tab_cell(const CellTable* table, const char* name, int row);
const char* get_tab_cell_bynum(const CellTable* table, int column, int row);
int cat_tab_cell(CellTable* table, const char* name, int row, const char* text);
const char* get_tab_colname(const CellTable* table, int i);
int get_tab_colnum(const CellTable* table, const char* name);
int put_tab_key(CellTable* table, const char* name, const char* value);
const char* get_tab_key(const CellTable* table, const char* name);
int cat_tab_key(CellTable* table, const char* name, const char* text);
const char* get_tab_keyname_bynum(const CellTable* table, int i);
const char* get_tab_keyval_bynum(const CellTable* table, int i);
void trunc_table(CellTable* table, int n);

// ------------------------------------------------------------------ load files (loadfile.cpp)
struct LoadReader {
    FILE* file;
    char line[81];
    int kind;
    int line_number;
    int row;
    int comment_mode;
};

enum {
    LOAD_LONG_LINE = 0,
    LOAD_EOF = 1,
    LOAD_BLANK = 2,
    LOAD_COMMENT = 3,
    LOAD_TEXT = 4,
    LOAD_ENDROW = 5,
    LOAD_ENDHEADER = 6,
    LOAD_ENDFILE = 7
};

CellTable* read_loadfile(const char* path);
int write_loadfile(const char* path, const CellTable* table);
int which_load_token(LoadReader* reader);
