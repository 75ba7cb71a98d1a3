#pragma once
// Automatic transfer entries of the working month: every account that names a transfer
// debit and credit account (`tdebe`, `thaber`) passes its month movement to them, and every
// cost centre passes the month's class 6 and 9 expenses charged to it (61 and 69 aside) to
// its own pair. Two vouchers of the automatic origin VTOA dated the last day of the month.
#include <cstdint>
#include <functional>
#include <optional>

#include "platform/money.h"

namespace talmero {

// Description of every transfer line.
extern const char* const kGlosaTransfer;

// The rate of a transfer line: |soles ÷ dollars|, 0 without dollars or above 99.
Rate transferRate(Money soles, Money dollars);

// What a completed run posted.
struct TransferResult {
  std::optional<int64_t> accountVoucher, costCentreVoucher;  // numbers taken
  int accountLines = 0, costCentreLines = 0;
};

// The run from the confirmation dialog: account transfers, then cost-centre transfers, in
// one transaction; then `closeDialog` and the ALERT "Proceso Terminado". A month whose
// process is not allowed does nothing. An earlier run in the same month, a missing origin
// or a line that cannot be stored refuses the whole run with a stop box (after
// `closeDialog`); nothing is written then. Answers what was posted, or nothing.
std::optional<TransferResult> runTransfers(const std::function<void()>& closeDialog = {});

}  // namespace talmero
