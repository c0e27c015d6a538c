#pragma once

#include <QAbstractTableModel>

#include "customers/CustomerFile.h"

namespace tolvane {

// The read-only preview of a customer file: one row per record, the nine
// fields as columns.
class CustomerPreviewModel : public QAbstractTableModel {
  Q_OBJECT

 public:
  using QAbstractTableModel::QAbstractTableModel;

  // Shows `records` in place of the shown ones.
  void SetRecords(CustomerRecords records);
  const CustomerRecords& Records() const { return records_; }

  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

 private:
  CustomerRecords records_;
};

}  // namespace tolvane
