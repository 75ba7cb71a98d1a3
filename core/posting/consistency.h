#pragma once
// The consistency check of the stored voucher lines of the working month (or of every month
// up to it): line checks (rates, exchange-difference accounts, cost centres, origins,
// parties, account levels) and voucher checks (balance, revenue against the sales register).
// It changes nothing in the database.
#include <filesystem>
#include <string>
#include <vector>

#include "books/worktable.h"
#include "platform/dbf.h"
#include "platform/money.h"

namespace talmero {

const std::vector<DbfField>& tmpconFields();

// One row of tmpcon: a line row (amounts 0) or a voucher row.
struct ConsistencyRow {
  std::string mesv, t;
  int64_t vou = 0;
  std::string glosa;
  Money debe, haber, debed, haberd;
};

// The rows of the check, in the order they are listed; period 1 the working month,
// 2 months 00 up to it. A failed query has shown its error and gives no rows.
std::vector<ConsistencyRow> consistencyRows(int period);

// Writes the rows to the work table being written.
void writeConsistencyRows(WorkTableWriter& w, const std::vector<ConsistencyRow>& rows);

std::filesystem::path consistencyTablePath();
// "CONSISTENCIA / " followed by 17 blanks.
std::string consistencyTitle();

// Empties tmpcon (closing its alias first); when period is 1 or 2 fills it. Answers the title.
std::string buildConsistency(int period);

}  // namespace talmero
