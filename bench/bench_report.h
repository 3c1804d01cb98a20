// What every benchmark prints: one line per job with the project's time, the peer's time, the
// ratio project / peer, the goal and whether it is met.  Each line is also written in a fixed
// machine-readable form ("@result" and tab-separated fields) that bench/run gathers into one table
// at the end of a run.
#pragma once

#include <algorithm>
#include <cstdio>
#include <vector>

namespace bench {

inline double median(std::vector<double> v) {
    if (v.empty()) return 0.0;
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n % 2 ? v[n / 2] : 0.5 * (v[n / 2 - 1] + v[n / 2]);
}

// A comparison: seconds (or another unit) on both sides (medians), the peer's name, the goal on
// the ratio project / peer.
inline void report(const char* job, double project_s, const char* peer, double peer_s, double goal,
                   const char* unit = "s") {
    const double ratio = peer_s > 0 ? project_s / peer_s : 0.0;
    const char* met = ratio <= goal ? "yes" : "no";
    std::printf("%-58s %9.4f %s  %-26s %9.4f %s  ratio %6.2f  goal <= %-5.2f %s\n", job, project_s, unit, peer, peer_s,
                unit, ratio, goal, met);
    std::printf("@result\t%s\t%.4f %s\t%s %.4f %s\t%.2f\t<= %.2f\t%s\n", job, project_s, unit, peer, peer_s, unit,
                ratio, goal, met);
    std::fflush(stdout);
}

// A measure with no peer (a growth ratio, a peak size): the value against its bound.
inline void report_value(const char* job, double value, const char* unit, double bound) {
    const char* met = value <= bound ? "yes" : "no";
    std::printf("%-58s %9.3f %-4s bound <= %.2f %s\n", job, value, unit, bound, met);
    std::printf("@result\t%s\t%.3f %s\t-\t-\t<= %.2f %s\t%s\n", job, value, unit, bound, unit, met);
    std::fflush(stdout);
}

}  // namespace bench
