/*
 * Opens files and web addresses with external commands taken from settings. When nothing opens, it
 * tells the person where the file lies or what the address is. launch splits the command line,
 * appends the target and judges success by how the process behaves in its first seconds. The text
 * editor is tried first only when one is configured, and otherwise the desktop opener is used.
 */
#include "platform/desktop.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QStringList>

#include "platform/paths.h"
#include "platform/prompts.h"
#include "session/textfiles.h"

namespace talmero::app {

namespace {

// Runs `command file`; a launcher that ends at once with an error opened nothing.
bool launch(const std::string& command, const std::string& file) {
  QStringList args = QProcess::splitCommand(QString::fromStdString(command));
  if (args.isEmpty()) return false;
  QString program = args.takeFirst();
  args << QString::fromStdString(file);
  auto* p = new QProcess(QCoreApplication::instance());
  p->start(program, args);
  // A program that does not start within 5 seconds counts as a failure.
  if (!p->waitForStarted(5000)) {
    p->deleteLater();
    return false;
  }
  // A launcher that ends within 3 seconds succeeds only on a normal exit with code 0. One still
  // running after that counts as success and deletes itself once it finishes.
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

std::filesystem::path documentsFolder() {
  QString folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
  // Falls back to the home folder when the documents location is empty or is not a directory.
  if (folder.isEmpty() || !QFileInfo(folder).isDir()) folder = QDir::homePath();
  return folder.toStdString();
}

bool openWithDesktop(const std::filesystem::path& file) {
  if (launch(setting("TALMERO_OPEN_COMMAND", "xdg-open"), file.string())) return true;
  tellWhere(file);
  return false;
}

bool openInTextEditor(const std::filesystem::path& file) {
  std::string editor = setting("TALMERO_TEXT_EDITOR", "");
  // Any failure of the configured editor also falls through to the desktop opener.
  if (!editor.empty() && launch(editor, file.string())) return true;
  return openWithDesktop(file);
}

bool openAddress(const std::string& address) {
  if (launch(setting("TALMERO_OPEN_COMMAND", "xdg-open"), address)) return true;
  ui().info("No se pudo abrir el navegador.\nLa dirección es:\n" + address, "Aviso");
  return false;
}

void installDesktopHooks() {
  setTextFileOpener([](const std::filesystem::path& f) { openInTextEditor(f); });
}

}  // namespace talmero::app
