#include "session/program.h"

#include <QApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

#include "books/journal_window.h"
#include "books/ledger_window.h"
#include "platform/desktop.h"
#include "platform/qt_prompts.h"
#include "posting/voucher_window.h"
#include "session/company.h"
#include "session/company_dialog.h"
#include "session/company_list.h"
#include "session/mainwindow.h"
#include "session/menu.h"
#include "session/qt_pickers.h"
#include "session/session.h"
#include "session/startup.h"
#include "statements/trialbalance_window.h"

namespace talmero::app {

void registerDialogs(QtPrompts& prompts) {
  prompts.registerDialog("DatosEmpresa", [] { return U_EMP(OWND()); });
}

// Entry functions of the menu and the button bar, by name. An entry whose module has not
// registered here stays disabled.
void registerSessionEntries() {
  registerEntry("U_RUTA22", [] { U_RUTA22(OWND()); });
  registerEntry("P_VOU", [] { P_VOU(); });
  registerEntry("R_LDT", [] { R_LDT(); });
  registerEntry("C_SPLAN", [] { C_SPLAN(); });
  registerEntry("R_LMP", [] { R_LMP(); });
  registerEntry("R_LCB", [] { R_LCB(); });
}

int runProgram(int argc, char** argv) {
  QApplication app(argc, argv);
  app.setQuitOnLastWindowClosed(false);  // the main window alone ends the program
  QLocale::setDefault(QLocale(QLocale::Spanish, QLocale::Peru));
  QTranslator qtbase;
  if (qtbase.load(QLocale(QLocale::Spanish), "qtbase", "_", QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
    app.installTranslator(&qtbase);
  static QtPrompts prompts;
  setUi(&prompts);
  installDesktopHooks();
  installListDialog();
  registerDialogs(prompts);
  registerSessionEntries();

  // A registry that cannot be opened was reported: the program ends.
  if (!startSession(argc, argv)) return 1;
  // The registry's first company, without windows; a refused opening leaves none open.
  SELEEMP(false);

  MainWindow* w = MENUPP();
  QObject::connect(w, &MainWindow::closed, &app, &QApplication::quit);
  const int rc = app.exec();
  delete w;
  return rc;
}

}  // namespace talmero::app
