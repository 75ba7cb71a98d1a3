/*
 * Builds the one-account dialog and looks up the processes' list windows. A caller constructs
 * AccountChoiceDialog, adds rows to grid() and exit checks to account, then calls finish, which
 * adds the buttons and routes the accept button through the checks. prepareListWindow closes an
 * open window of the same alias before building the new table.
 */
#include "processes/account_choice.h"

#include <QApplication>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "platform/prompts.h"
#include "posting/entry_fields.h"
#include "session/dialog_buttons.h"
#include "session/listwindow.h"
#include "session/qt_pickers.h"

namespace talmero::app {

AccountChoiceDialog::AccountChoiceDialog(const char* objectName, const QString& title, const char* fieldId,
                                         const QString& label, const char* nameId, QWidget* parent)
    : QDialog(parent) {
  setObjectName(objectName);
  setWindowTitle(title);
  setModal(true);
  grid_ = new QGridLayout;
  account = addField(grid_, fieldId, label, 0, 0, 10);
  accountName = new QLabel;
  accountName->setObjectName(nameId);
  accountName->setMinimumWidth(accountName->fontMetrics().averageCharWidth() * 40);
  grid_->addWidget(accountName, 0, 2);
}

void AccountChoiceDialog::finish(const char* acceptCaption, std::function<bool()> chosen) {
  addAcceptCancel(this, grid_, acceptCaption);
  auto* ok = findChild<QPushButton*>("111");
  // Every connection from the accept button to this dialog is dropped, so a click only accepts
  // through the checks below.
  disconnect(ok, nullptr, this, nullptr);
  connect(ok, &QPushButton::clicked, this, [this, chosen] {
    if (exitChecksPass(this) && chosen()) accept();
  });
  // The buttons joined the dialog before the field: the dialog opens on the field, so that
  // what is typed at once lands in it.
  account->setFocus();
}

ListWindow* findListWindow(const char* objectName) {
  // Only visible top-level ListWindows count; the first with the name is answered.
  for (QWidget* x : QApplication::topLevelWidgets())
    if (auto* lw = qobject_cast<ListWindow*>(x); lw && lw->isVisible() && lw->objectName() == objectName)
      return lw;
  return nullptr;
}

bool prepareListWindow(const char* alias, const std::function<void()>& fill, const std::string& what) {
  if (ListWindow* old = findListWindow(alias)) old->closeList();
  // A failure that is not a std::exception is not caught here and passes to the caller.
  try {
    fill();
  } catch (const std::exception& e) {
    ui().stop("No se pudo preparar " + what + ": " + e.what());
    return false;
  }
  return true;
}

}  // namespace talmero::app
