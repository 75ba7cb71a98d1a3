/*
 * Drives the screen of the vkt_pc rows. It maps the stored class digit and document letter to the
 * dialog's labels and back, and checks the check digit of an identifier whose document type is
 * "6". GRABARUC validates a row, writes it by INSERT or updateChangedColumns, and only after that
 * mirrors it into the open cache work area, deleting the cache record when the row turned out
 * gone. Deletion is refused for a code that has vouchers. A printout fills the tmpctac work table
 * with the rows of one class or of all.
 */
#include "masters/parties.h"

#include "masters/master_rows.h"
#include "platform/dbf.h"
#include "platform/prompts.h"
#include "platform/text.h"
#include "session/caches.h"
#include "session/session.h"
#include "session/workareas.h"

namespace talmero {

namespace {

// The printout's work table, created empty with the work folder.
const WorkTableRegistrar kTmpctac({"tmpctac",
                                   {{"rut", 'C', 15, 0},    {"rs", 'C', 60, 0},     {"nom1", 'C', 20, 0},
                                    {"nom2", 'C', 20, 0},   {"ape1", 'C', 20, 0},   {"ape2", 'C', 20, 0},
                                    {"tipo", 'C', 15, 0},   {"dscto", 'C', 2, 0},   {"fono", 'C', 15, 0},
                                    {"codigo", 'C', 15, 0}, {"aten", 'C', 15, 0},   {"di", 'C', 40, 0},
                                    {"dcred", 'C', 2, 0},   {"pnj", 'C', 1, 0},     {"arut", 'C', 15, 0},
                                    {"ars", 'C', 60, 0},    {"adi", 'C', 40, 0},    {"afono", 'C', 40, 0},
                                    {"vend", 'C', 4, 0},    {"zona", 'C', 4, 0},    {"saldod", 'N', 17, 2},
                                    {"saldos", 'N', 17, 2}, {"conta2", 'C', 10, 0}},
                                   {},
                                   "tmpctac"});

// The INSERT stores this in ciudad, and the printout later reads ciudad back as the credit days.
const char* const kNoCredit = " 0";  // credit days of a new party: 0 right-aligned in two

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// The number a text begins with (leading blanks skipped); 0 when it begins otherwise.
int leadingNumber(const std::string& s) {
  // Leading blanks are skipped and reading stops at the first non-digit. Growth stops once n
  // reaches 100000, which keeps int from overflowing. "  3 A" gives 3; "x" gives 0.
  size_t i = 0;
  while (i < s.size() && s[i] == ' ') ++i;
  int n = 0;
  while (i < s.size() && isDigit(s[i]) && n < 100000) n = n * 10 + (s[i++] - '0');
  return n;
}

// The code points of a UTF-8 text, each as its own string.
std::vector<std::string> characters(const std::string& s) {
  std::vector<std::string> out;
  for (size_t i = 0; i < s.size();) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    // The length is chosen from the lead byte; a stray continuation byte counts as one. A
    // truncated sequence at the end gives a shorter piece, since substr stops at the text's end.
    size_t n = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
    out.push_back(s.substr(i, n));
    i += n;
  }
  return out;
}

// A character taken as a digit: 0 when it is not one.
int digitOf(const std::string& ch) { return ch.size() == 1 && isDigit(ch[0]) ? ch[0] - '0' : 0; }

// The identifier trimmed and padded on the left with "0" to 15 characters.
std::vector<std::string> padded15(const std::string& identifier) {
  // Counts characters, not bytes. A longer identifier keeps its first 15 characters; an
  // 11-character one gets four "0" in front.
  std::vector<std::string> ch = characters(trim(identifier));
  if (ch.size() > 15) ch.resize(15);
  ch.insert(ch.begin(), 15 - ch.size(), "0");
  return ch;
}

}  // namespace

const std::vector<std::string>& partyDocTexts() {
  // Each text begins with the pnj letter that partyDocText matches on.
  static const std::vector<std::string> t = {"- Otros      ", "0 Otro Tipos ", "1 DNI        ",
                                             "4 Carnet Ext.", "6 RUC        ", "7 Pasaporte  "};
  return t;
}

std::string partyDocText(const std::string& pnj) {
  const std::string p = leftChars(pnj, 1);
  for (const std::string& t : partyDocTexts())
    if (p != "0" && !p.empty() && t.substr(0, 1) == p) return t;
  return partyDocTexts()[1];
}

std::string partyClassLabel(const std::string& tipo) {
  const std::string t = trim(tipo);
  // A first character from '1' to '9' picks that VARC entry; a blank, '0' or letter picks VARC[1].
  const int d = !t.empty() && t[0] >= '1' && t[0] <= '9' ? t[0] - '0' : 1;
  return S().VARC[d];
}

std::string partyClassDigit(const std::string& label) {
  // Labels are tried for classes 1 to 8 with equalsPrefix. Class 9 and any label that matches none
  // both give "9".
  for (int i = 1; i <= 8; ++i)
    if (equalsPrefix(label, S().VARC[i])) return std::to_string(i);
  return "9";
}

std::string partyNames(const DbfTable& pc) {
  std::string out;
  // Non-blank parts are joined by single spaces: "A", "", "B", "" gives "A B".
  for (const char* f : {"nom1", "nom2", "ape1", "ape2"}) {
    const std::string v = trim(pc.str(f));
    if (v.empty()) continue;
    if (!out.empty()) out += ' ';
    out += v;
  }
  return out;
}

PartyValues partyFromRecord(const DbfTable& pc) {
  PartyValues v;
  // Off a record (eof or bof), every field is empty, so the labels become VARC[1] and "0 Otro
  // Tipos ".
  const bool on = !pc.eof() && !pc.bof();
  auto get = [&](const char* f) { return on ? pc.str(f) : std::string(); };
  v.rut = get("rut");
  v.codigo = get("codigo");
  v.rs = get("rs");
  v.nom1 = get("nom1");
  v.nom2 = get("nom2");
  v.ape1 = get("ape1");
  v.ape2 = get("ape2");
  v.tipoLabel = partyClassLabel(get("tipo"));
  v.docText = partyDocText(get("pnj"));
  v.di = get("di");
  v.fono = get("fono");
  return v;
}

int rucCheckDigit(const std::string& identifier) {
  const std::vector<std::string> ch = padded15(identifier);
  // The weights cover the first 14 of the 15 padded characters; a non-digit counts as 0.
  static const int weights[14] = {3, 2, 7, 6, 5, 4, 3, 2, 7, 6, 5, 4, 3, 2};
  int s = 0;
  for (int i = 0; i < 14; ++i) s += digitOf(ch[i]) * weights[i];
  // r ranges from 1 to 11, and 10 and 11 fold to 0 and 1. For s=22, 22%11=0, so r=11 and the digit
  // is 1. For s=30, the remainder is 8 and the digit is 3.
  const int r = 11 - s % 11;
  return r == 10 ? 0 : r == 11 ? 1 : r;
}

bool RUCVALIDO(const std::string& identifier, const std::string& type) {
  // Only document type "6" is checked; every other type passes.
  if (leftChars(type, 1) != "6") return true;
  const int r = rucCheckDigit(identifier);
  // The 15th padded character must equal the computed digit; otherwise the expected digit itself
  // is shown.
  if (digitOf(padded15(identifier)[14]) == r) return true;
  ui().warning(std::to_string(r), "Alert");
  return false;
}

bool partyCodeIsNew(const std::string& code, const DialogHold& hold) {
  // The code is new when F_BUSCA does not find it; the dialog hold is passed on.
  return !F_BUSCA("vkt_pc", "rut", code, hold);
}

RowChange GRABARUC(const std::string& alias, bool adding, const PartyValues& v, const PartyValues& shown) {
  // Both checks run before the result is decided, so both warnings can appear for one save.
  const bool codeOk = !trim(v.rut).empty();
  if (!codeOk) ui().warning("Debe ingresar una Código para que el registro se valide", "Alert");
  // The check-digit test uses codigo, not the rut key.
  const bool rucOk = RUCVALIDO(v.codigo, leftChars(v.docText, 1));
  if (!rucOk) ui().warning("R.U.C. no es valido", "Alert");
  if (!codeOk || !rucOk) return RowChange::Failed;

  const std::string tipo = partyClassDigit(v.tipoLabel);
  const std::string pnj = leftChars(v.docText, 1);
  RowChange change;
  if (adding) {
    change = CSQL("INSERT INTO vkt_pc (rut, rs, nom1, nom2, ape1, ape2, tipo, di, fono, codigo, aten, ciudad, arut, "
                  "ars, adi, fax, afono, pnj, bcocta) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
                  {v.rut, v.rs, v.nom1, v.nom2, v.ape1, v.ape2, tipo, v.di, v.fono, v.codigo, " ", kNoCredit, " ",
                   " ", " ", " ", " ", pnj, " "})
                 ? RowChange::Written
                 : RowChange::Failed;
  } else {
    // Both sides convert the class label and the document letter the same way, so labels left
    // unchanged compare equal.
    auto columns = [](const PartyValues& p) -> RowValues {
      return {{"rs", p.rs},   {"nom1", p.nom1}, {"nom2", p.nom2},
              {"ape1", p.ape1}, {"ape2", p.ape2}, {"tipo", partyClassDigit(p.tipoLabel)},
              {"di", p.di},   {"fono", p.fono}, {"codigo", p.codigo},
              {"pnj", leftChars(p.docText, 1)}};
    };
    change = updateChangedColumns("vkt_pc", columns(shown), columns(v), "rut", v.rut, "el código " + trim(v.rut));
  }
  // A row the database refused stays out of the cache as well; one another station deleted
  // leaves it.
  if (change == RowChange::Failed) return change;
  // Without the cache area, the database change stands and the cache is left untouched.
  if (!SELECT(alias)) return change;
  DbfTable& pc = *currentArea();
  // Adding appends a cache record. A change assumes the area's current record is this party and
  // needs it locked. If either fails, only the database holds the change.
  if (adding ? !ADD_REC() : pc.eof() || !REC_LOCK()) return change;
  if (change == RowChange::Gone) {
    // The row another station deleted leaves the cache as well.
    pc.deleteRecord();
    pc.unlockRecord();
    return change;
  }
  pc.set("rut", v.rut);
  pc.set("rs", v.rs);
  pc.set("nom1", v.nom1);
  pc.set("nom2", v.nom2);
  pc.set("ape1", v.ape1);
  pc.set("ape2", v.ape2);
  pc.set("tipo", tipo);
  pc.set("di", v.di);
  pc.set("fono", v.fono);
  pc.set("codigo", v.codigo);
  pc.set("pnj", pnj);
  if (adding) {
    // A new cache record gets the credit days in ciudad. Its other detail fields are emptied,
    // whereas the database received single blanks.
    pc.set("ciudad", kNoCredit);
    for (const char* f : {"aten", "arut", "ars", "adi", "fax", "afono"}) pc.set(f, "");
  }
  pc.unlockRecord();
  return change;
}

std::string partyDeleteRefusal(const std::string& rut) {
  // Any voucher carrying the code refuses the deletion.
  return F_BUSCA("vkt_vou", "rut", rut) ? "Esta código tiene movimiento" : "";
}

std::string deletePartyRow(const std::string& rut) {
  return deleteMasterRowUnlessRefused("vkt_pc", "rut", rut, [&rut] { return partyDeleteRefusal(rut); });
}

int& partyPrintClass() {
  // The chosen class persists for the rest of the session; it starts at class 1.
  static int op = 1;
  return op;
}

std::vector<std::string> partyPrintClasses() {
  std::vector<std::string> items;
  for (int i = 1; i <= 9; ++i) items.push_back(S().VARC[i]);
  items.push_back("Todos");
  return items;
}

long fillPartyPrintTable(DbfTable& pc, int op) {
  auto out = openWorkTable("tmpctac", DbfMode::Exclusive);
  // The work table is opened exclusively and emptied, so each printout starts from no rows.
  out->zap();
  long n = 0;
  for (pc.goTop(); !pc.eof(); pc.skip()) {
    // Unless op is 10, a row is kept only when the number leading its tipo equals op: a tipo of "
    // 3" matches op 3.
    if (op != 10 && leadingNumber(pc.str("tipo")) != op) continue;
    out->appendFast();
    for (const char* f : {"rut", "rs", "nom1", "nom2", "ape1", "ape2", "di", "fono", "codigo", "aten", "arut", "ars",
                          "adi", "afono"})
      out->set(f, pc.str(f));
    out->set("tipo", leftChars(partyClassLabel(pc.str("tipo")), 15));
    out->set("dcred", leftChars(pc.raw("ciudad"), 2));
    // Keeps the letter after normalisation, so an unknown letter prints as "0".
    out->set("pnj", leftChars(partyDocText(pc.str("pnj")), 1));
    ++n;
  }
  out->close();
  // Answers the number of rows copied, which can be 0.
  return n;
}

}  // namespace talmero
