#include "platform/desktop.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QProcess>
#include <QStringList>

#include "platform/paths.h"
#include "platform/prompts.h"
#include "session/textfiles.h"
#include "session/workfolder.h"

namespace talmero::app {

namespace {

// Runs `command file`; a launcher that ends at once with an error opened nothing.
bool launch(const std::string& command, const std::filesystem::path& file) {
  QStringList args = QProcess::splitCommand(QString::fromStdString(command));
  if (args.isEmpty()) return false;
  QString program = args.takeFirst();
  args << QString::fromStdString(file.string());
  auto* p = new QProcess(QCoreApplication::instance());
  p->start(program, args);
  if (!p->waitForStarted(5000)) {
    p->deleteLater();
    return false;
  }
  if (p->waitForFinished(3000)) {
    bool ok = p->exitStatus() == QProcess::NormalExit && p->exitCode() == 0;
    p->deleteLater();
    return ok;
  }
  // Still running: the application itself; let it go on.
  QObject::connect(p, &QProcess::finished, p, &QObject::deleteLater);
  return true;
}

void tellWhere(const std::filesystem::path& file) {
  ui().info("No se encontró una aplicación para abrir el archivo.\nEl archivo se encuentra en:\n" +
                file.string(),
            "Aviso");
}

}  // namespace

bool openWithDesktop(const std::filesystem::path& file) {
  if (launch(setting("TALMERO_OPEN_COMMAND", "xdg-open"), file)) return true;
  tellWhere(file);
  return false;
}

bool openInTextEditor(const std::filesystem::path& file) {
  std::string editor = setting("TALMERO_TEXT_EDITOR", "");
  if (!editor.empty() && launch(editor, file)) return true;
  return openWithDesktop(file);
}

std::filesystem::path exportWorkbook(const std::string& title, const std::vector<XlsxColumn>& cols,
                                     const std::vector<std::vector<XlsxCell>>& rows) {
  std::string name;
  for (char c : title) name += std::string_view("\\/:*?\"<>|").find(c) == std::string_view::npos ? c : '_';
  size_t b = name.find_first_not_of(' '), e = name.find_last_not_of(' ');
  name = b == std::string::npos ? "Libro" : name.substr(b, e - b + 1);
  name += " " + QDateTime::currentDateTime().toString("yyyyMMdd-HHmmss").toStdString() + ".xlsx";
  std::string folder = setting("TALMERO_EXCEL_DIR", "");
  std::filesystem::path file = folder.empty() ? workFile(name) : mapPath(folder) / name;
  std::error_code ec;
  std::filesystem::create_directories(file.parent_path(), ec);
  std::string error;
  if (!writeXlsx(file, title, cols, rows, &error)) {
    ui().stop(error);
    return {};
  }
  openWithDesktop(file);
  return file;
}

void installDesktopHooks() {
  setTextFileOpener([](const std::filesystem::path& f) { openInTextEditor(f); });
}

}  // namespace talmero::app
