#include "session/pickers.h"

#include <cctype>

#include "platform/db.h"
#include "platform/dbf.h"
#include "platform/prompts.h"
#include "platform/text.h"
#include "session/session.h"
#include "session/workfolder.h"
#include "session/sql.h"
#if __has_include("session/caches.h")
#include "session/caches.h"
#define TALMERO_HAVE_CACHES 1
#endif

namespace talmero {

namespace {

ListChooser& chooserSlot() {
  static ListChooser c;
  return c;
}

// A query through CSQL: its rows replace ODBF (a failure keeps the previous rows and has
// shown its boxes).
std::shared_ptr<Recordset> query(const std::string& sql, const SqlParams& params) {
  CSQL(sql, params);
  auto rs = S().ODBF;
  // After a failed query the slot may hold another query's rows.
  if (rs && (!rs->hasColumn("rut") && !rs->hasColumn("cuenta"))) return nullptr;
  return rs;
}

void reloadParties() {
#ifdef TALMERO_HAVE_CACHES
  reloadParties();
#endif
}

// LIKE pattern for "begins with `prefix`": wildcards of the text escaped with "\".
std::string likePrefix(const std::string& prefix) {
  std::string p;
  for (char ch : prefix) {
    if (ch == '%' || ch == '_' || ch == '\\') p += '\\';
    p += ch;
  }
  return p + "%";
}

// Same, with every non-ASCII character as a one-character wildcard (SQLite's LIKE folds
// letter case of ASCII only; the caller filters those rows again with upperEs).
std::string likePrefixFolded(const std::string& upperPrefix) {
  std::string ascii;
  for (size_t i = 0; i < upperPrefix.size();) {
    unsigned char c = static_cast<unsigned char>(upperPrefix[i]);
    if (c < 0x80) {
      ascii += static_cast<char>(c);
      ++i;
      continue;
    }
    size_t len = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : 2;
    ascii += '\x01';  // placeholder, becomes "_"
    i += len;
  }
  std::string p;
  for (char ch : ascii) {
    if (ch == '\x01') { p += '_'; continue; }
    if (ch == '%' || ch == '_' || ch == '\\') p += '\\';
    p += ch;
  }
  return p + "%";
}

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// A cache of the work folder, opened shared on its own handle with its first order.
std::unique_ptr<DbfTable> openCache(const std::string& name, const std::string& tag,
                                    const std::string& keyExpr) {
  auto t = DbfTable::open(workFile(name + ".dbf"), DbfMode::Shared, "");
  t->addOrder(tag, keyExpr);
  t->setOrder(tag);
  return t;
}

// Recreates a list work table of the work folder (or elsewhere) and opens it exclusively.
std::unique_ptr<DbfTable> recreate(const std::filesystem::path& file, const std::vector<DbfField>& fields) {
  DbfTable::create(file, fields);
  return DbfTable::open(file, DbfMode::Exclusive, "");
}

// Shows the list; answers true when a row was chosen. `row` then says whether the list
// stood on a row (false: past its end, a blank choice).
bool choose(DbfTable& list, const PickList& spec, bool& onRow) {
  list.goTop();
  const ListChooser& c = chooserSlot();
  if (!c) return false;
  bool chosen = c(list, spec);
  onRow = chosen && !list.eof() && !list.bof();
  return chosen;
}

PickList columnsOf(std::vector<PickColumn> cols, bool allKeys) {
  PickList p;
  p.columns = std::move(cols);
  p.lastSearchKey = allKeys ? 255 : 122;
  return p;
}

const std::vector<PickColumn>& partyColumns() {
  static const std::vector<PickColumn> c = {
      {"Código", "rut", 100}, {"Cod.Tributario", "codigo", 100}, {"Razón Social", "rs", 300}};
  return c;
}

// --- accounts ---

bool planValid(const DbfTable& t, const std::string& mode) {
  std::string bd = t.str("bd"), cta = t.str("cta");
  if (mode == "1") return bd == "3" && cta == "S";
  if (mode == "2") return bd == "3";
  if (mode == "4") return bd == "3" && cta == "B";
  if (mode == "5") return true;
  return bd == "3";
}

struct PlanSlot {
  std::string* code;
  std::string* text;
  bool sd;
};

PlanSlot planSlot(const std::string& slot, PickerSlots& s) {
  if (slot == "0") return {&s.W_PLAN, &s.P_TEXTO, true};
  if (slot == "1") return {&s.W_PLAN1, &s.P_TEXTO1, false};
  if (slot == "2") return {&s.W_PLAN2, &s.P_TEXTO2, false};
  if (slot == "3") return {&s.W_PLAN3, &s.P_TEXTO3, false};
  return {&s.W_PLAN4, &s.P_TEXTO4, true};
}

const std::vector<DbfField>& tmppcPlanFields() {
  static const std::vector<DbfField> f = {{"cuenta", 'C', 10, 0}, {"nombre", 'C', 30, 0}, {"rnf", 'C', 1, 0}};
  return f;
}

const std::vector<PickColumn>& planColumns() {
  static const std::vector<PickColumn> c = {{"Cuenta", "cuenta", 100}, {"Nombre", "nombre", 300}, {"Tipo", "rnf", 30}};
  return c;
}

// Builds tmppc from the chart cache rows that `keep` accepts, ordered by code, shows it and
// answers the chosen row's code and name (`chosen` false on Esc).
bool chooseAccount(DbfTable& plan, bool allKeys,
                   const std::function<bool(const DbfTable&)>& keep, std::string& code,
                   std::string& name) {
  auto list = recreate(workFile("tmppc.dbf"), tmppcPlanFields());
  plan.setOrder("plan1");
  for (plan.goTop(); !plan.eof(); plan.skip()) {
    if (!keep(plan)) continue;
    list->appendFast();
    list->set("cuenta", plan.str("cuenta"));
    list->set("nombre", plan.str("nombre"));
    list->set("rnf", plan.str("rnf"));
  }
  list->addOrder("xaabb", "cuenta");
  list->setOrder("xaabb");
  bool onRow = false;
  bool chosen = choose(*list, columnsOf(planColumns(), allKeys), onRow);
  if (chosen) {
    code = onRow ? list->str("cuenta") : "";
    name = onRow ? list->str("nombre") : "";
  }
  list->close();
  return chosen;
}

// --- small caches (origins, document types) ---

struct SmallCache {
  std::string cache, tag, key, desc;  // cache table, tag, key field, description field
  std::string list;                    // list table
  int keyLen, descLen;
};

const SmallCache kOrigins{"vkt_to", "to1", "tov", "origen", "tmpto", 2, 30};
const SmallCache kDocTypes{"vkt_td", "td1", "td", "doc", "tmptd", 2, 30};

// Direct acceptance by code in a small cache; otherwise the list of every row by code.
// Answers accepted / chosen and the code and description.
PickResult pickSmall(const SmallCache& sc, const std::string& typed, std::string& code, std::string& desc) {
  PickResult r;
  auto cache = openCache(sc.cache, sc.tag, sc.key);
  if (cache->seek(padRight(typed, sc.keyLen))) {
    code = cache->str(sc.key);
    desc = cache->str(sc.desc);
    r.accepted = true;
    r.fieldText = code;
    r.description = desc;
    cache->close();
    return r;
  }
  auto list = recreate(workFile(sc.list + ".dbf"),
                       {{sc.key, 'C', sc.keyLen, 0}, {sc.desc, 'C', sc.descLen, 0}});
  for (cache->goTop(); !cache->eof(); cache->skip()) {
    list->appendFast();
    list->set(sc.key, cache->str(sc.key));
    list->set(sc.desc, cache->str(sc.desc));
  }
  list->addOrder("aa", sc.key);
  list->setOrder("aa");
  bool onRow = false;
  r.chosen = choose(*list, columnsOf({{"Codigo", sc.key, 100}, {"Nombre", sc.desc, 300}}, false), onRow);
  if (r.chosen) {
    code = onRow ? list->str(sc.key) : "";
    desc = onRow ? list->str(sc.desc) : "";
    r.fieldText = code;
    r.description = desc;
  } else {
    r.fieldText = typed;
  }
  list->close();
  cache->close();
  return r;
}

// --- parties from the database ---

std::vector<DbfField> tmppcPartyFields(bool ciudad) {
  std::vector<DbfField> f = {{"rut", 'C', 15, 0}, {"codigo", 'C', 15, 0}, {"rs", 'C', 60, 0}};
  if (ciudad) f.push_back({"ciudad", 'C', 20, 0});
  return f;
}

void applyDueDate(const std::string& ciudad, PickerSlots& sl, bool* changed) {
  int days = dueDays(ciudad);
  if (days != 0) {
    sl.WFECHAV = sl.WFECHAD.addDays(days);
    if (changed) *changed = true;
  }
}

// The list of HELPRUCN / HELPRUCM: answers whether a row was chosen; writes W_RUT, R_TEXTO
// (and the due date for HELPRUCM).
PickResult partyListFromDatabase(const std::string& text, bool withCiudad, PickerSlots& sl,
                                 bool* dueChanged) {
  PickResult r;
  r.fieldText = text;
  std::string cols = withCiudad ? "rut, codigo, rs, ciudad" : "rut, codigo, rs";
  bool byCode = !text.empty() && (isDigit(text[0]) || (text.size() > 1 && isDigit(text[1])));
  std::shared_ptr<Recordset> rows;
  bool filterName = false;
  if (text.empty())
    rows = query("SELECT " + cols + " FROM vkt_pc ORDER BY rut", {});
  else if (byCode)
    rows = query("SELECT " + cols + " FROM vkt_pc WHERE rut LIKE ? ESCAPE '\\' ORDER BY rut",
                 {likePrefix(text)});
  else {
    rows = query("SELECT " + cols + " FROM vkt_pc WHERE rs LIKE ? ESCAPE '\\' ORDER BY rs",
                 {likePrefixFolded(text)});
    filterName = true;
  }
  auto list = recreate(workFile("tmppc.dbf"), tmppcPartyFields(withCiudad));
  if (rows) {
    for (; !rows->eof(); rows->next()) {
      std::string rs = rows->str("rs");
      if (filterName && !equalsPrefix(upperEs(rs), text)) continue;
      list->appendFast();
      list->set("rut", rows->str("rut"));
      list->set("codigo", rows->str("codigo"));
      list->set("rs", rs);
      if (withCiudad) list->set("ciudad", rows->str("ciudad"));
    }
  }
  list->addOrder("tmppc1", "rut");
  list->addOrder("tmppc2", "UPPER(rs)");
  list->setOrder(!text.empty() && isDigit(text[0]) ? "tmppc1" : "tmppc2");
  bool onRow = false;
  r.chosen = choose(*list, columnsOf(partyColumns(), false), onRow);
  if (r.chosen) {
    sl.W_RUT = onRow ? list->str("rut") : "";
    sl.R_TEXTO = onRow ? list->str("rs") : "";
    if (withCiudad && onRow) applyDueDate(list->str("ciudad"), sl, dueChanged);
    r.fieldText = sl.W_RUT;
    r.description = sl.R_TEXTO;
  }
  list->close();
  return r;
}

}  // namespace

void setListChooser(ListChooser chooser) { chooserSlot() = std::move(chooser); }
const ListChooser& listChooser() { return chooserSlot(); }

PickSearch::PickSearch(DbfTable& list, const PickList& spec) : list_(list), spec_(spec) {}

bool PickSearch::type(char32_t ch) {
  if (static_cast<int64_t>(ch) < spec_.firstSearchKey || static_cast<int64_t>(ch) > spec_.lastSearchKey)
    return false;
  std::string utf8;
  if (ch < 0x80) {
    utf8 += static_cast<char>(ch);
  } else if (ch < 0x800) {
    utf8 += static_cast<char>(0xC0 | (ch >> 6));
    utf8 += static_cast<char>(0x80 | (ch & 0x3F));
  } else {
    utf8 += static_cast<char>(0xE0 | (ch >> 12));
    utf8 += static_cast<char>(0x80 | ((ch >> 6) & 0x3F));
    utf8 += static_cast<char>(0x80 | (ch & 0x3F));
  }
  cadena_ += upperEs(utf8);
  list_.seek(cadena_, S().softSeek ? SeekMode::Soft : SeekMode::Prefix);
  return true;
}

int dueDays(const std::string& ciudad) {
  std::string two = ciudad.substr(0, 2);
  size_t i = 0;
  while (i < two.size() && two[i] == ' ') ++i;
  int n = 0;
  while (i < two.size() && isDigit(two[i])) n = n * 10 + (two[i++] - '0');
  return n;
}

PickResult HELPPLAN(const std::string& code, const std::string& mode, const std::string& slot,
                    PickerSlots& sl) {
  PickResult r;
  PlanSlot ps = planSlot(slot, sl);
  auto plan = openCache("vkt_plan", "plan1", "cuenta");
  if (plan->seek(padRight(code, 10)) && planValid(*plan, mode)) {
    *ps.code = plan->str("cuenta");
    *ps.text = plan->str("nombre");
    if (ps.sd) sl.W_SD = plan->str("sd");
    r.accepted = true;
    r.fieldText = *ps.code;
    r.description = *ps.text;
    plan->close();
    return r;
  }
  std::string prefix = trim(code);
  bool usePrefix = mode == "2" || mode == "5";
  std::string chosenCode, chosenName;
  r.chosen = chooseAccount(
      *plan, true,
      [&](const DbfTable& t) {
        return planValid(t, mode) && (!usePrefix || equalsPrefix(t.str("cuenta"), prefix));
      },
      chosenCode, chosenName);
  if (r.chosen) {
    *ps.code = chosenCode;
    *ps.text = chosenName;
    r.fieldText = chosenCode;
    r.description = chosenName;
  } else {
    r.fieldText = code;
  }
  plan->close();
  return r;
}

PickResult HELPPLAN2(const std::string& code, const std::string& slot, PickerSlots& sl) {
  std::string* target = slot == "1"   ? &sl.W_PLAN11
                        : slot == "2" ? &sl.W_PLAN12
                        : slot == "3" ? &sl.W_PLAN13
                        : slot == "4" ? &sl.W_PLAN14
                        : slot == "6" ? &sl.W_PLAN16
                        : slot == "7" ? &sl.W_PLAN17
                                      : nullptr;
  auto valid = [](const DbfTable& t) {
    std::string cta = t.str("cta");
    return t.str("bd") == "3" && (cta == "S" || cta == "B");
  };
  PickResult r;
  auto plan = openCache("vkt_plan", "plan1", "cuenta");
  if (plan->seek(padRight(code, 10)) && valid(*plan)) {
    if (target) *target = plan->str("cuenta");
    r.accepted = true;
    r.fieldText = plan->str("cuenta");
    r.description = plan->str("nombre");
    plan->close();
    return r;
  }
  std::string chosenCode, chosenName;
  r.chosen = chooseAccount(*plan, false, valid, chosenCode, chosenName);
  if (r.chosen) {
    if (target) *target = chosenCode;
    r.fieldText = chosenCode;
    r.description = chosenName;
  } else {
    r.fieldText = code;
  }
  plan->close();
  return r;
}

PickResult HELPRUCN(const std::string& code, PickerSlots& sl) {
  std::string text = upperEs(trim(code));
  auto rows = query("SELECT rut, rs FROM vkt_pc WHERE rut LIKE ? ESCAPE '\\' ORDER BY rut",
                    {likePrefix(text)});
  if (rows && !rows->eof() && upperEs(trim(rows->str("rut"))) == text) {
    PickResult r;
    sl.W_RUT = rows->str("rut");
    sl.R_TEXTO = rows->str("rs");
    r.accepted = true;
    r.fieldText = sl.W_RUT;
    r.description = sl.R_TEXTO;
    return r;
  }
  PickResult r = partyListFromDatabase(text, false, sl, nullptr);
  if (!r.chosen) r.fieldText = code;
  return r;
}

PickResult HELPRUCM(const std::string& code, PickerSlots& sl, bool* dueDateChanged) {
  if (dueDateChanged) *dueDateChanged = false;
  std::string text = upperEs(trim(code));
  auto rows = query("SELECT rut, rs, bcocta, ciudad FROM vkt_pc WHERE rut = ? ORDER BY rut", {text});
  if (rows && !rows->eof() && upperEs(trim(rows->str("rut"))) == text) {
    PickResult r;
    sl.W_RUT = rows->str("rut");
    sl.R_TEXTO = rows->str("rs");
    sl.W_BCOCTA = rows->str("bcocta");
    applyDueDate(rows->str("ciudad"), sl, dueDateChanged);
    r.accepted = true;
    r.fieldText = sl.W_RUT;
    r.description = sl.R_TEXTO;
    return r;
  }
  PickResult r = partyListFromDatabase(text, true, sl, dueDateChanged);
  if (!r.chosen) r.fieldText = code;
  return r;
}

PickResult HELPRUC(const std::string& code, PickerSlots& sl) {
  reloadParties();
  PickResult r;
  std::string text = upperEs(code);
  auto pc = openCache("vkt_pc", "pc1", "rut");
  pc->addOrder("pc2", "UPPER(rs)");
  if (!trim(text).empty() && pc->seek(padRight(text, 15))) {
    sl.W_RUT = pc->str("rut");
    sl.R_TEXTO = pc->str("rs");
    r.accepted = true;
    r.fieldText = sl.W_RUT;
    r.description = sl.R_TEXTO;
    pc->close();
    return r;
  }
  std::string prefix = trim(text);
  bool byCode = !text.empty() && isDigit(text[0]);
  bool all = text.empty() || text[0] == ' ';
  auto list = recreate(workFile("tmppc.dbf"), tmppcPartyFields(false));
  pc->setOrder(byCode || all ? "pc1" : "pc2");
  for (pc->goTop(); !pc->eof(); pc->skip()) {
    if (!all) {
      std::string key = byCode ? pc->str("rut") : upperEs(pc->str("rs"));
      if (!equalsPrefix(key, prefix)) continue;
    }
    list->appendFast();
    list->set("rut", pc->str("rut"));
    list->set("codigo", pc->str("codigo"));
    list->set("rs", pc->str("rs"));
  }
  if (byCode || all) {
    list->addOrder("aa", "rut");
    list->setOrder("aa");
  } else {
    list->addOrder("windex", "UPPER(rs)");
    list->setOrder("windex");
  }
  bool onRow = false;
  r.chosen = choose(*list, columnsOf(partyColumns(), false), onRow);
  if (r.chosen) {
    sl.W_RUT = onRow ? list->str("rut") : "";
    sl.R_TEXTO = onRow ? list->str("rs") : "";
    r.fieldText = sl.W_RUT;
    r.description = sl.R_TEXTO;
  } else {
    r.fieldText = code;
  }
  list->close();
  pc->close();
  return r;
}

PickResult HELPTO(const std::string& code, PickerSlots& sl) {
  return pickSmall(kOrigins, code, sl.W_TO, sl.P_TO);
}

PickResult HELPTO2(const std::string& code, const std::string& slot, PickerSlots& sl) {
  std::string* target = slot == "1" ? &sl.W_ORIGEN1 : slot == "2" ? &sl.W_ORIGEN2
                        : slot == "3" ? &sl.W_ORIGEN3 : nullptr;
  std::string c, d;
  PickResult r = pickSmall(kOrigins, code, c, d);
  if (target && (r.accepted || r.chosen)) *target = c;
  return r;
}

PickResult HELPTD(const std::string& code, PickerSlots& sl) {
  return pickSmall(kDocTypes, code, sl.W_DOC, sl.R_TD);
}

PickResult HELPTD2(const std::string& code, PickerSlots& sl) {
  std::string c, d;
  PickResult r = pickSmall(kDocTypes, code, c, d);
  if (r.accepted) sl.W_DOC = c;
  if (r.chosen) {
    sl.W_DOC = c;
    sl.R_TD = d;
  }
  return r;
}

PickResult HELPFB(const std::string& code, const std::string& format, PickerSlots& sl) {
  PickResult r;
  if (!code.empty() && code[0] == 'R') {
    r.accepted = true;
    r.fieldText = code;
    return r;
  }
  std::string text = trim(code);
  std::string table = format == "1" ? "vkt_fb" : "vkt_fb2";
  auto rows = query("SELECT cuenta, nombre FROM " + table +
                        " WHERE cuenta LIKE ? ESCAPE '\\' ORDER BY cuenta",
                    {likePrefix(text)});
  if (rows && !rows->eof() && trim(rows->str("cuenta")) == text) {
    sl.W_FB = rows->str("cuenta");
    sl.P_FB = rows->str("nombre");
    r.accepted = true;
    r.fieldText = sl.W_FB;
    r.description = sl.P_FB;
    return r;
  }
  auto list = recreate(workFile("tmpfb.dbf"), {{"cuenta", 'C', 4, 0}, {"nombre", 'C', 30, 0}});
  if (rows) {
    rows->first();
    for (; !rows->eof(); rows->next()) {
      list->appendFast();
      list->set("cuenta", rows->str("cuenta"));
      list->set("nombre", rows->str("nombre"));
    }
  }
  list->addOrder("aa", "cuenta");
  list->setOrder("aa");
  bool onRow = false;
  r.chosen = choose(*list, columnsOf({{"Codigo", "cuenta", 100}, {"Nombre", "nombre", 300}}, false), onRow);
  if (r.chosen) {
    sl.W_FB = onRow ? list->str("cuenta") : "";
    sl.P_FB = onRow ? list->str("nombre") : "";
    r.fieldText = sl.W_FB;
    r.description = sl.P_FB;
  } else {
    r.fieldText = code;
  }
  list->close();
  return r;
}

}  // namespace talmero
