#pragma once
// Drives the next modal dialog: runs `act` on it as soon as it is shown.
#include <QApplication>
#include <QString>
#include <QTimer>
#include <QWidget>
#include <functional>
#include <memory>

namespace talmero::test {

inline void whenModal(std::function<void(QWidget*)> act) {
  auto tries = std::make_shared<int>(0);
  auto poll = std::make_shared<std::function<void()>>();
  *poll = [act, tries, poll] {
    if (QWidget* w = QApplication::activeModalWidget()) {
      act(w);
      return;
    }
    if (++*tries < 200) QTimer::singleShot(5, *poll);
  };
  QTimer::singleShot(0, *poll);
}

// Runs `act` on the modal dialog named `name` as soon as it is the active one.
inline void whenDialog(const QString& name, std::function<void(QWidget*)> act) {
  auto tries = std::make_shared<int>(0);
  auto poll = std::make_shared<std::function<void()>>();
  *poll = [name, act, tries, poll] {
    QWidget* w = QApplication::activeModalWidget();
    if (w && w->objectName() == name) {
      act(w);
      return;
    }
    if (++*tries < 400) QTimer::singleShot(5, *poll);
  };
  QTimer::singleShot(0, *poll);
}

}  // namespace talmero::test
