// Master record and delete functions of list windows.
#include <QTableView>
#include <cctype>

#include "platform/dbf.h"
#include "platform/prompts.h"
#include "platform/text.h"
#include "session/listwindow.h"
#include "session/session.h"
#include "session/workareas.h"

namespace talmero::app {

namespace {

bool hasRight(int pos) {
  // Positions are 1-based, and 0 or less means no right is required. A position past the end of
  // W_DATOS denies. For example, position 3 of "SNS" is 'S', so it is allowed.
  if (pos <= 0) return true;
  const std::string& d = S().W_DATOS;
  return static_cast<size_t>(pos) <= d.size() && d[pos - 1] == 'S';
}

std::string lower(std::string s) {
  // Record keys are lower case while DBF field names may not be, so both sides are compared in
  // lower case.
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

void backTo(DbfTable& t, long recno) {
  // With no remembered record, or when goTo fails, the table is left at eof past the last record.
  if (recno < 0 || !t.goTo(recno)) {
    t.goBottom();
    t.skip(1);
  }
}

// Writes every value of `rec` that the table has into its current record.
void writeFields(DbfTable& t, const Record& rec) {
  // Fields absent from `rec` keep their values. Unparsable numbers become 0 and unparsable dates
  // become blank. Logicals are true only for "T", "S" or "true".
  for (const DbfField& f : t.fields()) {
    auto it = rec.find(lower(f.name));
    if (it == rec.end()) continue;
    const std::string& v = it->second;
    switch (f.type) {
      case 'N':
        if (f.dec == 0) t.set(f.name, static_cast<int64_t>(std::strtoll(trim(v).c_str(), nullptr, 10)));
        else if (f.dec <= 2) t.set(f.name, Money::parseOr0(v));
        else t.set(f.name, Rate::parseOr0(v));
        break;
      case 'D': t.set(f.name, Date::parse(v).value_or(Date())); break;
      case 'L': t.set(f.name, v == "T" || v == "S" || v == "true"); break;
      default: t.set(f.name, v);
    }
  }
}

}  // namespace

Record readRecord(const DbfTable& t) {
  Record rec;
  bool atEnd = t.eof();
  for (const DbfField& f : t.fields()) {
    std::string name = lower(f.name);
    // At eof every field is an empty text, which gives the blank record used when adding.
    if (atEnd) {
      rec[name] = "";
      continue;
    }
    switch (f.type) {
      case 'D': rec[name] = t.date(f.name).toString(); break;
      case 'N': rec[name] = trim(t.raw(f.name)); break;
      // "T"/"F" is read back by writeFields as true/false.
      case 'L': rec[name] = t.logical(f.name) ? "T" : "F"; break;
      default: rec[name] = t.str(f.name);
    }
  }
  return rec;
}

void masterEdit(ListWindow& w, const MasterSpec& spec, bool adding) {
  if (!hasRight(spec.rightsPos) || !w.table()) return;
  DbfTable& t = *w.table();
  // Syncing first makes the highlighted row the record that is edited.
  w.syncTableToBrowse();
  long keep = t.eof() ? -1 : t.recno();
  if (adding) {
    // Moving to eof makes readRecord hand the dialog blank fields.
    t.goBottom();
    t.skip(1);
  }
  Record rec = readRecord(t);
  // Without a dialog, the edit counts as cancelled.
  bool accepted = spec.dialog ? spec.dialog(rec, adding) : false;
  // operator[] adds an empty key when the dialog left none, and an empty trimmed key refuses the
  // record.
  std::string key = trim(rec[spec.keyField]);
  if (accepted && !key.empty()) {
    SELECT(w.config().alias);
    bool added = false;
    if (adding) {
      added = ADD_REC();
      if (spec.writeDatabase) spec.writeDatabase(rec, true);
    } else {
      backTo(t, keep);
      if (spec.writeDatabase) spec.writeDatabase(rec, false);
    }
    // The list's area is selected again after the database write, so the lock and cache write act
    // on it.
    SELECT(w.config().alias);
    // The cache is written only onto an existing record that could be locked: the one ADD_REC
    // appended, or the edited one.
    if ((added || !adding) && !t.eof() && REC_LOCK()) {
      if (spec.writeCache) spec.writeCache(t, rec);
      else writeFields(t, rec);
      t.unlockRecord();
    }
  } else {
    // An accepted record with an empty key gets a warning, while a cancel returns silently. Both
    // go back to the remembered record.
    if (accepted) ui().warning(spec.emptyKeyMessage, "Alert");
    backTo(t, keep);
  }
  w.refresh();
}

void masterDelete(ListWindow& w, const DeleteSpec& spec) {
  if (!hasRight(spec.rightsPos) || !w.table()) return;
  DbfTable& t = *w.table();
  w.syncTableToBrowse();
  // Nothing happens when no row is highlighted.
  if (t.eof()) return;
  Record rec = readRecord(t);
  // The question ends with a blank line and then the key, followed by the description when
  // descField is set.
  std::string text = "Atención:\n" + spec.question + "\n\n" + rec[spec.keyField];
  if (!spec.descField.empty()) text += " " + rec[spec.descField];
  if (!ui().yesNo(text, " ")) return;
  // The refusal test runs after the user confirms and before anything is locked.
  if (spec.refuse) {
    std::string why = spec.refuse(rec);
    if (!why.empty()) {
      ui().stop(why, spec.refuseTitle);
      return;
    }
  }
  // The cache record is locked first (waiting for as long as another copy holds it), so that
  // the row leaves the database and the list together.
  SELECT(w.config().alias);
  // If the lock cannot be taken, nothing is deleted.
  if (!REC_LOCK()) return;
  std::string why;
  try {
    if (spec.deleteDatabase) why = spec.deleteDatabase(rec);
  } catch (...) {
    t.unlockRecord();
    throw;
  }
  // A refusal from the database keeps the row in both the database and the list.
  if (!why.empty()) {
    t.unlockRecord();
    ui().stop(why, spec.refuseTitle);
    return;
  }
  // The cache row goes only after the database delete has succeeded. moveUp runs before refresh so
  // the highlight lands on the row above.
  t.deleteRecord();
  t.unlockRecord();
  w.moveUp();
  w.refresh();
}

}  // namespace talmero::app
