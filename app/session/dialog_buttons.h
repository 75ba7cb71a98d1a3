#pragma once
// The two buttons that close the program's small dialogs: 111 accepts, 112 ("Cancelar")
// closes. Lays out `body` above them, right-aligned.
class QDialog;
class QLayout;
class QLineEdit;

namespace talmero::app {

void addAcceptCancel(QDialog* dialog, QLayout* body, const char* acceptCaption);

// Makes an edit upper-case its text as it is typed (Spanish rules), keeping the cursor.
void upperCaseAsTyped(QLineEdit* e);

}  // namespace talmero::app
