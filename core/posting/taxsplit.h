#pragma once
// Tax split of the document wizard: taxable base, IGV and the fees deductions computed from
// the amounts typed. Every result is rounded to the cent, halves away from zero.
#include <string>

#include "platform/money.h"

namespace talmero {

// Document kind of the wizard, from the voucher's origin.
enum class DocKind { None = 0, Purchases = 1, Sales = 2, Fees = 3 };

// The wizard's amounts under their names. For fees W_AFECTO is the gross fee, W_IGV the
// income tax withheld, W_MONTO4 the second deduction, W_MONTO5 the contribution, W_MONTO6
// the commission and W_MONTO9 the insurance.
struct WizardAmounts {
  Money W_MONTO1, W_MONTO2, W_MONTO3;
  Money W_AFECTO, W_IGV;
  Money W_MONTO4, W_MONTO5, W_MONTO6, W_MONTO7, W_MONTO8, W_MONTO9, W_MONTO10;
};

// The tax rates of the settings row.
struct TaxRates {
  Rate WPIGV;    // IGV
  Rate WPIMP4;   // fees withholding
  Rate WPIMP42;  // second fees deduction
};

// Fees withholding threshold: a soles document of 1501.00 or more, a dollar document whose
// amount times the rate exceeds 1501.
bool feesWithheld(Money sum, const std::string& moneda, Rate ntc);

// AFECTO: base, IGV and the fees deductions from the sum of amounts 1 to 3.
void AFECTO(WizardAmounts& a, DocKind kind, const std::string& moneda, Rate ntc, const TaxRates& r);
// AFECTO3: the IGV of the base.
void AFECTO3(WizardAmounts& a, const TaxRates& r);
// INAFECTO: the base read as a price with IGV, split into net (base and amount 1) and IGV.
void INAFECTO(WizardAmounts& a, const TaxRates& r);

}  // namespace talmero
