// Shared fixture of the mkparttab step tests: a data root of their own (MIRN_ROOT) holding the
// logical-name dictionary and the throughput catalogue, and throughput tables made through the
// table call interface.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "c_tables.h"

namespace parttab_test {

// The data root of this test process, made once: the logical-name dictionary is read once per
// process, so its contents are fixed here (thru$ names the directory thru/ under the root).
inline const std::filesystem::path& data_root() {
    static const std::filesystem::path root = [] {
        std::string tmpl = (std::filesystem::temp_directory_path() / "parttab_XXXXXX").string();
        std::vector<char> buf(tmpl.begin(), tmpl.end());
        buf.push_back('\0');
        if (!mkdtemp(buf.data())) std::abort();
        std::filesystem::path r(buf.data());
        std::filesystem::create_directories(r / "tools" / "data");
        std::filesystem::create_directories(r / "thru");
        std::ofstream(r / "tools" / "data" / "directory.dat") << "thru " << (r / "thru").string() << "/\n";
        setenv("MIRN_ROOT", (r.string() + "/").c_str(), 1);
        return r;
    }();
    return root;
}

inline void write_catalogue(const std::string& text) {
    std::ofstream(data_root() / "tools" / "data" / "thrucat.dat", std::ios::trunc) << text;
}

// A new row-ordered table (replacing any old file) with real columns of the given names, no rows.
inline void make_table(const std::string& path, const std::vector<std::string>& columns) {
    std::filesystem::remove(path);
    c_table tp = c_tbtopn(path.c_str(), 5, nullptr);
    ASSERT_EQ(c_iraferr(), 0) << c_iraferrmsg();
    for (const std::string& name : columns) {
        c_column cp = nullptr;
        c_tbcdef1(tp, &cp, name.c_str(), "", "", 6, 1);
        ASSERT_EQ(c_iraferr(), 0) << c_iraferrmsg();
    }
    c_tbtcre(tp);
    ASSERT_EQ(c_iraferr(), 0) << c_iraferrmsg();
    c_tbtclo(tp);
    ASSERT_EQ(c_iraferr(), 0) << c_iraferrmsg();
}

}  // namespace parttab_test
