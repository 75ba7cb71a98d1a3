/*
 * Copies the voucher held in the work copy as a new voucher, and deletes a range of stored
 * vouchers. copyVoucher takes the next number and then posts each work-copy line through IVXYZ,
 * all inside one database transaction. IVXYZ draws each line key from the counter behind
 * VKT_MTVXYZ, which copyVoucher must seed before the first line. CopyMonth puts the copy's date
 * and month into WCFECHA and W_MMES for the posting and restores both afterwards. PBORRA reads the
 * whole range into memory before handing each line to BV inside a transaction.
 */
#include "posting/vouchercopy.h"

#include <cctype>
#include <cstdio>
#include <optional>
#include <stdexcept>
#include <vector>

#include "platform/db.h"
#include "platform/dbf.h"
#include "platform/prompts.h"
#include "platform/text.h"
#include "posting/rates.h"
#include "posting/voucher.h"
#include "session/company.h"
#include "session/session.h"
#include "session/sql.h"

namespace talmero {

const char* const kMonthLockedBySupervisor = "Este mes se encuentra bloqueado por el Supervisor";
const char* const kConfirmRangeDeletion = "Atención:\n¿ Está seguro de querer borrar estos Voucher ?";
const char* const kProcessFinished = "Proceso terminado";
const char* const kCopyOriginWithoutCounter =
    "El origen elegido no tiene numeración de vouchers: no se puede copiar el voucher.";

namespace {

constexpr int64_t kCopyBaseSequence = 200000;

// Returns the numeric value of a two-digit month code, so "03" gives 3. Any other text gives -1,
// and copyDateAccepted's month test then passes for every month.
int monthNumber(const std::string& mm) {
  return mm.size() == 2 && std::isdigit(static_cast<unsigned char>(mm[0])) &&
                 std::isdigit(static_cast<unsigned char>(mm[1]))
             ? (mm[0] - '0') * 10 + (mm[1] - '0')
             : -1;
}

// Zero-pads a month number to two characters, so 4 gives "04". This is the month code the copy is
// filed under.
std::string twoDigits(int n) {
  char buf[4];
  std::snprintf(buf, sizeof buf, "%02d", n);
  return buf;
}

// Puts the voucher date and the working month of the copy in force, and back afterwards.
class CopyMonth {
 public:
  // Saves the current WCFECHA and W_MMES before overwriting them. The destructor restores them on
  // every exit from the scope, including early returns and exceptions.
  CopyMonth(const Date& date, const std::string& mm)
      : date_(S().WCFECHA), mm_(S().W_MMES) {
    S().WCFECHA = date;
    S().W_MMES = mm;
  }
  ~CopyMonth() {
    S().WCFECHA = date_;
    S().W_MMES = mm_;
  }
  // Copying is deleted so the saved values are restored exactly once.
  CopyMonth(const CopyMonth&) = delete;
  CopyMonth& operator=(const CopyMonth&) = delete;

 private:
  Date date_;
  std::string mm_;
};

// The copy of one work-copy line under the copy's number, rate, document and description.
IvArgs copiedLine(const DbfTable& vou, int64_t number, const std::string& origin, Rate rate,
                  const CopyRequest& req) {
  // Document number, dates and description come from the request, and voucher number, origin and
  // rate come from the caller. Every other field is read from the current work-copy row. cc, pre
  // and fe are left at their defaults, and IVXYZ blanks them anyway.
  IvArgs a;
  a.vou = number;
  a.t = origin;
  a.tc = rate;
  a.cuenta = vou.str("cuenta");
  a.debe = vou.money("debe");
  a.haber = vou.money("haber");
  a.moneda = vou.str("moneda");
  a.cta = postingKindOf(a.cuenta);
  a.ecar = vou.str("ecar");
  a.numero = req.W_NUMERO;
  a.doc = vou.str("doc");
  a.fechad = req.W_FECHAD;
  a.fechav = req.W_FECHAV;
  // Pairs each of the eight neto slots with the work-copy field of the same position.
  Money* netos[] = {&a.neto, &a.neto2, &a.neto3, &a.neto4, &a.neto5, &a.neto6, &a.neto7, &a.neto8};
  const char* netoFields[] = {"neto", "neto2", "neto3", "neto4", "neto5", "neto6", "neto7", "neto8"};
  for (int i = 0; i < 8; ++i) *netos[i] = vou.money(netoFields[i]);
  a.igv = vou.money("igv");
  a.tl = vou.str("tl");
  a.rut = vou.str("rut");
  a.glosa = req.W_GLOSA;
  a.rtdoc = vou.str("rtdoc");
  a.rnumero = vou.str("rnumero");
  a.rfecha = vou.date("rfecha");
  a.rmonto = vou.money("rmonto");
  a.rigv = vou.money("rigv");
  for (auto [field, slot] : {std::pair{"rdoc", &a.rdoc}, {"rcoddes", &a.rcoddes},
                             {"rnumdes", &a.rnumdes}, {"rcodtasa", &a.rcodtasa},
                             {"rindret", &a.rindret}, {"mpago", &a.mpago}, {"snumero", &a.snumero}})
    *slot = vou.str(field);
  a.sfecha = vou.date("sfecha");
  return a;
}

}  // namespace

// A function-local static string, empty until seeded. It is shared by every copy in the process,
// so each copyVoucher call reseeds it before posting.
std::string& VKT_MTVXYZ() {
  static std::string key;
  return key;
}

bool copyAllowed() {
  // Month codes "00" and "13" refuse the copy; every other code, including an unrecognised one,
  // allows it.
  const std::string& mm = S().W_MMES;
  return mm != "00" && mm != "13";
}

bool copyDateAccepted(const Date& d) {
  // Example: with working month "05", a date in March is refused and one in May or later is
  // accepted, provided its year equals the trimmed NOMCIA4.
  if (d.isEmpty()) return false;
  return trim(S().NOMCIA4) == std::to_string(d.year()) && d.month() >= monthNumber(S().W_MMES);
}

bool IVXYZ(const IvArgs& given) {
  // Works on a copy so the caller's arguments keep their cc, pre and fe.
  IvArgs a = given;
  a.cc.clear();
  a.pre.clear();
  a.fe.clear();
  return postLine(a, [](Database&, const std::string&) {
    // The counter moves only when a key is actually issued. An empty answer throws, which in
    // copyVoucher ends the whole copy.
    std::string next = nextLineKey(VKT_MTVXYZ());
    if (next.empty()) throw std::runtime_error(kLineKeysExhausted);
    VKT_MTVXYZ() = next;
    return next;
  });
}

std::optional<int64_t> copyVoucher(const CopyRequest& req) {
  Session& s = S();
  DbfTable* vou = workCopy();
  // These checks return before anything is prompted or locked, so nothing is taken or changed.
  if (!copyAllowed() || !s.OCON || !vou) return std::nullopt;
  // The copy is filed under the month of its own date, not the working month.
  const std::string mm = twoDigits(req.W_FECHA.month());
  const std::string origin = chosenOrigin();

  std::optional<int64_t> number;
  {
    // Still in force when a missing counter triggers the warning below; released before the work
    // copy is rewound.
    CopyMonth copyMonth(req.W_FECHA, mm);
    std::optional<Database::Transaction> txn;
    try {
      Database& db = *s.OCON;
      // Number, keys and lines in one transaction: no other workstation takes the same
      // number or keys meanwhile, and the copy goes in whole.
      txn.emplace(db);
      number = takeNextNumber(db, origin, mm);
      // Commits whatever takeNextNumber did in the transaction before warning, and returns no
      // number.
      if (!number) {
        txn->commit();
        ui().warning(kCopyOriginWithoutCounter, "Alert");
        return std::nullopt;
      }
      const int64_t stored = highestStoredSequence(db, mm);
      // Example: a highest stored sequence of 150000 gives base 200000 and seed sequence 200001. A
      // highest of 200040 gives base 200041 and seed 200042.
      const int64_t base = stored < kCopyBaseSequence ? kCopyBaseSequence : stored + 1;
      // The seed is the user code padded to five characters, then the month code, then the
      // sequence.
      VKT_MTVXYZ() = padRight(s.W_USER, 5) + mm + std::to_string(base + 1);

      vou->goTop();
      Rate rate = Rate::fromInt(1);
      // One rate is taken from the first line's document date and used for every copied line. An
      // empty work copy keeps the rate of 1.
      if (!vou->eof()) rate = TCAMBIO(vou->date("fechad"));
      for (; !vou->eof(); vou->skip()) IVXYZ(copiedLine(*vou, *number, origin, rate, req));
      txn->commit();
    } catch (const std::exception& e) {
      // The transaction is destroyed before the message is shown, and the cleared number makes the
      // caller see that nothing was copied.
      txn.reset();
      ui().info(e.what());
      number.reset();
    }
  }
  // The posting loop leaves the work copy at end of file; this rewinds it for the window on every
  // path that reaches here.
  vou->goTop();
  return number;
}

bool rangeDeletionRefused() {
  // Only a FLAGMES beginning with "S" refuses the deletion.
  if (!equalsPrefix(S().FLAGMES, "S")) return false;
  ui().alert(kMonthLockedBySupervisor);
  return true;
}

int PBORRA(int originIndex, int64_t first, int64_t last) {
  Session& s = S();
  // Asks for confirmation first, so a declined prompt returns before the origin or range is even
  // checked.
  if (!ui().noYes(kConfirmRangeDeletion, " ")) return -1;
  std::string origin = "  ";
  // An index outside ARRTO leaves the origin blank, which the next check refuses.
  if (originIndex >= 0 && originIndex < static_cast<int>(s.ARRTO.size()))
    origin = padRight(leftChars(s.ARRTO[originIndex], 2), 2);
  // A first voucher of 0 or a missing connection also returns -1, before any query.
  if (trim(origin).empty() || first == 0 || !s.OCON) return -1;

  if (!CSQL("SELECT v.mtv, v.vou, v.mesv, v.t, v.cuenta, v.moneda, v.debe, v.haber, v.tc, v.doc, "
            "v.numero, v.rut, v.ecar, v.mesc, p.cta AS cta, c.rs AS rs FROM vkt_vou v "
            "LEFT JOIN vkt_pc c ON c.rut = v.rut LEFT JOIN vkt_plan p ON p.cuenta = v.cuenta "
            "WHERE v.mesv = ? AND v.t = ? AND v.vou >= ? AND v.vou <= ?",
            {s.W_MMES, origin, first, last}))
    return -1;
  struct Line {
    std::string mtv, cuenta, rut, doc, numero, moneda, mesc, cta;
    Money debe, haber;
    Rate tc;
  };
  // BV runs statements of its own: the lines are read out first.
  std::vector<Line> lines;
  for (Recordset& r = *s.ODBF; !r.eof(); r.next())
    lines.push_back({r.str("mtv"), r.str("cuenta"), r.str("rut"), r.str("doc"), r.str("numero"),
                     r.str("moneda"), r.str("mesc"), r.isNull("cta") ? "" : r.str("cta"),
                     r.money("debe"), r.money("haber"), r.rate("tc")});

  ui().progress("Borrando vouchers...");
  std::optional<Database::Transaction> txn;
  try {
    txn.emplace(*s.OCON);
    // Each line goes as it is stored when its turn comes; one that cannot be removed (BV said
    // why) leaves the whole range as it was.
    for (const Line& l : lines)
      if (BV(l.mtv, l.cuenta, l.rut, l.doc, l.numero, l.debe, l.haber, l.tc, l.moneda, l.mesc, l.cta) ==
          Unposted::Failed)
        return -1;
    txn->commit();
  } catch (const std::exception& e) {
    txn.reset();
    ui().info(e.what());
    return -1;
  }
  ui().alert(kProcessFinished);
  // A range with no lines still commits, shows the finished alert and returns 0.
  return static_cast<int>(lines.size());
}

}  // namespace talmero
