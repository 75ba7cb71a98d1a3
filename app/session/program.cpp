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

namespace {

// An entry that works in the open company: with none open it says so, once, and opens nothing.
EntryFn inCompany(EntryFn fn) {
  return [fn = std::move(fn)] {
    if (!S().OCON) {
      ui().warning(kNoCompanyOpen, "Alert");
      return;
    }
    fn();
  };
}

}  // namespace

// Entry functions of the menu and the button bar, by name. An entry whose module has not
// registered here stays disabled. Every one but the company list works in the open company.
void registerSessionEntries() {
  registerEntry("U_RUTA22", [] { U_RUTA22(OWND()); });
  const std::pair<const char*, EntryFn> inTheCompany[] = {
      {"P_VOU", [] { P_VOU(); }},
      {"R_LDT", [] { R_LDT(); }},
      {"R_LC2", [] { R_LC2(); }},
      {"R_LV2", [] { R_LV2(); }},
      {"R_LC5", [] { R_LC5(); }},
      {"R_LV5", [] { R_LV5(); }},
      {"R_LH", [] { R_LH(); }},
      {"C_SPLAN", [] { C_SPLAN(); }},
      {"R_LMP", [] { R_LMP(); }},
      {"R_LCB", [] { R_LCB(); }},
      {"LIBROE520", [] { LIBROE520(); }},
      {"PDT0601", [] { PDT0601(); }},
      {"DAOTC", [] { DAOTC(); }},
      {"DAOTV", [] { DAOTV(); }},
      {"U_FB", [] { U_FB(); }},
      {"A_PFB1", [] { A_PFB1(); }},
      {"C_BG", [] { C_BG(); }},
      {"A_PLAN", [] { A_PLAN(); }},
      {"A_TC", [] { A_TC(); }},
      {"A_TD", [] { A_TD(); }},
      {"U_TL", [] { U_TL(); }},
      {"U_MANT", [] { U_MANT(); }},
      {"U_CIERRE", [] { U_CIERRE(); }},
      {"U_CIERRE2", [] { U_CIERRE2(); }},
      {"U_APER", [] { U_APER(); }},
      {"BACKUP", [] { U_BACKUP(OWND()); }},
      {"REPAIRUM", [] { U_REPARAR(); }},
      {"B_DATO", [] { U_CARACTER(); }},
      {"A_PRO", [] { A_PRO(); }},
      {"U_PARA", [] { U_PARA(); }},
      {"A_MTC", [] { A_MTC(); }},
      {"P_BORRA", [] { P_BORRA(); }},
      {"P_CAJAE", [] { P_CAJAE(); }},
      {"P_CONCI", [] { P_CONCI(); }},
      {"R_VD", [] { R_VD(); }},
      {"C_BT", [] { C_BT(); }},
      {"R_LDS2", [] { R_LDS2(); }},
      {"C_CRD", [] { C_CRD(); }},
      {"R_AG", [] { R_AG(); }},
      {"P_ACME", [] { P_ACME(); }},
      {"P_TRA", [] { P_TRA(); }},
  };
  for (const auto& [name, fn] : inTheCompany) registerEntry(name, inCompany(fn));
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
