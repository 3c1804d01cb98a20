// Typed header parameters: add (or replace), put into an existing parameter, get in a type, and
// copy every parameter of one table into another.  FITS tables go to their back end; binary and
// text tables work on header parameter records.
#pragma once

#include <string>
#include <string_view>

#include "tbtables.h"

#pragma GCC visibility push(default)  // called from the call interface's shared library
namespace tbl {

// Add a parameter, or replace the value of the first one of that keyword (its comment kept).
// A comment keyword (COMMENT, HISTORY, blank) takes only text, and each text is a new parameter.
void tbhadd(TableDescriptor* tp, std::string_view keyword, double value);
void tbhadr(TableDescriptor* tp, std::string_view keyword, float value);
void tbhadi(TableDescriptor* tp, std::string_view keyword, int value);
void tbhadb(TableDescriptor* tp, std::string_view keyword, bool value);
void tbhadt(TableDescriptor* tp, std::string_view keyword, std::string_view text);

// Replace the value of an existing parameter; error 61 when it is missing.
void tbhptd(TableDescriptor* tp, std::string_view keyword, double value);
void tbhptr(TableDescriptor* tp, std::string_view keyword, float value);
void tbhpti(TableDescriptor* tp, std::string_view keyword, int value);
void tbhptb(TableDescriptor* tp, std::string_view keyword, bool value);
void tbhptt(TableDescriptor* tp, std::string_view keyword, std::string_view text);

// The value of a parameter in a type; error 61 when it is missing.
double tbhgtd(TableDescriptor* tp, std::string_view keyword);
float tbhgtr(TableDescriptor* tp, std::string_view keyword);
int tbhgti(TableDescriptor* tp, std::string_view keyword);
bool tbhgtb(TableDescriptor* tp, std::string_view keyword);
void tbhgtt(TableDescriptor* tp, std::string_view keyword, std::string& text, int maxch);

// Copy every header parameter of itp into otp.
void tbhcal(TableDescriptor* itp, TableDescriptor* otp);

}  // namespace tbl
#pragma GCC visibility pop
