// Shared pieces of the fuzz targets: a scratch directory per process for the files a parser reads,
// the tools' numbered errors turned into an exception (a tool error ends the process by design,
// which libFuzzer would take for a crash), a table read whole through the table library, and the
// seed hook: run a target with MIRN_FUZZ_SEED_DIR=<dir> and it writes its seeds there, made by the
// project's own code, and exits.
#pragma once

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include "mirnlib.h"
#include "tb_element.h"
#include "tb_header_params.h"
#include "tb_header_records.h"
#include "tbtables.h"

namespace fuzz {

// The process's scratch directory (made once, removed at exit), with a trailing '/'.
inline const std::string& scratch() {
    static const std::string dir = [] {
        std::string tmpl = (std::filesystem::temp_directory_path() / "mirn_fuzz_XXXXXX").string();
        if (::mkdtemp(tmpl.data()) == nullptr) std::abort();
        static std::string keep = tmpl;
        std::atexit([] {
            std::error_code ec;
            std::filesystem::remove_all(keep, ec);
        });
        return tmpl + "/";
    }();
    return dir;
}

inline void write_bytes(const std::string& path, std::string_view bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

inline std::string read_bytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Writes the input as <scratch>/<name> and returns the path.
inline std::string input_file(const std::string& name, const std::uint8_t* data, std::size_t size) {
    const std::string path = scratch() + name;
    write_bytes(path, std::string_view(reinterpret_cast<const char*>(data), size));
    return path;
}

// The input split at newlines (the last piece may be empty); at most max pieces, the last one
// takes the rest.
inline std::vector<std::string> split_lines(const std::uint8_t* data, std::size_t size, std::size_t max) {
    std::vector<std::string> out;
    std::string_view s(reinterpret_cast<const char*>(data), size);
    while (out.size() + 1 < max) {
        const std::size_t nl = s.find('\n');
        if (nl == std::string_view::npos) break;
        out.emplace_back(s.substr(0, nl));
        s.remove_prefix(nl + 1);
    }
    out.emplace_back(s);
    return out;
}

// ---------------------------------------------------------------- tool errors
struct ToolError {
    std::string text;
};

// Numbered tool errors throw ToolError; warnings and information are dropped.
inline void throw_tool_errors() {
    mirn_errhandler = [](int severity, const char* text) {
        if (severity == MIRN_SEV_ERROR) throw ToolError{text ? text : ""};
    };
}

// ---------------------------------------------------------------- tables
// Calls f; an error of the library, the expected answer to a damaged file, is dropped.
template <class F> inline void attempt(F&& f) {
    try {
        f();
    } catch (const vos::Error&) {}
    vos::clear_error();
}

// The table opened read-only, or null when the library refuses it.
inline tbl::TableDescriptor* open_or_null(const std::string& name) {
    try {
        return tbl::tbtopn(name, tbl::READ_ONLY, nullptr);
    } catch (const vos::Error&) {
        vos::clear_error();
        return nullptr;
    }
}

// Opens a table read-only and reads everything it holds: every header parameter, every column's
// information and every cell as text, double, int and Boolean (at most max_rows rows).  Errors
// of the library are the expected answer to a damaged file; each read is tried on its own.
inline void read_table_whole(const std::string& name, int max_rows = 2000) {
    tbl::TableDescriptor* tp = open_or_null(name);
    if (!tp) return;
    int nrows = 0, ncols = 0, npar = 0;
    attempt([&] {
        nrows = tbl::tbpsta(tp, tbl::TBL_NROWS);
        ncols = tbl::tbpsta(tp, tbl::TBL_NCOLS);
        npar = tbl::tbpsta(tp, tbl::TBL_NPAR);
    });
    for (int p = 1; p <= npar && p <= 1000; ++p) {
        attempt([&] {
            std::string keyword, value;
            int dtype = 0;
            tbl::tbhgnp(tp, p, keyword, dtype, value);
        });
    }
    for (int c = 1; c <= ncols; ++c) {
        tbl::ColumnDescriptor* cp = nullptr;
        attempt([&] {
            cp = tbl::tbcnum(tp, c);
            int colnum = 0, datatype = 0, lendata = 0, lenfmt = 0;
            std::string colname, units, format;
            tbl::tbcinf(cp, colnum, colname, units, format, datatype, lendata, lenfmt);
        });
        if (cp == nullptr) continue;
        for (int r = 1; r <= nrows && r <= max_rows; ++r) {
            attempt([&] {
                std::string text;
                tbl::tbegtt(tp, cp, r, text, tbl::SZ_LINE);
            });
            attempt([&] {
                double d = 0;
                tbl::tbegtd(tp, cp, r, d);
            });
            attempt([&] {
                int i = 0;
                tbl::tbegti(tp, cp, r, i);
            });
            attempt([&] {
                bool b = false;
                tbl::tbegtb(tp, cp, r, b);
            });
        }
    }
    attempt([&] { tbl::tbtclo(tp); });
}

// ---------------------------------------------------------------- seeds

// A small table made by the library for seeds: a column of each data type (one of them an array
// of 3), header parameters of each type, 3 rows with an undefined cell.  type is TBL_TYPE_S_ROW,
// TBL_TYPE_TEXT (subtype as given) or TBL_TYPE_FITS (the name must end in .fits).
inline void write_sample_table(const std::string& path, int type, int subtype = 0) {
    using namespace tbl;
    std::filesystem::remove(path);
    TableDescriptor* tp = tbtopn(path, NEW_FILE, nullptr);
    if (type != TBL_TYPE_FITS) tbpset(tp, TBL_WHTYPE, type);
    if (subtype != 0) tbpset(tp, TBL_SUBTYPE, subtype);
    ColumnDescriptor *cb, *cs, *ci, *cr, *cd, *ct, *ca;
    tbcdef1(tp, cb, "flag", "", "", TY_BOOL, 1);
    tbcdef1(tp, cs, "count", "", "%6d", TY_SHORT, 1);
    tbcdef1(tp, ci, "index", "", "", TY_INT, 1);
    tbcdef1(tp, cr, "flux", "erg/s", "%12.5g", TY_REAL, 1);
    tbcdef1(tp, cd, "wavelength", "angstrom", "%15.7g", TY_DOUBLE, 1);
    tbcdef1(tp, ct, "name", "", "", -12, 1);
    ca = nullptr;
    if (type != TBL_TYPE_TEXT) tbcdef1(tp, ca, "spectrum", "", "", TY_DOUBLE, 3);
    tbtcre(tp);
    tbhadt(tp, "ORIGIN", "fuzz seed");
    tbhadd(tp, "EPOCH", 2000.5);
    tbhadi(tp, "NCOMP", 3);
    tbhadb(tp, "CALIB", true);
    const char* names[] = {"acs_f555w", "it's \"quoted\"", "  padded  "};
    for (int r = 1; r <= 3; ++r) {
        tbeptb(tp, cb, r, r % 2 == 1);
        tbepts(tp, cs, r, static_cast<short>(r * 7));
        if (r != 2) tbepti(tp, ci, r, r * 1000 - 1);
        tbeptr(tp, cr, r, 1.5e-17f * static_cast<float>(r));
        tbeptd(tp, cd, r, 5500.0 + r / 3.0);
        tbeptt(tp, ct, r, names[r - 1]);
    }
    (void)ca;
    tbtclo(tp);
}
inline void seed(const std::string& dir, const std::string& name, std::string_view bytes) {
    write_bytes(dir + "/" + name, bytes);
}

}  // namespace fuzz

// Defines the target's LLVMFuzzerInitialize: common set-up, then, when MIRN_FUZZ_SEED_DIR is set,
// the target's seed writer run into that directory and the process ends.
#define MIRN_FUZZ_SEEDS(writer)                                         \
    extern "C" int LLVMFuzzerInitialize(int*, char***) {                \
        if (const char* seed_dir = std::getenv("MIRN_FUZZ_SEED_DIR")) { \
            std::filesystem::create_directories(seed_dir);              \
            writer(std::string(seed_dir));                              \
            std::exit(0);                                               \
        }                                                               \
        return 0;                                                       \
    }
