#include "session/program.h"

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

#include "maintenance/import.h"
#include "books/fees_window.h"
#include "books/journal_window.h"
#include "books/ledger_window.h"
#include "books/register_window.h"
#include "books/simplified_journal_window.h"
#include "exports/daot.h"
#include "exports/ebooks.h"
#include "exports/fees.h"
#include "maintenance/maintenance_dialog.h"
#include "maintenance/rebuild.h"
#include "maintenance/utilities.h"
#include "maintenance/yearend_dialog.h"
#include "masters/masters.h"
#include "masters/parameters_dialogs.h"
#include "masters/party_window.h"
#include "platform/desktop.h"
#include "platform/qt_prompts.h"
#include "platform/style.h"
#include "platform/text_fields.h"
#include "posting/consistency_window.h"
#include "posting/range_delete_dialog.h"
#include "processes/pettycash_window.h"
#include "processes/reconciliation_window.h"
#include "processes/monthend_dialog.h"
#include "posting/voucher_window.h"
#include "session/company.h"
#include "session/company_dialog.h"
#include "session/company_list.h"
#include "session/mainwindow.h"
#include "session/menu.h"
#include "session/qt_pickers.h"
#include "session/session.h"
#include "session/sql.h"
#include "session/startup.h"
#include "statements/expense_window.h"
#include "statements/financial_window.h"
#include "statements/formats_window.h"
#include "statements/pending_window.h"
#include "statements/trialbalance_window.h"
#include "statements/worksheet_window.h"

namespace talmero::app {

void registerDialogs(QtPrompts& prompts) {
  prompts.registerDialog("DatosEmpresa", [] { return U_EMP(OWND()); });
  prompts.registerDialog(kMaintenanceDialog, [] {
    MaintenanceDialog d(OWND());
    d.exec();
    return d.rebuilt();
  });
}

// Entry functions of the menu and the button bar, by name. An entry whose module has not
// registered here stays disabled.
void registerSessionEntries() {
  registerEntry("U_RUTA22", [] { U_RUTA22(OWND()); });
  registerEntry("P_VOU", [] { P_VOU(); });
  registerEntry("R_LDT", [] { R_LDT(); });
  registerEntry("R_LC2", [] { R_LC2(); });
  registerEntry("R_LV2", [] { R_LV2(); });
  registerEntry("R_LC5", [] { R_LC5(); });
  registerEntry("R_LV5", [] { R_LV5(); });
  registerEntry("R_LH", [] { R_LH(); });
  registerEntry("C_SPLAN", [] { C_SPLAN(); });
  registerEntry("R_LMP", [] { R_LMP(); });
  registerEntry("R_LCB", [] { R_LCB(); });
  registerEntry("LIBROE520", [] { LIBROE520(); });
  registerEntry("PDT0601", [] { PDT0601(); });
  registerEntry("DAOTC", [] { DAOTC(); });
  registerEntry("DAOTV", [] { DAOTV(); });
  registerEntry("U_FB", [] { U_FB(); });
  registerEntry("A_PFB1", [] { A_PFB1(); });
  registerEntry("C_BG", [] { C_BG(); });
  registerEntry("A_PLAN", [] { A_PLAN(); });
  registerEntry("A_TC", [] { A_TC(); });
  registerEntry("A_TD", [] { A_TD(); });
  registerEntry("U_TL", [] { U_TL(); });
  registerEntry("U_MANT", [] { U_MANT(); });
  registerEntry("U_CIERRE", [] { U_CIERRE(); });
  registerEntry("U_CIERRE2", [] { U_CIERRE2(); });
  registerEntry("U_APER", [] { U_APER(); });
  registerEntry("BACKUP", [] { U_BACKUP(OWND()); });
  registerEntry("REPAIRUM", [] { U_REPARAR(); });
  registerEntry("B_DATO", [] { U_CARACTER(); });
  registerEntry("A_PRO", [] { A_PRO(); });
  registerEntry("U_PARA", [] { U_PARA(); });
  registerEntry("A_MTC", [] { A_MTC(); });
  registerEntry("P_BORRA", [] { P_BORRA(); });
  registerEntry("P_CAJAE", [] { P_CAJAE(); });
  registerEntry("P_CONCI", [] { P_CONCI(); });
  registerEntry("R_VD", [] { R_VD(); });
  registerEntry("C_BT", [] { C_BT(); });
  registerEntry("R_LDS2", [] { R_LDS2(); });
  registerEntry("C_CRD", [] { C_CRD(); });
  registerEntry("R_AG", [] { R_AG(); });
  registerEntry("P_ACME", [] { P_ACME(); });
  registerEntry("P_TRA", [] { P_TRA(); });
}

namespace {

// The last guard: an error that escapes an event handler is shown, and the program goes on.
// Each action catches its own errors first, where it can say what failed.
class Application : public QApplication {
 public:
  using QApplication::QApplication;
  bool notify(QObject* receiver, QEvent* event) override {
    try {
      return QApplication::notify(receiver, event);
    } catch (const std::exception& e) {
      ui().stop(std::string("No se pudo completar la acción: ") + e.what(), "Stop");
    } catch (...) {
      ui().stop("No se pudo completar la acción por un error desconocido.", "Stop");
    }
    return false;
  }
};

}  // namespace

void endOpenReadsWhenIdle() {
  QObject::connect(QAbstractEventDispatcher::instance(), &QAbstractEventDispatcher::aboutToBlock,
                   [] { endOpenReads(); });
}

int runProgram(int argc, char** argv) {
  Application app(argc, argv);
  app.setQuitOnLastWindowClosed(false);  // the main window alone ends the program
  installProgramStyle();
  installFieldKeys();
  QLocale::setDefault(QLocale(QLocale::Spanish, QLocale::Peru));
  QTranslator qtbase;
  if (qtbase.load(QLocale(QLocale::Spanish), "qtbase", "_", QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
    app.installTranslator(&qtbase);
  static QtPrompts prompts;
  setUi(&prompts);
  offerImportToNewCompanies();
  installDesktopHooks();
  installListDialog();
  installPartyEditor();
  registerDialogs(prompts);
  registerSessionEntries();
  endOpenReadsWhenIdle();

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
