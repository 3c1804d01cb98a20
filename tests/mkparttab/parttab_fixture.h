// Shared fixture of the mkparttab step tests: a data root of their own (MIRN_ROOT) holding the
// logical-name dictionary and the throughput catalogue, and throughput tables made through the
// table call interface.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>
#include <sys/wait.h>

#include "c_tables.h"
#include "test_files.h"

namespace parttab_test {

// The reference-file database tables the tool queries; fixtures append their rows.
inline constexpr const char* kCatalogueSchema = R"SQL(
create table fluxcalc_file (file_name varchar(64), useafter_date datetime, general_availability_date datetime,
                            reference_file_type varchar(20), reject_flag char(1), comment text);
create table fluxcalc_row (file_name varchar(64), compname varchar(30));
)SQL";

inline std::string shell_quote(const std::string& s) {
    std::string out = "'";
    for (char c : s) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

struct CommandResult {
    int status = -1;
    std::string out;
};

// Runs a shell command and captures its standard output and exit status.
inline CommandResult run_command(const std::string& command) {
    CommandResult r;
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return r;
    std::array<char, 4096> buf{};
    std::size_t n;
    while ((n = fread(buf.data(), 1, buf.size(), pipe)) > 0) r.out.append(buf.data(), n);
    const int rc = pclose(pipe);
    r.status = WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
    return r;
}

// The data root of this test process, made once: the logical-name dictionary is read once per
// process, so its contents are fixed here (thru$ names the directory thru/ under the root).
inline const std::filesystem::path& data_root() {
    static const std::filesystem::path root = [] {
        const std::filesystem::path r(testfiles::make_temp_dir("parttab_"));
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
