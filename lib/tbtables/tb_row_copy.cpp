// Row copy.  Between row-ordered tables of the same layout (the same table always qualifies) the
// row's chars move as they are; otherwise each column travels through the element (scalar) or
// array (array cells) routines of its transfer type: Boolean and short as short, int, real, double
// as themselves, strings as text; a Boolean into a text table's Boolean column as a Boolean.
#include "tb_row_copy.h"

#include <algorithm>
#include <string>
#include <vector>

#include "tb_access.h"
#include "tb_element.h"
#include "text/text_tables.h"
#include "row/row_tables.h"

namespace tbl {
namespace {

// True when a row of itp can be copied as raw chars into otp.
bool same_layout(const TableDescriptor* itp, const TableDescriptor* otp) {
    if (itp->type != TBL_TYPE_S_ROW || otp->type != TBL_TYPE_S_ROW) return false;
    // A raw copy moves the whole row, so a column selector on either side rules it out, even
    // within one table; those copies go column by column. A row selector is no obstacle, since
    // raw_copy maps the row numbers itself.
    if (itp->column_selector || otp->column_selector) return false;
    if (itp == otp) return true;
    // The bytes are moved unconverted, so the byte order must agree as well as the row length.
    if (itp->ncols != otp->ncols || itp->rowlen != otp->rowlen || itp->little_endian != otp->little_endian)
        return false;
    // Columns are compared by position and only in what fixes the bytes of a cell: offset, length
    // and data type.
    for (int c = 1; c <= itp->ncols; ++c) {
        const ColumnDescriptor* a = column_at(itp, c);
        const ColumnDescriptor* b = column_at(otp, c);
        if (a->offset != b->offset || a->length != b->length || a->datatype != b->datatype) return false;
    }
    return true;
}

// Both row numbers go through their table's row selector first. The input row is resolved before
// tbswer1, which may grow the output, and that may be the same table.
void raw_copy(TableDescriptor* itp, TableDescriptor* otp, int irow, int orow) {
    int in_row = 0, out_row = 0;
    tbsirow(itp, irow, in_row);
    tbswer1(otp, orow, out_row);
    // The buffer is kept between calls, so copying many rows does not allocate for each one. Calls
    // share it and must not overlap.
    static std::vector<std::uint16_t> buf;
    // At least one element, so that data() points at real storage even when the row length is 0.
    buf.resize(static_cast<std::size_t>(std::max(itp->rowlen, 1)));
    vos::seek(itp->file, tbxoff(itp, in_row));
    std::int64_t got = vos::read(itp->file, buf.data(), itp->rowlen);
    // A short read stops here, before any of the output row's chars are written.
    if (got == vos::kEOF || got < itp->rowlen) tb_error(ERR_GENERAL, "tbrcpy:  could not read row");
    // The seek is needed even when both tables are one, because the read has moved the file
    // position. The two row lengths are equal here, as same_layout has checked.
    vos::seek(otp->file, tbxoff(otp, out_row));
    vos::write(otp->file, buf.data(), otp->rowlen);
    if (out_row > otp->nrows) otp->nrows = out_row;
    otp->modified = true;
}

enum class Transfer { Short, Int, Real, Double, Text };

// The input column's type alone picks the transfer type; conversion to the output column's type is
// left to the put routines. A negative data type means text, as TY_CHAR does.
Transfer transfer_of(const ColumnDescriptor* cp) {
    switch (cp->datatype) {
    case TY_BOOL:
    case TY_SHORT: return Transfer::Short;
    case TY_INT: return Transfer::Int;
    case TY_REAL: return Transfer::Real;
    case TY_DOUBLE: return Transfer::Double;
    default:
        if (cp->datatype < 0 || cp->datatype == TY_CHAR) return Transfer::Text;
        tb_error(ERR_DATATYPE_OP, "tbrcsc:  bad data type; table or memory corrupted?");
    }
}

void copy_scalar(TableDescriptor* itp, TableDescriptor* otp, ColumnDescriptor* icp, ColumnDescriptor* ocp, int irow,
                 int orow, Transfer t, std::string& text) {
    // This test must come before the switch, where TY_BOOL would travel as a short and be put as a
    // number.
    if (icp->datatype == TY_BOOL && otp->type == TBL_TYPE_TEXT && text_boolean_column(ocp)) {
        // A Boolean into a text table's Boolean column stays a Boolean, spelled the table's way.
        bool v = false;
        tbegtb(itp, icp, irow, v);
        tbeptb(otp, ocp, orow, v);
        return;
    }
    switch (t) {
    case Transfer::Short: {
        short v;
        tbegts(itp, icp, irow, v);
        tbepts(otp, ocp, orow, v);
        break;
    }
    case Transfer::Int: {
        int v;
        tbegti(itp, icp, irow, v);
        tbepti(otp, ocp, orow, v);
        break;
    }
    case Transfer::Real: {
        float v;
        tbegtr(itp, icp, irow, v);
        tbeptr(otp, ocp, orow, v);
        break;
    }
    case Transfer::Double: {
        double v;
        tbegtd(itp, icp, irow, v);
        tbeptd(otp, ocp, orow, v);
        break;
    }
    case Transfer::Text:
        tbegtt(itp, icp, irow, text, SZ_LINE);
        tbeptt(otp, ocp, orow, text);
        break;
    }
}

void copy_array(TableDescriptor* itp, TableDescriptor* otp, ColumnDescriptor* icp, ColumnDescriptor* ocp, int irow,
                int orow, Transfer t, std::string& text);

}  // namespace

void tbrcsc(TableDescriptor* itp, TableDescriptor* otp, ColumnDescriptor* const* icp, ColumnDescriptor* const* ocp,
            int irow, int orow, int ncols) {
    if (otp->readonly) tb_error(ERR_READONLY, "can't write to table; it's readonly");
    std::string text;
    for (int k = 0; k < ncols; ++k) {
        // Each pair is checked when it is reached: a null pointer at k = 2 raises the error after
        // columns 0 and 1 have been copied.
        if (!icp || !ocp || !icp[k] || !ocp[k]) tb_error(ERR_GENERAL, "tbrcsc:  column pointer is null");
        Transfer t = transfer_of(icp[k]);
        // The input column alone decides between scalar and array.
        if (icp[k]->nelem <= 1) copy_scalar(itp, otp, icp[k], ocp[k], irow, orow, t, text);
        else copy_array(itp, otp, icp[k], ocp[k], irow, orow, t, text);
    }
    otp->modified = true;
}

void tbrcpy(TableDescriptor* itp, TableDescriptor* otp, int irow, int orow) {
    // Checked here as well as in tbrcsc, because the raw path never gets there.
    if (otp->readonly) tb_error(ERR_READONLY, "can't write to table; it's readonly");
    if (same_layout(itp, otp)) {
        raw_copy(itp, otp, irow, orow);
        return;
    }
    // Columns pair by position through each table's column selector; surplus input columns have
    // no partner and are not copied.
    const int ncols = std::min(tbpsta(itp, TBL_NCOLS), tbpsta(otp, TBL_NCOLS));
    static std::vector<ColumnDescriptor*> icp, ocp;
    // The vectors keep their capacity from row to row and are resized to this call's pairs; a
    // negative count becomes 0.
    icp.resize(static_cast<std::size_t>(std::max(ncols, 0)));
    ocp.resize(icp.size());
    for (int k = 0; k < ncols; ++k) {
        // tbcnum counts columns from 1, the vectors from 0.
        icp[k] = tbcnum(itp, k + 1);
        ocp[k] = tbcnum(otp, k + 1);
    }
    tbrcsc(itp, otp, icp.data(), ocp.data(), irow, orow, ncols);
    otp->modified = true;
}

namespace {

void copy_array(TableDescriptor* itp, TableDescriptor* otp, ColumnDescriptor* icp, ColumnDescriptor* ocp, int irow,
                int orow, Transfer t, std::string& text) {
    if (otp->type == TBL_TYPE_S_COL || otp->type == TBL_TYPE_TEXT)
        tb_error(ERR_GENERAL, "Output table type does not support columns of arrays.");
    const int nget = icp->nelem, nput = ocp->nelem;
    // A longer output array is accepted and its surplus elements are set undefined; a shorter one
    // is refused rather than cut.
    if (nput < nget) tb_error(ERR_GENERAL, "tbrcsc:  output array is shorter than input array");
    // The first argument supplies both the element type and the fill value, and each type gets a
    // static buffer of its own. With nget = 3 and nput = 5, five undefined values are laid down,
    // the read replaces the first three, and all five are put, so no old value survives in
    // elements 4 and 5.
    auto numbers = [&](auto undefined, auto get, auto put) {
        using T = decltype(undefined);
        static std::vector<T> buf;
        buf.assign(static_cast<std::size_t>(nput), undefined);
        if (get(buf.data()) < nget) tb_error(ERR_GENERAL, "tbrcsc:  can't read array entry");
        put(buf.data());
    };
    switch (t) {
    case Transfer::Short:
        numbers(
            vos::INDEFS, [&](short* b) { return tbagts(itp, icp, irow, b, 1, nget); },
            [&](const short* b) { tbapts(otp, ocp, orow, b, 1, nput); });
        break;
    case Transfer::Int:
        numbers(
            vos::INDEFI, [&](int* b) { return tbagti(itp, icp, irow, b, 1, nget); },
            [&](const int* b) { tbapti(otp, ocp, orow, b, 1, nput); });
        break;
    case Transfer::Real:
        numbers(
            vos::INDEFR, [&](float* b) { return tbagtr(itp, icp, irow, b, 1, nget); },
            [&](const float* b) { tbaptr(otp, ocp, orow, b, 1, nput); });
        break;
    case Transfer::Double:
        numbers(
            vos::INDEFD, [&](double* b) { return tbagtd(itp, icp, irow, b, 1, nget); },
            [&](const double* b) { tbaptd(otp, ocp, orow, b, 1, nput); });
        break;
    case Transfer::Text:
        // Texts move one element at a time through the single string, with elements numbered from
        // 1. An element that can't be read raises the error after the ones before it have been
        // written.
        for (int i = 1; i <= nget; ++i) {
            if (tbagtt(itp, icp, irow, &text, SZ_LINE, i, 1) < 1)
                tb_error(ERR_GENERAL, "tbrcsc:  can't read array entry");
            tbaptt(otp, ocp, orow, &text, SZ_LINE, i, 1);
        }
        // The string still holds the last element copied, so it is emptied before it pads the
        // rest: with nget = 2 and nput = 4, elements 3 and 4 become empty texts.
        text.clear();
        for (int i = nget + 1; i <= nput; ++i) tbaptt(otp, ocp, orow, &text, SZ_LINE, i, 1);
        break;
    }
}

}  // namespace

}  // namespace tbl
