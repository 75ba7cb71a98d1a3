#pragma once
// Finds a dialog's control by its id (objectName), failing the test when it is missing.
#include <QLineEdit>
#include <QWidget>
#include <gtest/gtest.h>

namespace talmero::test {

template <class T = QLineEdit>
T* ctl(QWidget* w, const char* id) {
  T* c = w->findChild<T*>(id);
  EXPECT_NE(c, nullptr) << id;
  return c;
}

}  // namespace talmero::test
