#pragma once
// The pickers as field exit checks of Qt dialogs, and the list dialog
// "Selecion de Registros" they open. Each answers true to let the focus leave the field.
// On a choice from the list the field shows the chosen code and the answer is false, so
// leaving the field again accepts it (and writes the rest of the slot).
#include <QString>
#include <functional>
#include <string>

#include "session/pickers.h"

class QLabel;
class QLineEdit;
class QWidget;

namespace talmero::app {

// Runs `check` whenever the focus leaves `field` for another control of the same window;
// while it answers false the field takes the focus back. The check is skipped while the
// window closes (Esc, Cancelar). `atEveryAccept`: editedChecksPass runs it even on a field
// left as it was shown. A field's checks run in the order installed, each once the ones
// before it pass.
void installExitCheck(QLineEdit* field, std::function<bool()> check, bool atEveryAccept = false);
// The exit check of every date field, which takes every key as typed (no input mask): it
// reads dd/mm/yyyy, dd/mm/yy or ddmmyyyy (blank: the empty date) and shows the date read as
// dd/mm/yyyy; a text that is no date is refused with a message that gives the format, or
// says that the day written does not exist. Installed before the field's own checks, these
// see the date as dd/mm/yyyy.
void installDateCheck(QLineEdit* e);
// True when every exit check of the window's fields passes for the text they show now
// (checks whose field changed since its last pass run again). Accept buttons call it.
bool exitChecksPass(QWidget* window);
// The same for the fields whose text differs from the one shown when the window opened and
// the field being left: a stored value the person did not touch is not checked again.
bool editedChecksPass(QWidget* window);

bool HELPPLAN(QLineEdit* code, QLabel* label, const std::string& mode, const std::string& slot,
              PickerSlots& sl);
bool HELPPLAN2(QLineEdit* code, const std::string& slot, PickerSlots& sl);
bool HELPRUCN(QLineEdit* code, QLabel* label, PickerSlots& sl);
// `dueDate` shows WFECHAV (dd/mm/yyyy) and is refreshed when the party sets it.
bool HELPRUCM(QLineEdit* code, QLabel* label, QLineEdit* dueDate, PickerSlots& sl);
bool HELPRUC(QLineEdit* code, QLabel* label, PickerSlots& sl);
bool HELPTO(QLineEdit* code, QLabel* label, PickerSlots& sl);
bool HELPTO2(QLineEdit* code, const std::string& slot, PickerSlots& sl);
bool HELPFB(QLineEdit* code, QLabel* label, const std::string& format, PickerSlots& sl);
bool HELPTD(QLineEdit* code, QLabel* label, PickerSlots& sl);
bool HELPTD2(QLineEdit* code, PickerSlots& sl);

// Installs the Qt list dialog as the engine's ListChooser (the program does this at start).
void installListDialog();

}  // namespace talmero::app
