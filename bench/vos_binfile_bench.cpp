// Many small reads and writes at nearby char offsets, as the table back ends do them (one element
// per call).  With the file's buffer they cost memory copies; the run reports the time per call.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "vos.h"

int main() {
    const std::string name = vos::make_temp_file("tmp$", "vosbench");
    vos::BinaryFile* f = vos::open_binary(name, vos::NEW_FILE);
    const int rows = 200000;
    const int row_chars = 13;  // an odd row length, so elements straddle buffer boundaries
    double value = 1.25;
    auto start = std::chrono::steady_clock::now();
    for (int r = 0; r < rows; ++r) {
        for (int col = 0; col < 3; ++col) {
            vos::seek(f, 1 + static_cast<vos::FileCharOffset>(r) * row_chars + col * 4);
            vos::write(f, &value, 4);
        }
    }
    auto mid = std::chrono::steady_clock::now();
    double sum = 0;
    for (int r = 0; r < rows; ++r) {
        for (int col = 0; col < 3; ++col) {
            vos::seek(f, 1 + static_cast<vos::FileCharOffset>(r) * row_chars + col * 4);
            double v = 0;
            vos::read(f, &v, 4);
            sum += v;
        }
    }
    auto end = std::chrono::steady_clock::now();
    vos::close_binary(f);
    vos::delete_file(name);
    const double calls = 3.0 * rows;
    auto ns = [&](auto a, auto b) { return std::chrono::duration<double, std::nano>(b - a).count() / calls; };
    std::printf("small writes: %.1f ns per call\nsmall reads:  %.1f ns per call\n(checksum %.0f)\n", ns(start, mid),
                ns(mid, end), sum);
    return sum == calls * value ? 0 : 1;
}
