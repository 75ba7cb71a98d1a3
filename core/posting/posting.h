#pragma once
// The posting engine: IV stores one voucher line and rolls it into the balances of its
// account, the account's two-character parent and (for accounts kept by document) the
// party and the document's settlement month; BV removes a line and reverses the same.
//
// Each IV and each BV is one database transaction: a line that cannot be stored moves no
// balance. When the caller already holds a transaction (a line change = BV + IV), the
// posting runs as a savepoint inside it.
#include <cstdint>
#include <functional>
#include <string>

#include "platform/dates.h"
#include "platform/money.h"

namespace talmero {

// The 47 arguments of IV, under their names, with the defaults of a missing argument.
struct IvArgs {
  int64_t vou = 0;                 // 1
  std::string t;                   // 2  origin; only the first two characters are used
  Rate tc;                         // 3  the line's rate, also the roll-up's conversion rate
  std::string cuenta;              // 4
  Money debe;                      // 5  in the line's currency
  Money haber;                     // 6
  std::string moneda;              // 7  "D" dollars, anything else soles
  std::string cta;                 // 8  analysis kind of the account (not stored)
  std::string ecar;                // 9
  std::string numero;              // 10 document number
  std::string doc;                 // 11 document type
  Date fechad;                     // 12 empty: 1970-01-01
  Date fechav;                     // 13 empty: 1970-01-01
  Money neto, neto2, neto3, neto4, neto5, neto6, neto7, neto8;  // 14-21
  Money igv;                       // 22
  std::string tl;                  // 23 register kind
  std::string rut;                 // 24 party
  std::string glosa;               // 25 description; the first 60 characters are stored
  std::string cc;                  // 26
  std::string pre;                 // 27
  std::string fe;                  // 28
  std::string rtdoc;               // 29
  std::string rnumero;             // 30
  Date rfecha;                     // 31 empty: 1970-01-01
  Money rmonto;                    // 32
  Money rigv;                      // 33
  std::string rdoc;                // 34
  std::string rcoddes;             // 35
  std::string rnumdes;             // 36
  std::string rcodtasa;            // 37
  std::string rindret;             // 38
  std::string mtv;                 // 39 not read: the key used goes to WWWMTV
  std::string mpago = " ";         // 40
  std::string snumero = " ";       // 41
  Date sfecha;                     // 42 empty: 1970-01-01
  std::string tbien = " ";         // 43 \ packed into `serie`
  std::string cdi = "  ";          // 44 |
  std::string trenta = "  ";       // 45 |
  std::string tmoda = " ";         // 46 /
  std::string mesc = "  ";         // 47 settlement month given by the caller
};

// Posts one line in the working month W_MMES on S().OCON. The key is S().WMTV when its
// last six characters are "200000" or above, else a new one; the key used goes to WWWMTV.
// A line whose account, or (kept by document) whose party, is not in the company is refused
// with a message, nothing stored. Answers whether the line was stored.
bool IV(const IvArgs& a);

// Why the line cannot be kept whole: the message naming the first value that does not fit
// its column of the company database and its field of the voucher work copy (numbers by
// width and decimals, texts by length without trailing blanks); empty when every value fits.
// IV refuses such a line before it stores anything.
std::string lineFitRefusal(const IvArgs& a);

// What BV found under its key, against the values the caller knew the line by.
enum class Unposted {
  Removed,  // the line as the caller knew it: removed, its effects reversed
  Changed,  // stored otherwise (another station changed it): what is stored was removed and reversed
  Gone,     // no line under the key (another station removed it): nothing moved
  Failed,   // a step failed and said why: nothing moved
};

// Removes the line with key `mtv` and reverses its effects as it is stored: the line is read
// by its key inside the removal's transaction. The other arguments are the values the caller
// knows the line by (its account, party, document, amounts, rate and currency); a line stored
// otherwise answers Changed. `cta` is the analysis kind to reverse with while the stored
// account is the one given; a line moved to another account reverses with that account's.
// `mesc` is not used.
Unposted BV(const std::string& mtv, const std::string& cuenta, const std::string& rut,
            const std::string& doc, const std::string& numero, Money debe, Money haber, Rate tc,
            const std::string& moneda, const std::string& mesc, const std::string& cta);

// Accumulated movement of the account on the current row of ODBF before the working month,
// soles (CALCULO) or dollars (CALCULOD), into A_DEBE and A_HABER. Return 0.
int CALCULO();
int CALCULOD();

// --- pieces shared with the other writers of voucher lines ---

class Database;

// Answers the key of the line being posted; called inside the posting's transaction with
// the working month.
using LineKeyFn = std::function<std::string(Database& db, const std::string& mm)>;
// The body of IV under a key of the caller's choosing: the insert, the roll-up, the party
// step, the failure report and log. IV and the voucher copy's IVXYZ post through it.
bool postLine(const IvArgs& a, const LineKeyFn& nextKey);
// This user's highest stored key sequence of month mm (0 when there is none).
int64_t highestStoredSequence(Database& db, const std::string& mm);

// A line's amounts in both currencies (the conversion of the roll-up).
struct LineAmounts {
  Money debe, haber;    // soles
  Money debed, haberd;  // dollars
  LineAmounts& operator+=(const LineAmounts& a) {
    debe += a.debe;
    haber += a.haber;
    debed += a.debed;
    haberd += a.haberd;
    return *this;
  }
};
LineAmounts convertLine(Money debe, Money haber, Rate tc, const std::string& moneda);

// The analysis kind a line on the account is posted and reversed with: the chart's `cta`
// (" " when blank or the account is unknown).
std::string postingKindOf(const std::string& cuenta);

// `serie` packed from its four register codes, each padded or cut to its width 1, 2, 2, 1:
// tbien + " " + cdi + " " + trenta + " " + tmoda; readers unpack by position.
std::string packSerie(const std::string& tbien, const std::string& cdi, const std::string& trenta,
                      const std::string& tmoda);

}  // namespace talmero
