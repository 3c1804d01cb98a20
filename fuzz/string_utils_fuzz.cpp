// String utilities: copying and cutting, case, cleaning, splitting into fields, abbreviation and
// exact lookup in '|' lists, wildcard matching, file-name parts and file-name translation through
// a small logical-name dictionary.  Input: lines used as the operands.
#include "fuzz_util.h"

namespace {

void seeds(const std::string& dir) {
    fuzz::seed(dir, "split", "a,b,,\"c d\",'e,f'\n,\nacs*f555w?\nacs_wfc_f555w\n/data/mirn/acs_f555w.fits;2");
    fuzz::seed(dir, "abbrev", "jan\njanuary|february|march\n*.fits\ntable.fits\ncrrefer$acs/x_syn.fits");
    fuzz::seed(dir, "blank", "  \t padded\t \\\n|\n***a\naaaa\n../up/./x.tab");
}

// A dictionary in the data root for the file-name translation.
void make_dictionary() {
    std::filesystem::create_directories(fuzz::scratch() + "root/tools/data");
    fuzz::write_bytes(fuzz::scratch() + "root/tools/data/directory.dat",
                      "crrefer /refer/\ncrwfpc2comp crrefer$wfpc2/\nloop loop$x\n");
    setenv("MIRN_ROOT", (fuzz::scratch() + "root/").c_str(), 1);
}

}  // namespace

MIRN_FUZZ_SEEDS(seeds)

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > 8192) return -1;
    static const bool init = (fuzz::throw_tool_errors(), make_dictionary(), true);
    (void)init;
    auto lines = fuzz::split_lines(data, size, 5);
    lines.resize(5);
    for (auto& l : lines) l = l.c_str();  // as C text: up to the first NUL
    const char* a = lines[0].c_str();
    const char* b = lines[1].c_str();

    char small[17], big[1024];
    safecopy(small, a, 16);
    safecat(small, b, 16);
    safecopy(big, a, 1023);
    safecat(big, b, 1023);
    char* clone = strclone(a);
    strlcase(clone);
    strucase(clone);
    strclean(clone);
    std::free(clone);
    std::string work = a;
    first_char(work.c_str());
    is_continued(work.data());

    for (char separator : {',', ' ', '|'}) {
        std::string text = a;
        char* fields[8];
        strsplit(separator, text.data(), fields, 8);
    }
    strabbrev(a, b);
    strmatch(a, b);
    patmatch(lines[2].c_str(), lines[3].c_str());

    char directory[128], root[128], extension[128];
    breakfname(lines[4].c_str(), directory, root, extension, 127);
    is_fitsname(lines[4].c_str());
    char result[128];
    addsubdir(a, b, result, 127);
    try {
        xlate_fname(lines[4].c_str(), result, 127);
    } catch (const fuzz::ToolError&) {}
    return 0;
}
