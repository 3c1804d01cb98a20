// Column selector descriptors: one selected column with its array section (tcsfit), appended for a
// column defined while a selector is in effect (tcsaddcol), freed (tcsclose), and its column.
#include <algorithm>
#include <memory>

#include "selectors.h"

namespace tbl {
namespace {

[[noreturn]] void section_syntax() { tb_error(ERR_GENERAL, "Syntax error in array section"); }
[[noreturn]] void section_mismatch() { tb_error(ERR_GENERAL, "Dimension of section does not match column"); }

// A descriptor of every element of a column with the given axes.
std::unique_ptr<ColumnSelectorDescriptor> whole(ColumnDescriptor* cp, int naxis, const std::vector<int>& axlen) {
    auto d = std::make_unique<ColumnSelectorDescriptor>();
    d->column = cp;
    d->first.assign(naxis, 1);
    d->inc.assign(naxis, 1);
    d->last.assign(axlen.begin(), axlen.begin() + naxis);
    d->ndim = naxis;
    while (d->ndim > 0 && axlen[d->ndim - 1] <= 1) --d->ndim;
    return d;
}

// A section field that is wholly a decimal integer; numbers too large for any axis stay large.
bool integer_field(std::string_view f, int& value) {
    if (f.empty()) return false;
    long long v = 0;
    for (char c : f) {
        if (c < '0' || c > '9') return false;
        v = std::min(v * 10 + (c - '0'), 1LL << 40);
    }
    value = static_cast<int>(std::min(v, 0x7FFFFFFFLL));
    return true;
}

// Reads the dim of one axis of length axlen from section[pos..]: fields separated by colons, ended
// by a comma or the closing parenthesis, which is returned in `end` with pos just past it.
void read_dim(std::string_view section, std::size_t& pos, int axlen, int& first, int& last, int& inc, char& end) {
    std::vector<std::string_view> fields;
    for (;;) {
        const std::size_t stop = section.find_first_of(":,)", pos);
        if (stop == std::string_view::npos) section_syntax();  // no closing parenthesis
        fields.push_back(section.substr(pos, stop - pos));
        pos = stop + 1;
        if (section[stop] != ':') {
            end = section[stop];
            break;
        }
    }
    if (fields.size() == 1 && fields[0] == "*") {
        first = 1, last = axlen, inc = 1;
        return;
    }
    if (fields.size() > 3) section_syntax();
    int v[3] = {0, 0, 1};
    for (std::size_t k = 0; k < fields.size(); ++k)
        if (!integer_field(fields[k], v[k])) section_syntax();
    first = v[0];
    last = fields.size() == 1 ? v[0] : v[1];
    inc = v[2];
    // Every element a section names lies in the cell.
    if (first < 1 || last < first || last > axlen || inc < 1) section_syntax();
}

}  // namespace

ColumnSelectorDescriptor* tcsfit(TableDescriptor* tp, ColumnDescriptor* cp, std::string_view section) {
    int naxis = 0;
    std::vector<int> axlen;
    tbciga(tp, cp, naxis, axlen, kMaxSectionAxes);
    naxis = std::clamp(naxis, 0, kMaxSectionAxes);
    axlen.resize(kMaxSectionAxes, 0);
    auto d = whole(cp, naxis, axlen);
    if (section.empty()) return d.release();

    std::size_t pos = 1;  // past the "("
    for (int j = 0; j < naxis; ++j) {
        char end = 0;
        read_dim(section, pos, axlen[j], d->first[j], d->last[j], d->inc[j], end);
        if (end == ')' && j + 1 < naxis) section_mismatch();  // fewer dims than axes
        if (end == ',' && j + 1 == naxis) section_mismatch();  // a further dim
    }
    if (naxis == 0 || pos != section.size()) section_mismatch();  // text after the section
    return d.release();
}

void tcsaddcol(TableDescriptor*, ColumnDescriptor* cp, std::vector<ColumnSelectorDescriptor*>& descrip, int& count,
               int capacity) {
    if (count >= capacity) tb_error(ERR_GENERAL, "Overflow in descriptor array");
    if (static_cast<int>(descrip.size()) < capacity) descrip.resize(capacity, nullptr);
    // A column being defined has no dimensions in the file yet: one axis of its elements.
    descrip[count] = whole(cp, 1, {cp->nelem}).release();
    ++count;
}

void tcsclose(std::vector<ColumnSelectorDescriptor*>& descrip, int count) {
    for (int i = 0; i < count && i < static_cast<int>(descrip.size()); ++i) {
        delete descrip[i];
        descrip[i] = nullptr;
    }
}

ColumnDescriptor* tcscolumn(const ColumnSelectorDescriptor* descrip) { return descrip->column; }

}  // namespace tbl
