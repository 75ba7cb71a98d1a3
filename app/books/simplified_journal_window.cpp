/*
 * Writes the simplified journal to a new workbook in the documents folder and opens it with the
 * desktop's application. If the writer fails, its error is shown in a stop box and an empty path
 * is answered.
 */
#include "books/simplified_journal_window.h"

#include <QApplication>
#include <QDateTime>
#include <QDir>

#include "books/simplified_journal.h"
#include "platform/desktop.h"
#include "platform/prompts.h"
#include "platform/text.h"
#include "session/session.h"

namespace talmero::app {

std::filesystem::path R_LDS2() {
  const QString stamp = QDateTime::currentDateTime().toString("yyyyMMdd-HHmmss");
  // The file name joins the trimmed MES with a timestamp to the second, so runs in different
  // seconds write different files.
  const std::filesystem::path file =
      QDir(QString::fromStdString(documentsFolder().string()))
          .filePath(QString("Libro diario simplificado %1 %2.xlsx")
                        .arg(QString::fromStdString(trim(S().MES)), stamp))
          .toStdString();
  QApplication::setOverrideCursor(Qt::WaitCursor);
  std::string error;
  const bool ok = writeSimplifiedJournal(file, &error);
  // The wait cursor is restored before any stop box appears.
  QApplication::restoreOverrideCursor();
  if (!ok) {
    ui().stop(error);
    return {};
  }
  openWithDesktop(file);
  return file;
}

}  // namespace talmero::app
