// The tools library shared by the tools of the mirn family: the generic entry point and its option
// store, numbered messages, string utilities and line reading, dates, query templates, and file
// names.  The containers and load files are in loadfile.h.
//
// Text bounds: names 127 characters, option and message texts 511, database strings 63; longer
// text is cut.  A routine that writes into a caller's buffer with a `max` writes at most max
// characters and an end byte, so the buffer holds max + 1 bytes.
#pragma once

#include <cstdio>

#include "loadfile.h"

// ------------------------------------------------------------------ entry point (params.cpp, main.cpp)
enum { MIRN_MAX_PARAMS = 2000 };

// The tool body, supplied by each tool: argc and argv are nparam and param (the program name and
// then the file names).  Returns 0; a non-zero result makes main's exit status 1.
int task(int argc, char** argv);

// Argument list: entry 0 the program name, then the file names, then a null pointer.
extern char* param[MIRN_MAX_PARAMS + 1];
extern int nparam;

// Sorts argv[1..argc-1] into options (stored) and file names (wildcards expanded into param).
void sort_args(int argc, char** argv);
void free_param();
// Appends one file argument, expanded when it holds '*' or '?', at list[*count]; at most max
// entries are held.  Returns the new count.
int wild_expand(const char* name, int max, int* count, char** list);

// ------------------------------------------------------------------ option store (options.cpp)
void init_option();
int is_option(const char* text);
void put_option(const char* text);
int def_option(const char* list);
// The stored value; a name that is not stored is error 43.
const char* get_option(const char* name);
int each_option(int n, const char** name, const char** value);
void free_option();
void print_ver();
// Warning 43 for each stored option whose name is not in the comma-separated list `known` (at most
// 50 names), so that a mistyped option does not silently leave its default in force.  Returns the
// number of such options.
int warn_unknown_options(const char* known);

// ------------------------------------------------------------------ numbered messages (messages.cpp)
enum { MIRN_SEV_INFO = 0, MIRN_SEV_WARN = 1, MIRN_SEV_ERROR = 2, MIRN_SEV_DEBUG = 3 };
enum { MIRN_MAX_MESSAGE = 511, MIRN_NUM_MESSAGES = 65 };

extern const char* const error_msg[MIRN_NUM_MESSAGES];
extern int mirn_errorflag;
extern void (*mirn_errhandler)(int severity, const char* text);

[[noreturn]] void mirn_error(int code, const char* format, ...) __attribute__((format(printf, 2, 3)));
int mirn_warn(int code, const char* format, ...) __attribute__((format(printf, 2, 3)));
int mirn_info(int code, const char* format, ...) __attribute__((format(printf, 2, 3)));
void mirn_debug(const char* format, ...) __attribute__((format(printf, 1, 2)));
int mirn_message(int severity, const char* text);

// ------------------------------------------------------------------ strings (strings.cpp, rdlines.cpp)
char* safecopy(char* dst, const char* src, int max);
char* safecat(char* dst, const char* src, int max);
char* strclone(const char* text);
char* strlcase(char* text);
char* strucase(char* text);
char* strclean(char* text);
int first_char(const char* text);
int is_continued(char* line);
void strsplit(char separator, char* text, char** fields, int max);
int strabbrev(const char* word, const char* list);
int strmatch(const char* word, const char* list);
int patmatch(const char* pattern, const char* text);
void breakfname(const char* name, char* directory, char* root, char* extension, int max);
int rdlines(FILE* file, char* text, int max);

// ------------------------------------------------------------------ dates (dates.cpp)
double get_dash_date(const char* text);
double get_mirn_date(const char* text);
double get_slash_date(const char* text);
double get_sybase_date(const char* text);
double get_now();
void put_short_date(double mjd, char* text, int max);
void put_sybase_date(double mjd, char* text, int max);

// ------------------------------------------------------------------ query templates (query.cpp)
// Arguments: a const char* for each '^' outside a repetition, a const char* const* list (ended by
// an empty string) for each '^' inside one.
void build_qry(int conn, const char* templ, ...);
// Where build_qry sends each piece; the database library's qrel_query by default.
extern int (*mirn_query_sender)(int conn, const char* text);
const char* enquote(const char* text);

// ------------------------------------------------------------------ file names (fnames.cpp)
int addsubdir(const char* root, const char* relative, char* result, int max);
void xlate_fname(const char* name, char* result, int max);
PairList* xlate_init(const char* path);
int is_fitsname(const char* name);
