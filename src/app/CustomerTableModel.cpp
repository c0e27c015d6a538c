/*
 * Keeps a copy of the directory's rows in rows_ and writes each change to the database before it
 * changes the copy. Reload replaces all rows, RemoveRow deletes by id, and setData saves a trimmed
 * cell through CustomerDirectory::Edit. Cell maps a column to its CustomerRow field for both data
 * and setData.
 */
#include "app/CustomerTableModel.h"

#include "base/Error.h"
#include "base/Text.h"

namespace tolvane {

CustomerTableModel::CustomerTableModel(Interaction& ui, Connection& library, QObject* parent)
    : QAbstractTableModel(parent), ui_(ui), library_(library) {}

void CustomerTableModel::Reload() {
  // The rows are read before beginResetModel, so a throwing read leaves the model and the view
  // unchanged.
  std::vector<CustomerRow> rows = CustomerDirectory(library_).Rows();
  beginResetModel();
  rows_ = std::move(rows);
  endResetModel();
}

void CustomerTableModel::RemoveRow(int row) {
  // A row outside the list is ignored without touching the database.
  if (row < 0 || row >= rowCount()) return;
  // The database row is deleted first. If Remove throws, the row stays listed.
  CustomerDirectory(library_).Remove(rows_[size_t(row)].id);
  beginRemoveRows({}, row, row);
  rows_.erase(rows_.begin() + row);
  endRemoveRows();
}

// kRemark, and any column value outside the listed ones, falls through to the remark field.
QString& CustomerTableModel::Cell(CustomerRow& row, int column) {
  switch (CustomerColumn(column)) {
    case CustomerColumn::kName:
      return row.name;
    case CustomerColumn::kTaxNumber:
      return row.tax_number;
    case CustomerColumn::kAddressPhone:
      return row.address_phone;
    case CustomerColumn::kBankAccount:
      return row.bank_account;
    case CustomerColumn::kEmail:
      return row.email;
    case CustomerColumn::kRemark:
      break;
  }
  return row.remark;
}

const QString& CustomerTableModel::Cell(const CustomerRow& row, int column) {
  // The const overload reuses the same column mapping; the reference it returns is const again.
  return Cell(const_cast<CustomerRow&>(row), column);
}

int CustomerTableModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : int(rows_.size());
}

int CustomerTableModel::columnCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : kCustomerColumnCount;
}

QVariant CustomerTableModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || !checkIndex(index)) return {};
  if (role != Qt::DisplayRole && role != Qt::EditRole && role != Qt::ToolTipRole) return {};
  return Cell(rows_[size_t(index.row())], index.column());
}

QVariant CustomerTableModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (role != Qt::DisplayRole) return {};
  if (orientation == Qt::Vertical) return section + 1;
  return CustomerColumnCaption(CustomerColumn(section));
}

Qt::ItemFlags CustomerTableModel::flags(const QModelIndex& index) const {
  if (!index.isValid() || !checkIndex(index)) return Qt::NoItemFlags;
  // Every valid cell is editable; the database decides on the value in setData.
  return Qt::ItemIsSelectable | Qt::ItemIsEnabled | Qt::ItemIsEditable;
}

bool CustomerTableModel::setData(const QModelIndex& index, const QVariant& value, int role) {
  if (role != Qt::EditRole || !index.isValid() || !checkIndex(index)) return false;
  CustomerRow& row = rows_[size_t(index.row())];
  // The value is trimmed before comparison, so typing " ABC " over "ABC" saves nothing and returns
  // false.
  const QString text = Trim(value.toString());
  if (text == Cell(row, index.column())) return false;
  try {
    const QString refused =
        CustomerDirectory(library_).Edit(row.id, CustomerColumn(index.column()), text);
    // A non-empty text from Edit is a refusal; it is shown and the cell keeps its stored text.
    if (!refused.isEmpty()) {
      ui_.Warning(refused);
      return false;
    }
  } catch (const Error& e) {
    ui_.Error(e.Message());
    return false;
  }
  // The copy is changed only after the database accepted the value, so rows_ matches what is
  // stored.
  Cell(row, index.column()) = text;
  Q_EMIT dataChanged(index, index);
  return true;
}

}  // namespace tolvane
