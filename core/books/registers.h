#pragma once
// The purchase and sales registers: one register line per voucher line of kind "C" or "V",
// written to the work tables tmplc / tmplv (same 44-field layout). The electronic books
// read the same tables, so the layout, the builders' arguments and the orders are shared.
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/dbf.h"
#include "platform/money.h"

namespace talmero {

enum class RegisterKind { Purchases, Sales };

// The register line layout of tmplc and tmplv.
const std::vector<DbfField>& registerLineFields();

// Named orders of both tables: "documento" (order 1), "voucher" (order 2).
inline constexpr const char* kRegisterDocOrder = "documento";
inline constexpr const char* kRegisterVouOrder = "voucher";
// The tax authority's sales register (CALLV5, order 1): type, series and number.
inline constexpr const char* kRegisterSunatDocOrder = "sunatdoc";

// Work table name ("tmplc" / "tmplv") and alias ("TMPLC" / "TMPLV").
std::string registerTable(RegisterKind kind);
std::string registerAlias(RegisterKind kind);
std::filesystem::path registerTablePath(RegisterKind kind);

// Splits a document number at its first "-" among the first 40 characters: series before,
// number after (40 characters at most); without a dash the series is one blank.
// maxSeriesDash (sales rnumero: 20) keeps the split only when the dash lies within it.
std::pair<std::string, std::string> splitDocumentNumber(std::string_view numero,
                                                        size_t maxSeriesDash = 40);

// Document types that are credit notes in the registers.
bool isRegisterCreditNote(std::string_view doc);

// Builders: currency "S" or "D", period 1 the working month / 2 accumulated, order 1
// document / 2 voucher. Empties and fills the work table (which must not be open under
// its alias elsewhere), sets T_NETO1..T_NETO8, T_IVA1 and T_TOTAL and answers the rows.
long CALLC(const std::string& currency, int period, int order, int unused = 0);
long CALLV2(const std::string& currency, int period, int order);
// The tax authority's registers: the same lines without the voucher keys, the register
// codes, the payment means and the withholding flag; purchases mark only dollar lines in
// moneda; sales order documents by type, series and number (order 1).
long CALLC5(const std::string& currency, int period, int order);
long CALLV5(const std::string& currency, int period, int order);

// Runs a builder on the register's table; when a register window held the table under its
// alias, the alias is open again afterwards (with the new rows), so the window goes on.
long buildKeepingWindow(RegisterKind kind, const std::function<long()>& build);

// Window title: "REGISTRO DE COMPRAS <moneda> DEL MES DE <mes>" ... (currency 1 / 2).
std::string registerTitle(RegisterKind kind, int currency, int period);

}  // namespace talmero
