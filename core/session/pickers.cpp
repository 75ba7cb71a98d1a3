/*
 * Implements the code pickers. Each HELP function first tries to accept the typed code directly
 * from a cache table or a database query, writing its code and description into the caller's
 * PickerSlots. Failing that, it rebuilds a list work table (tmppc, tmpto, tmptd or tmpfb) from the
 * matching rows, orders it, and hands it to the installed ListChooser through chooseInto. The
 * chooser and the party adder live in function-local statics that setListChooser and setPartyAdder
 * replace; with no chooser installed, every list ends without a choice. Party pickers read the
 * database through CSQL, whose rows arrive in the session's ODBF slot, while the account, origin
 * and document-type pickers walk shared cache tables. PickSearch turns keystrokes into a growing
 * upper-cased text that is sought in the list.
 */
#include "session/pickers.h"

#include <cctype>

#include "platform/db.h"
#include "platform/dbf.h"
#include "platform/prompts.h"
#include "platform/text.h"
#include "session/session.h"
#include "session/workfolder.h"
#include "session/sql.h"
#include "session/caches.h"
#include "session/workareas.h"

namespace talmero {

namespace {

// The chooser is a function-local static, so the slot exists before the first setter or picker
// touches it, whatever order static initialisation runs in.
ListChooser& chooserSlot() {
  static ListChooser c;
  return c;
}

PartyAdder& adderSlot() {
  static PartyAdder a;
  return a;
}

// A query through CSQL: its rows replace ODBF (a failure keeps the previous rows and has
// shown its boxes).
std::shared_ptr<Recordset> query(const std::string& sql, const SqlParams& params) {
  CSQL(sql, params);
  // CSQL does not return its rows: it leaves them in the session's ODBF slot, so the result is
  // read from there.
  auto rs = S().ODBF;
  // After a failed query the slot may hold another query's rows.
  if (rs && (!rs->hasColumn("rut") && !rs->hasColumn("cuenta"))) return nullptr;
  return rs;
}

// LIKE pattern for "begins with `prefix`": wildcards of the text escaped with "\".
std::string likePrefix(const std::string& prefix) {
  // For example, "10%_" becomes "10\%\_%". The typed percent sign and underscore then match only
  // themselves, and only the trailing % is a wildcard, which relies on the ESCAPE '\\' clause of
  // each query.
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
  std::string p;
  for (size_t i = 0; i < upperPrefix.size();) {
    unsigned char c = static_cast<unsigned char>(upperPrefix[i]);
    if (c >= 0x80) {
      p += '_';
      // The UTF-8 lead byte gives the sequence length: 0xF0 and above four bytes, 0xE0 and above
      // three, otherwise two. Each sequence becomes one "_", so "ÑA" turns into "_A%".
      i += c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : 2;
      continue;
    }
    if (c == '%' || c == '_' || c == '\\') p += '\\';
    p += static_cast<char>(c);
    ++i;
  }
  return p + "%";
}

// Only ASCII '0' to '9' count. Unlike std::isdigit, it takes a plain char with no locale or
// negative-value concern.
bool isDigit(char c) { return c >= '0' && c <= '9'; }

// A cache of the work folder, opened shared on a handle of its own, on its first order.
std::unique_ptr<DbfTable> openCache(const std::string& name) {
  // The alias is "x" followed by the name, for example "xvkt_plan", and seeks use the table's
  // first order.
  return openWorkTable(name, DbfMode::Shared, "x" + name);
}

// Recreates a list work table of the work folder (or elsewhere) and opens it exclusively.
std::unique_ptr<DbfTable> recreate(const std::filesystem::path& file, const std::vector<DbfField>& fields) {
  // Every call rebuilds the file before opening it, so a list never starts with rows left over
  // from an earlier picker that used the same file name.
  DbfTable::create(file, fields);
  return DbfTable::open(file, DbfMode::Exclusive, "");
}

// Shows the list (from its first row). On a choice, writes the row's `key` and `desc` fields
// into `code` and `text` (blanks when the list stood past its end); the result then shows the
// chosen code, otherwise the typed text.
PickResult chooseInto(DbfTable& list, const PickList& spec, const std::string& key,
                      const std::string& desc, std::string& code, std::string& text,
                      const std::string& typed) {
  PickResult r;
  r.fieldText = typed;
  // The chooser expects the list on its first row; after building, the list would otherwise stand
  // wherever the last append or order change left it.
  list.goTop();
  const ListChooser& c = chooserSlot();
  // A choice counts only when a chooser is installed and it answers true. Esc, or no chooser at
  // all, leaves the slots untouched and fieldText showing the typed text.
  r.chosen = c && c(list, spec);
  if (r.chosen) {
    // The chooser may answer true while the list stands past its end (a search that matched
    // nothing). Both outputs are then blanked rather than read from a non-row.
    bool onRow = !list.eof() && !list.bof();
    code = onRow ? list.str(key) : "";
    text = onRow ? list.str(desc) : "";
    r.fieldText = code;
    r.description = text;
  }
  return r;
}

// A directly accepted code and its description.
PickResult acceptedAs(const std::string& code, const std::string& text) {
  PickResult r;
  r.accepted = true;
  r.fieldText = code;
  r.description = text;
  return r;
}

PickList columnsOf(std::vector<PickColumn> cols, bool allKeys) {
  PickList p;
  p.columns = std::move(cols);
  // firstSearchKey stays at 32. With allKeys, codes up to 255 extend the search, so 'ñ' (241)
  // works in HELPPLAN lists. Every other list stops at 122 ('z').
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
  // Every mode except "5" requires bd "3". Mode "1" also needs cta "S", mode "4" needs cta "B",
  // and "2" or any unknown mode needs nothing more. For example, bd "3" with cta "B" passes modes
  // "2", "4" and "5" but not "1".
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

// sd is true for slot "0" and for every slot other than "1" to "3". In those slots a direct
// acceptance also copies the account's sd into W_SD.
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

// Builds tmppc from the chart cache rows that `keep` accepts, ordered by code, and shows it.
PickResult chooseAccount(DbfTable& plan, bool allKeys, const std::function<bool(const DbfTable&)>& keep,
                         std::string& code, std::string& name, const std::string& typed) {
  // The whole plan cache is walked in its current order and filtered by `keep`. The new "xaabb"
  // index on cuenta is added after filling, so the list always shows accounts by code.
  auto list = recreate(workFile("tmppc.dbf"), tmppcPlanFields());
  for (plan.goTop(); !plan.eof(); plan.skip()) {
    if (!keep(plan)) continue;
    list->appendFast();
    list->set("cuenta", plan.str("cuenta"));
    list->set("nombre", plan.str("nombre"));
    list->set("rnf", plan.str("rnf"));
  }
  list->addOrder("xaabb", "cuenta");
  list->setOrder("xaabb");
  PickResult r = chooseInto(*list, columnsOf(planColumns(), allKeys), "cuenta", "nombre", code, name, typed);
  // The chosen row has already been copied into code and name by chooseInto, so the list work
  // table can be closed right after.
  list->close();
  return r;
}

// --- small caches (origins, document types) ---

struct SmallCache {
  std::string cache, key, desc;       // cache table, key field, description field
  std::string list;                    // list table
  int keyLen, descLen;
};

// Key width 2 and description width 30 size both the seek padding and the list's columns, so a
// typed "1" is sought as "1 ".
const SmallCache kOrigins{"vkt_to", "tov", "origen", "tmpto", 2, 30};
const SmallCache kDocTypes{"vkt_td", "td", "doc", "tmptd", 2, 30};

// Direct acceptance by code in a small cache; otherwise the list of every row by code.
PickResult pickSmall(const SmallCache& sc, const std::string& typed, std::string& code, std::string& desc) {
  auto cache = openCache(sc.cache);
  // A hit on the cache's first order accepts the code directly without showing any list.
  if (cache->seek(padRight(typed, sc.keyLen))) {
    code = cache->str(sc.key);
    desc = cache->str(sc.desc);
    return acceptedAs(code, desc);
  }
  auto list = recreate(workFile(sc.list + ".dbf"),
                       {{sc.key, 'C', sc.keyLen, 0}, {sc.desc, 'C', sc.descLen, 0}});
  // On a miss the list copies every cache row without filtering by the typed text, unlike the
  // party and statement-line pickers.
  for (cache->goTop(); !cache->eof(); cache->skip()) {
    list->appendFast();
    list->set(sc.key, cache->str(sc.key));
    list->set(sc.desc, cache->str(sc.desc));
  }
  list->addOrder("aa", sc.key);
  list->setOrder("aa");
  PickResult r = chooseInto(*list, columnsOf({{"Codigo", sc.key, 100}, {"Nombre", sc.desc, 300}}, false),
                            sc.key, sc.desc, code, desc, typed);
  list->close();
  return r;
}

// --- parties ---

std::vector<DbfField> tmppcPartyFields(bool ciudad) {
  std::vector<DbfField> f = {{"rut", 'C', 15, 0}, {"codigo", 'C', 15, 0}, {"rs", 'C', 60, 0}};
  if (ciudad) f.push_back({"ciudad", 'C', 20, 0});
  return f;
}

void applyDueDate(const std::string& ciudad, PickerSlots& sl, bool* changed) {
  // Only a non-zero day count moves WFECHAV and raises the flag. For example, ciudad "30 Lima"
  // gives WFECHAV = WFECHAD + 30, while "Lima" gives 0 and leaves both WFECHAV and *changed
  // untouched.
  int days = dueDays(ciudad);
  if (days != 0) {
    sl.WFECHAV = sl.WFECHAD.addDays(days);
    if (changed) *changed = true;
  }
}

// "*" in a party field: the party editor adds a party on a party-cache handle of the picker's
// own (a parties window keeps its own); the slots take the party it leaves current.
PickResult addParty(PickerSlots& sl, bool withDueDate, bool* dueChanged) {
  // The cache is opened on its own "pcnuevo" alias and parked past its last row. If the adder
  // saves nothing, or none is installed, the handle stays at eof and the slots are blanked. The
  // caller's alias is reselected afterwards because USE-style opening changes the current area.
  const std::string alias = "pcnuevo";
  const std::string caller = currentAlias();
  useWorkTable("vkt_pc", DbfMode::Shared, alias);
  if (DbfTable* pc = area(alias)) {
    pc->goBottom();
    pc->skip(1);
  }
  if (adderSlot()) adderSlot()(alias);
  DbfTable* pc = area(alias);
  const bool on = pc && !pc->eof() && !pc->bof();
  sl.W_RUT = on ? pc->str("rut") : "";
  sl.R_TEXTO = on ? pc->str("rs") : "";
  if (on && withDueDate) applyDueDate(pc->str("ciudad"), sl, dueChanged);
  CERRAR(alias);
  if (!caller.empty()) SELECT(caller);
  PickResult r;
  // chosen is always true and accepted stays false, even when nothing was saved. The field
  // therefore shows the new code and is checked again when left.
  r.chosen = true;
  r.fieldText = sl.W_RUT;
  r.description = sl.R_TEXTO;
  return r;
}

// Leading blanks are skipped, so "  *" also adds a party. An all-blank code trims to empty, whose
// [0] is the terminating '\0', so it does not add one.
bool addsParty(const std::string& code) { return !code.empty() && trimLeft(code)[0] == '*'; }

// The list of HELPRUCN / HELPRUCM from the database; writes W_RUT, R_TEXTO (and for
// HELPRUCM the due date) on a choice.
PickResult partyListFromDatabase(const std::string& text, const std::string& typed, bool withCiudad,
                                 PickerSlots& sl, bool* dueChanged) {
  std::string cols = withCiudad ? "rut, codigo, rs, ciudad" : "rut, codigo, rs";
  // The text arrives already upper-cased. A digit in the first or second place searches rut by
  // prefix ("12", "A1"); otherwise rs is searched with the folded pattern; empty text lists every
  // party by rut.
  bool byCode = !text.empty() && (isDigit(text[0]) || (text.size() > 1 && isDigit(text[1])));
  std::shared_ptr<Recordset> rows;
  if (text.empty())
    rows = query("SELECT " + cols + " FROM vkt_pc ORDER BY rut", {});
  else if (byCode)
    rows = query("SELECT " + cols + " FROM vkt_pc WHERE rut LIKE ? ESCAPE '\\' ORDER BY rut", {likePrefix(text)});
  else
    rows = query("SELECT " + cols + " FROM vkt_pc WHERE rs LIKE ? ESCAPE '\\' ORDER BY rs", {likePrefixFolded(text)});
  auto list = recreate(workFile("tmppc.dbf"), tmppcPartyFields(withCiudad));
  for (; rows && !rows->eof(); rows->next()) {
    std::string rs = rows->str("rs");
    // The folded LIKE let any non-ASCII character match and ignored ASCII case, so name rows are
    // checked again. Their upper-cased rs must begin with exactly the typed text.
    if (!text.empty() && !byCode && !equalsPrefix(upperEs(rs), text)) continue;
    list->appendFast();
    list->set("rut", rows->str("rut"));
    list->set("codigo", rows->str("codigo"));
    list->set("rs", rs);
    if (withCiudad) list->set("ciudad", rows->str("ciudad"));
  }
  list->addOrder("tmppc1", "rut");
  list->addOrder("tmppc2", "UPPER(rs)");
  // The display order looks only at the first character. So "A1", although searched by rut, is
  // shown in UPPER(rs) order.
  list->setOrder(!text.empty() && isDigit(text[0]) ? "tmppc1" : "tmppc2");
  PickResult r = chooseInto(*list, columnsOf(partyColumns(), false), "rut", "rs", sl.W_RUT, sl.R_TEXTO, typed);
  // The chosen row is still current after chooseInto, so its ciudad is read here. The eof check
  // skips a choice made past the list's end.
  if (r.chosen && withCiudad && !list->eof()) applyDueDate(list->str("ciudad"), sl, dueChanged);
  list->close();
  return r;
}

}  // namespace

void setListChooser(ListChooser chooser) { chooserSlot() = std::move(chooser); }
void setPartyAdder(PartyAdder adder) { adderSlot() = std::move(adder); }
const ListChooser& listChooser() { return chooserSlot(); }

PickSearch::PickSearch(DbfTable& list, const PickList& spec) : list_(list), spec_(spec) {}

bool PickSearch::type(char32_t ch) {
  // Codes outside the spec's range are refused and leave the search text unchanged. For example,
  // Backspace (8) is below 32, and '{' (123) is above 122 in most lists.
  if (static_cast<int64_t>(ch) < spec_.firstSearchKey || static_cast<int64_t>(ch) > spec_.lastSearchKey)
    return false;
  std::string utf8;
  // Encodes the code point as UTF-8 by hand in one to three bytes; 'ñ' takes the two-byte branch.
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
  // A soft seek or a prefix seek is chosen by the session's softSeek flag, and the whole
  // accumulated text is sought each time.
  list_.seek(cadena_, S().softSeek ? SeekMode::Soft : SeekMode::Prefix);
  return true;
}

int dueDays(const std::string& ciudad) {
  // Only the first two characters count, with leading blanks skipped and digits read up to the
  // first non-digit. " 7x" gives 7, "3A" gives 3, "A3" and "" give 0.
  std::string two = ciudad.substr(0, 2);
  size_t i = 0;
  while (i < two.size() && two[i] == ' ') ++i;
  int n = 0;
  while (i < two.size() && isDigit(two[i])) n = n * 10 + (two[i++] - '0');
  return n;
}

PickResult HELPPLAN(const std::string& code, const std::string& mode, const std::string& slot,
                    PickerSlots& sl) {
  PlanSlot ps = planSlot(slot, sl);
  auto plan = openCache("vkt_plan");
  // Direct acceptance needs both a hit and an account that is valid for the mode. A found but
  // invalid account falls through to the list.
  if (plan->seek(padRight(code, 10)) && planValid(*plan, mode)) {
    *ps.code = plan->str("cuenta");
    *ps.text = plan->str("nombre");
    if (ps.sd) sl.W_SD = plan->str("sd");
    return acceptedAs(*ps.code, *ps.text);
  }
  std::string prefix = trim(code);
  // Only modes "2" and "5" narrow the list to accounts whose code begins with the trimmed text.
  // Other modes list every valid account.
  bool usePrefix = mode == "2" || mode == "5";
  return chooseAccount(
      *plan, true,
      [&](const DbfTable& t) { return planValid(t, mode) && (!usePrefix || equalsPrefix(t.str("cuenta"), prefix)); },
      *ps.code, *ps.text, code);
}

PickResult HELPPLAN2(const std::string& code, const std::string& slot, PickerSlots& sl) {
  std::string none;
  // An unknown slot binds to the local `none`, so the code reaches only the PickResult and no slot
  // is written.
  std::string& target = slot == "1"   ? sl.W_PLAN11
                        : slot == "2" ? sl.W_PLAN12
                        : slot == "3" ? sl.W_PLAN13
                        : slot == "4" ? sl.W_PLAN14
                        : slot == "6" ? sl.W_PLAN16
                        : slot == "7" ? sl.W_PLAN17
                                      : none;
  auto valid = [](const DbfTable& t) {
    std::string cta = t.str("cta");
    return t.str("bd") == "3" && (cta == "S" || cta == "B");
  };
  auto plan = openCache("vkt_plan");
  if (plan->seek(padRight(code, 10)) && valid(*plan)) {
    target = plan->str("cuenta");
    return acceptedAs(target, plan->str("nombre"));
  }
  std::string name;
  // The chosen name goes to a local that is dropped; only the code reaches the slots, though
  // PickResult.description still carries the name.
  return chooseAccount(*plan, false, valid, target, name, code);
}

PickResult HELPRUCN(const std::string& code, PickerSlots& sl) {
  if (addsParty(code)) return addParty(sl, false, nullptr);
  std::string text = upperEs(trim(code));
  auto rows = query("SELECT rut, rs FROM vkt_pc WHERE rut LIKE ? ESCAPE '\\' ORDER BY rut", {likePrefix(text)});
  // Only the first row in rut order is compared. After trimming and upper-casing, it must equal
  // the text exactly to be accepted without a list.
  if (rows && !rows->eof() && upperEs(trim(rows->str("rut"))) == text) {
    sl.W_RUT = rows->str("rut");
    sl.R_TEXTO = rows->str("rs");
    return acceptedAs(sl.W_RUT, sl.R_TEXTO);
  }
  return partyListFromDatabase(text, code, false, sl, nullptr);
}

PickResult HELPRUCM(const std::string& code, PickerSlots& sl, bool* dueDateChanged) {
  // The flag is reset first, so false always means WFECHAV was left as it was.
  if (dueDateChanged) *dueDateChanged = false;
  if (addsParty(code)) return addParty(sl, true, dueDateChanged);
  std::string text = upperEs(trim(code));
  // An exact equality query replaces the prefix LIKE, since only a full code may be accepted here.
  auto rows = query("SELECT rut, rs, bcocta, ciudad FROM vkt_pc WHERE rut = ? ORDER BY rut", {text});
  if (rows && !rows->eof() && upperEs(trim(rows->str("rut"))) == text) {
    sl.W_RUT = rows->str("rut");
    sl.R_TEXTO = rows->str("rs");
    sl.W_BCOCTA = rows->str("bcocta");
    applyDueDate(rows->str("ciudad"), sl, dueDateChanged);
    return acceptedAs(sl.W_RUT, sl.R_TEXTO);
  }
  return partyListFromDatabase(text, code, true, sl, dueDateChanged);
}

PickResult HELPRUC(const std::string& code, PickerSlots& sl) {
  // The party cache is refilled before use, so the seek and the list see the database's current
  // parties.
  LLENAXPC();
  std::string text = upperEs(code);
  auto pc = openCache("vkt_pc");
  // Blank text never accepts directly. Otherwise the upper-cased text is padded to the
  // 15-character key and sought on the cache's first order.
  if (!trim(text).empty() && pc->seek(padRight(text, 15))) {
    sl.W_RUT = pc->str("rut");
    sl.R_TEXTO = pc->str("rs");
    return acceptedAs(sl.W_RUT, sl.R_TEXTO);
  }
  std::string prefix = trim(text);
  bool byCode = !text.empty() && isDigit(text[0]);
  // The text is not trimmed here, so a code beginning with a blank (" 12") lists every party by
  // rut.
  bool all = text.empty() || text[0] == ' ';
  auto list = recreate(workFile("tmppc.dbf"), tmppcPartyFields(false));
  // The cache is walked in the same order the list will show: pc1 for codes or all parties, pc2
  // for names. Names are matched against the upper-cased rs.
  pc->setOrder(byCode || all ? "pc1" : "pc2");
  for (pc->goTop(); !pc->eof(); pc->skip()) {
    if (!all && !equalsPrefix(byCode ? pc->str("rut") : upperEs(pc->str("rs")), prefix)) continue;
    list->appendFast();
    list->set("rut", pc->str("rut"));
    list->set("codigo", pc->str("codigo"));
    list->set("rs", pc->str("rs"));
  }
  list->addOrder(byCode || all ? "aa" : "windex", byCode || all ? "rut" : "UPPER(rs)");
  list->setOrder(byCode || all ? "aa" : "windex");
  PickResult r = chooseInto(*list, columnsOf(partyColumns(), false), "rut", "rs", sl.W_RUT, sl.R_TEXTO, code);
  list->close();
  return r;
}

PickResult HELPTO(const std::string& code, PickerSlots& sl) { return pickSmall(kOrigins, code, sl.W_TO, sl.P_TO); }

PickResult HELPTO2(const std::string& code, const std::string& slot, PickerSlots& sl) {
  std::string none, name;
  // An unknown slot writes into `none`, and the description always goes to a local that is
  // dropped.
  std::string& target = slot == "1" ? sl.W_ORIGEN1 : slot == "2" ? sl.W_ORIGEN2 : slot == "3" ? sl.W_ORIGEN3 : none;
  return pickSmall(kOrigins, code, target, name);
}

PickResult HELPTD(const std::string& code, PickerSlots& sl) { return pickSmall(kDocTypes, code, sl.W_DOC, sl.R_TD); }

PickResult HELPTD2(const std::string& code, PickerSlots& sl) {
  std::string name;
  PickResult r = pickSmall(kDocTypes, code, sl.W_DOC, name);
  // R_TD changes only on a list choice. A direct acceptance leaves it as it was, though the
  // description is still in the result.
  if (r.chosen) sl.R_TD = name;
  return r;
}

PickResult HELPFB(const std::string& code, const std::string& format, PickerSlots& sl) {
  // A code beginning with 'R' is accepted with no lookup: W_FB is not written and the current P_FB
  // serves as the description.
  if (!code.empty() && code[0] == 'R') return acceptedAs(code, sl.P_FB);
  std::string text = trim(code);
  std::string table = format == "1" ? "vkt_fb" : "vkt_fb2";
  auto rows = query("SELECT cuenta, nombre FROM " + table + " WHERE cuenta LIKE ? ESCAPE '\\' ORDER BY cuenta",
                    {likePrefix(text)});
  // Only the first row by cuenta is compared with the trimmed text. Empty text matches every row
  // through the bare "%" pattern.
  if (rows && !rows->eof() && trim(rows->str("cuenta")) == text) {
    sl.W_FB = rows->str("cuenta");
    sl.P_FB = rows->str("nombre");
    return acceptedAs(sl.W_FB, sl.P_FB);
  }
  auto list = recreate(workFile("tmpfb.dbf"), {{"cuenta", 'C', 4, 0}, {"nombre", 'C', 30, 0}});
  // The recordset is rewound before copying, so the list holds every row whose cuenta begins with
  // the text.
  if (rows) rows->first();
  for (; rows && !rows->eof(); rows->next()) {
    list->appendFast();
    list->set("cuenta", rows->str("cuenta"));
    list->set("nombre", rows->str("nombre"));
  }
  list->addOrder("aa", "cuenta");
  list->setOrder("aa");
  PickResult r = chooseInto(*list, columnsOf({{"Codigo", "cuenta", 100}, {"Nombre", "nombre", 300}}, false),
                            "cuenta", "nombre", sl.W_FB, sl.P_FB, code);
  list->close();
  return r;
}

}  // namespace talmero
