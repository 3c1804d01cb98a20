// The typed members of the column, row and array families, written once.  Every family (the
// generic one and each back end's) is a pair of templates over the caller's type, get and put, that
// take the text members' maxch; its named members (one per type letter b, d, r, i, s, t) only call
// them, numbers with maxch 0.  A file defines its members with the macros of its family, inside
// namespace tbl, naming the members' stem and the template; each use lists on its line, in a
// comment, the members it defines, so that a search for a member's name finds its definition
// (tests/tbtables/findable_definitions.py checks it).  Internal to lib/tbtables.
#pragma once

#include <string>

// Column families: P##b .. P##t (tp, cp, buffer, nullflag, [maxch,] first, last) call
// GET(tp, cp, buffer, nullflag, maxch, first, last); Q##b .. Q##t (tp, cp, buffer, [maxch,] first,
// last) call PUT(tp, cp, buffer, maxch, first, last).
#define TBL_COLUMN_GET_MEMBER(NAME, T, GET)                                                                \
    void NAME(TableDescriptor* tp, ColumnDescriptor* cp, T* buffer, bool* nullflag, int first, int last) { \
        GET(tp, cp, buffer, nullflag, 0, first, last);                                                     \
    }
#define TBL_COLUMN_GETS_WITHOUT_BOOL(P, GET)                                                                        \
    TBL_COLUMN_GET_MEMBER(P##d, double, GET)                                                                        \
    TBL_COLUMN_GET_MEMBER(P##r, float, GET)                                                                         \
    TBL_COLUMN_GET_MEMBER(P##i, int, GET)                                                                           \
    TBL_COLUMN_GET_MEMBER(P##s, short, GET)                                                                         \
    void P##t(TableDescriptor* tp, ColumnDescriptor* cp, std::string* buffer, bool* nullflag, int maxch, int first, \
              int last) {                                                                                           \
        GET(tp, cp, buffer, nullflag, maxch, first, last);                                                          \
    }
#define TBL_COLUMN_GETS(P, GET) TBL_COLUMN_GET_MEMBER(P##b, bool, GET) TBL_COLUMN_GETS_WITHOUT_BOOL(P, GET)

#define TBL_COLUMN_PUT_MEMBER(NAME, T, PUT)                                                      \
    void NAME(TableDescriptor* tp, ColumnDescriptor* cp, const T* buffer, int first, int last) { \
        PUT(tp, cp, buffer, 0, first, last);                                                     \
    }
#define TBL_COLUMN_PUTS(Q, PUT)                                                                                       \
    TBL_COLUMN_PUT_MEMBER(Q##b, bool, PUT)                                                                            \
    TBL_COLUMN_PUT_MEMBER(Q##d, double, PUT)                                                                          \
    TBL_COLUMN_PUT_MEMBER(Q##r, float, PUT)                                                                           \
    TBL_COLUMN_PUT_MEMBER(Q##i, int, PUT)                                                                             \
    TBL_COLUMN_PUT_MEMBER(Q##s, short, PUT)                                                                           \
    void Q##t(TableDescriptor* tp, ColumnDescriptor* cp, const std::string* buffer, int maxch, int first, int last) { \
        PUT(tp, cp, buffer, maxch, first, last);                                                                      \
    }

// Row families: P##b .. P##t (tp, colptr, buffer, nullflag, [maxch,] ncols, row) call
// GET(tp, colptr, buffer, nullflag, maxch, ncols, row); Q##b .. Q##t (tp, colptr, buffer, [maxch,]
// ncols, row) call PUT(tp, colptr, buffer, maxch, ncols, row).
#define TBL_ROW_GET_MEMBER(NAME, T, GET)                                                                             \
    void NAME(TableDescriptor* tp, ColumnDescriptor* const* colptr, T* buffer, bool* nullflag, int ncols, int row) { \
        GET(tp, colptr, buffer, nullflag, 0, ncols, row);                                                            \
    }
#define TBL_ROW_PUT_MEMBER(NAME, T, PUT)                                                                   \
    void NAME(TableDescriptor* tp, ColumnDescriptor* const* colptr, const T* buffer, int ncols, int row) { \
        PUT(tp, colptr, buffer, 0, ncols, row);                                                            \
    }
#define TBL_ROW_GETS(P, GET)                                                                                        \
    TBL_ROW_GET_MEMBER(P##b, bool, GET)                                                                             \
    TBL_ROW_GET_MEMBER(P##d, double, GET)                                                                           \
    TBL_ROW_GET_MEMBER(P##r, float, GET)                                                                            \
    TBL_ROW_GET_MEMBER(P##i, int, GET)                                                                              \
    TBL_ROW_GET_MEMBER(P##s, short, GET)                                                                            \
    void P##t(TableDescriptor* tp, ColumnDescriptor* const* colptr, std::string* buffer, bool* nullflag, int maxch, \
              int ncols, int row) {                                                                                 \
        GET(tp, colptr, buffer, nullflag, maxch, ncols, row);                                                       \
    }
#define TBL_ROW_PUTS(Q, PUT)                                                                                         \
    TBL_ROW_PUT_MEMBER(Q##b, bool, PUT)                                                                              \
    TBL_ROW_PUT_MEMBER(Q##d, double, PUT)                                                                            \
    TBL_ROW_PUT_MEMBER(Q##r, float, PUT)                                                                             \
    TBL_ROW_PUT_MEMBER(Q##i, int, PUT)                                                                               \
    TBL_ROW_PUT_MEMBER(Q##s, short, PUT)                                                                             \
    void Q##t(TableDescriptor* tp, ColumnDescriptor* const* colptr, const std::string* buffer, int maxch, int ncols, \
              int row) {                                                                                             \
        PUT(tp, colptr, buffer, maxch, ncols, row);                                                                  \
    }

// Array families: P##b .. P##t (tp, cp, row, buffer, [maxch,] first, nelem) return
// GET(tp, cp, row, buffer, maxch, first, nelem); Q##b .. Q##t (tp, cp, row, buffer, [maxch,] first,
// nelem) call PUT(tp, cp, row, buffer, maxch, first, nelem).
#define TBL_ARRAY_GET_MEMBER(NAME, T, GET)                                                          \
    int NAME(TableDescriptor* tp, ColumnDescriptor* cp, int row, T* buffer, int first, int nelem) { \
        return GET(tp, cp, row, buffer, 0, first, nelem);                                           \
    }
#define TBL_ARRAY_PUT_MEMBER(NAME, T, PUT)                                                                 \
    void NAME(TableDescriptor* tp, ColumnDescriptor* cp, int row, const T* buffer, int first, int nelem) { \
        PUT(tp, cp, row, buffer, 0, first, nelem);                                                         \
    }
#define TBL_ARRAY_GETS(P, GET)                                                                              \
    TBL_ARRAY_GET_MEMBER(P##b, bool, GET)                                                                   \
    TBL_ARRAY_GET_MEMBER(P##d, double, GET)                                                                 \
    TBL_ARRAY_GET_MEMBER(P##r, float, GET)                                                                  \
    TBL_ARRAY_GET_MEMBER(P##i, int, GET)                                                                    \
    TBL_ARRAY_GET_MEMBER(P##s, short, GET)                                                                  \
    int P##t(TableDescriptor* tp, ColumnDescriptor* cp, int row, std::string* buffer, int maxch, int first, \
             int nelem) {                                                                                   \
        return GET(tp, cp, row, buffer, maxch, first, nelem);                                               \
    }
#define TBL_ARRAY_PUTS(Q, PUT)                                                                                     \
    TBL_ARRAY_PUT_MEMBER(Q##b, bool, PUT)                                                                          \
    TBL_ARRAY_PUT_MEMBER(Q##d, double, PUT)                                                                        \
    TBL_ARRAY_PUT_MEMBER(Q##r, float, PUT)                                                                         \
    TBL_ARRAY_PUT_MEMBER(Q##i, int, PUT)                                                                           \
    TBL_ARRAY_PUT_MEMBER(Q##s, short, PUT)                                                                         \
    void Q##t(TableDescriptor* tp, ColumnDescriptor* cp, int row, const std::string* buffer, int maxch, int first, \
              int nelem) {                                                                                         \
        PUT(tp, cp, row, buffer, maxch, first, nelem);                                                             \
    }
