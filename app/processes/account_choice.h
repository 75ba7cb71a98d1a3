#pragma once
// Shared pieces of the processes' windows: the small dialog that asks for one account (its
// field with the account's name beside it, accepted only once the field's check passes), and
// the lookup of a process's open list window.
#include <QDialog>
#include <QString>
#include <functional>
#include <string>

#include "session/pickers.h"

class QGridLayout;
class QLabel;
class QLineEdit;

namespace talmero::app {

class ListWindow;

class AccountChoiceDialog : public QDialog {
 public:
  // The account field `fieldId` with `label`, and its name in the label `nameId`, in the first
  // row of grid(); callers add further rows, then call finish().
  AccountChoiceDialog(const char* objectName, const QString& title, const char* fieldId, const QString& label,
                      const char* nameId, QWidget* parent);
  QGridLayout* grid() const { return grid_; }
  // Buttons 111 (`acceptCaption`) and 112 "Cancelar"; 111 closes the dialog only when every
  // field check passes and `chosen` answers true.
  void finish(const char* acceptCaption, std::function<bool()> chosen);

  QLineEdit* account = nullptr;
  QLabel* accountName = nullptr;
  PickerSlots sl;

 private:
  QGridLayout* grid_ = nullptr;
};

// The visible list window with that objectName (nullptr when none).
ListWindow* findListWindow(const char* objectName);
// Before a process's list window opens: closes the open one of the same alias, then runs
// `fill` (which makes its table); a failure is shown as "No se pudo preparar <what>: ..." and
// answers false.
bool prepareListWindow(const char* alias, const std::function<void()>& fill, const std::string& what);

}  // namespace talmero::app
