// Row sets: a set of row numbers kept as ascending, disjoint, non-touching ranges with cumulative
// member counts, so that the n-th member and membership are found by galloping from the range of
// the previous lookup and then a binary search.
#pragma once

#include <string>
#include <vector>

namespace tbl {

struct RowSet {
    int nrange = 0;  // ranges in use
    int maxrange = 1;  // capacity of the arrays
    int lastidx = 0;  // range of the previous lookup (search hint), 0 = none
    std::vector<int> lo, hi, count;  // index 0 unused: ranges count from 1
};

RowSet* rstcre(int& lo, int& hi);
void rstfre(RowSet* set);
RowSet* rstcoy(RowSet* set);
// A set made at once from n ranges lo[k]..hi[k] given in ascending order and disjoint.
RowSet* rst_from_ranges(const int* lo, const int* hi, int n);
RowSet* rstand(RowSet* set1, RowSet* set2);
RowSet* rstor(RowSet* set1, RowSet* set2);
RowSet* rstnot(int nrow, RowSet* set);
int rstnem(RowSet* set);
int rstrom(RowSet* set, int n);
bool rstint(RowSet* set, int row);
void rstadl(RowSet* set, int row);
void rstdel(RowSet* set, int row);
void rstadb(RowSet* set, int row, int n);
void rstdeb(RowSet* set, int row, int n);
void rstshw(RowSet* set, std::string& text, int maxch);

}  // namespace tbl
