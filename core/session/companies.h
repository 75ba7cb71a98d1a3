#pragma once
// Edits of the company registry "emp" from the company list. The registry is shared by
// every running copy of the program, so each write holds its record's lock.
#include <string>

#include "platform/dbf.h"

namespace talmero {

// Warning (box titled "Alert") when a company is added without a description.
extern const char* const kBlankCompanyMessage;

// Appends a company (description, folder, data file name) to "emp" under its record lock.
// A blank description shows the warning and writes nothing. Answers the new record number,
// 0 when nothing was written.
long addCompany(const std::string& des, const std::string& servidor, const std::string& datos);
// Flags the registry row `recno` deleted under its record lock. False when it could not.
bool deleteCompany(long recno);
// The search of the list: from the first row, the first row whose description begins with
// the first n characters of the upper-cased input, n being the input's length without
// surrounding blanks (n = 0: the first row). Positions `t` there and answers true; not
// found: `t` at its end.
bool seekCompany(DbfTable& t, const std::string& input);

}  // namespace talmero
