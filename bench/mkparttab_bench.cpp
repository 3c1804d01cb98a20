// mkparttab on many components against a C peer that does the same work.  For 10^3 and 10^4
// components the set-up makes, in a temporary data root: one small FITS throughput table per
// component (three column layouts: a THROUGHPUT column, a column named after the component, two
// filter columns chosen by similarity), the throughput catalogue and the logical-name dictionary,
// and the embedded component database (through the sqlite3 shell).  The project side runs the real
// mkparttab with a FITS output; the peer (mkparttab_peer, C on the sqlite3 library and CFITSIO)
// runs the tool's query on the same database file, finds each file through the catalogue and the
// dictionary, opens every throughput file, reads its TTYPEn keywords, chooses the column and
// writes the same table; the tool syncs its output, so a peer that syncs (fsync) runs beside one
// that does not.  Every process is pinned to one processor; the runs alternate which side goes
// first.  The first round is not timed: it checks that the two tables hold the same cells in
// every column and the same keywords.  Printed: the ratios per size, the growth of the project's
// time from 10^3 to 10^4 components and its peak memory at 10^4.
// Usage: mkparttab_bench [repetitions]
//        mkparttab_bench setup <directory>   (only makes the fixtures there, for profiling)
#include <fcntl.h>
#include <fitsio.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "bench_process.h"
#include "bench_report.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;

double now() { return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count(); }

[[noreturn]] void die(const std::string& what) {
    std::fprintf(stderr, "mkparttab_bench: %s\n", what.c_str());
    std::exit(1);
}

// ---------------------------------------------------------------- fixtures
// Component k: its name, its file and the columns of its file.
struct Component {
    std::string name;  // as stored in the database
    std::string file;  // as stored in the database (upper case)
    std::vector<std::string> columns;
};

Component component(int k) {
    char id[16];
    std::snprintf(id, sizeof id, "C%05d", k);
    Component c;
    c.file = std::string(id) + "_THR.FITS";
    switch (k % 3) {
    case 0:
        c.name = std::string("KVT,") + id;
        c.columns = {"WAVELENGTH", "THROUGHPUT", "ERROR"};
        break;
    case 1:
        c.name = std::string("KVT,") + id;
        c.columns = {"WAVELENGTH", id, std::string(id) + "_ERR"};
        break;
    default:
        c.name = std::string("KVT,") + id + ",F555W";
        c.columns = {"WAVELENGTH", "F814W", "F814W_ERR", "F555W", "F555W_ERR"};
    }
    return c;
}

std::string lower(std::string s) {
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// A small throughput table: 40 rows of real columns.
void write_throughput(const std::string& path, const std::vector<std::string>& names) {
    fitsfile* f = nullptr;
    int status = 0;
    std::vector<char*> ttype, tform;
    for (const std::string& n : names) {
        ttype.push_back(const_cast<char*>(n.c_str()));
        tform.push_back(const_cast<char*>("1E"));
    }
    const std::string bang = "!" + path;
    fits_create_file(&f, bang.c_str(), &status);
    fits_create_img(f, BYTE_IMG, 0, nullptr, &status);
    fits_create_tbl(f, BINARY_TBL, 0, static_cast<int>(names.size()), ttype.data(), tform.data(), nullptr, nullptr,
                    &status);
    std::vector<float> v(40);
    for (std::size_t c = 0; c < names.size(); ++c) {
        for (int r = 0; r < 40; ++r) v[r] = c == 0 ? 3000.0f + 200.0f * r : 0.01f * static_cast<float>((r + c) % 90);
        fits_write_col(f, TFLOAT, static_cast<int>(c + 1), 1, 1, 40, v.data(), &status);
    }
    fits_close_file(f, &status);
    if (status) die("cannot write " + path);
}

std::string sql_quote(const std::string& s) { return "'" + s + "'"; }

struct Fixture {
    int n = 0;
    fs::path root;  // the data root of both sides
    fs::path work;  // where both write their output
};

Fixture make_fixture(const fs::path& base, int n) {
    Fixture x;
    x.n = n;
    x.root = base / ("root" + std::to_string(n));
    x.work = base / ("work" + std::to_string(n));
    fs::create_directories(x.root / "tools" / "data");
    fs::create_directories(x.root / "thru");
    fs::create_directories(x.root / "db" / "mirn");
    fs::create_directories(x.work);
    const std::string thru = (x.root / "thru").string() + "/";
    std::ofstream(x.root / "tools" / "data" / "directory.dat") << "thru " << thru << "\n";
    std::ofstream(x.root / "tools" / "data" / "thrucat.dat") << "*_thr.fits thru$\n";

    std::ostringstream sql;
    sql << "create table fluxcalc_file (file_name varchar(64) not null, useafter_date datetime not null,"
           " general_availability_date datetime, reference_file_type varchar(20) not null,"
           " reject_flag char(1) not null, comment text);\n"
           "create unique index fluxcalc_file_i on fluxcalc_file (file_name);\n"
           "create table fluxcalc_row (file_name varchar(64) not null, compname varchar(30) not null);\n"
           "create unique index fluxcalc_row_i on fluxcalc_row (file_name, compname);\n"
           "begin;\n";
    for (int k = 0; k < n; ++k) {
        const Component c = component(k);
        const std::string comment = "Throughput of component " + std::to_string(k) + ", ground calibration";
        sql << "insert into fluxcalc_file values (" << sql_quote(c.file)
            << ", '1999-01-01 00:00:00', '1999-02-01 09:05:00', 'THROUGHPUT', 'N', " << sql_quote(comment) << ");\n"
            << "insert into fluxcalc_row values (" << sql_quote(c.file) << ", " << sql_quote(c.name) << ");\n";
        const std::string file = lower(c.file);
        write_throughput(thru + file, c.columns);
    }
    sql << "commit;\n";
    const fs::path script = base / ("db" + std::to_string(n) + ".sql");
    std::ofstream(script) << sql.str();
    const fs::path db = x.root / "db" / "mirn" / "mirn_ops.db";
    const std::string cmd = "sqlite3 -batch -bail '" + db.string() + "' < '" + script.string() + "'";
    if (std::system(cmd.c_str()) != 0) die("sqlite3 could not build the database");
    return x;
}

// ---------------------------------------------------------------- running a side
struct Run {
    double seconds = 0;  // wall-clock time
    double cpu_seconds = 0;  // user and system time of the process
    long maxrss_kb = 0;  // as wait4 gives it: also the driver's own peak at the spawn (a few MB)
};

// Runs argv in `dir` with `env` (name=value entries added, names in `unset` removed), standard
// output and error into `log`; a failure or any message ends the benchmark.
Run run_process(const std::vector<std::string>& argv, const fs::path& dir, const fs::path& log) {
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addchdir_np(&actions, dir.c_str());
    posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    const double t0 = now();
    pid_t pid = 0;
    if (posix_spawn(&pid, args[0], &actions, nullptr, args.data(), environ) != 0) die("cannot start " + argv[0]);
    int status = 0;
    struct rusage usage {};
    if (wait4(pid, &status, 0, &usage) != pid) die("lost " + argv[0]);
    Run r;
    r.seconds = now() - t0;
    r.cpu_seconds =
        usage.ru_utime.tv_sec + usage.ru_stime.tv_sec + 1e-6 * (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec);
    r.maxrss_kb = usage.ru_maxrss;
    posix_spawn_file_actions_destroy(&actions);
    std::ifstream in(log);
    const std::string messages((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 || !messages.empty())
        die(argv[0] + " failed (status " + std::to_string(status) + "): " + messages);
    return r;
}

Run run_project(const Fixture& x) {
    setenv("MIRN_ROOT", (x.root.string() + "/").c_str(), 1);
    return run_process({MKPARTTAB_EXE, "out.fits", "date=Jan-1-2001"}, x.work, x.work / "project.log");
}

Run run_peer(const Fixture& x, bool sync) {
    return run_process({MKPARTTAB_PEER_EXE, x.root.string(), "peer.fits", "2001-01-01 00:00:00", sync ? "sync" : ""},
                       x.work, x.work / "peer.log");
}

// The primary header's INSTRUME, DBTABLE, DESCRIP and USEAFTER, then every cell of the table's
// four columns, row by row.
std::vector<std::string> rows_of(const fs::path& path) {
    fitsfile* f = nullptr;
    int status = 0, anynul = 0;
    long nrows = 0;
    std::vector<std::string> out;
    fits_open_file(&f, path.c_str(), READONLY, &status);
    for (const char* key : {"INSTRUME", "DBTABLE", "DESCRIP", "USEAFTER"}) {
        char value[FLEN_VALUE] = "";
        fits_read_key(f, TSTRING, key, value, nullptr, &status);
        out.push_back(std::string(key) + "=" + value);
    }
    fits_movabs_hdu(f, 2, nullptr, &status);
    fits_get_num_rows(f, &nrows, &status);
    char cell[128];
    char* p = cell;
    for (long r = 1; r <= nrows && status == 0; ++r) {
        std::string row;
        for (int c = 1; c <= 4; ++c) {
            fits_read_col(f, TSTRING, c, r, 1, 1, nullptr, &p, &anynul, &status);
            row += std::string(cell) + "|";
        }
        out.push_back(row);
    }
    fits_close_file(f, &status);
    if (status) die("cannot read " + path.string());
    return out;
}

void check_same_work(const Fixture& x) {
    const std::vector<std::string> a = rows_of(x.work / "out.fits"), b = rows_of(x.work / "peer.fits");
    if (static_cast<int>(a.size()) != x.n + 4 || a.size() != b.size())
        die("the two sides wrote " + std::to_string(a.size() - 4) + " and " + std::to_string(b.size() - 4) +
            " rows for " + std::to_string(x.n) + " components");
    for (std::size_t r = 0; r < a.size(); ++r)
        if (a[r] != b[r]) die("the outputs differ: " + a[r] + " / " + b[r]);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 3 && std::string(argv[1]) == "setup") {
        for (int n : {1000, 10000}) {
            const Fixture x = make_fixture(argv[2], n);
            std::printf("cd %s && MIRN_ROOT=%s/ %s out.fits date=Jan-1-2001\n", x.work.c_str(), x.root.c_str(),
                        MKPARTTAB_EXE);
        }
        return 0;
    }
    const int reps = argc > 1 ? std::max(1, std::atoi(argv[1])) : 7;
    bench::pin_to_one_processor();
    unsetenv("MIRN_USER");
    unsetenv("MIRN_SERVER_2");
    unsetenv("MIRN_DB");
    unsetenv("MIRN_DEBUG");
    unsetenv("QREL_EMBEDDED_ROOT");
    unsetenv("QREL_DBLIB");

    char tmpl[] = "/tmp/mkparttab_bench_XXXXXX";
    if (!mkdtemp(tmpl)) die("no temporary directory");
    const fs::path base(tmpl);
    std::vector<Fixture> sizes = {make_fixture(base, 1000), make_fixture(base, 10000)};

    std::vector<std::vector<double>> project(sizes.size()), peer(sizes.size()), peer_sync(sizes.size());
    std::vector<std::vector<double>> project_cpu(sizes.size()), peer_cpu(sizes.size());
    long peak_kb = 0;
    for (int rep = 0; rep < reps + 1; ++rep) {
        for (std::size_t s = 0; s < sizes.size(); ++s) {
            // The first round warms the file cache and checks the two outputs; it is not timed.
            Run a, b, c;
            if (rep % 2) {
                c = run_peer(sizes[s], true);
                b = run_peer(sizes[s], false);
                a = run_project(sizes[s]);
            } else {
                a = run_project(sizes[s]);
                b = run_peer(sizes[s], false);
                c = run_peer(sizes[s], true);
            }
            if (rep == 0) {
                check_same_work(sizes[s]);
                continue;
            }
            project[s].push_back(a.seconds);
            peer[s].push_back(b.seconds);
            peer_sync[s].push_back(c.seconds);
            project_cpu[s].push_back(a.cpu_seconds);
            peer_cpu[s].push_back(b.cpu_seconds);
            if (sizes[s].n == 10000) peak_kb = std::max(peak_kb, a.maxrss_kb);
        }
    }
    // On a loaded machine the processor time of each side tells the work apart from the waiting.
    for (std::size_t s = 0; s < sizes.size(); ++s) {
        const double a = bench::median(project_cpu[s]), b = bench::median(peer_cpu[s]);
        std::printf("(processor time, %5d components: mkparttab %.4f s, C peer %.4f s, ratio %.2f)\n", sizes[s].n, a, b,
                    b > 0 ? a / b : 0.0);
    }
    const double p3 = bench::median(project[0]), p4 = bench::median(project[1]);
    bench::report("mkparttab 10^3 components", p3, "C peer (sqlite3, CFITSIO)", bench::median(peer[0]), 1.2);
    bench::report("mkparttab 10^3 components, peer syncing", p3, "C peer + fsync", bench::median(peer_sync[0]), 1.2);
    bench::report("mkparttab 10^4 components", p4, "C peer (sqlite3, CFITSIO)", bench::median(peer[1]), 1.2);
    bench::report("mkparttab 10^4 components, peer syncing", p4, "C peer + fsync", bench::median(peer_sync[1]), 1.2);
    bench::report_value("mkparttab cost(10^4) / cost(10^3)", p3 > 0 ? p4 / p3 : 0.0, "x", 11);
    bench::report_value("mkparttab peak memory at 10^4 components", peak_kb / 1024.0, "MB", 50);
    fs::remove_all(base);
    return 0;
}
