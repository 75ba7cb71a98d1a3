// Entry point of the widget tests: an offscreen QApplication around GoogleTest. Its screens
// (tests/data/screens.json): the main one, 800 x 800, and beside it a 1024 x 768 and a
// 1366 x 768 one, for windows that must fit either.
#include <gtest/gtest.h>

#include <QApplication>
#include <cstdlib>
#include <cstring>
#include <string>

#include "modal_watchdog.h"
#include "platform/style.h"
#include "platform/text_fields.h"

int main(int argc, char** argv) {
  const char* platform = std::getenv("QT_QPA_PLATFORM");
  if (!platform || std::strcmp(platform, "offscreen") == 0)
    setenv("QT_QPA_PLATFORM", ("offscreen:configfile=" + std::string(TALMERO_TESTDATA) + "/screens.json").c_str(), 1);
  QApplication app(argc, argv);
  talmero::test::ModalWatchdog::instance();  // an unanswered modal fails its test
  talmero::app::installKeyboardBack();       // as the program does
  talmero::app::installFieldKeys();
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
