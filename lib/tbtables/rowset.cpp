// Row sets: ordered lists of disjoint row ranges with cumulative counts.
#include "rowset.h"

#include <algorithm>

namespace tbl {
namespace {

// Ranges copied out of a set while it is cut and rebuilt.
struct Tail {
    std::vector<int> lo, hi;
};

// Grows the three arrays by doubling; sizes are maxrange + 1 because slot 0 is unused. The size
// test lets a fresh set, whose arrays are empty, allocate even when n fits. From maxrange 1, n = 5
// gives 8, so 9 slots. maxrange must be at least 1 or the doubling would not end.
void reserve_ranges(RowSet* s, int n) {
    if (n <= s->maxrange && static_cast<int>(s->lo.size()) > s->maxrange) return;
    while (s->maxrange < n) s->maxrange *= 2;
    s->lo.resize(s->maxrange + 1);
    s->hi.resize(s->maxrange + 1);
    s->count.resize(s->maxrange + 1);
}

RowSet* new_set() {
    auto* s = new RowSet;
    s->maxrange = 1;
    reserve_ranges(s, 1);
    return s;
}

// First index whose key (hi or count) is >= value; nrange+1 when none.  Gallops from lastidx.
int gallop(RowSet* s, const std::vector<int>& key, int value) {
    int n = s->nrange, c = s->lastidx, lower, upper;
    // Without a usable hint the whole list is searched. A lookup that found nothing leaves nrange
    // + 1 behind, which lands here too.
    if (c < 1 || c > n) {
        lower = 0;
        upper = n + 1;
    } else if (key[c] < value) {
        lower = c;
        upper = n + 1;
        // Probes c+1, c+2, c+4 and so on, so a lookup near the previous one costs few steps. The
        // step limit stops before doubling could overflow int.
        for (int step = 1;; step *= 2) {
            int p = c + step;
            if (p > n) break;
            if (key[p] >= value) {
                upper = p;
                break;
            }
            lower = p;
            if (step > (1 << 29)) break;
        }
    } else {
        upper = c;
        lower = 0;
        for (int step = 1;; step *= 2) {
            int p = c - step;
            if (p < 1) break;
            if (key[p] < value) {
                lower = p;
                break;
            }
            upper = p;
            if (step > (1 << 29)) break;
        }
    }
    // The answer lies in (lower, upper]. upper may be nrange + 1, but key[upper] is never read
    // because m stays below u.
    int l = lower + 1, u = upper;
    while (l < u) {
        int m = l + (u - l) / 2;
        if (key[m] < value) l = m + 1;
        else u = m;
    }
    return u;
}

// Index of the first range ending at or after row, which may start after row; callers must still
// compare its lo. The result becomes the next search's hint.
int rstfic(RowSet* s, int row) {
    int u = gallop(s, s->hi, row);
    s->lastidx = u;
    return u;
}

// Appends at the end only, so callers must add ranges in ascending order. A range starting right
// after the last one is merged into it: 4:6 after 1:3 leaves one range 1:6 with count 6.
void rstade(RowSet* s, int lo, int hi) {
    int n = s->nrange;
    if (n > 0 && lo == s->hi[n] + 1) {
        s->count[n] += hi - s->hi[n];
        s->hi[n] = hi;
        return;
    }
    reserve_ranges(s, n + 1);
    ++s->nrange;
    s->lo[n + 1] = lo;
    s->hi[n + 1] = hi;
    s->count[n + 1] = (n > 0 ? s->count[n] : 0) + hi - lo + 1;
}

// A copy is needed because rebuilding writes over these same slots. With k past the end the tail
// is empty.
Tail rsttal(RowSet* s, int k) {
    Tail t;
    for (int i = k; i <= s->nrange; ++i) {
        t.lo.push_back(s->lo[i]);
        t.hi.push_back(s->hi[i]);
    }
    return t;
}

// Going through rstade recomputes the cumulative counts and joins the first tail range to the one
// before it when they now touch.
void rstcot(RowSet* s, const Tail& t, int shift) {
    for (std::size_t i = 0; i < t.lo.size(); ++i) rstade(s, t.lo[i] + shift, t.hi[i] + shift);
}

void cut(RowSet* s, int n) {
    s->nrange = std::max(0, n);
    s->lastidx = 0;
}

}  // namespace

// Bounds given in reverse are swapped in the caller's own variables. A lower bound of 0 after that
// makes an empty set.
RowSet* rstcre(int& lo, int& hi) {
    if (hi < lo) std::swap(lo, hi);
    RowSet* s = new_set();
    if (lo != 0) rstade(s, lo, hi);
    return s;
}

void rstfre(RowSet* set) { delete set; }

// The arrays are sized to the ranges given and written once, not cleared first: a selection of many
// short runs makes a large set, whose fresh pages are the cost.  Ranges that touch are joined, as
// rstade joins them.
RowSet* rst_from_ranges(const int* lo, const int* hi, int n) {
    bool touching = false;
    for (int k = 1; k < n && !touching; ++k) touching = lo[k] == hi[k - 1] + 1;
    if (touching) {
        RowSet* s = new_set();
        reserve_ranges(s, n);
        for (int k = 0; k < n; ++k) rstade(s, lo[k], hi[k]);
        return s;
    }
    auto* s = new RowSet;
    s->maxrange = std::max(1, n);
    s->nrange = n;
    const std::size_t size = static_cast<std::size_t>(s->maxrange) + 1;
    s->lo.reserve(size);
    s->hi.reserve(size);
    s->count.reserve(size);
    s->lo.push_back(0);
    s->hi.push_back(0);
    s->count.push_back(0);
    s->lo.insert(s->lo.end(), lo, lo + n);
    s->hi.insert(s->hi.end(), hi, hi + n);
    int total = 0;
    for (int k = 0; k < n; ++k) {
        total += hi[k] - lo[k] + 1;
        s->count.push_back(total);
    }
    // Matters for n = 0, where the arrays hold just slot 0 but maxrange is 1.
    s->lo.resize(size);
    s->hi.resize(size);
    s->count.resize(size);
    return s;
}

RowSet* rstcoy(RowSet* set) {
    auto* s = new RowSet(*set);
    s->lastidx = 0;
    return s;
}

RowSet* rstand(RowSet* a, RowSet* b) {
    RowSet* s = new_set();
    int i = 1, j = 1;
    while (i <= a->nrange && j <= b->nrange) {
        int lo = std::max(a->lo[i], b->lo[j]), hi = std::min(a->hi[i], b->hi[j]);
        if (lo <= hi) rstade(s, lo, hi);
        // The range that ends first is used up, while the other may still meet the next one:
        // 1:5,8:10 with 4:9 gives 4:5,8:9.
        if (a->hi[i] < b->hi[j]) ++i;
        else ++j;
    }
    return s;
}

// Union: the heads of both lists are taken in order of their first row; a range that starts
// inside (or right after) the current one extends it.
RowSet* rstor(RowSet* a, RowSet* b) {
    RowSet* s = new_set();
    int i = 1, j = 1;
    bool have = false;
    int clo = 0, chi = 0;
    while (i <= a->nrange || j <= b->nrange) {
        int lo, hi;
        if (j > b->nrange || (i <= a->nrange && a->lo[i] <= b->lo[j])) {
            lo = a->lo[i];
            hi = a->hi[i];
            ++i;
        } else {
            lo = b->lo[j];
            hi = b->hi[j];
            ++j;
        }
        // Tests overlap only; a range starting at chi + 1 is joined later by rstade.
        if (have && lo <= chi) {
            chi = std::max(chi, hi);
        } else {
            if (have) rstade(s, clo, chi);
            clo = lo;
            chi = hi;
            have = true;
        }
    }
    if (have) rstade(s, clo, chi);
    return s;
}

RowSet* rstnot(int nrow, RowSet* set) {
    RowSet* s = new_set();
    // First row after the ranges passed so far. For 3:5 and nrow 10 the gaps are 1:2 and 6:10.
    int next = 1;
    for (int i = 1; i <= set->nrange; ++i) {
        if (next < set->lo[i]) rstade(s, next, set->lo[i] - 1);
        next = set->hi[i] + 1;
    }
    if (next <= nrow) rstade(s, next, nrow);
    return s;
}

int rstnem(RowSet* set) { return set->nrange > 0 ? set->count[set->nrange] : 0; }

int rstrom(RowSet* set, int n) {
    if (n < 1) return 0;
    int a = gallop(set, set->count, n);
    if (a < 1 || a > set->nrange) {
        set->lastidx = a;
        return 0;
    }
    // Counts back from the range's end. For 3:5,9:12 the counts are 3 and 7, so member 5 is 12 -
    // (7 - 5) = 10.
    int member = set->hi[a] - (set->count[a] - n);
    if (member < 1) {
        set->lastidx = 0;
        return 0;
    }
    set->lastidx = a;
    return member;
}

bool rstint(RowSet* set, int row) {
    int k = rstfic(set, row);
    return k <= set->nrange && set->lo[k] <= row;
}

void rstadl(RowSet* set, int row) {
    int k = rstfic(set, row);
    if (k > set->nrange) {
        rstade(set, row, row);
        return;
    }
    if (set->lo[k] <= row) return;
    // The row falls in a gap before range k. Adding 4 to 1:3,5:7 joins both sides into 1:7.
    Tail t = rsttal(set, k);
    cut(set, k - 1);
    rstade(set, row, row);
    rstcot(set, t, 0);
}

void rstdel(RowSet* set, int row) {
    int k = rstfic(set, row);
    if (k > set->nrange || row < set->lo[k]) return;
    int lo = set->lo[k], hi = set->hi[k];
    Tail t = rsttal(set, k + 1);
    cut(set, k - 1);
    // Up to two pieces remain: deleting 4 from 3:6 leaves 3:3 and 5:6, and a one-row range
    // vanishes.
    if (lo < row) rstade(set, lo, row - 1);
    if (row < hi) rstade(set, row + 1, hi);
    rstcot(set, t, 0);
}

// Inserts n rows after row as members and moves later ones up by n. Inserting 2 after row 4 turns
// 3:6 into 3:8.
void rstadb(RowSet* set, int row, int n) {
    int k = rstfic(set, row + 1);
    if (k > set->nrange) {
        rstade(set, row + 1, row + n);
        return;
    }
    int blo, bhi, from;
    if (row + 1 < set->lo[k]) {
        blo = row + 1;
        bhi = row + n;
        from = k;
    } else {
        blo = set->lo[k];
        bhi = set->hi[k] + n;
        from = k + 1;
    }
    Tail t = rsttal(set, from);
    cut(set, k - 1);
    rstade(set, blo, bhi);
    rstcot(set, t, n);
}

// Removes rows row to row + n - 1 and moves later members down by n.
void rstdeb(RowSet* set, int row, int n) {
    int a = rstfic(set, row);
    if (a > set->nrange) return;
    int keep[2][2], nkeep = 0;
    if (set->lo[a] < row) {
        keep[nkeep][0] = set->lo[a];
        keep[nkeep][1] = row - 1;
        ++nkeep;
    }
    int j = rstfic(set, row + n);
    // This range reaches past the removed block, so its remainder now starts at row. Removing 2
    // rows at 5 from 3:10 keeps 3:4 and 5:8, which rstade joins into 3:8.
    if (j <= set->nrange && set->lo[j] < row + n) {
        keep[nkeep][0] = row;
        keep[nkeep][1] = set->hi[j] - n;
        ++nkeep;
        ++j;
    }
    Tail t = rsttal(set, j);
    cut(set, a - 1);
    for (int i = 0; i < nkeep; ++i) rstade(set, keep[i][0], keep[i][1]);
    rstcot(set, t, -n);
}

void rstshw(RowSet* set, std::string& text, int maxch) {
    text.clear();
    for (int i = 1; i <= set->nrange; ++i) {
        if (i > 1) text += ',';
        text += std::to_string(set->lo[i]);
        if (set->hi[i] != set->lo[i]) text += ':' + std::to_string(set->hi[i]);
    }
    // The cut may fall inside a number; a negative maxch means no limit.
    if (maxch >= 0 && static_cast<int>(text.size()) > maxch) text.resize(maxch);
}

}  // namespace tbl
