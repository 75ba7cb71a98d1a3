#pragma once
// The fees register ("LIBRO DE HONORARIOS"): one row per voucher line of kind "H" on the
// fees-withholding account, in the work table tmplh.
#include <filesystem>
#include <string>
#include <vector>

#include "platform/dbf.h"

namespace talmero {

const std::vector<DbfField>& tmplhFields();
std::filesystem::path feesTablePath();
// The table's order: conta2 + rut + numero (the index "tmplh").
inline constexpr const char* kFeesOrder = "tmplh";

// Fills tmplh (emptied first) for currency "S" or "D" and period 1 month / 2 accumulated;
// rows are numbered in document-date order and kept in the order of the index. Sets
// T_NETO1, T_IGV, T_NETO3, T_NETO4, T_NETO7 and T_TOTAL. Answers the rows.
long CALLH(const std::string& currency, int period);

// "LIBRO DE HONORARIOS <moneda> DEL MES DE <mes>" (currency 1 local / 2 dollars).
std::string feesTitle(int currency, int period);

}  // namespace talmero
