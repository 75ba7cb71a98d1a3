#pragma once
// Whole-voucher operations: the copy of the voucher on screen as a new voucher of the same
// origin (REPLIVOU, posting through IVXYZ), and the deletion of a range of vouchers of one
// origin in the working month (PBORRA).
#include <cstdint>
#include <optional>
#include <string>

#include "platform/dates.h"
#include "posting/posting.h"

namespace talmero {

extern const char* const kMonthLockedBySupervisor;
extern const char* const kConfirmRangeDeletion;
extern const char* const kProcessFinished;
extern const char* const kCopyOriginWithoutCounter;

// The values of the copy dialog REPLI.
struct CopyRequest {
  std::string W_GLOSA;
  std::string W_NUMERO = std::string(40, ' ');
  Date W_FECHA = Date::today();   // voucher date of the copy
  Date W_FECHAD = Date::today();  // document date
  Date W_FECHAV = Date::today();  // due date
};

// The copy's own key counter (user code, month code, six-digit sequence).
std::string& VKT_MTVXYZ();

// The copy is offered: the working month is neither "00" nor "13".
bool copyAllowed();
// The copy's voucher date: in the company year NOMCIA4, in the working month or later.
bool copyDateAccepted(const Date& d);

// IVXYZ: IV under the next copy key (VKT_MTVXYZ + 1), with cc, pre and fe blank; the seed
// of new lines and WWWMTV are left alone.
bool IVXYZ(const IvArgs& a);

// REPLIVOU after its dialog: posts every line of the work copy as a new voucher of the
// chosen origin in the month of the copy's date, in one transaction that also takes the
// number. Answers the copy's number; nullopt when nothing was copied.
std::optional<int64_t> copyVoucher(const CopyRequest& req);

// The range deletion refuses a locked working month (with its alert).
bool rangeDeletionRefused();
// PBORRA: after the confirmation, removes through BV every line of the origin's vouchers
// first..last of the working month, in one transaction, then "Proceso terminado". Answers
// the number of lines removed; -1 when declined or when there is nothing to do.
int PBORRA(int originIndex, int64_t first, int64_t last);

}  // namespace talmero
