#include "posting/taxsplit.h"

#include "platform/text.h"

namespace talmero {

bool feesWithheld(Money sum, const std::string& moneda, Rate ntc) {
  const Money threshold = Money::fromUnits(1501);
  if (!equalsPrefix(moneda, "D")) return sum >= threshold;
  // sum × rate > 1501, compared exactly (cents × 1e-7 units).
  const __int128 product = static_cast<__int128>(sum.cents()) * ntc.units();
  return product > static_cast<__int128>(threshold.cents()) * Rate::kScale;
}

void AFECTO(WizardAmounts& a, DocKind kind, const std::string& moneda, Rate ntc, const TaxRates& r) {
  const Money sum = a.W_MONTO1 + a.W_MONTO2 + a.W_MONTO3;
  a.W_MONTO4 = Money();
  a.W_MONTO5 = Money();
  a.W_AFECTO = sum;
  if (kind == DocKind::Fees) {
    a.W_IGV = feesWithheld(sum, moneda, ntc) ? mulRate(sum, r.WPIMP4) : Money();
    a.W_MONTO4 = mulRate(sum, r.WPIMP42);
  } else {
    a.W_IGV = mulRate(sum, r.WPIGV);
  }
}

void AFECTO3(WizardAmounts& a, const TaxRates& r) { a.W_IGV = mulRate(a.W_AFECTO, r.WPIGV); }

void INAFECTO(WizardAmounts& a, const TaxRates& r) {
  const Money price = a.W_AFECTO;
  const Money net = divRate(price, Rate::fromUnits(Rate::kScale + r.WPIGV.units()));
  a.W_IGV = price - net;
  a.W_AFECTO = net;
  a.W_MONTO1 = net;
}

}  // namespace talmero
