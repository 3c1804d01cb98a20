// Writing the in-memory table as a table file through the table call interface: one character
// column per table column, one row per table row, every keyword as a text header parameter.  The
// table is written whole into a private directory beside the output file, under the output's own
// name (so its type is the one the name asks for), and moved over the output only when every call
// succeeded: a failed or killed run leaves the old output as it was.
#include <string>
#include <vector>

#include "c_tables.h"
#include "mirnlib.h"
#include "parttab_steps.h"
#include "vos.h"

namespace {

// The private directory of the run, once made: a run that fails removes it with the partial table.
std::string staging_dir;
// The file written there and the output's file name, so that messages name the output.
std::string staged_file, output_file;

// A failed call means the table was not written: error 15 with the table name and the library's
// message, which ends the process with status 1.
void fail(const std::string& name, const std::string& message) {
    vos::discard_dir(staging_dir);
    staging_dir.clear();
    const std::string shown = vos::rename_in_message(message, staged_file, output_file);
    mirn_error(15, "%s: %s", name.c_str(), shown.c_str());
}

void check_call(c_table table, const std::string& name) {
    if (c_iraferr() == 0) return;
    const std::string message = c_iraferrmsg();
    if (table) c_tbtclo(table);
    fail(name, message);
}

// Where the table is written and the file it then replaces.
struct OutputPlan {
    std::string table_name;  // the name the table is written under
    std::string written;     // host path of the file written ("" for a standard stream)
    std::string target;      // host path of the file replaced (a link's target)
};

OutputPlan plan_output(const std::string& name) {
    OutputPlan plan{name, "", ""};
    if (name == "STDOUT" || name == "STDERR") return plan;
    std::vector<char> expanded(name.size() + 300), file(name.size() + 300), brackets(name.size() + 300);
    const int room = static_cast<int>(name.size() + 299);
    c_tbtext(name.c_str(), expanded.data(), room);
    if (c_iraferr() != 0) return plan;  // the open reports what is wrong with the name
    int hdu = -1;
    c_tbparse(expanded.data(), file.data(), brackets.data(), room, &hdu);
    if (c_iraferr() != 0) return plan;
    const std::string host = vos::expand_vfn(file.data());
    const std::size_t slash = host.find_last_of('/');
    const std::string base = slash == std::string::npos ? host : host.substr(slash + 1);
    if (base.empty()) return plan;
    // A device or pipe is written straight through, and a missing directory is reported by the
    // open as it names the table.
    if (!vos::is_regular_or_new(host) || !vos::directory_exists(host)) return plan;
    try {
        plan.target = vos::replacement_target(host);
        staging_dir = vos::make_dir_beside(plan.target, ".mkparttab.", file.data());
    } catch (const vos::Error& e) {
        vos::clear_error();
        fail(name, e.what());
    }
    plan.written = staging_dir + "/" + base;
    staged_file = plan.written;
    output_file = file.data();
    plan.table_name = plan.written + brackets.data();
    return plan;
}

// Moves the finished table over the output.
void replace_output(const OutputPlan& plan, const std::string& name) {
    if (plan.written.empty()) return;
    try {
        vos::replace_with(plan.written, plan.target, output_file);
    } catch (const vos::Error& e) {
        vos::clear_error();
        fail(name, e.what());
    }
    vos::discard_dir(staging_dir);
    staging_dir.clear();
}

}  // namespace

void write_lonqtab(const CellTable* table, int ncols, const int* widths, const std::string& name) {
    if (ncols != table->ncols) mirn_error(24, "%d", ncols);

    const OutputPlan plan = plan_output(name);
    c_table out = c_tbtopn(plan.table_name.c_str(), 5, nullptr);
    check_call(out, name);
    const int nkeys = table->keynames.count;
    c_tbpset(out, 6, nkeys + 5);
    check_call(out, name);

    std::vector<c_column> columns(static_cast<std::size_t>(ncols), nullptr);
    for (int i = 0; i < ncols; ++i) {
        c_tbcdef1(out, &columns[i], get_tab_colname(table, i), "", "", -widths[i], 1);
        check_call(out, name);
    }
    c_tbtcre(out);
    check_call(out, name);

    for (int r = 0; r < table->nrows; ++r) {
        for (int i = 0; i < ncols; ++i) {
            const char* cell = get_tab_cell_bynum(table, i, r);
            std::string text = cell ? cell : "";
            if (widths[i] >= 0 && static_cast<int>(text.size()) > widths[i]) text.resize(static_cast<std::size_t>(widths[i]));
            c_tbeptt(out, columns[i], r + 1, text.c_str());
            check_call(out, name);
        }
    }

    if (is_fitsname(name.c_str())) {
        // The keywords belong in the primary header of a FITS file.
        c_tbtclo(out);
        check_call(nullptr, name);
        const std::string primary = plan.table_name + "[0]";
        out = c_tbtopn(primary.c_str(), 2, nullptr);
        check_call(out, name);
    }
    for (int k = 0; k < nkeys; ++k) {
        c_tbhadt(out, get_tab_keyname_bynum(table, k), get_tab_keyval_bynum(table, k));
        check_call(out, name);
    }
    c_tbtclo(out);
    check_call(nullptr, name);
    replace_output(plan, name);
}
