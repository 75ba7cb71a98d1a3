#pragma once
// Types as a person does: every key goes to the widget that has the focus in the active window.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QKeySequence>
#include <QLineEdit>
#include <QPointer>
#include <QTest>
#include <QWidget>
#include <string>

#include "controls.h"

namespace talmero::test {

// The widget the next key reaches; fails the test when no window is active or nothing in it
// has the focus.
inline QWidget* focused() {
  // A person's next key comes after the window has done what the last one started.
  QCoreApplication::processEvents();
  const bool ready = QTest::qWaitFor([] {
    QWidget* f = QApplication::focusWidget();
    return f && f->window() == QApplication::activeWindow();
  }, 1000);
  QWidget* active = QApplication::activeWindow();
  QWidget* f = QApplication::focusWidget();
  if (!ready || !active || !f || f->window() != active) {
    ADD_FAILURE() << "no focus in an active window (active: "
                  << (active ? active->objectName().toStdString() : "none") << ", focus: "
                  << (f ? f->objectName().toStdString() : "none") << ")";
    return nullptr;
  }
  return f;
}

// The id (objectName) of the focused widget; "" when there is none.
inline std::string focusId() {
  QWidget* f = QApplication::focusWidget();
  return f ? f->objectName().toStdString() : "";
}

inline void keys(const QString& text) {
  for (const QChar ch : text)
    if (QWidget* w = focused()) QTest::keyClick(w, ch.toLatin1());
}

inline void key(Qt::Key k, Qt::KeyboardModifiers mods = Qt::NoModifier) {
  QWidget* w = focused();
  if (!w) return;
  QPointer<QWidget> window = w->window();
  QTest::keyClick(w, k, mods);
  // A button's Alt+letter shows it pressed and clicks it a moment later.
  if (mods & Qt::AltModifier) {
    const bool released = QTest::qWaitFor([window] {
      if (!window) return true;
      for (QAbstractButton* b : window->findChildren<QAbstractButton*>())
        if (b->isDown()) return false;
      return true;
    }, 1000);
    EXPECT_TRUE(released) << "a button stayed pressed after Alt+" << QKeySequence(k).toString().toStdString();
  }
}

// Waits until `w` is the active window (a dialog just opened, a window shown).
inline bool activeNow(QWidget* w) {
  w->activateWindow();
  return QTest::qWaitFor([w] { return QApplication::activeWindow() == w->window(); }, 5000);
}

// Shows `d` with the focus on its field `id`, types `text` over what the field shows and
// leaves it with Tab. Answers the field.
inline QLineEdit* typeAndLeave(QDialog* d, const char* id, const QString& text) {
  QLineEdit* e = ctl(d, id);
  e->setFocus();  // before the window shows: no other field is left on the way
  d->show();
  QApplication::setActiveWindow(d);
  EXPECT_TRUE(QTest::qWaitForWindowActive(d));
  EXPECT_EQ(QApplication::focusWidget(), e);
  key(Qt::Key_A, Qt::ControlModifier);
  keys(text);
  key(Qt::Key_Tab);
  QTest::qWait(20);
  return e;
}

}  // namespace talmero::test
