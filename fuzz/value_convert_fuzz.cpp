// The conversion of a value returned by a server (or a procedure of the embedded driver) into
// the kind of variable a caller registered: any bytes of any source type into any target type,
// checked never to write past the target's length.
#include <cstring>

#include "dblib.h"
#include "fuzz_util.h"

namespace {

const int types[] = {QDB_VARCHAR, QDB_BINARY, QDB_CHAR, QDB_INT2, QDB_INT4, QDB_REAL, QDB_FLT8, 38, 0};

void seeds(const std::string& dir) {
    fuzz::seed(dir, "number_text", std::string("\x02\x04\x08", 3) + " 42 ");
    fuzz::seed(dir, "float_text", std::string("\x00\x06\x08", 3) + "-2.5e300");
    fuzz::seed(dir, "double", std::string("\x06\x04\x04", 3) + std::string("\x00\x00\x00\x00\x00\x00\x24\x40", 8));
    fuzz::seed(dir, "hex", std::string("\x01\x02\x05", 3) + "\xff\x00\x10");
}

}  // namespace

MIRN_FUZZ_SEEDS(seeds)

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 3 || size > 4096) return -1;
    const int from = types[data[0] % std::size(types)], to = types[data[1] % std::size(types)];
    const int destlen = data[2] % 40;
    // The source in a buffer of exactly its size, the target between guard bytes.
    std::vector<unsigned char> src(data + 3, data + size);
    unsigned char out[16 + 40 + 16];
    std::memset(out, 0xa5, sizeof out);
    const int n = qdb_convert_value(from, src.data(), (int)src.size(), to, out + 16, destlen);
    if (n > destlen) std::abort();
    for (int k = 0; k < 16; ++k)
        if (out[k] != 0xa5 || out[16 + destlen + k] != 0xa5) std::abort();
    return 0;
}
