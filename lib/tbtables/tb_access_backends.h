// The back-end routines of the row family and the element routines gathered per caller type, so that
// the generic families are written once as templates (the column and array families forward through
// the back ends' entry points, tb_entry_points.h).  Every routine takes the text members' maxch (the numeric members
// ignore it).  Internal to lib/tbtables.
#pragma once

#include <string>

#include "fits/fits_tables.h"
#include "tb_convert.h"
#include "tb_element.h"
#include "tbtables.h"
#include "text/text_tables.h"
#include "column/column_tables.h"
#include "row/row_tables.h"

namespace tbl::backend {

template <class T> struct Of;

#define MIRN_NUMERIC_BACKENDS(T, L)                                                                                    \
    template <> struct Of<T> {                                                                                         \
        static void xrg(TableDescriptor* tp, ColumnDescriptor* const* c, T* b, bool* n, int, int nc, int r) {          \
            tbxrg##L(tp, c, b, n, nc, r);                                                                              \
        }                                                                                                              \
        static void yrg(TableDescriptor* tp, ColumnDescriptor* const* c, T* b, bool* n, int, int nc, int r) {          \
            tbyrg##L(tp, c, b, n, nc, r);                                                                              \
        }                                                                                                              \
        static void xrp(TableDescriptor* tp, ColumnDescriptor* const* c, const T* b, int, int nc, int r) {             \
            tbxrp##L(tp, c, b, nc, r);                                                                                 \
        }                                                                                                              \
        static void yrp(TableDescriptor* tp, ColumnDescriptor* const* c, const T* b, int, int nc, int r) {             \
            tbyrp##L(tp, c, b, nc, r);                                                                                 \
        }                                                                                                              \
        static int fag(TableDescriptor* tp, ColumnDescriptor* cp, int r, T* b, int, int f, int n) {                    \
            return tbfag##L(tp, cp, r, b, f, n);                                                                       \
        }                                                                                                              \
        static void fap(TableDescriptor* tp, ColumnDescriptor* cp, int r, const T* b, int, int f, int n) {             \
            tbfap##L(tp, cp, r, b, f, n);                                                                              \
        }                                                                                                              \
        static void zgt(TableDescriptor* tp, ColumnDescriptor* cp, int r, T& v, int) { tbzgt##L(tp, cp, r, v); }       \
        static void zpt(TableDescriptor* tp, ColumnDescriptor* cp, int r, const T& v, int) { tbzpt##L(tp, cp, r, v); } \
        static void egt(TableDescriptor* tp, ColumnDescriptor* cp, int r, T& v, int) { tbegt##L(tp, cp, r, v); }       \
        static void ept(TableDescriptor* tp, ColumnDescriptor* cp, int r, const T& v, int) { tbept##L(tp, cp, r, v); } \
    }

// Of<T>::m forwards to the back-end routine tb + m + T's letter; each use names its routines.
// Of<double>: tbxrgd tbyrgd tbxrpd tbyrpd tbfagd tbfapd tbzgtd tbzptd tbegtd tbeptd
MIRN_NUMERIC_BACKENDS(double, d);
// Of<float>: tbxrgr tbyrgr tbxrpr tbyrpr tbfagr tbfapr tbzgtr tbzptr tbegtr tbeptr
MIRN_NUMERIC_BACKENDS(float, r);
// Of<int>: tbxrgi tbyrgi tbxrpi tbyrpi tbfagi tbfapi tbzgti tbzpti tbegti tbepti
MIRN_NUMERIC_BACKENDS(int, i);
// Of<short>: tbxrgs tbyrgs tbxrps tbyrps tbfags tbfaps tbzgts tbzpts tbegts tbepts
MIRN_NUMERIC_BACKENDS(short, s);
// Of<bool>: tbxrgb tbyrgb tbxrpb tbyrpb tbfagb tbfapb tbzgtb tbzptb tbegtb tbeptb
MIRN_NUMERIC_BACKENDS(bool, b);
#undef MIRN_NUMERIC_BACKENDS

template <> struct Of<std::string> {
    using S = std::string;
    static void xrg(TableDescriptor* tp, ColumnDescriptor* const* c, S* b, bool* n, int m, int nc, int r) {
        tbxrgt(tp, c, b, n, m, nc, r);
    }
    static void yrg(TableDescriptor* tp, ColumnDescriptor* const* c, S* b, bool* n, int m, int nc, int r) {
        tbyrgt(tp, c, b, n, m, nc, r);
    }
    static void xrp(TableDescriptor* tp, ColumnDescriptor* const* c, const S* b, int m, int nc, int r) {
        tbxrpt(tp, c, b, m, nc, r);
    }
    static void yrp(TableDescriptor* tp, ColumnDescriptor* const* c, const S* b, int m, int nc, int r) {
        tbyrpt(tp, c, b, m, nc, r);
    }
    static int fag(TableDescriptor* tp, ColumnDescriptor* cp, int r, S* b, int m, int f, int n) {
        return tbfagt(tp, cp, r, b, m, f, n);
    }
    static void fap(TableDescriptor* tp, ColumnDescriptor* cp, int r, const S* b, int m, int f, int n) {
        tbfapt(tp, cp, r, b, m, f, n);
    }
    static void zgt(TableDescriptor* tp, ColumnDescriptor* cp, int r, S& v, int m) { tbzgtt(tp, cp, r, v, m); }
    static void zpt(TableDescriptor* tp, ColumnDescriptor* cp, int r, const S& v, int m) {
        tbzptt(tp, cp, r, std::string_view(v).substr(0, static_cast<std::size_t>(std::max(m, 0))));
    }
    static void egt(TableDescriptor* tp, ColumnDescriptor* cp, int r, S& v, int m) { tbegtt(tp, cp, r, v, m); }
    static void ept(TableDescriptor* tp, ColumnDescriptor* cp, int r, const S& v, int m) {
        tbeptt(tp, cp, r, std::string_view(v).substr(0, static_cast<std::size_t>(std::max(m, 0))));
    }
};

// Undefined test of a value read through the text and FITS back ends (null flags of the generic
// families): the type's undefined value; a text that is empty or "INDEF".
inline bool is_null(double v) { return v == vos::INDEFD; }
inline bool is_null(float v) { return v == vos::INDEFR; }
inline bool is_null(int v) { return v == vos::INDEFI; }
inline bool is_null(short v) { return v == vos::INDEFS; }
inline bool is_null(const std::string& v) { return is_undefined_text(v, false); }
// A FITS cell read as text: a number's print format may pad "INDEF".
inline bool fits_text_null(const ColumnDescriptor* cp, const std::string& v) {
    return is_undefined_text(v, cp->datatype >= 0 && cp->datatype != TY_CHAR);
}

// Calls run(first, last, slot) once per run of consecutive table rows among the selected rows
// selfirst..sellast (already mapped, so they exist): first..last are table rows, slot the index of
// the run's first row in the caller's buffers.  Without a row selector that is one run.
template <class F> void for_each_run(TableDescriptor* tp, int selfirst, int sellast, F run) {
    if (sellast < selfirst) return;
    if (!tp->row_selector || tp->rowset == nullptr) {
        run(selfirst, sellast, 0);
        return;
    }
    const RowSet* set = tp->rowset;
    int row = rstrom(tp->rowset, selfirst);
    // The range holding row: the first whose upper end is not below it.
    int lo = 1, hi = set->nrange;
    while (lo < hi) {
        const int mid = (lo + hi) / 2;
        if (set->hi[mid] < row) lo = mid + 1;
        else hi = mid;
    }
    int range = lo;
    for (int sel = selfirst; sel <= sellast;) {
        const int n = std::min(set->hi[range] - row + 1, sellast - sel + 1);
        run(row, row + n - 1, sel - selfirst);
        sel += n;
        if (++range > set->nrange) break;
        row = set->lo[range];
    }
}

}  // namespace tbl::backend
