#include "session/dbfmodel.h"

#include "platform/dbf.h"

namespace talmero::app {

namespace {
void toEnd(DbfTable& t) {
  t.goBottom();
  t.skip(1);
}
}  // namespace

DbfTableModel::DbfTableModel(std::function<DbfTable*()> table, std::vector<ModelColumn> columns,
                             QObject* parent)
    : QAbstractTableModel(parent), table_(std::move(table)), cols_(std::move(columns)) {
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
  DbfTable* t = table_();
  if (t && t == readFrom_ && row >= 0 && row < static_cast<int>(recnos_.size())) {
    // Painting must not throw: a table that cannot be read shows an empty row (the action
    // that broke it has said why).
    try {
      bool atEnd = t->eof();
      long keep = t->recno();
      if (t->goTo(recnos_[row])) {
        for (const auto& c : cols_) texts << c.text(*t);
      }
      if (atEnd || !t->goTo(keep)) toEnd(*t);
    } catch (const std::exception&) {
      texts.clear();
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
  if (o != Qt::Horizontal || section < 0 || section >= static_cast<int>(cols_.size())) return {};
  if (role == Qt::DisplayRole) return cols_[section].header;
  if (role == Qt::TextAlignmentRole)
    return QVariant::fromValue(Qt::AlignVCenter | (cols_[section].right ? Qt::AlignRight : Qt::AlignLeft));
  return {};
}

void DbfTableModel::reload() {
  beginResetModel();
  recnos_.clear();
  rowOf_.clear();
  cache_.clear();
  DbfTable* t = table_();
  readFrom_ = t;
  if (t) {
    bool atEnd = t->eof();
    long keep = t->recno();
    t->refresh();
    for (t->goTop(); !t->eof(); t->skip()) {
      rowOf_[t->recno()] = static_cast<int>(recnos_.size());
      recnos_.push_back(t->recno());
    }
    if (atEnd || !t->goTo(keep)) toEnd(*t);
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
  DbfTable* t = table_();
  if (!t) return;
  long r = recnoAt(row);
  if (r < 0 || !t->goTo(r)) toEnd(*t);
}

}  // namespace talmero::app
