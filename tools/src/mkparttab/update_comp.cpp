// Completing the rows of the component table: the throughput catalogue gives each file's directory,
// the file's column names give the candidate throughput columns, and the candidate most similar to
// the component name is the throughput column.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "c_tables.h"
#include "data_root.h"
#include "mirnlib.h"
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
    if (match_a > 0 && match_b > 0) score += common_length(afirst, afirst + match_a - 1, bfirst, bfirst + match_b - 1);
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

// ---------------------------------------------------------------- candidate columns
namespace {

constexpr int kMaxName = 127;  // file paths
constexpr int kMaxColumnName = 63;  // column names as read from a throughput table

// A file name is a file name, not table-name syntax: in a name with brackets, the brackets (and
// the escape character itself) are escaped so that no part of the name can select an extension,
// rows or columns.  A name without brackets is no table-name syntax and is passed as it is: the
// library does not take a backslash out of a file name.
std::string escape_brackets(const std::string& name) {
    if (name.find_first_of("[]") == std::string::npos) return name;
    std::string escaped;
    for (char c : name) {
        if (c == '[' || c == ']' || c == '\\') escaped += '\\';
        escaped += c;
    }
    return escaped;
}

// True when the table library reads the whole of `name` as the file part, with no bracket groups.
bool names_only_a_file(const std::string& name) {
    std::vector<char> file(name.size() + 256), brackets(name.size() + 256);
    int hdu = -1;
    c_tbparse(name.c_str(), file.data(), brackets.data(), static_cast<int>(name.size() + 255), &hdu);
    return c_iraferr() == 0 && brackets[0] == '\0' && hdu == -1 && name == file.data();
}

std::string lower(std::string s) {
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

bool ends_with(const std::string& s, const std::string& tail) {
    return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

// The candidate form of a lower-cased column name, or "" when the column is no candidate.
std::string candidate_name(std::string name) {
    if (name == "wavelength" || name == "error") return "";
    const std::size_t hash = name.find('#');
    if (hash == std::string::npos) return name.size() >= 4 && ends_with(name, "_err") ? "" : name;
    // Parameterised: names that differ only in their parameter values become one.
    const std::size_t k = static_cast<std::size_t>(std::count(name.begin(), name.end(), '#'));
    name = name.substr(0, hash) + std::string(k, '#');
    if (name.size() >= k + 4 && ends_with(name, "_err" + std::string(k, '#'))) return "";
    return name;
}

// Why the throughput file `host` did not open: the system's reason when the file cannot be read,
// else the table library's message (a file that is there but is no table it can read).
std::string open_failure(const char* host, const std::string& library_message) {
    struct stat st {};
    int err = 0;
    if (::stat(host, &st) != 0) err = errno;
    else if (S_ISDIR(st.st_mode)) err = EISDIR;
    else if (::access(host, R_OK) != 0) err = errno;
    if (err != 0) return std::strerror(err);
    return library_message.empty() ? "not a table" : library_message;
}

}  // namespace

StringList* getthrulist(const std::string& path, StringList* list) {
    char host[kMaxName + 1];
    xlate_fname(path.c_str(), host, kMaxName);
    const std::string name = escape_brackets(host);

    c_table table = nullptr;
    if (names_only_a_file(name)) table = c_tbtopn(name.c_str(), 1, nullptr);
    if (!table || c_iraferr() != 0) {
        const std::string why = open_failure(host, c_iraferr() != 0 ? c_iraferrmsg() : "");
        if (path == host) mirn_error(1, "%s: %s", path.c_str(), why.c_str());
        mirn_error(1, "%s: %s: %s", path.c_str(), host, why.c_str());
    }

    char colname[kMaxColumnName + 1];
    for (int n = 1;; ++n) {
        c_column column = c_tbcnum(table, n);
        if (!column) break;
        c_tbcigt(column, 41, colname, kMaxColumnName);
        const std::string candidate = candidate_name(lower(colname));
        if (!candidate.empty() && find_text(list, candidate.c_str()) < 0) add_text(list, candidate.c_str());
    }
    c_tbtclo(table);
    return list;
}

void getthrucol(const std::string& path, const std::string& component, std::string& column, int max) {
    StringList list;
    init_text(&list, 5, 100);
    getthrulist(path, &list);

    column.clear();
    if (list.count == 0) {
        mirn_warn(25, "%s", path.c_str());
    } else {
        int best = 0, best_score = -1;
        for (int i = 0; i < list.count; ++i) {
            const int score = list.count == 1 ? 0 : similar(component, get_text(&list, i));
            if (score > best_score) {
                best = i;
                best_score = score;
            }
        }
        column = get_text(&list, best);
        if (static_cast<int>(column.size()) > max) column.resize(static_cast<std::size_t>(std::max(max, 0)));
    }
    free_text(&list);
}

// ---------------------------------------------------------------- completing the rows
CellTable* update_comp(CellTable* table) {
    const std::string catalogue = mirn_data_root() + "tools/data/thrucat.dat";
    PairList* catalog = read_alist(catalogue.c_str());

    for (int row = 0; row < table->nrows; ++row) {
        const char* file = get_tab_cell(table, "FILENAME", row);
        const char* comp = get_tab_cell(table, "COMPNAME", row);
        const std::string filename = file ? file : "";
        const std::string component = comp ? comp : "";

        const char* directory = patmatch_alist(catalog, filename.c_str());
        if (!directory) mirn_error(30, "%s", filename.c_str());

        std::string path = std::string(directory) + filename;
        if (path.size() > kMaxName) path.resize(kMaxName);

        std::string column;
        getthrucol(path, component, column, kMaxColumnName);
        const std::string value = column == "throughput" ? path : path + "[" + column + "]";
        put_tab_cell(table, "FILENAME", row, value.c_str());
    }
    free_alist(catalog);
    return table;
}
