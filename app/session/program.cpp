#include "session/program.h"

#include <QApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QMainWindow>
#include <QTranslator>

#include "masters/party_window.h"
#include "platform/qt_prompts.h"
#include "session/company.h"
#include "session/qt_pickers.h"
#include "session/session.h"
#include "session/startup.h"

namespace talmero::app {

int runProgram(int argc, char** argv) {
  QApplication app(argc, argv);
  QLocale::setDefault(QLocale(QLocale::Spanish, QLocale::Peru));
  QTranslator qtbase;
  if (qtbase.load(QLocale(QLocale::Spanish), "qtbase", "_", QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
    app.installTranslator(&qtbase);
  static QtPrompts prompts;
  setUi(&prompts);
  installListDialog();
  installPartyEditor();
  if (!startSession(argc, argv)) return 1;
  SELEEMP(false);  // the registry's first company, without windows

  QMainWindow w;
  w.setWindowTitle(QString::fromStdString(" AppKR520  " + std::string(48, ' ') + S().MES));
  w.showMaximized();
  return app.exec();
}

}  // namespace talmero::app
