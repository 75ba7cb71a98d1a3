#include "session/dbfmodel.h"

#include "platform/dbf.h"

namespace talmero::app {

DbfTableModel::DbfTableModel(DbfTable& table, std::vector<ModelColumn> columns, QObject* parent)
    : QAbstractTableModel(parent), t_(table), cols_(std::move(columns)) {
  reload();
}

int DbfTableModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : static_cast<int>(recnos_.size());
}

int DbfTableModel::columnCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : static_cast<int>(cols_.size());
}

QStringList DbfTableModel::rowTexts(int row) const {
  auto it = cache_.find(row);
  if (it != cache_.end()) return it->second;
  QStringList texts;
  if (row >= 0 && row < static_cast<int>(recnos_.size())) {
    long keep = t_.recno();
    t_.goTo(recnos_[row]);
    for (const auto& c : cols_) texts << c.text(t_);
    if (!t_.goTo(keep)) {
      t_.goBottom();
      t_.skip(1);
    }
  }
  cache_[row] = texts;
  return texts;
}

QVariant DbfTableModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid()) return {};
  if (role == Qt::DisplayRole) return rowTexts(index.row()).value(index.column());
  if (role == Qt::TextAlignmentRole)
    return QVariant::fromValue(Qt::AlignVCenter | (cols_[index.column()].right ? Qt::AlignRight : Qt::AlignLeft));
  return {};
}

QVariant DbfTableModel::headerData(int section, Qt::Orientation o, int role) const {
  if (o == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 && section < static_cast<int>(cols_.size()))
    return cols_[section].header;
  if (o == Qt::Horizontal && role == Qt::TextAlignmentRole && section >= 0 && section < static_cast<int>(cols_.size()))
    return QVariant::fromValue(Qt::AlignVCenter | (cols_[section].right ? Qt::AlignRight : Qt::AlignLeft));
  return {};
}

void DbfTableModel::reload() {
  beginResetModel();
  recnos_.clear();
  rowOf_.clear();
  cache_.clear();
  long keep = t_.eof() ? -1 : t_.recno();
  t_.refresh();
  for (t_.goTop(); !t_.eof(); t_.skip()) {
    rowOf_[t_.recno()] = static_cast<int>(recnos_.size());
    recnos_.push_back(t_.recno());
  }
  if (keep < 0 || !t_.goTo(keep)) {
    t_.goBottom();
    t_.skip(1);
  }
  endResetModel();
}

long DbfTableModel::recnoAt(int row) const {
  return row >= 0 && row < static_cast<int>(recnos_.size()) ? recnos_[row] : -1;
}

int DbfTableModel::rowOf(long recno) const {
  auto it = rowOf_.find(recno);
  return it == rowOf_.end() ? -1 : it->second;
}

void DbfTableModel::position(int row) const {
  long r = recnoAt(row);
  if (r < 0 || !t_.goTo(r)) {
    t_.goBottom();
    t_.skip(1);
  }
}

}  // namespace talmero::app
