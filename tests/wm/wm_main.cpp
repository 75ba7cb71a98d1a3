// Entry point of the tests under a window manager: the program's application on the X display
// that run_under_wm.sh starts (Xvfb and openbox, or Xvfb alone), around GoogleTest.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLocale>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "desktop.h"
#include "masters/party_window.h"
#include "modal_watchdog.h"
#include "platform/desktop.h"
#include "platform/style.h"
#include "session/program.h"
#include "session/qt_pickers.h"

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  if (!std::getenv("DISPLAY")) {
    std::fprintf(stderr, "These tests need an X display with a window manager: run them through run_under_wm.sh\n");
    return 1;
  }
  setenv("QT_QPA_PLATFORM", "xcb", 1);
  QApplication app(argc, argv);
  // run_under_wm.sh --no-wm gives a display without one.
  const char* desktop = std::getenv("TALMERO_TEST_DESKTOP");
  const bool bare = desktop && std::string(desktop) == "bare";
  if (talmero::test::Desktop().managed() == bare) {
    std::fprintf(stderr, bare ? "A window manager runs on %s\n" : "No window manager runs on %s\n",
                 std::getenv("DISPLAY"));
    return 1;
  }
  // As the program starts.
  app.setQuitOnLastWindowClosed(false);
  talmero::app::installProgramStyle();
  QLocale::setDefault(QLocale(QLocale::Spanish, QLocale::Peru));
  talmero::app::installDesktopHooks();
  talmero::app::installListDialog();
  talmero::app::installPartyEditor();
  talmero::app::registerSessionEntries();
  talmero::test::ModalWatchdog::instance();  // an unanswered modal fails its test
  return RUN_ALL_TESTS();
}
