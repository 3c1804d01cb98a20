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
#include "staged_output.h"

namespace {

// Where the table is written, once planned: a run that fails removes the private directory with
// the partial table.
zbind::StagedOutput staged;
// The output's file name, so that messages name the output rather than the file written.
std::string output_file;

// A failed call means the table was not written: error 15 with the table name and the library's
// message, which ends the process with status 1.
void fail(const std::string& name, const std::string& message) {
    zbind::discard_output(staged);
    const std::string shown = zbind::output_message(message, staged, output_file);
    mirn_error(15, "%s: %s", name.c_str(), shown.c_str());
}

void check_call(c_table table, const std::string& name) {
    if (c_iraferr() == 0) return;
    const std::string message = c_iraferrmsg();
    if (table) c_tbtclo(table);
    fail(name, message);
}

// The name the table is written under: in the private directory when the output is staged.
std::string plan_output(const std::string& name) {
    if (name == "STDOUT" || name == "STDERR") return name;
    std::vector<char> expanded(name.size() + 300), file(name.size() + 300), brackets(name.size() + 300);
    const int room = static_cast<int>(name.size() + 299);
    c_tbtext(name.c_str(), expanded.data(), room);
    if (c_iraferr() != 0) return name;  // the open reports what is wrong with the name
    int hdu = -1;
    c_tbparse(expanded.data(), file.data(), brackets.data(), room, &hdu);
    if (c_iraferr() != 0) return name;
    // A device or pipe is written straight through, and a missing directory is reported by the
    // open as it names the table.
    const std::string failed = zbind::stage_output(file.data(), ".mkparttab.", staged);
    if (!failed.empty()) fail(name, failed);
    if (staged.written.empty()) return name;
    output_file = file.data();
    return staged.written + brackets.data();
}

// Moves the finished table over the output.
void replace_output(const std::string& name) {
    const std::string failed = zbind::finish_output(staged, output_file);
    if (!failed.empty()) fail(name, failed);
}

}  // namespace

void write_lonqtab(const CellTable* table, int ncols, const int* widths, const std::string& name) {
    if (ncols != table->ncols) mirn_error(24, "%d", ncols);

    const std::string table_name = plan_output(name);
    c_table out = c_tbtopn(table_name.c_str(), 5, nullptr);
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
            if (widths[i] >= 0 && static_cast<int>(text.size()) > widths[i])
                text.resize(static_cast<std::size_t>(widths[i]));
            c_tbeptt(out, columns[i], r + 1, text.c_str());
            check_call(out, name);
        }
    }

    if (is_fitsname(name.c_str())) {
        // The keywords belong in the primary header of a FITS file.
        c_tbtclo(out);
        check_call(nullptr, name);
        const std::string primary = table_name + "[0]";
        out = c_tbtopn(primary.c_str(), 2, nullptr);
        check_call(out, name);
    }
    for (int k = 0; k < nkeys; ++k) {
        c_tbhadt(out, get_tab_keyname_bynum(table, k), get_tab_keyval_bynum(table, k));
        check_call(out, name);
    }
    c_tbtclo(out);
    check_call(nullptr, name);
    replace_output(name);
}
