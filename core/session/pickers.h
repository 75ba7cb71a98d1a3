#pragma once
// The code pickers of the dialogs (accounts, parties, origins, document types, statement
// lines): a valid code is accepted at once and its description written into the caller's
// sl; any other text opens the searchable list "Selecion de Registros". A choice from the
// list answers false, so that leaving the field again accepts the chosen code.
//
// The engine part lives here (look-ups, list work tables, search text, sl); the list
// dialog itself is a ListChooser that the Qt program installs (app/session/pickers.h).
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/dates.h"

namespace talmero {

class DbfTable;

// The picker sl of one calling dialog: the code and description variables that its
// fields and labels show.
struct PickerSlots {
  // HELPPLAN sl "0" to "4"; W_SD only on direct acceptance with slot "0" or "4".
  std::string W_PLAN, P_TEXTO, W_PLAN1, P_TEXTO1, W_PLAN2, P_TEXTO2, W_PLAN3, P_TEXTO3,
      W_PLAN4, P_TEXTO4, W_SD;
  // HELPPLAN2 sl "1", "2", "3", "4", "6", "7" (code only).
  std::string W_PLAN11, W_PLAN12, W_PLAN13, W_PLAN14, W_PLAN16, W_PLAN17;
  // Parties (HELPRUCN, HELPRUCM, HELPRUC); HELPRUCM also the bank account and due date.
  std::string W_RUT, R_TEXTO, W_BCOCTA;
  Date WFECHAD, WFECHAV;
  // Origins (HELPTO; HELPTO2 sl "1" to "3").
  std::string W_TO, P_TO, W_ORIGEN1, W_ORIGEN2, W_ORIGEN3;
  // Statement-format lines (HELPFB) and document types (HELPTD, HELPTD2).
  std::string W_FB, P_FB, W_DOC, R_TD;
};

// One column of a picker list.
struct PickColumn {
  std::string caption;
  std::string field;
  int width = 100;  // pixels
};

// A list the picker shows: its work table (already filled, ordered and standing on its
// first row), its columns, and the key codes that extend the search text.
struct PickList {
  std::string title = "Selecion de Registros";
  std::vector<PickColumn> columns;
  int firstSearchKey = 32;   // key codes below this never extend the search text
  int lastSearchKey = 255;   // HELPPLAN: every code above 31; the others: 32 to 122
};

// The list dialog: shows `list` (standing on its first row); answers true when the person
// chose the row it stands on (eof when the search text matched nothing), false on Esc.
using ListChooser = std::function<bool(DbfTable& list, const PickList& spec)>;
// The chooser in force (the Qt list dialog in the program; tests install a scripted one).
// Without one, every list closes without a choice.
void setListChooser(ListChooser chooser);
const ListChooser& listChooser();

// Growing search text (CADENA) of a picker list: each accepted key code appends its
// character upper-cased and seeks the whole text in the list's current order.
class PickSearch {
 public:
  PickSearch(DbfTable& list, const PickList& spec);
  // Appends the character when its code is in the list's search range; answers whether it
  // was taken. After a miss the list stands past its end (eof).
  bool type(char32_t ch);
  const std::string& text() const { return cadena_; }

 private:
  DbfTable& list_;
  const PickList& spec_;
  std::string cadena_;
};

// What a picker did: accepted (its answer as the field's exit check), chosen from the list,
// and the code the field shows afterwards (the chosen code; the typed text otherwise).
struct PickResult {
  bool accepted = false;
  bool chosen = false;
  std::string fieldText;
  std::string description;  // the description written (for the label)
};

// Account picker. mode "1" posting accounts kept by document, "2" posting accounts
// (list: code prefix), "4" bank posting accounts, "5" every account (list: code prefix).
// slot "0".."3" write W_PLANn/P_TEXTOn, any other W_PLAN4/P_TEXTO4.
PickResult HELPPLAN(const std::string& code, const std::string& mode, const std::string& slot,
                    PickerSlots& sl);
// Accounts kept by document or bank; slot "1","2","3","4","6","7" -> W_PLAN11..W_PLAN17.
PickResult HELPPLAN2(const std::string& code, const std::string& slot, PickerSlots& sl);
// The party editor that "*" in a party field runs in its add mode (the party master installs
// it): it saves the new party to the database and to the party cache open under `alias`, and
// leaves that cache on the new party (past its end when nothing was saved).
using PartyAdder = std::function<void(const std::string& alias)>;
void setPartyAdder(PartyAdder adder);

// Parties from the database (W_RUT, R_TEXTO). A text beginning with "*" adds a party through
// the party editor instead and writes the slots from it (blank when nothing was saved); the
// answer is then false, so that leaving the field again accepts the new code.
PickResult HELPRUCN(const std::string& code, PickerSlots& sl);
// As HELPRUCN with an exact code, W_BCOCTA, and the due date WFECHAV = WFECHAD + the days
// that the first two characters of the party's `ciudad` give (when not 0).
// `dueDateChanged` tells whether WFECHAV was set. "*" adds a party as in HELPRUCN.
PickResult HELPRUCM(const std::string& code, PickerSlots& sl, bool* dueDateChanged = nullptr);
// Parties from the party cache, reloaded from the database first.
PickResult HELPRUC(const std::string& code, PickerSlots& sl);
// Origins: W_TO, P_TO.
PickResult HELPTO(const std::string& code, PickerSlots& sl);
// Origins into W_ORIGEN1..3 (code only).
PickResult HELPTO2(const std::string& code, const std::string& slot, PickerSlots& sl);
// Statement-format lines of vkt_fb (format "1") or vkt_fb2: W_FB, P_FB; "R..." is accepted as typed.
PickResult HELPFB(const std::string& code, const std::string& format, PickerSlots& sl);
// Document types: W_DOC, R_TD.
PickResult HELPTD(const std::string& code, PickerSlots& sl);
// Document types: W_DOC only on direct acceptance; W_DOC and R_TD from the list.
PickResult HELPTD2(const std::string& code, PickerSlots& sl);

// The days that a party's `ciudad` gives to the due date (its first two characters read as
// a number; 0 when they are not one).
int dueDays(const std::string& ciudad);

}  // namespace talmero
