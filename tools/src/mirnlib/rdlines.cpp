// Reading one logical line of a text file: blank and '#' lines are skipped, and a line ending in
// a backslash continues on the next line.
#include <cstring>

#include "mirnlib.h"

namespace {

enum { PHYSICAL_LINE_MAX = 511 };

// Reads one physical line without its line end into line (PHYSICAL_LINE_MAX + 1 bytes).
// Returns false at the end of the file.  A line that does not fit is error 21.
bool read_physical_line(FILE* file, char* line) {
    if (std::fgets(line, PHYSICAL_LINE_MAX + 1, file) == nullptr) return false;
    size_t n = std::strlen(line);
    if (n > 0 && line[n - 1] == '\n') {
        line[n - 1] = '\0';
        return true;
    }
    if (n == PHYSICAL_LINE_MAX) {
        // Full buffer: the line fits only when its line end or the end of the file comes next.
        int next = std::fgetc(file);
        if (next != '\n' && next != EOF) {
            char head[41];
            safecopy(head, line, 40);
            mirn_error(21, "%s ...", head);
        }
    }
    return true;
}

}  // namespace

int rdlines(FILE* file, char* text, int max) {
    char line[PHYSICAL_LINE_MAX + 1];
    bool continued = false;
    bool first = true;
    text[0] = '\0';
    while (read_physical_line(file, line)) {
        int start = first_char(line);
        if (line[start] == '\0' || line[start] == '#') {
            if (continued) break;
            continue;
        }
        continued = is_continued(line) != 0;
        safecat(text, first ? line : line + start, max);
        first = false;
        if (!continued) break;
    }
    return text[0] != '\0' ? 0 : -1;
}
