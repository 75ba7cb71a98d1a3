// The Excel button of list windows: the visible columns as a workbook, then opened.
#include <QDateTime>
#include <QDir>
#include <QTableView>

#include "platform/dbf.h"
#include "platform/prompts.h"
#include "platform/text.h"
#include "session/listwindow.h"

#include "platform/desktop.h"
#include "platform/xlsx.h"

namespace talmero::app {

namespace {
// A cell of the current record: numbers of numeric fields as numbers, dates as dates.
XlsxCell cellOf(const DbfTable& t, const ListColumn& c) {
  // For a computed column, a picture containing a 9 marks it as numeric. A blank text becomes a
  // zero amount, text that Money::parse accepts becomes that amount, and anything else is written
  // as text.
  if (c.value) {
    std::string v = c.value(t);
    if (!c.picture.empty() && c.picture.find('9') != std::string::npos) {
      if (trim(v).empty()) return Money();
      if (auto m = Money::parse(v)) return *m;
    }
    return v;
  }
  int i = t.fieldIndex(c.field);
  // An unknown field name gives an empty text cell rather than an error.
  if (i < 0) return std::string();
  const DbfField& f = t.fields()[i];
  switch (f.type) {
    // Numeric fields are split by their decimals: 0 gives an integer, 1 or 2 give Money, and 3 or
    // more give a rate (for example N 10,4).
    case 'N':
      if (f.dec == 0) return t.integer(c.field);
      if (f.dec <= 2) return t.money(c.field);
      return t.rate(c.field);
    case 'D': {
      Date d = t.date(c.field);
      // A blank date becomes an empty cell.
      if (d.isBlank()) return std::monostate{};
      return d;
    }
    default: return t.str(c.field);
  }
}
}  // namespace

bool ListWindow::writeExcel(const QString& file, std::string* error) {
  std::vector<int> idx;
  std::vector<XlsxColumn> cols;
  // Only columns not hidden in the browse are exported, in config order. idx keeps each one's
  // config index, so the cells line up with the headers.
  for (int i = 0; i < static_cast<int>(cfg_.columns.size()); ++i) {
    if (view_->isColumnHidden(i)) continue;
    idx.push_back(i);
    const ListColumn& c = cfg_.columns[i];
    std::string pic = c.picture;
    int fi = c.value || !table() ? -1 : table()->fieldIndex(c.field);
    // Date fields without a picture get "99/99/9999" so the workbook formats them as dates.
    if (pic.empty() && fi >= 0 && table()->fields()[fi].type == 'D') pic = "99/99/9999";
    cols.push_back({c.caption.toStdString(), pic, 0});
  }
  std::vector<std::vector<XlsxCell>> rows;
  if (!table()) return false;
  DbfTable& t = *table();
  // Walking every record moves the cursor. It is restored afterwards, or, when no record was
  // current or goTo fails, parked past the last record at eof.
  long keep = t.eof() ? -1 : t.recno();
  for (t.goTop(); !t.eof(); t.skip()) {
    std::vector<XlsxCell> row;
    for (int i : idx) row.push_back(cellOf(t, cfg_.columns[i]));
    rows.push_back(std::move(row));
  }
  if (keep < 0 || !t.goTo(keep)) {
    t.goBottom();
    t.skip(1);
  }
  return writeXlsx(file.toStdString(), "Hoja1", cols, rows, error);
}

QString ListWindow::exportExcel() {
  // An empty browse writes nothing.
  if (rowCount() == 0) return {};
  // Characters that are not letters or digits become '_' in the file name. For example, "BALANCE
  // DE COMPROBACION" becomes "BALANCE_DE_COMPROBACION", and the timestamp suffix keeps exports
  // made in different seconds apart.
  QString base = cfg_.title.trimmed();
  for (QChar& ch : base)
    if (!ch.isLetterOrNumber()) ch = '_';
  if (base.isEmpty()) base = "lista";
  QString file = QDir(QString::fromStdString(documentsFolder().string())).filePath(
      QString("%1 %2.xlsx").arg(base, QDateTime::currentDateTime().toString("yyyyMMdd-HHmmss")));
  std::string error;
  // A write failure shows its error in a stop box and answers an empty name.
  if (!writeExcel(file, &error)) {
    ui().stop(error);
    return {};
  }
  openWithDesktop(file.toStdString());
  return file;
}

}  // namespace talmero::app
