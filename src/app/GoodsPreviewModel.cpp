#include "app/GoodsPreviewModel.h"

namespace tolvane {

QStringView GoodsPreviewModel::Store::Value(int row, int column) const {
  const size_t i = size_t(row) * kGoodsFieldCount + size_t(column);
  const qsizetype start = i == 0 ? 0 : ends[i - 1];
  return QStringView(text).sliced(start, ends[i] - start);
}

void GoodsPreviewModel::Append(const QStringList& values) {
  for (int c = 0; c < kGoodsFieldCount; ++c) {
    if (c < values.size()) pending_.text += values.at(c);
    pending_.ends.push_back(pending_.text.size());
  }
}

void GoodsPreviewModel::Publish() {
  beginResetModel();
  shown_ = std::move(pending_);
  pending_ = Store();
  endResetModel();
}

int GoodsPreviewModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : shown_.Count();
}

int GoodsPreviewModel::columnCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : kGoodsFieldCount;
}

QVariant GoodsPreviewModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() >= shown_.Count() || index.column() >= kGoodsFieldCount) {
    return {};
  }
  if (role != Qt::DisplayRole && role != Qt::ToolTipRole) return {};
  return shown_.Value(index.row(), index.column()).toString();
}

QVariant GoodsPreviewModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation != Qt::Horizontal || section < 0 || section >= kGoodsFieldCount) {
    return QAbstractTableModel::headerData(section, orientation, role);
  }
  if (role == Qt::DisplayRole) return GoodsFieldCaption(section);
  if (role == Qt::TextAlignmentRole) {
    return section < 6 ? int(Qt::AlignCenter) : int(Qt::AlignLeft | Qt::AlignVCenter);
  }
  return {};
}

Qt::ItemFlags GoodsPreviewModel::flags(const QModelIndex& index) const {
  if (!index.isValid()) return Qt::NoItemFlags;
  return Qt::ItemIsEnabled | Qt::ItemIsSelectable;
}

}  // namespace tolvane
