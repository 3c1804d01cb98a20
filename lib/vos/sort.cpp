// Sorting with a caller's three-way comparison.
#include <algorithm>

#include "vos.h"

namespace vos {

void qsort_indices(std::vector<int>& v, const std::function<int(int, int)>& compare) {
    // A merge sort: equal entries keep their order, and a comparison that is not a strict weak
    // order cannot make it run outside the vector.
    std::stable_sort(v.begin(), v.end(), [&](int a, int b) { return compare(a, b) < 0; });
}

}  // namespace vos
