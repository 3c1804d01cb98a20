// Load files: the text form of an in-memory table.  Header lines "NAME = value" up to ENDHEADER,
// then one section of such lines per row, each ended by ENDROW, then ENDFILE.  A COMMENT value
// keeps its text as written and goes on over the following lines up to the next keyword line.
#include <cstdio>
#include <cstring>

#include "loadfile.h"
#include "mirnlib.h"

namespace {

const char* const kCannotOpen = "Cannot open loadfile";
const char* const kSyntaxError = "Syntax error in loadile";

enum { KEYWORD_PREFIX = 20 };

bool above_blank(char c) { return static_cast<signed char>(c) > ' '; }

const char* syntax_error(int line_number) {
    static char message[80];
    std::snprintf(message, sizeof message, "%s at line %d", kSyntaxError, line_number);
    return message;
}

// Splits a value line at its first '=': the name cleaned and upper-cased, the value cleaned
// unless the name is COMMENT, whose value stays as written.  False without '='.
bool split_value_line(char* line, char** name, char** value, bool* is_comment) {
    char* eq = std::strchr(line, '=');
    if (eq == nullptr) return false;
    *eq = '\0';
    *name = strucase(strclean(line));
    *value = eq + 1;
    *is_comment = std::strcmp(*name, "COMMENT") == 0;
    if (!*is_comment) strclean(*value);
    return true;
}

// Writes a COMMENT value after "COMMENT =", ending it with a line end unless it has one.
void write_comment(FILE* file, const char* value) {
    std::fprintf(file, "COMMENT =%s", value);
    size_t n = std::strlen(value);
    if (n == 0 || value[n - 1] != '\n') std::fputc('\n', file);
}

// Reads the header and the rows into table; false at the first offending line.
bool read_sections(LoadReader* reader, CellTable* table) {
    int kind;
    while ((kind = which_load_token(reader)) != LOAD_ENDHEADER) {
        if (kind == LOAD_BLANK || kind == LOAD_COMMENT) continue;
        if (kind != LOAD_TEXT) return false;
        if (reader->comment_mode) {
            cat_tab_key(table, "COMMENT", reader->line);
            continue;
        }
        char *name, *value;
        bool is_comment;
        if (!split_value_line(reader->line, &name, &value, &is_comment)) return false;
        put_tab_key(table, name, value);
        reader->comment_mode = is_comment;
    }

    reader->row = 0;
    reader->comment_mode = 0;
    while ((kind = which_load_token(reader)) != LOAD_ENDFILE) {
        if (kind == LOAD_BLANK || kind == LOAD_COMMENT) continue;
        if (kind == LOAD_ENDROW) {
            reader->row += 1;
            reader->comment_mode = 0;
            continue;
        }
        if (kind != LOAD_TEXT) return false;
        if (reader->comment_mode) {
            if (cat_tab_cell(table, "COMMENT", reader->row, reader->line) < 0) return false;
            continue;
        }
        char *name, *value;
        bool is_comment;
        if (!split_value_line(reader->line, &name, &value, &is_comment)) return false;
        if (put_tab_cell(table, name, reader->row, value) < 0) return false;
        reader->comment_mode = is_comment;
    }

    reader->comment_mode = 0;
    while ((kind = which_load_token(reader)) == LOAD_BLANK) {}
    return kind == LOAD_EOF;
}

}  // namespace

int which_load_token(LoadReader* reader) {
    if (std::fgets(reader->line, sizeof reader->line, reader->file) == nullptr) {
        reader->kind = LOAD_EOF;
        return reader->kind;
    }
    reader->line_number += 1;
    const char* line = reader->line;
    if (std::strchr(line, '\n') == nullptr) {
        reader->kind = LOAD_LONG_LINE;
        return reader->kind;
    }
    if (!reader->comment_mode) {
        int i = 0;
        while (line[i] != '\0' && !above_blank(line[i])) ++i;
        if (line[i] == '\0') reader->kind = LOAD_BLANK;
        else if (line[i] == '#') reader->kind = LOAD_COMMENT;
        else reader->kind = LOAD_TEXT;
        if (reader->kind != LOAD_TEXT) return reader->kind;
    }
    reader->kind = LOAD_TEXT;
    char word[KEYWORD_PREFIX + 1];
    safecopy(word, line, KEYWORD_PREFIX);
    strucase(word);
    int end = static_cast<int>(std::strlen(word));
    while (end > 0 && !above_blank(word[end - 1])) --end;
    word[end] = '\0';
    if (std::strcmp(word, "ENDROW") == 0) reader->kind = LOAD_ENDROW;
    else if (std::strcmp(word, "ENDHEADER") == 0) reader->kind = LOAD_ENDHEADER;
    else if (std::strcmp(word, "ENDFILE") == 0) reader->kind = LOAD_ENDFILE;
    return reader->kind;
}

CellTable* read_loadfile(const char* path) {
    FILE* file = std::fopen(path, "r");
    if (file == nullptr) {
        lod_error = kCannotOpen;
        return nullptr;
    }
    LoadReader reader{};
    reader.file = file;
    CellTable* table = create_table();
    bool ok = read_sections(&reader, table);
    std::fclose(file);
    if (!ok) {
        lod_error = syntax_error(reader.line_number);
        free_table(table);
        return nullptr;
    }
    return table;
}

int write_loadfile(const char* path, const CellTable* table) {
    FILE* file = std::fopen(path, "w");
    if (file == nullptr) {
        lod_error = kCannotOpen;
        return -1;
    }
    for (int i = 0; i < table->keynames.count; ++i) {
        const char* name = get_tab_keyname_bynum(table, i);
        if (std::strcmp(name, "COMMENT") != 0) std::fprintf(file, "%s = %s\n", name, get_tab_keyval_bynum(table, i));
    }
    if (int k = find_text(&table->keynames, "COMMENT"); k >= 0) write_comment(file, get_tab_keyval_bynum(table, k));
    std::fputs("ENDHEADER\n\n", file);

    int comment_column = find_text(&table->colnames, "COMMENT");
    for (int r = 0; r < table->nrows; ++r) {
        for (int c = 0; c < table->ncols; ++c)
            if (c != comment_column)
                std::fprintf(file, "%s = %s\n", get_tab_colname(table, c), get_tab_cell_bynum(table, c, r));
        if (comment_column >= 0) write_comment(file, get_tab_cell_bynum(table, comment_column, r));
        std::fputs("ENDROW\n\n", file);
    }
    std::fputs("ENDFILE\n", file);
    // A write that failed (a full disk) must not pass for a written file.
    bool failed = std::ferror(file) != 0;
    if (std::fclose(file) != 0) failed = true;
    if (failed) {
        lod_error = kCannotOpen;
        return -1;
    }
    return 0;
}
