// Whole tables: copy (converting between table types), rename (copy, then delete) and delete a
// table file or one extension of a FITS file; and a new FITS file begun with the primary header of
// another (the FITS back end does it: fits/fits_files.cpp).
#pragma once

#include <string_view>

#include "tbtables.h"

#pragma GCC visibility push(default)  // called from the call interface's shared library
namespace tbl {

void tbtcpy(std::string_view intable, std::string_view outtable);
void tbtren(std::string_view oldname, std::string_view newname);
void tbtdel(std::string_view tablename);
// Starts a new FITS output file with a copy of the input's primary header.
void tbfpri(std::string_view intable, std::string_view outtable, bool& copied);

}  // namespace tbl
#pragma GCC visibility pop
