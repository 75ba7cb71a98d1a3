#pragma once
// Text fields as typed or pasted: only characters with a Windows-1252 form are kept (the
// company files and the tax files hold nothing else, so what is stored is what is shown),
// and fields whose text is upper-cased as it is typed.
#include <QString>

class QLineEdit;
class QPlainTextEdit;

namespace talmero::app {

// The text without the characters that have no Windows-1252 form.
QString cp1252Only(const QString& t);
// Drops such characters as they are typed or pasted, keeping the cursor. Answers `e`.
QLineEdit* cp1252AsTyped(QLineEdit* e);
QPlainTextEdit* cp1252AsTyped(QPlainTextEdit* e);
// Upper-cases what is typed (Spanish rules), keeping the cursor.
void upperAsTyped(QLineEdit* e);

// The keys of every field of the running application: a field the focus enters by the
// keyboard, by the program or as its window first opens shows its text selected, so that
// what is typed replaces it (a click places the cursor; coming back to a window keeps it);
// an Alt+letter that presses no button types nothing. Call once after the application is made.
void installFieldKeys();
// Gives `e` the focus as the program does, its text selected so that what is typed replaces
// it, also while its window is not yet active again (a box or list over it closing: the
// focus then arrives as the window comes back, which keeps a field's text as it was).
void focusSelected(QLineEdit* e);

}  // namespace talmero::app
