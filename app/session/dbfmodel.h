#pragma once
// A read-only table model over an open DBF table in its current order: one row per visible
// record, texts read on demand and kept for the rows already shown.
#include <QAbstractTableModel>
#include <QStringList>
#include <functional>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace talmero {
class DbfTable;
}

namespace talmero::app {

struct ModelColumn {
  QString header;
  std::function<QString(const DbfTable&)> text;
  bool right = false;
  int width = 0;  // pixels; 0 = automatic
};

class DbfTableModel : public QAbstractTableModel {
  Q_OBJECT
 public:
  // `table` answers the table to show (nullptr: closed, no rows).
  DbfTableModel(std::function<DbfTable*()> table, std::vector<ModelColumn> columns,
                QObject* parent = nullptr);

  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QVariant headerData(int section, Qt::Orientation o, int role) const override;

  // Re-reads the table's records in its current order (the table's position is kept).
  void reload();
  // Record number of a row; the row of a record number (-1 when not shown).
  long recnoAt(int row) const;
  int rowOf(long recno) const;
  // Positions the table on a row's record (past the end for -1).
  void position(int row) const;
  // The texts of a row.
  QStringList rowTexts(int row) const;
  const std::vector<ModelColumn>& columns() const { return cols_; }
  DbfTable* table() const { return table_(); }
  // The table the rows were read from (to notice a table reopened under the same alias).
  DbfTable* readFrom() const { return readFrom_; }

 private:
  std::function<DbfTable*()> table_;
  DbfTable* readFrom_ = nullptr;
  std::vector<ModelColumn> cols_;
  std::vector<long> recnos_;
  std::unordered_map<long, int> rowOf_;
  mutable std::unordered_map<int, QStringList> cache_;
};

}  // namespace talmero::app
