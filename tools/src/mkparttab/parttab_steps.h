// The tool's two steps after the database query: completing each row's throughput file and column
// (update_comp and its helpers) and writing the finished table through the table call interface
// (write_lonqtab).
#pragma once

#include <string>
#include <string_view>

struct CellTable;
struct StringList;

// Completes FILENAME of every row: the catalogue directory, the file name and, unless it is
// "throughput", the chosen throughput column in brackets.  Returns the table.
CellTable* update_comp(CellTable* table);
// The throughput column of the table file `path` for the component, at most max characters; empty
// (after warning 25) when the file has no candidate column.
void getthrucol(const std::string& path, const std::string& component, std::string& column, int max);
// Appends the candidate throughput columns of the table file to the list.  Returns the list.
StringList* getthrulist(const std::string& path, StringList* list);
// Similarity of two strings, ignoring case: 0 when either is empty.
int similar(std::string_view a, std::string_view b);
// Similarity of the ranges [afirst, alast] and [bfirst, blast] (both ends inclusive).
int common_length(const char* afirst, const char* alast, const char* bfirst, const char* blast);

// Writes the table as the table file `name`, one character column of widths[i] characters per
// column; ncols is the number of widths.
void write_lonqtab(const CellTable* table, int ncols, const int* widths, const std::string& name);
