// Completing the rows of the component table: the throughput catalogue gives each file's directory,
// the file's column names give the candidate throughput columns, and the candidate most similar to
// the component name is the throughput column.
#include <cctype>
#include <string>

#include "parttab_steps.h"

// ---------------------------------------------------------------- similarity
int common_length(const char* afirst, const char* alast, const char* bfirst, const char* blast) {
    // Offsets from the first positions; a range whose last precedes its first is empty.
    const long alen = alast - afirst + 1, blen = blast - bfirst + 1;
    long best = 0, match_a = 0, match_b = 0;
    long limit = blen - 1;
    for (long i = 0; i <= alen - 1 - best; ++i) {
        for (long j = 0; j <= limit;) {
            if (afirst[i] != bfirst[j]) {
                ++j;
                continue;
            }
            long run = 0;
            while (i + run < alen && j + run < blen && afirst[i + run] == bfirst[j + run]) ++run;
            if (run > best) {
                best = run;
                match_a = i;
                match_b = j;
                limit = blen - 1 - run;
            }
            j += run;  // positions inside the run are not tried as starts
        }
    }
    if (best == 0) return 0;
    long score = best;
    if (match_a > 0 && match_b > 0)
        score += common_length(afirst, afirst + match_a - 1, bfirst, bfirst + match_b - 1);
    const long end_a = match_a + best - 1, end_b = match_b + best - 1;
    if (end_a < alen - 1 && end_b < blen - 1)
        score += common_length(afirst + end_a + 1, alast, bfirst + end_b + 1, blast);
    return static_cast<int>(score);
}

int similar(std::string_view a, std::string_view b) {
    if (a.empty() || b.empty()) return 0;
    auto lower = [](std::string_view s) {
        std::string t(s);
        for (char& c : t) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        return t;
    };
    const std::string la = lower(a), lb = lower(b);
    return common_length(la.data(), la.data() + la.size() - 1, lb.data(), lb.data() + lb.size() - 1);
}
