// Simple text tables (no column definitions): the first data line makes the columns c1, c2, ...;
// later lines widen them or change their type (int -> double -> string); at the end each column
// gets a print format that fits what was seen.
#include <cstdio>

#include "text_internal.h"

namespace tbl {

namespace {

// The format must take exactly one int. A message longer than 255 characters is cut.
std::string msg_line(const char* fmt, int linenum) {
    char buf[256];
    std::snprintf(buf, sizeof buf, fmt, linenum);
    return buf;
}

// Swaps in a new buffer of the given stored type; the caller fills it.
TextColumnBuffer* replace_buffer(TableDescriptor* tp, ColumnDescriptor* cp, int type) {
    // The old buffer is handed back undeleted because the caller still has to read its cells; the
    // caller deletes it after copying. Cells the caller does not fill stay undefined: INDEFD,
    // INDEFI or an empty string.
    auto* nb = new TextColumnBuffer;
    nb->allocated = tp->allrows;
    if (type == TY_DOUBLE) nb->d.assign(tp->allrows, vos::INDEFD);
    else if (type == TY_INT) nb->i.assign(tp->allrows, vos::INDEFI);
    else {
        nb->width = -type;
        nb->s.assign(static_cast<std::size_t>(tp->allrows) * (nb->width + 1), '\0');
    }
    TextColumnBuffer* old = cp->text;
    cp->text = nb;
    cp->datatype = cp->stored_type = type;
    // The length counts two-byte units: 4 for a double, 2 for an int, and a string's characters
    // halved and rounded up, so type -5 gives 3.
    cp->length = type == TY_DOUBLE ? 4 : type == TY_INT ? 2 : (-type + 1) / 2;
    return old;
}

// Rows count from 1 and a cell takes width + 1 bytes, so with width 5 row 3 starts at byte 12.
// Longer text is cut at width, which keeps the NUL inside the cell.
void put_string(TextColumnBuffer* b, int row, const std::string& text) {
    char* p = b->s.data() + static_cast<std::size_t>(row - 1) * (b->width + 1);
    std::size_t n = std::min<std::size_t>(text.size(), b->width);
    std::memcpy(p, text.data(), n);
    p[n] = '\0';
}

// Print format of a double column of width w, precision p and code c ("%w.pc").
std::string double_format(int w, int p, char c, bool left) {
    w = std::min(w, 25);
    // A g precision is raised to what the field can show beside a sign and a point: width 7 with
    // precision 3 gives %7.5g. The cap of 16 comes afterwards, so width 25 ends with 16 digits,
    // not 23.
    if (c == 'g') p = std::max(p, w - 2);
    p = std::min(p, 16);
    char buf[64];
    std::snprintf(buf, sizeof buf, left ? "%%-%d.%d%c" : "%%%d.%d%c", w, p, c);
    return buf;
}

}  // namespace

void tbzi2d(TableDescriptor* tp, ColumnDescriptor* cp) {
    TextColumnBuffer* old = replace_buffer(tp, cp, TY_DOUBLE);
    for (int r = 1; r <= tp->nrows && r <= old->allocated; ++r) {
        int v = old->i[r - 1];
        // INDEFI is itself an int value, so without this test an undefined cell would become an
        // ordinary number.
        cp->text->d[r - 1] = v == vos::INDEFI ? vos::INDEFD : v;
    }
    delete old;
}

void tbzi2t(TableDescriptor* tp, ColumnDescriptor* cp, int width) {
    TextColumnBuffer* old = replace_buffer(tp, cp, -width);
    for (int r = 1; r <= tp->nrows && r <= old->allocated; ++r) {
        int v = old->i[r - 1];
        // An undefined cell is skipped and stays the empty string. The width must hold the longest
        // number, since put_string drops what does not fit.
        if (v != vos::INDEFI) put_string(cp->text, r, std::to_string(v));
    }
    delete old;
}

void tbzd2t(TableDescriptor* tp, ColumnDescriptor* cp, int width, int prec, char code) {
    TextColumnBuffer* old = replace_buffer(tp, cp, -width);
    // The format is left-justified so that the text begins at the cell's first character instead
    // of after padding blanks.
    const std::string fmt = double_format(width, code == 'g' ? prec : std::min(prec, 16), code, true);
    std::string text;
    for (int r = 1; r <= tp->nrows && r <= old->allocated; ++r) {
        double v = old->d[r - 1];
        if (v == vos::INDEFD) continue;
        text.clear();
        text_print_double(text, fmt, v);
        put_string(cp->text, r, text);
    }
    delete old;
}

void tbzt2t(TableDescriptor* tp, ColumnDescriptor* cp, int width) {
    // The width is part of every cell's offset, so widening a column means copying each cell to a
    // new place.
    TextColumnBuffer* old = replace_buffer(tp, cp, -width);
    for (int r = 1; r <= tp->nrows && r <= old->allocated; ++r) {
        const char* p = old->s.data() + static_cast<std::size_t>(r - 1) * (old->width + 1);
        put_string(cp->text, r, std::string(p, ::strnlen(p, old->width)));
    }
    delete old;
}

void tbzcol(TableDescriptor* tp, std::string_view line, std::vector<int>& width, std::vector<int>& prec,
            std::vector<char>& code) {
    if (line.starts_with("SIMPLE  = ")) tb_error(ERR_GENERAL, "file is an image header, not a table");
    std::size_t ip = 0, prev_end = 0;
    std::string word;
    bool quoted = false;
    int n;
    while ((n = text_read_word(line, ip, word, quoted, kTextMaxWord)) > 0) {
        if (!quoted && word[0] == ',') {
            // A word that starts with a comma makes no column, but the next field's stretch is
            // measured from its end.
            prev_end = ip;
            continue;
        }
        int w = 0, p = 0, type = 0;
        char c = 's';
        text_classify_word(word, n, quoted, w, p, type, c);
        if (quoted) w = static_cast<int>(word.size());
        // Right-aligned fields keep their field width: the stretch since the previous word counts.
        const int stretch =
            tp->ncols == 0 && prev_end == 0 ? static_cast<int>(ip) : static_cast<int>(ip - prev_end) - 1;
        // For "   12.5  abc" the first word ends at offset 7, so its column gets width 7 though
        // the number needs 5. The second ends at 12, and 12 - 7 less one separating blank gives 4.
        const int colwidth = std::min(std::max(w, stretch), kTextMaxString);
        const int colnum = tp->ncols + 1;
        // A string type is minus its width, so the width must be at least 1 for the type to be
        // negative.
        const int stored = type == TY_INT ? TY_INT : type == TY_DOUBLE ? TY_DOUBLE : -std::max(colwidth, 1);
        text_add_column(tp, "c" + std::to_string(colnum), "", "", stored);
        // The three vectors run parallel to tp->columns; tbzmem indexes them by column number less
        // 1.
        width.push_back(std::max(colwidth, 1));
        prec.push_back(p);
        code.push_back(c);
        prev_end = ip;
    }
}

// Each word first raises its column's width and precision, then converts or widens the column if
// needed, and is stored last, when the column's type can hold it. A line may have fewer words than
// there are columns, but not more.
void tbzmem(TableDescriptor* tp, std::string_view line, int row, int linenum, std::vector<int>& width,
            std::vector<int>& prec, std::vector<char>& code) {
    std::size_t ip = 0;
    std::string_view word;
    std::string scratch;
    bool quoted = false;
    int n, col = 0;
    while ((n = text_next_word(line, ip, word, scratch, quoted, kTextMaxWord)) > 0) {
        // The first line's commas made no column, so there they hold no place either.
        if (row == 1 && !quoted && word[0] == ',') continue;
        ++col;
        if (col > tp->ncols)
            tb_error(ERR_GENERAL, msg_line("column found in line %d that was not defined in first row", linenum));
        int w = 0, p = 0, type = 0;
        char c = 's';
        text_classify_word(word, n, quoted, w, p, type, c);
        if (quoted) w = static_cast<int>(word.size());  // blanks inside the quotes are part of the value
        if (w > kTextMaxString)
            tb_error(ERR_GENERAL, msg_line("string in line %d is too long for a table; the maximum is 1022", linenum));
        const int k = col - 1;
        // Width and precision are raised before any conversion, because the new cells are sized
        // from them and must hold both the earlier values and this word.
        width[k] = std::max(width[k], w);
        prec[k] = std::max(prec[k], p);
        if (!quoted && word[0] == ',') continue;  // holds the column's place

        ColumnDescriptor* cp = tp->columns[k];
        if (type == TY_CHAR) {
            // One text word turns a whole numeric column into strings. After 12 and 7 the int
            // width is 3 (two digits and a sign), so "n/a" makes the column type -3 holding "12",
            // "7" and "n/a".
            if (cp->datatype == TY_DOUBLE) {
                tbzd2t(tp, cp, width[k], prec[k], code[k]);
                code[k] = 's';
            } else if (cp->datatype == TY_INT) {
                tbzi2t(tp, cp, width[k]);
                code[k] = 's';
            }
        } else if (type == TY_DOUBLE && cp->datatype == TY_INT && !word.starts_with("INDEF")) {
            // An INDEF word is classed as double but does not get here: an int cell can be
            // undefined too, so such a column stays int.
            tbzi2d(tp, cp);
        }
        if (cp->datatype < 0 && width[k] > -cp->datatype) {
            if (width[k] > kTextMaxString) tb_error(ERR_GENERAL, "string is too long for a table; the maximum is 1022");
            tbzt2t(tp, cp, width[k]);
        }
        if (cp->datatype == TY_DOUBLE) {
            if (c == 'h') {
                // In g the precision counts all digits, in h only the decimals, so six digits for
                // hours, minutes and seconds come off: 8 becomes 2. For m below it is four. Once a
                // column is h, a later m word leaves it so.
                if (code[k] == 'g') prec[k] = std::max(std::max(prec[k] - 6, p), 1);
                code[k] = 'h';
            } else if (c == 'm' && code[k] != 'h') {
                if (code[k] == 'g') prec[k] = std::max(std::max(prec[k] - 4, p), 1);
                code[k] = 'm';
            } else if (c == 'g' && code[k] == 'd') {
                // A column that began as int still carries code d, which cannot print the double
                // it has become.
                code[k] = 'g';
            }
        }
        tbzpbt(tp, cp, row, word);
    }
    if (row > tp->allrows) text_allocate_rows(tp, row + 1000);
    // The row counts even when its line held nothing but commas.
    if (row > tp->nrows) tp->nrows = row;
}

void tbzrds(TableDescriptor* tp, TextTableFile& fd, std::string_view& line, int& linenum, int& kind) {
    std::vector<int> width, prec;
    std::vector<char> code;
    int row = 0;
    // A line that is already waiting, read while the table's subtype was being decided, is handled
    // first with the kind passed in; reading at once would lose it.
    bool more = !line.empty() || tbzlin(fd, line, kTextLineCapacity, linenum, kind) != kTextEOF;
    while (more) {
        switch (kind) {
        case TEXT_COMMENT: tbbcmt(tp, line); break;
        case TEXT_KEYWORD: text_store_keyword(tp, line, 0); break;
        case TEXT_COLDEF: tb_error(ERR_GENERAL, "tbtopn:  column definitions must precede all data lines");
        case TEXT_DATA:
            ++row;
            // The first data line is read twice: tbzcol only makes the columns, and tbzmem then
            // stores the values.
            if (row == 1) tbzcol(tp, line, width, prec, code);
            tbzmem(tp, line, row, linenum, width, prec, code);
            break;
        default: tb_error(ERR_GENERAL, "tbzrds:  internal error");
        }
        more = tbzlin(fd, line, kTextLineCapacity, linenum, kind) != kTextEOF;
    }
    // Print formats that fit the values seen.
    for (int k = 0; k < tp->ncols; ++k) {
        ColumnDescriptor* cp = tp->columns[k];
        const int w = width[k];
        if (cp->datatype == TY_DOUBLE) {
            cp->format = double_format(w, prec[k], code[k], false);
            cp->length = 4;
        } else if (cp->datatype == TY_INT) {
            // Eleven characters hold any 32-bit int: ten digits and a sign.
            cp->format = "%" + std::to_string(std::min(w, 11)) + "d";
            cp->length = 2;
        } else {
            cp->format = "%-" + std::to_string(w) + "s";
            cp->length = (w + 1) / 2;
        }
        cp->nelem = 1;
    }
}

}  // namespace tbl
