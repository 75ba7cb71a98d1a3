#include "platform/text_fields.h"

#include <QAbstractItemView>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextCursor>
#include <QTextEdit>
#include <algorithm>

#include "platform/text.h"

namespace talmero::app {

QString cp1252Only(const QString& t) {
  QString out;
  for (char32_t c : t.toUcs4()) {
    const QString one = QString::fromUcs4(&c, 1);
    if (c == U'?' || toCp1252(one.toStdString()) != "?") out += one;
  }
  return out;
}

namespace {
// Where the cursor stands once the dropped characters (all before it) are gone.
int keptPosition(int pos, const QString& typed, const QString& kept) {
  return std::clamp(pos - static_cast<int>(typed.size() - kept.size()), 0, static_cast<int>(kept.size()));
}
}  // namespace

// Both handlers read the field's text as it stands, so that one running after the other
// does not bring back what the first one changed.
QLineEdit* cp1252AsTyped(QLineEdit* e) {
  QObject::connect(e, &QLineEdit::textEdited, e, [e] {
    const QString t = e->text();
    const QString kept = cp1252Only(t);
    if (kept == t) return;
    const int pos = keptPosition(e->cursorPosition(), t, kept);
    e->setText(kept);
    e->setCursorPosition(pos);
  });
  return e;
}

QPlainTextEdit* cp1252AsTyped(QPlainTextEdit* e) {
  QObject::connect(e, &QPlainTextEdit::textChanged, e, [e] {
    const QString t = e->toPlainText();
    const QString kept = cp1252Only(t);
    if (kept == t) return;
    const int pos = keptPosition(e->textCursor().position(), t, kept);
    QTextCursor all(e->document());
    all.select(QTextCursor::Document);
    all.insertText(kept);  // one undo step
    QTextCursor c = e->textCursor();
    c.setPosition(pos);
    e->setTextCursor(c);
  });
  return e;
}

void upperAsTyped(QLineEdit* e) {
  QObject::connect(e, &QLineEdit::textEdited, e, [e] {
    const QString t = e->text();
    const QString up = QString::fromStdString(upperEs(t.toStdString()));
    if (up == t) return;
    const int pos = e->cursorPosition();
    e->setText(up);
    e->setCursorPosition(pos);
  });
}

namespace {

// Set on a window once one of its widgets has had the focus.
constexpr char kFocusSeen[] = "talmeroFocusSeen";

// A widget where a key with a printable text would land as typed text or as a search.
bool takesText(QObject* o) {
  return qobject_cast<QLineEdit*>(o) || qobject_cast<QAbstractSpinBox*>(o) || qobject_cast<QComboBox*>(o) ||
         qobject_cast<QPlainTextEdit*>(o) || qobject_cast<QTextEdit*>(o) || qobject_cast<QAbstractItemView*>(o);
}

class FieldKeys : public QObject {
 public:
  using QObject::QObject;
  bool eventFilter(QObject* o, QEvent* e) override {
    if (e->type() == QEvent::FocusIn) {
      auto* w = qobject_cast<QWidget*>(o);
      if (!w || w->isWindow()) return false;  // a dialog without a focus widget yet
      QWidget* window = w->window();
      const bool first = !window->property(kFocusSeen).toBool();
      if (first) window->setProperty(kFocusSeen, true);
      // Tab, Backtab and shortcuts already select (the field's own rule); a masked field
      // keeps its cursor on its first blank.
      const Qt::FocusReason reason = static_cast<QFocusEvent*>(e)->reason();
      auto* f = qobject_cast<QLineEdit*>(o);
      if (f && f->inputMask().isEmpty() &&
          (reason == Qt::OtherFocusReason || (reason == Qt::ActiveWindowFocusReason && first)))
        f->selectAll();
      return false;
    }
    if (e->type() == QEvent::KeyPress) {
      // A button's Alt letter is a shortcut, handled before the key reaches a field.
      auto* k = static_cast<QKeyEvent*>(e);
      const Qt::KeyboardModifiers mods = k->modifiers();
      return (mods & Qt::AltModifier) && !(mods & (Qt::ControlModifier | Qt::MetaModifier)) &&
             !k->text().isEmpty() && k->text().at(0).isPrint() && takesText(o);
    }
    return false;
  }
};

}  // namespace

void installFieldKeys() {
  static FieldKeys* keys = nullptr;
  if (!keys) {
    keys = new FieldKeys(qApp);
    qApp->installEventFilter(keys);
  }
}

void focusSelected(QLineEdit* e) {
  e->setFocus(Qt::OtherFocusReason);
  if (e->inputMask().isEmpty()) e->selectAll();
}

}  // namespace talmero::app
