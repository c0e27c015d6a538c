/*
 * Holds the goods listing as one string list per row and shows a running number in front. Column 0
 * is the row number plus 1, and column c shows field c−1 of the row.
 */
#include "app/GoodsLibraryModel.h"

namespace tolvane {

void GoodsLibraryModel::SetRows(std::vector<QStringList> rows) {
  beginResetModel();
  rows_ = std::move(rows);
  endResetModel();
}

int GoodsLibraryModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : int(rows_.size());
}

int GoodsLibraryModel::columnCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : kColumnCount;
}

QVariant GoodsLibraryModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() >= int(rows_.size())) return {};
  if (role != Qt::DisplayRole && role != Qt::ToolTipRole) return {};
  // Row 0 shows "1" here, and its column 1 shows field 0 (BM).
  if (index.column() == 0) return QString::number(index.row() + 1);
  // A row shorter than five fields shows an empty cell, because QStringList::value returns an
  // empty string past the end.
  return rows_[size_t(index.row())].value(index.column() - 1);
}

QVariant GoodsLibraryModel::headerData(int section, Qt::Orientation orientation, int role) const {
  // Vertical headers and other roles fall back to the base class.
  if (orientation != Qt::Horizontal || role != Qt::DisplayRole) {
    return QAbstractTableModel::headerData(section, orientation, role);
  }
  static const char16_t* const kCaptions[kColumnCount] = {
      u"序号", u"自定义编码", u"商品名称", u"税收分类编码", u"税收分类名称", u"税率"};
  // Sections outside the six captions get no text.
  if (section < 0 || section >= kColumnCount) return {};
  return QString::fromUtf16(kCaptions[section]);
}

}  // namespace tolvane
