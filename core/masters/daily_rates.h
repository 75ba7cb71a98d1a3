#pragma once
// The daily exchange-rate screen's engine: the row it writes to `vkt_tc` and the cache record.
#include "masters/master_rows.h"
#include "platform/dates.h"
#include "platform/money.h"

namespace talmero {

class DbfTable;

struct DailyRate {
  Date fecha;
  Rate tc;  // buying
  Rate tv;  // selling
};

// The rate as the database keeps it: four decimals.
Rate storedDailyRate(Rate typed);
// INSERT of a new date or UPDATE of the rates of that date; true when the database took it.
RowChange saveDailyRateRow(const DailyRate& shown, const DailyRate& r, bool adding);
// Writes the date and the rates as entered into the current (locked) cache record.
void writeDailyRateCache(DbfTable& cache, const DailyRate& r);
bool deleteDailyRateRow(const Date& fecha);

}  // namespace talmero
