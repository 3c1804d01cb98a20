// Whole tables: copy (converting between table types), rename (copy, then delete) and delete a
// table file or one extension of a FITS file.
#pragma once

#include <string_view>

#include "tbtables.h"

#pragma GCC visibility push(default)  // called from the call interface's shared library
namespace tbl {

void tbtcpy(std::string_view intable, std::string_view outtable);
void tbtren(std::string_view oldname, std::string_view newname);
void tbtdel(std::string_view tablename);

}  // namespace tbl
#pragma GCC visibility pop
