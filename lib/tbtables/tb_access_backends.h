// The back-end routines of the column, row and array families gathered per caller type, so that the
// generic families are written once as templates.  Every routine takes the text members' maxch (the
// numeric members ignore it).  Internal to lib/tbtables.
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
        static void xcg(TableDescriptor* tp, ColumnDescriptor* cp, T* b, bool* n, int, int f, int l) {                 \
            tbxcg##L(tp, cp, b, n, f, l);                                                                              \
        }                                                                                                              \
        static void ycg(TableDescriptor* tp, ColumnDescriptor* cp, T* b, bool* n, int, int f, int l) {                 \
            tbycg##L(tp, cp, b, n, f, l);                                                                              \
        }                                                                                                              \
        static void zcg(TableDescriptor* tp, ColumnDescriptor* cp, T* b, bool* n, int, int f, int l) {                 \
            tbzcg##L(tp, cp, b, n, f, l);                                                                              \
        }                                                                                                              \
        static void xcp(TableDescriptor* tp, ColumnDescriptor* cp, const T* b, int, int f, int l) {                    \
            tbxcp##L(tp, cp, b, f, l);                                                                                 \
        }                                                                                                              \
        static void ycp(TableDescriptor* tp, ColumnDescriptor* cp, const T* b, int, int f, int l) {                    \
            tbycp##L(tp, cp, b, f, l);                                                                                 \
        }                                                                                                              \
        static void zcp(TableDescriptor* tp, ColumnDescriptor* cp, const T* b, int, int f, int l) {                    \
            tbzcp##L(tp, cp, b, f, l);                                                                                 \
        }                                                                                                              \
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
        static int xag(TableDescriptor* tp, ColumnDescriptor* cp, int r, T* b, int, int f, int n) {                    \
            return tbxag##L(tp, cp, r, b, f, n);                                                                       \
        }                                                                                                              \
        static void xap(TableDescriptor* tp, ColumnDescriptor* cp, int r, const T* b, int, int f, int n) {             \
            tbxap##L(tp, cp, r, b, f, n);                                                                              \
        }                                                                                                              \
        static int fag(TableDescriptor* tp, ColumnDescriptor* cp, int r, T* b, int, int f, int n) {                    \
            return tbfag##L(tp, cp, r, b, f, n);                                                                       \
        }                                                                                                              \
        static void fap(TableDescriptor* tp, ColumnDescriptor* cp, int r, const T* b, int, int f, int n) {             \
            tbfap##L(tp, cp, r, b, f, n);                                                                              \
        }                                                                                                              \
        static void fcp(TableDescriptor* tp, ColumnDescriptor* cp, const T* b, int, int f, int l) {                    \
            tbfcp##L(tp, cp, b, f, l);                                                                                 \
        }                                                                                                              \
        static void zgt(TableDescriptor* tp, ColumnDescriptor* cp, int r, T& v, int) { tbzgt##L(tp, cp, r, v); }       \
        static void zpt(TableDescriptor* tp, ColumnDescriptor* cp, int r, const T& v, int) { tbzpt##L(tp, cp, r, v); } \
        static void egt(TableDescriptor* tp, ColumnDescriptor* cp, int r, T& v, int) { tbegt##L(tp, cp, r, v); }       \
        static void ept(TableDescriptor* tp, ColumnDescriptor* cp, int r, const T& v, int) { tbept##L(tp, cp, r, v); } \
    }

// Of<T>::m forwards to the back-end routine tb + m + T's letter; each use names its routines.
// Of<double>: tbxcgd tbycgd tbzcgd tbxcpd tbycpd tbzcpd tbxrgd tbyrgd tbxrpd tbyrpd
//     tbxagd tbxapd tbfagd tbfapd tbfcpd tbzgtd tbzptd tbegtd tbeptd
MIRN_NUMERIC_BACKENDS(double, d);
// Of<float>: tbxcgr tbycgr tbzcgr tbxcpr tbycpr tbzcpr tbxrgr tbyrgr tbxrpr tbyrpr
//     tbxagr tbxapr tbfagr tbfapr tbfcpr tbzgtr tbzptr tbegtr tbeptr
MIRN_NUMERIC_BACKENDS(float, r);
// Of<int>: tbxcgi tbycgi tbzcgi tbxcpi tbycpi tbzcpi tbxrgi tbyrgi tbxrpi tbyrpi
//     tbxagi tbxapi tbfagi tbfapi tbfcpi tbzgti tbzpti tbegti tbepti
MIRN_NUMERIC_BACKENDS(int, i);
// Of<short>: tbxcgs tbycgs tbzcgs tbxcps tbycps tbzcps tbxrgs tbyrgs tbxrps tbyrps
//     tbxags tbxaps tbfags tbfaps tbfcps tbzgts tbzpts tbegts tbepts
MIRN_NUMERIC_BACKENDS(short, s);
// Of<bool>: tbxcgb tbycgb tbzcgb tbxcpb tbycpb tbzcpb tbxrgb tbyrgb tbxrpb tbyrpb
//     tbxagb tbxapb tbfagb tbfapb tbfcpb tbzgtb tbzptb tbegtb tbeptb
MIRN_NUMERIC_BACKENDS(bool, b);
#undef MIRN_NUMERIC_BACKENDS

// FITS column reads over consecutive rows (Booleans have their own rule: see fits_bool).
#define MIRN_FITS_COLUMN_READ(T, L)                                                                            \
    inline void fits_column_get(TableDescriptor* tp, ColumnDescriptor* cp, T* b, bool* n, int, int f, int l) { \
        tbfcg##L(tp, cp, b, n, f, l);                                                                          \
    }
MIRN_FITS_COLUMN_READ(double, d)  // fits_column_get over tbfcgd
MIRN_FITS_COLUMN_READ(float, r)  // fits_column_get over tbfcgr
MIRN_FITS_COLUMN_READ(int, i)  // fits_column_get over tbfcgi
MIRN_FITS_COLUMN_READ(short, s)  // fits_column_get over tbfcgs
#undef MIRN_FITS_COLUMN_READ
inline void fits_column_get(TableDescriptor* tp, ColumnDescriptor* cp, std::string* b, bool* n, int m, int f, int l) {
    tbfcgt(tp, cp, b, n, m, f, l);
}

template <> struct Of<std::string> {
    using S = std::string;
    static void xcg(TableDescriptor* tp, ColumnDescriptor* cp, S* b, bool* n, int m, int f, int l) {
        tbxcgt(tp, cp, b, n, m, f, l);
    }
    static void ycg(TableDescriptor* tp, ColumnDescriptor* cp, S* b, bool* n, int m, int f, int l) {
        tbycgt(tp, cp, b, n, m, f, l);
    }
    static void zcg(TableDescriptor* tp, ColumnDescriptor* cp, S* b, bool* n, int m, int f, int l) {
        tbzcgt(tp, cp, b, n, m, f, l);
    }
    static void xcp(TableDescriptor* tp, ColumnDescriptor* cp, const S* b, int m, int f, int l) {
        tbxcpt(tp, cp, b, m, f, l);
    }
    static void ycp(TableDescriptor* tp, ColumnDescriptor* cp, const S* b, int m, int f, int l) {
        tbycpt(tp, cp, b, m, f, l);
    }
    static void zcp(TableDescriptor* tp, ColumnDescriptor* cp, const S* b, int m, int f, int l) {
        tbzcpt(tp, cp, b, m, f, l);
    }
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
    static int xag(TableDescriptor* tp, ColumnDescriptor* cp, int r, S* b, int m, int f, int n) {
        return tbxagt(tp, cp, r, b, m, f, n);
    }
    static void xap(TableDescriptor* tp, ColumnDescriptor* cp, int r, const S* b, int m, int f, int n) {
        tbxapt(tp, cp, r, b, m, f, n);
    }
    static int fag(TableDescriptor* tp, ColumnDescriptor* cp, int r, S* b, int m, int f, int n) {
        return tbfagt(tp, cp, r, b, m, f, n);
    }
    static void fap(TableDescriptor* tp, ColumnDescriptor* cp, int r, const S* b, int m, int f, int n) {
        tbfapt(tp, cp, r, b, m, f, n);
    }
    static void fcp(TableDescriptor* tp, ColumnDescriptor* cp, const S* b, int m, int f, int l) {
        tbfcpt(tp, cp, b, m, f, l);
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

// A FITS cell read as a Boolean by the column and row families: a logical column is read as an int,
// true exactly when it is 1 and null when undefined; any other column as the element family reads a
// Boolean, null when the cell is undefined.
void fits_bool(TableDescriptor* tp, ColumnDescriptor* cp, int row, bool& value, bool& null);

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
