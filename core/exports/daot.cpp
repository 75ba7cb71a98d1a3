#include "exports/daot.h"

#include <SQLiteCpp/SQLiteCpp.h>

#include <map>

#include "books/bookquery.h"
#include "books/worktable.h"
#include "exports/ebooks.h"
#include "platform/prompts.h"
#include "platform/text.h"
#include "session/caches.h"
#include "session/session.h"
#include "session/textfiles.h"
#include "session/workfolder.h"

namespace talmero {

namespace {

const std::vector<DbfField>& daotFields() {
  static const std::vector<DbfField> f = {
      {"CONTADOR", 'C', 15, 0},  {"D_TIPODOC", 'C', 1, 0}, {"D_NUMDOC", 'C', 15, 0},
      {"PERIODO", 'C', 4, 0},    {"TIPO_PER", 'C', 2, 0},  {"TIPO_DOC", 'C', 1, 0},
      {"NUM_DOC", 'C', 15, 0},   {"IMPORTE", 'C', 15, 0},  {"APE_PATER", 'C', 20, 0},
      {"APE_MATER", 'C', 20, 0}, {"NOMBRE1", 'C', 20, 0},  {"NOMBRE2", 'C', 20, 0},
      {"RAZON_SOC", 'C', 40, 0}};
  return f;
}
const WorkTableRegistrar regCostos({"costos", daotFields(), {{"daotc", "num_doc"}}, ""});
const WorkTableRegistrar regIngresos({"ingresos", daotFields(), {{"daotv", "num_doc"}}, ""});

// One third party: its values as the last line read left them, and its exact total in
// 1e-9 units (cents × rate units), so that only the final figure is rounded.
struct Third {
  std::string tipoDoc = " ", numDoc = " ", ape1 = " ", ape2 = " ", nom1 = " ", nom2 = " ",
              rs = " ";
  __int128 total = 0;
};

constexpr __int128 kUnit = static_cast<__int128>(100) * Rate::kScale;  // one sol

std::string cut(const std::string& v, size_t n) { return trim(leftChars(v, n)); }

}  // namespace

void writeDaot(char kind, Money limit) {
  const Session& s = S();
  const bool purchases = kind == 'C';
  const std::string tax = trim(purchases ? s.VALIVAC : s.VALIVAV);
  std::map<std::string, Third> thirds;  // by tax id, Windows-1252 order
  const std::string sql =
      "SELECT v.doc, v.moneda, v.tc, v.neto + v.neto2 + v.neto5 + v.neto6,"
      " p.rut, p.codigo, p.rs, p.nom1, p.nom2, p.ape1, p.ape2, p.pnj"
      " FROM vkt_vou v LEFT JOIN vkt_pc p ON p.rut = v.rut"
      " WHERE v.tl = ? AND v.neto + v.neto2 + v.neto5 + v.neto6 > 1"
      " AND substr(v.cuenta, 1, ?) = ?";
  forEachBookRow(sql, {std::string(1, kind), static_cast<int64_t>(tax.size()), tax},
                 [&](SQLite::Statement& st) {
    __int128 amount = static_cast<__int128>(colInt(st, 3)) * Rate::kScale;
    if (colText(st, 1) != "S") amount = static_cast<__int128>(colInt(st, 3)) * colRate(st, 2).units();
    if (colText(st, 0) == "07") amount = -amount;
    const bool party = !st.getColumn(4).isNull();
    const std::string numDoc = party ? colText(st, 5) : " ";
    Third& t = thirds[toCp1252(trim(numDoc))];
    t.numDoc = numDoc;
    t.tipoDoc = party ? colText(st, 11) : " ";
    const bool person = numDoc.starts_with("1");
    t.ape1 = person && party ? colText(st, 9) : " ";
    t.ape2 = person && party ? colText(st, 10) : " ";
    t.nom1 = person && party ? colText(st, 7) : " ";
    t.nom2 = person && party ? colText(st, 8) : " ";
    t.rs = !person && party ? leftChars(colText(st, 6), 40) : " ";
    t.total += amount;
  });

  const __int128 limitExact = static_cast<__int128>(limit.cents()) * Rate::kScale;
  WorkTableWriter w(workFile(purchases ? "costos.dbf" : "ingresos.dbf"), daotFields());
  std::vector<int> f;
  for (const auto& d : daotFields()) f.push_back(w.field(d.name));
  TextLines txt;
  long n = 0;
  for (const auto& [key, t] : thirds) {
    if (t.total < limitExact) continue;
    const int64_t whole = static_cast<int64_t>(divRoundHalfAway(t.total, kUnit));
    const std::string numDoc = trim(t.numDoc);
    const std::string tipoPer = numDoc.starts_with("1") ? "01" : numDoc.starts_with("2") ? "02" : "03";
    const std::vector<std::string> values = {std::to_string(++n), "6", trim(s.NOMCIA33), s.NOMCIA4,
                                             tipoPer, t.tipoDoc, t.numDoc, std::to_string(whole),
                                             t.ape1, t.ape2, t.nom1, t.nom2, t.rs};
    w.begin();
    std::vector<std::string> line;
    for (size_t i = 0; i < values.size(); ++i) {
      w.setText(f[i], values[i]);
      line.push_back(cut(values[i], daotFields()[i].len));
    }
    txt.add(leJoin(line));
  }
  w.finish();
  txt.finish();
  G_TXT3(purchases ? "\\Costos.txt" : "\\Ingresos.txt");
}

namespace {
// The limit: a whole number of at most nine digits, asked again until it is one.
void askAndWrite(char kind) {
  std::string shown = "0";
  for (;;) {
    auto typed = ui().getValue("Monto", "Limite", shown);
    if (!typed) return;
    const std::string t = trim(*typed);
    if (!t.empty() && t.size() <= 9 && t.find_first_not_of("0123456789") == std::string::npos) {
      writeDaot(kind, Money::parseOr0(t));
      return;
    }
    ui().warning("El monto límite debe ser un número entero de soles, sin decimales ni letras: " + t, "Limite");
    shown = *typed;
  }
}
}  // namespace

void DAOTC() { askAndWrite('C'); }
void DAOTV() { askAndWrite('V'); }

}  // namespace talmero
