/*
 * Shows CustomerRecords as a flat read-only table: rows come from Count, columns from
 * kCustomerFieldCount, and each cell is Value converted to text.
 */
#include "app/CustomerPreviewModel.h"

namespace tolvane {

void CustomerPreviewModel::SetRecords(CustomerRecords records) {
  beginResetModel();
  records_ = std::move(records);
  endResetModel();
}

int CustomerPreviewModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : records_.Count();
}

int CustomerPreviewModel::columnCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : kCustomerFieldCount;
}

QVariant CustomerPreviewModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || !checkIndex(index)) return {};
  if (role != Qt::DisplayRole && role != Qt::ToolTipRole) return {};
  // The tooltip repeats the cell text, which lets a long value be read in full.
  return records_.Value(index.row(), index.column()).toString();
}

QVariant CustomerPreviewModel::headerData(int section, Qt::Orientation orientation,
                                          int role) const {
  if (role != Qt::DisplayRole) return {};
  // Row numbers start at 1, so section 0 shows 1.
  if (orientation == Qt::Vertical) return section + 1;
  return CustomerFieldCaption(section);
}

}  // namespace tolvane
