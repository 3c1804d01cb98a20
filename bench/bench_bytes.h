// Big-endian stored values for the stdio peers: one load or store and a byte swap, as a C program
// written for speed would decode and encode them (a byte-by-byte loop would slow the peer down).
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>
#include <type_traits>

namespace bench {

template <class T> using same_size_uint =
    std::conditional_t<sizeof(T) == 1, std::uint8_t,
                       std::conditional_t<sizeof(T) == 2, std::uint16_t,
                                          std::conditional_t<sizeof(T) == 4, std::uint32_t, std::uint64_t>>>;

template <class U> inline U swap_to_big(U u) {
    if constexpr (std::endian::native == std::endian::big || sizeof(U) == 1) return u;
    else if constexpr (sizeof(U) == 2) return __builtin_bswap16(u);
    else if constexpr (sizeof(U) == 4) return __builtin_bswap32(u);
    else return __builtin_bswap64(u);
}

template <class T> inline void put_be(unsigned char* p, T v) {
    same_size_uint<T> u;
    std::memcpy(&u, &v, sizeof(T));
    u = swap_to_big(u);
    std::memcpy(p, &u, sizeof(T));
}

template <class T> inline T get_be(const unsigned char* p) {
    same_size_uint<T> u;
    std::memcpy(&u, p, sizeof(T));
    u = swap_to_big(u);
    T v;
    std::memcpy(&v, &u, sizeof(T));
    return v;
}

}  // namespace bench
