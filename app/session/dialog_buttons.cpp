#include "session/dialog_buttons.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QDialog>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QTextEdit>
#include <QVBoxLayout>
#include <algorithm>

namespace talmero::app {

void addAcceptCancel(QDialog* dialog, QLayout* body, const char* acceptCaption) {
  // Each button is pressed by Alt and its first letter, unless the caption names another.
  QString caption = QString::fromUtf8(acceptCaption);
  if (!caption.contains('&')) caption.prepend('&');
  auto* ok = new QPushButton(caption, dialog);
  ok->setObjectName("111");
  ok->setDefault(true);
  auto* cancel = new QPushButton("&Cancelar", dialog);
  cancel->setObjectName("112");
  QObject::connect(ok, &QPushButton::clicked, dialog, &QDialog::accept);
  QObject::connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(ok);
  buttons->addWidget(cancel);
  auto* lay = new QVBoxLayout(dialog);
  lay->addLayout(body);
  lay->addLayout(buttons);
  enterMovesThenSaves(dialog, ok);
}

namespace {

// A control that Tab would stop at: a field, not a button of the dialog's bar or grid.
bool isField(QWidget* w, QDialog* dialog) {
  if (w->window() != dialog || !w->isEnabled() || !w->isVisibleTo(dialog) || !(w->focusPolicy() & Qt::TabFocus))
    return false;
  if (qobject_cast<QPushButton*>(w) || w->property("enterPasses").toBool()) return false;
  // Of a group of radio buttons Tab stops at the checked one.
  if (auto* r = qobject_cast<QRadioButton*>(w); r && r->autoExclusive() && !r->isChecked()) return false;
  return !w->focusProxy();
}

class EnterKeys : public QObject {
 public:
  EnterKeys(QDialog* dialog, QAbstractButton* save) : QObject(dialog), dialog_(dialog), save_(save) {}

 protected:
  bool eventFilter(QObject* o, QEvent* e) override {
    // A field that leaves Enter alone passes it on to the dialog.
    if (o != dialog_ || e->type() != QEvent::KeyPress) return false;
    auto* k = static_cast<QKeyEvent*>(e);
    if ((k->key() != Qt::Key_Return && k->key() != Qt::Key_Enter) ||
        (k->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier)
      return false;
    QWidget* at = QApplication::focusWidget();
    if (!at || at->window() != dialog_) return false;
    for (QWidget* w = at; w && w != dialog_; w = w->parentWidget())
      if (qobject_cast<QAbstractItemView*>(w) || qobject_cast<QPlainTextEdit*>(w) || qobject_cast<QTextEdit*>(w))
        return false;
    if (auto* b = qobject_cast<QPushButton*>(at)) {
      b->click();
      return true;
    }
    for (QWidget* w = at->nextInFocusChain(); w && w != at; w = w->nextInFocusChain()) {
      if (isField(w, dialog_)) {
        // A move by the keyboard, as Tab's: the style then marks radio buttons and lists too.
        dialog_->setAttribute(Qt::WA_KeyboardFocusChange);
        w->setFocus(Qt::TabFocusReason);
        return true;
      }
      if (w == dialog_) break;  // the chain went round: `at` is the last field
    }
    if (save_ && save_->isEnabled()) save_->click();
    return true;
  }

 private:
  QDialog* dialog_;
  QPointer<QAbstractButton> save_;
};

// The arrows of a group of radio buttons: Left and Up choose the one before, Right and Down
// the one after, round the group; the choice takes the focus.
class RadioArrows : public QObject {
 public:
  RadioArrows(QList<QRadioButton*> group, QObject* parent) : QObject(parent), group_(std::move(group)) {}

 protected:
  bool eventFilter(QObject* o, QEvent* e) override {
    if (e->type() != QEvent::KeyPress) return false;
    auto* k = static_cast<QKeyEvent*>(e);
    if ((k->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier) return false;
    int step = 0;
    if (k->key() == Qt::Key_Left || k->key() == Qt::Key_Up) step = -1;
    else if (k->key() == Qt::Key_Right || k->key() == Qt::Key_Down) step = 1;
    const int at = group_.indexOf(qobject_cast<QRadioButton*>(o));
    if (!step || at < 0) return false;
    const int n = static_cast<int>(group_.size());
    for (int i = 1; i < n; ++i) {
      QRadioButton* b = group_[((at + step * i) % n + n) % n];
      if (b->isEnabled() && b->isVisibleTo(b->window())) {
        b->setFocus(step < 0 ? Qt::BacktabFocusReason : Qt::TabFocusReason);
        b->click();
        break;
      }
    }
    return true;
  }

 private:
  QList<QRadioButton*> group_;
};

}  // namespace

void enterMovesThenSaves(QDialog* dialog, QAbstractButton* save) {
  dialog->installEventFilter(new EnterKeys(dialog, save));
}

void radioKeys(const QList<QRadioButton*>& group) {
  if (group.isEmpty()) return;
  auto fix = [group] {
    const bool any = std::any_of(group.begin(), group.end(), [](const QRadioButton* b) { return b->isChecked(); });
    for (QRadioButton* b : group) b->setFocusPolicy(!any || b->isChecked() ? Qt::StrongFocus : Qt::ClickFocus);
  };
  auto* arrows = new RadioArrows(group, group.front());
  for (QRadioButton* b : group) {
    QObject::connect(b, &QAbstractButton::toggled, b, fix);
    b->installEventFilter(arrows);
  }
  fix();
}

}  // namespace talmero::app
