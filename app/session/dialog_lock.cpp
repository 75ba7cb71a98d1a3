#include "session/dialog_lock.h"

#include <QApplication>
#include <QEvent>
#include <QKeyEvent>
#include <QPointer>
#include <QWidget>
#include <vector>

namespace talmero::app {

namespace {
// Refuses every close of the locked window (close box, Esc) and keeps the controls it disabled.
class Lock : public QObject {
 public:
  explicit Lock(QWidget* w) : QObject(w) { setObjectName("talmeroDialogLock"); }
  std::vector<QPointer<QWidget>> disabled;
  QPointer<QWidget> focus;  // the control that had the focus, given it back on release

 protected:
  bool eventFilter(QObject* o, QEvent* e) override {
    if (e->type() == QEvent::Close) {
      e->ignore();
      return true;
    }
    if (e->type() == QEvent::KeyPress || e->type() == QEvent::ShortcutOverride) {
      auto* k = static_cast<QKeyEvent*>(e);
      if (k->key() == Qt::Key_Escape) return true;
    }
    return QObject::eventFilter(o, e);
  }
};

Lock* lockOf(QWidget* w) { return w->findChild<Lock*>("talmeroDialogLock", Qt::FindDirectChildrenOnly); }
}  // namespace

void BLOQUEA(QWidget* dialog) {
  if (!dialog || lockOf(dialog)) return;
  auto* lock = new Lock(dialog);
  QWidget* f = QApplication::focusWidget();
  if (f && f->window() == dialog->window()) lock->focus = f;
  for (QWidget* c : dialog->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
    if (c->isWindow() || !c->isEnabled()) continue;
    c->setEnabled(false);
    lock->disabled.emplace_back(c);
  }
  dialog->installEventFilter(lock);
}

void DESBLOQUEA(QWidget* dialog) {
  if (!dialog) return;
  Lock* lock = lockOf(dialog);
  if (!lock) return;
  dialog->removeEventFilter(lock);
  for (auto& c : lock->disabled)
    if (c) c->setEnabled(true);
  if (lock->focus && lock->focus->isEnabled()) lock->focus->setFocus(Qt::OtherFocusReason);
  delete lock;
}

}  // namespace talmero::app
