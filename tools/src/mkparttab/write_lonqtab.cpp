// Writing the in-memory table as a table file through the table call interface: one character
// column per table column, one row per table row, every keyword as a text header parameter.
#include <cstdio>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "c_tables.h"
#include "mirnlib.h"
#include "parttab_steps.h"

namespace {

// The file being written, once created: a run that fails part-way removes it, so a broken table
// never stands where the lookup table is expected.
std::string created_file;

// A failed call means the table was not written: error 15 with the table name and the library's
// message, which ends the process with status 1.
void check_call(c_table table, const std::string& name) {
    if (c_iraferr() == 0) return;
    const std::string message = c_iraferrmsg();
    if (table) c_tbtclo(table);
    if (!created_file.empty()) std::remove(created_file.c_str());
    created_file.clear();
    mirn_error(15, "%s: %s", name.c_str(), message.c_str());
}

// The output replaces an existing file of the same name.  Without this the library would detect
// the type of the old file and could keep a form the name does not ask for.
std::string remove_old_output(const std::string& name) {
    if (name == "STDOUT" || name == "STDERR") return "";
    std::vector<char> expanded(name.size() + 300), file(name.size() + 300), brackets(name.size() + 300);
    const int room = static_cast<int>(name.size() + 299);
    c_tbtext(name.c_str(), expanded.data(), room);
    if (c_iraferr() != 0) return "";  // the open reports what is wrong with the name
    int hdu = -1;
    c_tbparse(expanded.data(), file.data(), brackets.data(), room, &hdu);
    if (c_iraferr() != 0 || file[0] == '\0') return "";
    struct stat st;
    if (stat(file.data(), &st) == 0 && S_ISREG(st.st_mode) && std::remove(file.data()) != 0)
        mirn_error(15, "%s: cannot replace the existing file", name.c_str());
    return file.data();
}

}  // namespace

void write_lonqtab(const CellTable* table, int ncols, const int* widths, const std::string& name) {
    if (ncols != table->ncols) mirn_error(24, "%d", ncols);

    const std::string file = remove_old_output(name);
    created_file.clear();
    c_table out = c_tbtopn(name.c_str(), 5, nullptr);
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
    created_file = file;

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
        const std::string primary = name + "[0]";
        out = c_tbtopn(primary.c_str(), 2, nullptr);
        check_call(out, name);
    }
    for (int k = 0; k < nkeys; ++k) {
        c_tbhadt(out, get_tab_keyname_bynum(table, k), get_tab_keyval_bynum(table, k));
        check_call(out, name);
    }
    c_tbtclo(out);
    check_call(nullptr, name);
    created_file.clear();
}
