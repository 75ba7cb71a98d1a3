#pragma once
// The visible list window of a given objectName (its alias), or nullptr.
#include <QApplication>
#include <QString>

#include "session/listwindow.h"

namespace talmero::test {

inline app::ListWindow* openList(const QString& name) {
  for (QWidget* x : QApplication::topLevelWidgets())
    if (auto* lw = qobject_cast<app::ListWindow*>(x); lw && lw->isVisible() && lw->objectName() == name)
      return lw;
  return nullptr;
}

}  // namespace talmero::test
