#pragma once
// The two buttons that close the program's small dialogs: 111 accepts, 112 ("Cancelar")
// closes; each is pressed by Alt and its first letter (a caption with "&" names its own).
// Lays out `body` above them, right-aligned.
#include <QList>

class QAbstractButton;
class QDialog;
class QLayout;
class QRadioButton;

namespace talmero::app {

void addAcceptCancel(QDialog* dialog, QLayout* body, const char* acceptCaption);

// The keyboard of a dialog whose buttons are no default: Enter in a field moves to the
// next field (buttons are skipped, and the field's exit check runs as on Tab); Enter in the
// last field clicks `save`; Enter on a button clicks it. A list, a table or a multi-line text
// keeps its own Enter. A widget with the property "enterPasses" is passed over by Enter.
void enterMovesThenSaves(QDialog* dialog, QAbstractButton* save);

// The keys of a group of radio buttons: Tab enters it at its checked button, whichever it
// is (at any of them while none is); Left and Up choose the button before, Right and Down
// the one after, round the group. A click still takes any of them.
void radioKeys(const QList<QRadioButton*>& group);

}  // namespace talmero::app
