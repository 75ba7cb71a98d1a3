#pragma once
// Drives the next modal dialog: runs `act` on it as soon as it is shown.
#include <QApplication>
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

}  // namespace talmero::test
